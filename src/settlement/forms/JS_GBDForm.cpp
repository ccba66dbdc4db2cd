/*
 * Runs one window for four kinds of partner goods bill, with the kind record choosing captions,
 * columns and which controls exist. The operator summarises source goods in the right-hand panel
 * and adds them as bill lines on the left, or enters lines by code or picker. Typed codes, cell
 * buttons and hot keys meet in the same few helpers, which turn database errors into a message and
 * a false result, so a cell refuses the value. The summary is kept in a record set of its own and
 * reaches the bill one line at a time.
 */
#include "settlement/forms/JS_GBDForm.h"
#include "core/db/DbError.h"

#include "bills/Allocation.h"
#include "bills/BillDocument.h"
#include "bills/forms/PartnerPanel.h"
#include "bills/forms/HeaderBinder.h"
#include "bills/forms/PartnerBillHeader.h"
#include "core/DataModule.h"
#include "core/Dates.h"
#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/NumericEntry.h"
#include "core/Pickers.h"
#include "core/forms/DataGrid.h"
#include "core/forms/FormHelpers.h"
#include "core/forms/MemoBox.h"
#include "settlement/ProtectionBills.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

namespace lc::settlement {

using bills::BillDocument;
using bills::PartnerBillHeader;

namespace {

// Chooses the bill description by the kind's code. Any code other than the three tested falls
// through to the dealer rebate, so a further kind needs its own test here.
const BillDescriptor& descriptorOf(const PartnerGoodsKind& k)
{
    if (k.kind == QLatin1String("GBD"))
        return supplierProtectionBill();
    if (k.kind == QLatin1String("KBD"))
        return dealerProtectionBill();
    if (k.kind == QLatin1String("GFD"))
        return supplierRebateBill();
    return dealerRebateBill();
}

} // namespace

TFormJS_GBD::TFormJS_GBD(TFormDM& dm, Interaction& ui, QWidget* parent)
    : TFormJS_GBD(dm, ui, supplierProtectionKind(), parent)
{
}

// The base class needs the descriptor before this class has any members, so it is derived from the
// parameter and not from m_kind.
TFormJS_GBD::TFormJS_GBD(TFormDM& dm, Interaction& ui, const PartnerGoodsKind& kind, QWidget* parent)
    : TBillWindow(dm, ui, descriptorOf(kind), parent), m_kind(kind), m_source(&ui)
{
    setObjectName(QStringLiteral("FormJS_") + kind.kind);
    // The cast is unchecked: it relies on the base window having installed a vertical box layout.
    auto* root = static_cast<QVBoxLayout*>(layout());
    BillDocument& doc = m_controller.document();
    // The header makes the partner, department, handler and settlement boxes; the rows below only
    // place them, so it must exist first.
    m_header = new PartnerBillHeader(dm, ui, doc, binder(), this, m_controller.descriptor().settlementMethodTypes);
    headerRow()->insertWidget(0, m_header->partner());

    auto* row2 = new QHBoxLayout;
    PartnerBillHeader::labelled(row2, "部门：", m_header->department());
    PartnerBillHeader::labelled(row2, "经办人：", m_header->handler());
    // The listed days are suggestions: the box is editable, so another number can be typed.
    DBComboBox_QX = PartnerBillHeader::combo(this, "DBComboBox_QX", 4);
    DBComboBox_QX->setEditable(true);
    for (const char* days : {"7", "15", "30", "60", "90", "180", "360"})
        DBComboBox_QX->addItem(QLatin1String(days));
    // The receivable caption applies when either test holds, a stock kind or the term field SKQX;
    // all others show the payable one.
    PartnerBillHeader::labelled(row2, kind.stock || kind.termField == QLatin1String("SKQX") ? "收款期限：" : "付款期限：",
                             DBComboBox_QX);
    row2->addWidget(new QLabel(QStringLiteral("天"), this));
    row2->addStretch(1);
    root->insertLayout(2, row2);

    auto* money = new QHBoxLayout;
    stZJE = PartnerBillHeader::amount(this, "stZJE");
    PartnerBillHeader::labelled(money, "总 合 计：", stZJE);
    // One flag decides both the object name and the caption of the amount box, so code that finds
    // the box by name must expect DBEdit_XS or DBEdit_XF.
    const bool receives = kind.nowHotKey == 321;
    DBEdit_XS = PartnerBillHeader::edit(this, receives ? "DBEdit_XS" : "DBEdit_XF", 10);
    DBEdit_XS->setMaxLength(10);
    PartnerBillHeader::labelled(money, receives ? "本次现收：" : "本次现付：", DBEdit_XS);
    PartnerBillHeader::labelled(money, "结算方式：", m_header->settlement());
    btAssignJE = new QPushButton(QStringLiteral("结算金额分配(&F)"), this);
    btAssignJE->setObjectName(QStringLiteral("btAssignJE"));
    money->addWidget(btAssignJE);
    money->addStretch(1);
    // Inserted before the layout's last item, which therefore stays at the bottom.
    root->insertLayout(root->count() - 1, money);

    // The lines on the left, the source panel on the right.
    auto* side = new QWidget(this);
    auto* panel = new QVBoxLayout(side);
    panel->setContentsMargins(0, 0, 0, 0);
    // A supplier stock source has no period. Its date boxes and period list are not created, so
    // the handlers below test these pointers before use.
    if (kind.source != PartnerGoodsKind::Source::SupplierStock) {
        auto* period = new QHBoxLayout;
        DateTimePicker2 = new QDateEdit(side);
        DateTimePicker2->setObjectName(QStringLiteral("DateTimePicker2"));
        DateTimePicker3 = new QDateEdit(side);
        DateTimePicker3->setObjectName(QStringLiteral("DateTimePicker3"));
        // The server's date is preferred, so a wrong workstation clock does not shift the period;
        // the local date serves only when the server's is invalid.
        const QDate today = dm.state().serverToday.isValid() ? dm.state().serverToday : QDate::currentDate();
        const QDate firstOfMonth(today.year(), today.month(), 1);
        // The default is the whole previous month. With today 15 March 2024, the first of the
        // month is 1 March, so the period runs from 1 February to 29 February.
        DateTimePicker2->setDate(firstOfMonth.addMonths(-1)); // 上月
        DateTimePicker3->setDate(firstOfMonth.addDays(-1));
        for (QDateEdit* e : {DateTimePicker2, DateTimePicker3}) {
            e->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
            e->setCalendarPopup(true);
        }
        period->addWidget(new QLabel(kind.source == PartnerGoodsKind::Source::Purchases ? QStringLiteral("进货日期：")
                                                                                       : QStringLiteral("销售日期："),
                                     side));
        period->addWidget(DateTimePicker2);
        period->addWidget(new QLabel(QStringLiteral("至"), side));
        period->addWidget(DateTimePicker3);
        ComboBox_sd = new QComboBox(side);
        ComboBox_sd->setObjectName(QStringLiteral("ComboBox_sd"));
        ComboBox_sd->addItems(fillPeriodCombo());
        ComboBox_sd->setMaxVisibleItems(PeriodComboVisibleItems);
        period->addWidget(ComboBox_sd);
        period->addStretch(1);
        panel->addLayout(period);
    }
    auto* goods = new QHBoxLayout;
    Edit_SPBM = new QLineEdit(side);
    Edit_SPBM->setObjectName(QStringLiteral("Edit_SPBM"));
    Edit_SPBM->setMinimumWidth(Edit_SPBM->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 12);
    btCode = new QPushButton(QStringLiteral("…"), side);
    btCode->setObjectName(QStringLiteral("btCode"));
    // Clicking the button leaves the focus in the goods box, so the click itself does not end the
    // editing there and start a lookup.
    btCode->setFocusPolicy(Qt::NoFocus);
    btCode->setFixedWidth(24);
    setWidgetTag(btCode, 9); // locked with the approved bill; the goods box stays usable
    stSPMC = new QLabel(side);
    stSPMC->setObjectName(QStringLiteral("stSPMC"));
    goods->addWidget(new QLabel(QStringLiteral("商品名称："), side));
    goods->addWidget(Edit_SPBM);
    goods->addWidget(btCode);
    goods->addWidget(stSPMC, 1);
    btHZ = new QPushButton(QStringLiteral("汇总"), side);
    btHZ->setObjectName(QStringLiteral("btHZ"));
    btTJ = new QPushButton(QStringLiteral("添加"), side);
    btTJ->setObjectName(QStringLiteral("btTJ"));
    goods->addWidget(btHZ);
    goods->addWidget(btTJ);
    panel->addLayout(goods);
    DBGridEh2 = new DataGrid(side);
    DBGridEh2->setObjectName(QStringLiteral("DBGridEh2"));
    DBGridEh2->setToolTip(kind.sourceCaption);
    DBGridEh2->setRecordSet(&m_source);
    panel->addWidget(DBGridEh2, 1);

    // The line grid moves from the base layout into a splitter. Its position is read before it is
    // removed, so that the splitter takes exactly that place.
    const int at = root->indexOf(DBGridEh1);
    root->removeWidget(DBGridEh1);
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(DBGridEh1);
    split->addWidget(side);
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 1);
    split->setSizes({900, 440});
    root->insertWidget(at, split, 1);

    RecordSet& lines = doc.lines();
    const QList<std::pair<const char*, const char*>> titles = {
        {"XH", "序号"},     {"SPBM", "商品编码"}, {"SPMC", "商品名称"},    {"PZMC", "配置"},
        {"CDMC", "产地"},   {"YSBM", "颜色|编码"}, {"YSMC", "颜色|名称"},   {"CHKH", "串号卡号"},
        {"JLDW", "单位"},   {"SL", "数量"},       {"YJ", "原价"},          {"XJ", "现价"},
        {"CKBM", "仓库|编码"}, {"CKMC", "仓库|名称"}};
    for (const auto& [field, title] : titles)
        lines.setLabel(QLatin1String(field), QString::fromUtf8(title));
    lines.setLabel(QStringLiteral("DJ"), kind.prices ? QStringLiteral("保价单价") : QStringLiteral("返利单价"));
    lines.setLabel(QStringLiteral("JE"), kind.prices ? QStringLiteral("保价金额") : QStringLiteral("返利金额"));
    for (const char* f : {"ID", "SXBM", "SXMC"})
        lines.setVisible(QLatin1String(f), false);
    // These columns are not typed: the names, unit and similar details belong to a goods, colour
    // or warehouse code entered elsewhere on the line.
    for (const char* f : {"XH", "SPMC", "PZMC", "CDMC", "YSMC", "JLDW", "CKMC"})
        lines.setReadOnly(QLatin1String(f), true);
    // The old and new price take numeric entry only on kinds that work with prices; quantity, unit
    // amount and total do so on every kind.
    QStringList numeric = {QStringLiteral("SL"), QStringLiteral("DJ"), QStringLiteral("JE")};
    if (kind.prices)
        numeric << QStringLiteral("YJ") << QStringLiteral("XJ");
    attachNumericEntry(lines, numeric);
    // A typed goods code goes through the full goods entry before the cell accepts it. If that
    // fails or is cancelled, the cell refuses the value.
    lines.onSetText({QStringLiteral("SPBM")}, [this](RecordSet&, const FieldChange& c) {
        return takeGoods(c.row, c.newValue.toString(), true) ? Verdict::accept() : Verdict::refuse();
    });
    DBGridEh1->setButtonColumn(QStringLiteral("SPBM"));
    // Colour entry and its cell button exist only on kinds with goods detail; the colour hot key
    // tests the same flag.
    if (kind.goodsDetail) {
        lines.onSetText({QStringLiteral("YSBM")}, [this](RecordSet&, const FieldChange& c) {
            return takeColour(c.row, c.newValue.toString(), false) ? Verdict::accept() : Verdict::refuse();
        });
        DBGridEh1->setButtonColumn(QStringLiteral("YSBM"));
    }
    if (kind.stock)
        DBGridEh1->setButtonColumn(QStringLiteral("CKBM"));
    // The open editor is committed before anything is picked, and a refused commit stops the
    // click. The clicked row is then made current, because the colour hot key works on the current
    // row.
    connect(DBGridEh1, &DataGrid::buttonClicked, this, [this](int row, const QString& field) {
        if (!editable() || !DBGridEh1->commitEditor())
            return;
        m_controller.document().lines().setCurrentRow(row);
        if (field == QLatin1String("SPBM"))
            runHotKey(QStringLiteral("pickGoods"));
        else if (field == QLatin1String("YSBM"))
            runHotKey(QStringLiteral("pickColour"));
        else if (field == QLatin1String("CKBM"))
            pickWarehouse(row);
    });
    // An empty warehouse code is accepted as it stands. A typed code is tried directly first; if
    // it is not taken, the picker opens, and the cell accepts only when a warehouse was chosen and
    // set. A database error refuses without opening the picker.
    if (kind.stock)
        lines.onSetText({QStringLiteral("CKBM")}, [this](RecordSet&, const FieldChange& c) {
            const QString code = c.newValue.toString().trimmed();
            if (code.isEmpty())
                return Verdict::accept();
            try {
                if (setLineWarehouse(m_dm.main(), m_controller.document(), c.row, code))
                    return Verdict::accept();
            } catch (const std::exception& e) {
                m_ui.message(QStringLiteral("提示："), db::failureText(e), MsgIcon::Warning);
                return Verdict::refuse();
            }
            return pickWarehouse(c.row) ? Verdict::accept() : Verdict::refuse();
        });

    bills::HeaderBinder& b = binder();
    b.number(DBComboBox_QX, m_kind.termField);
    b.money(stZJE, QStringLiteral("ZJE"));
    b.money(DBEdit_XS, QStringLiteral("XJS"), m_kind.nowLabel);
    connect(btHZ, &QPushButton::clicked, this, &TFormJS_GBD::btHZClick);
    connect(btCode, &QPushButton::clicked, this, &TFormJS_GBD::btCodeClick);
    // This signal comes from the operator's typing and not from setText, so a name goes as soon as
    // its code is edited, while names set by the program stay.
    connect(Edit_SPBM, &QLineEdit::textEdited, stSPMC, &QLabel::clear);
    // Qt sends this signal on Enter and again when the focus leaves. The modified flag lets one
    // edit cause one lookup, and it is cleared first because a window opened by the lookup takes
    // the focus and would start a second one.
    connect(Edit_SPBM, &QLineEdit::editingFinished, this, [this] {
        if (Edit_SPBM->isModified()) {
            Edit_SPBM->setModified(false);
            Edit_SPBMExit(true);
        }
    });
    // The signal used comes from a choice by the operator, so filling the list above does not
    // replace the default period.
    if (ComboBox_sd)
        connect(ComboBox_sd, &QComboBox::activated, this, &TFormJS_GBD::ComboBox_sdChange);
    connect(btTJ, &QPushButton::clicked, this, &TFormJS_GBD::btTJClick);
    connect(DBGridEh2->view(), &QAbstractItemView::doubleClicked, this, &TFormJS_GBD::btTJClick);
    connect(btAssignJE, &QPushButton::clicked, this, &TFormJS_GBD::btAssignJEClick);
    SetState();
}

// Shared by typed codes and picked ones, with the flag passed on to tell them apart. False means
// that the line did not take the goods; after an exception the operator has already seen the
// message.
bool TFormJS_GBD::takeGoods(int row, const QString& code, bool typed)
{
    try {
        return enterPartnerGoods(PickerContext{m_dm.main(), m_dm.state(), m_ui, this}, m_controller.document(), row,
                                 code, typed);
    } catch (const std::exception& e) {
        m_ui.message(QStringLiteral("提示："), db::failureText(e), MsgIcon::Warning);
        return false;
    }
}

// With pick set, the text is empty and the colour is to be chosen; otherwise the typed text is
// looked up. The callback lets the entry code move the cursor to the goods column without knowing
// this window.
bool TFormJS_GBD::takeColour(int row, const QString& text, bool pick)
{
    try {
        return enterPartnerGoodsColour(PickerContext{m_dm.main(), m_dm.state(), m_ui, this}, m_controller.document(),
                                       row, text, pick, [this] { focusLineColumn(QStringLiteral("SPBM")); });
    } catch (const std::exception& e) {
        m_ui.message(QStringLiteral("提示："), db::failureText(e), MsgIcon::Warning);
        return false;
    }
}

// The line is touched only after a warehouse was chosen, since a cancelled choice ends the
// expression before the second call.
bool TFormJS_GBD::pickWarehouse(int row)
{
    QString code, name;
    try {
        return chooseWarehouse(PickerContext{m_dm.main(), m_dm.state(), m_ui, this}, code, name)
               && setLineWarehouse(m_dm.main(), m_controller.document(), row, code);
    } catch (const std::exception& e) {
        m_ui.message(QStringLiteral("提示："), db::failureText(e), MsgIcon::Warning);
        return false;
    }
}

// Completes the goods filter of the source panel, not a bill line. When the lookup gives no code,
// the text in the box stays as entered.
void TFormJS_GBD::Edit_SPBMExit(bool typed)
{
    QString code, name;
    try {
        lookupSourceGoods(PickerContext{m_dm.main(), m_dm.state(), m_ui, this}, Edit_SPBM->text(), typed, code, name);
    } catch (const std::exception& e) {
        m_ui.message(QStringLiteral("提示："), db::failureText(e), MsgIcon::Warning);
        return;
    }
    if (code.isEmpty())
        return;
    // The box is rewritten by the program here, so its signals are held back to keep this from
    // looking like new input.
    const QSignalBlocker quiet(Edit_SPBM);
    Edit_SPBM->setText(code);
    stSPMC->setText(name);
}

void TFormJS_GBD::btCodeClick()
{
    QStringList chosen{QString(), QStringLiteral("0")}; // one goods item
    if (!chooseGoods(PickerContext{m_dm.main(), m_dm.state(), m_ui, this}, chosen) || chosen.isEmpty())
        return;
    {
        // The inner block ends the signal blocking before the lookup below, which sets up its own.
        const QSignalBlocker quiet(Edit_SPBM);
        Edit_SPBM->setText(chosen.constFirst());
    }
    // setText does not trigger the clearing tied to typing, so the old name is removed by hand.
    // Otherwise a failed lookup would leave it beside the new code.
    stSPMC->clear();
    Edit_SPBMExit(false);
}

void TFormJS_GBD::ComboBox_sdChange()
{
    if (!ComboBox_sd || !DateTimePicker2 || !DateTimePicker3)
        return;
    // Both dates start from what the boxes show and are written back only when the chosen entry
    // yields a period, so an entry without one leaves them alone.
    QDate from = DateTimePicker2->date();
    QDate to = DateTimePicker3->date();
    const QDate today = m_dm.state().serverToday.isValid() ? m_dm.state().serverToday : QDate::currentDate();
    if (setPeriodDates(ComboBox_sd->currentText(), today, from, to)) {
        DateTimePicker2->setDate(from);
        DateTimePicker3->setDate(to);
    }
}

// Designed widths, so that the amounts show beside the source panel at
// 1366x768; the operator's layout still wins.
static void designedWidths(DataGrid* grid)
{
    const QList<std::pair<const char*, int>> widths = {
        {"XH", 44},   {"SPBM", 80}, {"SPMC", 110}, {"PZMC", 50}, {"CDMC", 50}, {"YSBM", 44}, {"YSMC", 44},
        {"CHKH", 100}, {"JLDW", 36}, {"SL", 56},   {"YJ", 64},   {"XJ", 64},   {"DJ", 64},   {"JE", 72},
        {"CKBM", 44}, {"CKMC", 60}};
    // Columns a grid lacks are skipped, so the same table of widths serves both the bill lines and
    // the source list, whose fields differ by kind.
    for (const auto& [field, width] : widths)
        if (const int c = grid->columnOf(QLatin1String(field)); c >= 0)
            grid->setColumnWidth(c, width);
}

// The order matters: the designed widths go first so that the stored layout can override them. If
// that layout cannot be read, the designed widths remain and the window still opens.
void TFormJS_GBD::prepareGrid()
{
    designedWidths(DBGridEh1);
    try {
        DBGridEh1->applyGridLayout(m_dm.main(), m_dm.state(), m_kind.kind, QString());
    } catch (const std::exception&) {
    }
    DBGridEh1->markEditableColumns();
}

void TFormJS_GBD::fillNewBill()
{
    // A new supplier rebate starts with the station's default supplier.
    if (m_kind.source == PartnerGoodsKind::Source::Purchases)
        m_header->fillNewBill();
    // One empty line, ready for the first goods.
    RecordSet& lines = m_controller.document().lines();
    // A bill that already has lines gets no extra blank one.
    if (lines.isOpen() && lines.rowCount() == 0)
        lines.appendRow();
}

void TFormJS_GBD::billShown()
{
    btTJ->setEnabled(editable());
}

void TFormJS_GBD::btHZClick()
{
    // Invalid dates stand for "no period" when the source is supplier stock and has no date boxes.
    const QDate from = DateTimePicker2 ? DateTimePicker2->date() : QDate();
    const QDate to = DateTimePicker3 ? DateTimePicker3->date() : QDate();
    try {
        // There are two ways to fail. A returned text is a refusal the operator can correct, so
        // the cursor goes to the partner code; an exception is a database failure and only shows
        // its message.
        const QString refusal =
            openPartnerGoodsSource(m_dm.main(), m_controller.document(), m_source, Edit_SPBM->text(), from, to);
        if (!refusal.isEmpty()) {
            m_ui.message(QStringLiteral("提示："), refusal, MsgIcon::Information);
            m_header->partner()->codeBox()->setFocus();
            return;
        }
    } catch (const std::exception& e) {
        m_ui.message(QStringLiteral("提示："), db::failureText(e), MsgIcon::Warning);
        return;
    }
    const QList<std::pair<const char*, const char*>> titles = {
        {"CKMC", "仓库"}, {"SPBM", "商品编码"}, {"SPMC", "商品名称"}, {"PZMC", "配置"}, {"CDMC", "产地"},
        {"JLDW", "单位"}, {"YSMC", "颜色"},     {"CHKH", "串号卡号"}};
    // The source's fields depend on the kind, so each is tested before it is labelled or hidden.
    for (const auto& [field, title] : titles)
        if (m_source.fieldIndex(QLatin1String(field)) >= 0)
            m_source.setLabel(QLatin1String(field), QString::fromUtf8(title));
    const bool stock = m_kind.source == PartnerGoodsKind::Source::SupplierStock;
    const bool bought = m_kind.source == PartnerGoodsKind::Source::Purchases;
    // The same quantity and amount fields mean stock, purchases or sales depending on the source,
    // so their captions are set after each summary.
    m_source.setLabel(QStringLiteral("SL"), stock ? QStringLiteral("库存数量") : bought ? QStringLiteral("采购数量")
                                                                                      : QStringLiteral("销售数量"));
    m_source.setLabel(QStringLiteral("JE"), stock ? QStringLiteral("库存金额") : bought ? QStringLiteral("采购金额")
                                                                                      : QStringLiteral("销售金额"));
    if (m_source.fieldIndex(QStringLiteral("DJ")) >= 0)
        m_source.setLabel(QStringLiteral("DJ"), stock ? QStringLiteral("成本均价") : QStringLiteral("销售单价"));
    for (const char* f : {"CKBM", "SXBM", "SXMC", "YSBM"})
        if (m_source.fieldIndex(QLatin1String(f)) >= 0)
            m_source.setVisible(QLatin1String(f), false);
    // The grid takes the record set before the widths, because widths are given by looking up the
    // columns it now has.
    DBGridEh2->setRecordSet(&m_source);
    designedWidths(DBGridEh2);
    // The unit beside the goods, as on the lines; the amount column chosen.
    const int unit = DBGridEh2->columnOf(QStringLiteral("JLDW"));
    const int origin = DBGridEh2->columnOf(QStringLiteral("CDMC"));
    if (unit >= 0 && origin >= 0)
        DBGridEh2->moveColumn(unit, DBGridEh2->columnPosition(origin) + 1);
    // An empty summary has no first row to select, so the selection is skipped.
    if (const int amount = DBGridEh2->columnOf(QStringLiteral("JE")); amount >= 0 && m_source.rowCount() > 0)
    {
        DBGridEh2->view()->setCurrentIndex(DBGridEh2->view()->model()->index(0, amount));
        DBGridEh2->view()->horizontalScrollBar()->setValue(0); // the goods stay in sight
    }
}

// Adds the chosen source row to the bill. The double click comes here as well and is not stopped
// by the disabled button, so the permission to edit is tested again.
void TFormJS_GBD::btTJClick()
{
    if (!editable() || !m_source.isOpen() || m_source.rowCount() == 0)
        return;
    // A value still being typed in the bill is stored before another line is added.
    DBGridEh1->commitEditor();
    // The row selected in the view comes first, then the record set's own current row, and row 0
    // if that is negative. A summary with rows therefore has a row to add.
    const int row = DBGridEh2->view()->currentIndex().isValid() ? DBGridEh2->view()->currentIndex().row()
                                                                 : m_source.currentRow();
    addSourceLine(m_controller.document(), m_source, row < 0 ? 0 : row);
}

// The document is passed whole, and the shared allocation code works on it directly; this handler
// only supplies the dialog context and reports a failure.
void TFormJS_GBD::btAssignJEClick()
{
    try {
        bills::allocateSettlement(PickerContext{m_dm.main(), m_dm.state(), m_ui, this}, m_controller.document());
    } catch (const std::exception& e) {
        m_ui.message(QStringLiteral("提示："), db::failureText(e), MsgIcon::Warning);
    }
}

// Handles goods and colour picking itself, offers other actions to the header with the boxes they
// may focus, and passes what the header does not take to the base window.
void TFormJS_GBD::runHotKey(const QString& action)
{
    if (action == QLatin1String("pickGoods")) {
        QStringList chosen;
        if (!editable() || !chooseGoods(PickerContext{m_dm.main(), m_dm.state(), m_ui, this}, chosen))
            return;
        RecordSet& lines = m_controller.document().lines();
        // The first code goes to the working row and each further one to a new row: three chosen
        // codes use the working row and two appended ones. If no row can be had, the remaining
        // codes are dropped.
        for (qsizetype i = 0; i < chosen.size(); ++i) {
            // A new line between codes, not after the last.
            const int row = i == 0 ? workingRow() : lines.appendRow();
            if (row < 0)
                break;
            lines.setCurrentRow(row);
            takeGoods(row, chosen.at(i), false);
        }
        return;
    }
    if (action == QLatin1String("pickColour")) {
        const int row = m_controller.document().lines().currentRow();
        // Committing the editor is tested last, so an open cell is left alone when the bill is
        // locked, the kind has no colours or no line is current.
        if (editable() && m_kind.goodsDetail && row >= 0 && DBGridEh1->commitEditor())
            takeColour(row, QString(), true);
        return;
    }
    if (!m_header->runHotKey(action, {{"focusAmount", DBEdit_XS},
                                      {"focusTerm", DBComboBox_QX},
                                      {"focusSettlementMethod", m_header->settlement()},
                                      {"focusDepartment", m_header->department()},
                                      {"focusSummary", Edit_ZY},
                                      {"focusRemark", Edit_BZ}}))
        TBillWindow::runHotKey(action);
}

// These three windows differ from the base only in the kind they pass; all behaviour follows from
// that record.
TFormJS_KBD::TFormJS_KBD(TFormDM& dm, Interaction& ui, QWidget* parent) : TFormJS_GBD(dm, ui, dealerProtectionKind(), parent) {}
TFormJS_GFD::TFormJS_GFD(TFormDM& dm, Interaction& ui, QWidget* parent) : TFormJS_GBD(dm, ui, supplierRebateKind(), parent) {}
TFormJS_KFD::TFormJS_KFD(TFormDM& dm, Interaction& ui, QWidget* parent) : TFormJS_GBD(dm, ui, dealerRebateKind(), parent) {}

} // namespace lc::settlement
