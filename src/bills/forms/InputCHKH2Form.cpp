/*
 * Fills an in-memory record set with the stock rows of one goods item in one warehouse, shows them
 * in a grid and turns the user's ticks into a list of plain structs. The constructor works in a
 * fixed order: fields, row guards, widgets, loading, then binding the grid and placing the cursor.
 * Afterwards the filter box, the button, double-clicks and an application-wide key filter all act
 * on that one record set, whose filter and current row are their shared state. tbChoiceClick is
 * the path to an accepted result; Escape rejects the dialog and collects nothing.
 */
#include "bills/forms/InputCHKH2Form.h"

#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/RecordSet.h"
#include "core/db/Database.h"
#include "core/forms/DataGrid.h"
#include "core/forms/FormHelpers.h"
#include "core/forms/RecordNavigator.h"
#include "engines/SerialNumbers.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace lc::bills {

namespace {

const QString kYsbm = QStringLiteral("YSBM");
const QString kYsmc = QStringLiteral("YSMC");
const QString kChkhField = QStringLiteral("CHKH");
const QString kKcsl = QStringLiteral("KCSL");
const QString kXz = QStringLiteral("XZ");
const QString kCbjj = QStringLiteral("CBJJ");
const QString kKcje = QStringLiteral("KCJE");
const QString kRkrq = QStringLiteral("RKRQ");
const QString kDwbm = QStringLiteral("DWBM");
const QString kDwmc = QStringLiteral("DWMC");

// displayWidth doubles as the visibility switch: 0 hides the column, while the field still carries
// its value into the result, as CBJJ and RKRQ do. Every field starts read-only, and the caller
// loosens that where needed.
RecordField makeSerialField(const QString& name, FieldType type, const QString& label, int width, int displayWidth)
{
    RecordField f;
    f.name = name;
    f.type = type;
    f.label = label;
    f.width = width;
    f.displayWidth = displayWidth;
    f.readOnly = true;
    f.visible = displayWidth > 0;
    f.runtime = true;
    if (type == FieldType::Decimal)
        f.scale = 4;
    return f;
}

// Builds the display pattern from a number of decimals: 2 gives "0.00", while 0 or a negative
// number gives "0" without a point.
QString decimalsFormat(int decimals)
{
    return decimals > 0 ? QStringLiteral("0.") + QString(decimals, QLatin1Char('0')) : QStringLiteral("0");
}


// Copies what the caller needs out of the record. The three decimals travel as text from toString,
// not in the grid's display format.
SerialStockRow stockRow(const RecordRow& row)
{
    SerialStockRow s;
    s.colourCode = row.text(kYsbm);
    s.colourName = row.text(kYsmc);
    s.serial = row.text(kChkhField);
    s.supplierCode = row.text(kDwbm);
    s.supplierName = row.text(kDwmc);
    s.quantity = row.decimal(kKcsl).toString();
    s.cost = row.decimal(kCbjj).toString();
    s.amount = row.decimal(kKcje).toString();
    s.receiptDate = row.dateTime(kRkrq);
    return s;
}

} // namespace

// A requested mode other than 1 becomes 0, so the rest of the class can test for either value
// alone.
TFormInputCHKH2::TFormInputCHKH2(const PickerContext& ctx, const SerialPickRequest& request)
    : QDialog(ctx.owner), m_mode(request.mode == 1 ? 1 : 0)
{
    setObjectName(QStringLiteral("FormInputCHKH2"));
    setWindowTitle(QStringLiteral("[串号.卡号]选择窗口"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    ClientDataSet_CHKH = new RecordSet(&ctx.ui, this);
    ClientDataSet_CHKH->setObjectName(QStringLiteral("ClientDataSet_CHKH"));
    RecordField quantity = makeSerialField(kKcsl, FieldType::Decimal, QStringLiteral("库存数量"), -1, 10);
    quantity.displayFormat = decimalsFormat(ctx.state.qtyDecimals);
    RecordField chosen = makeSerialField(kXz, FieldType::Flag, QStringLiteral("选择"), -1, 4);
    // In mode 1 the tick field is hidden and read-only but still defined, because tbChoiceClick
    // marks the current row through it.
    chosen.visible = m_mode == 0;
    chosen.readOnly = m_mode != 0;
    for (const RecordField& f : {makeSerialField(kYsbm, FieldType::Text, QStringLiteral("颜色编码"), 10, 8),
                                 makeSerialField(kYsmc, FieldType::Text, QStringLiteral("颜色名称"), 20, 12),
                                 makeSerialField(kChkhField, FieldType::Text, QStringLiteral("串号卡号"), 50, 24), quantity,
                                 chosen, makeSerialField(kCbjj, FieldType::Decimal, {}, -1, 0),
                                 makeSerialField(kKcje, FieldType::Decimal, {}, -1, 0),
                                 makeSerialField(kRkrq, FieldType::DateTime, {}, -1, 0),
                                 makeSerialField(kDwbm, FieldType::Text, {}, 15, 0),
                                 makeSerialField(kDwmc, FieldType::Text, {}, 50, 0)})
        ClientDataSet_CHKH->defineField(f);
    ClientDataSet_CHKH->openEmpty();
    // The list is the stock: the user neither adds nor removes rows.
    ClientDataSet_CHKH->beforeInsert([this](RecordSet&, int) { return m_loading ? Verdict::accept() : Verdict::refuse(); });
    // Deleting is refused at all times, whereas the insert guard above opens while m_loading is
    // set, so that load can append its rows.
    ClientDataSet_CHKH->beforeDelete([](RecordSet&, int) { return Verdict::refuse(); });

    auto* root = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    LabeledEdit_CHKH = new QLineEdit(this);
    LabeledEdit_CHKH->setObjectName(QStringLiteral("LabeledEdit_CHKH"));
    LabeledEdit_CHKH->setMinimumWidth(LabeledEdit_CHKH->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 20);
    auto* filterLabel = new QLabel(QStringLiteral("串号卡号过滤(F1)："), this);
    filterLabel->setBuddy(LabeledEdit_CHKH);
    top->addWidget(filterLabel);
    top->addWidget(LabeledEdit_CHKH, 1);
    tbChoice = addRowButton(this, top, "tbChoice", QStringLiteral("确定(&O)"));
    auto* hotKeys = new QLabel(QStringLiteral("热键：双击或+=> 确定"), this);
    hotKeys->setObjectName(QStringLiteral("Label_HotKey"));
    top->addWidget(hotKeys);
    root->addLayout(top);
    connect(LabeledEdit_CHKH, &QLineEdit::textChanged, this, &TFormInputCHKH2::LabeledEdit_CHKHChange);
    connect(tbChoice, &QPushButton::clicked, this, [this] { tbChoiceClick(false); });

    DBGridEh1 = new DataGrid(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    root->addWidget(DBGridEh1, 1);

    // Loading comes before the grid is bound, so the grid receives a filled and sorted list. If
    // the query throws, the constructor ends here, before the application event filter is
    // installed.
    load(ctx, request);

    DBGridEh1->setRecordSet(ClientDataSet_CHKH);
    DBGridEh1->markEditableColumns();
    DBGridEh1->setGridFooter(kYsmc, {kKcsl}, true);
    connect(DBGridEh1->view(), &QTableView::doubleClicked, this, [this] { tbChoiceClick(true); });
    // Start on the line's colour.
    if (ClientDataSet_CHKH->locate({kYsbm}, {request.colour}, LocateOption::CaseInsensitive) < 0)
        ClientDataSet_CHKH->first();
    showGridRow(*DBGridEh1, ClientDataSet_CHKH->currentRow());
    setFocusProxy(DBGridEh1->view());

    resize(640, 420);
    // The dialog sees every key first, whichever of its inputs has the focus.
    qApp->installEventFilter(this);
}

// The event filter needs no removal by hand, since Qt stops calling a filter object once it has
// been destroyed.
TFormInputCHKH2::~TFormInputCHKH2() = default;

std::unique_ptr<TFormInputCHKH2> TFormInputCHKH2::CreateForLine(const PickerContext& ctx,
                                                                const SerialPickRequest& request)
{
    return std::make_unique<TFormInputCHKH2>(ctx, request);
}

// Values that are null in the query are left unset in the row, not written as empty text or zero.
void TFormInputCHKH2::load(const PickerContext& ctx, const SerialPickRequest& request)
{
    db::Query q = openSerialStock(ctx.db, request.warehouse, request.goods);
    RecordSet& set = *ClientDataSet_CHKH;
    m_loading = true;
    while (q.next()) {
        const int row = set.appendRow();
        for (const QString& f : {kYsbm, kYsmc, kChkhField, kDwbm, kDwmc}) {
            if (!q.isNull(f))
                set.setValue(row, f, q.text(f));
        }
        for (const QString& f : {kKcsl, kCbjj, kKcje}) {
            if (!q.isNull(f))
                set.setDecimal(row, f, q.decimal(f));
        }
        if (!q.isNull(kRkrq))
            set.setValue(row, kRkrq, q.dateTime(kRkrq));
    }
    m_loading = false;
    // One unit in stock comes ticked.
    const QString tick = m_mode == 0 && set.rowCount() == 1 ? QStringLiteral("T") : QStringLiteral("F");
    for (int r = 0; r < set.rowCount(); ++r)
        set.setValue(r, kXz, tick);
    set.sort({SortKey{kYsbm, true}});
}

// Typed text and stored number both pass through normalSerial, so they are compared in the same
// form. The match is by substring: typing 12 keeps a serial that holds 12 anywhere. An empty text
// removes the filter.
void TFormInputCHKH2::LabeledEdit_CHKHChange()
{
    RecordSet& set = *ClientDataSet_CHKH;
    const QString text = normalSerial(LabeledEdit_CHKH->text());
    if (text.isEmpty())
        set.setFilter({});
    else
        set.setFilter([text](const RecordRow& row) { return normalSerial(row.text(kChkhField)).contains(text); });
    // A filter can leave the set without a current row. The first row still shown then becomes
    // current, so that Enter has a row to take.
    if (set.currentRow() < 0)
        set.first();
    showGridRow(*DBGridEh1, set.currentRow());
}

void TFormInputCHKH2::tbChoiceClick(bool byKey)
{
    RecordSet& set = *ClientDataSet_CHKH;
    // The count is taken with the filter still on. An open cell edit must be committed before the
    // ticks are read; if that fails, the dialog stays open.
    if (set.rowCount() == 0 || !DBGridEh1->commitEditor())
        return;
    const int row = set.currentRow();
    // The current row is added to the earlier ticks. In mode 0, with rows 1 and 3 ticked and the
    // cursor on row 5, Enter returns 1, 3 and 5, while the button returns 1 and 3.
    if ((byKey || m_mode == 1) && row >= 0)
        set.setValue(row, kXz, QStringLiteral("T"));
    // Ticked rows count whether the filter shows them or not.
    set.setFilter({});
    if (m_mode == 0)
        set.first();
    m_chosen.clear();
    for (int r = 0; r < set.rowCount(); ++r) {
        const RecordRow rec = set.row(r);
        if (rec.flag(kXz))
            m_chosen << stockRow(rec);
    }
    // This is also reached with an empty list: in mode 0 the button closes with OK even if nothing
    // is ticked, so a caller must look at chosenRows() and not only at the dialog's result.
    accept();
}

// Lets the arrow keys move through the list while the focus stays in the filter box.
void TFormInputCHKH2::moveList(int step)
{
    RecordSet& set = *ClientDataSet_CHKH;
    if (step > 0 ? set.next() : set.prior())
        showGridRow(*DBGridEh1, set.currentRow());
}

bool TFormInputCHKH2::eventFilter(QObject* watched, QEvent* event)
{
    // The cast to QKeyEvent relies on the helper returning a widget only for key presses; a null
    // receiver ends the expression before it.
    QWidget* w = keyPressReceiver(this, watched, event);
    return w && handleKey(w, static_cast<QKeyEvent*>(event));
}

// True swallows the key; false lets it travel on to the widget that has the focus.
bool TFormInputCHKH2::handleKey(QWidget* receiver, QKeyEvent* event)
{
    const bool inFilter = receiver == LabeledEdit_CHKH;
    switch (event->key()) {
    case Qt::Key_Escape:
        reject();
        return true;
    case Qt::Key_F1:
        LabeledEdit_CHKH->setFocus(Qt::ShortcutFocusReason);
        return true;
    case Qt::Key_Plus:
        tbChoiceClick(true);
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
        // Outside the filter box the arrows keep their usual effect, so the grid moves its own
        // cursor.
        if (!inFilter)
            return false;
        moveList(event->key() == Qt::Key_Down ? 1 : -1);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // In an empty filter box Enter chooses nothing and goes to the helper that walks to the
        // next control.
        if (isInside(DBGridEh1, receiver) || (inFilter && !LabeledEdit_CHKH->text().isEmpty())) {
            tbChoiceClick(true);
            return true;
        }
        return enterToNextControl(this, receiver, event);
    default:
        return false;
    }
}

} // namespace lc::bills
