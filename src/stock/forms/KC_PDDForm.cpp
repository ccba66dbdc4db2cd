/*
 * Runs a stock count of one warehouse through three windows. The bill window fills its lines
 * either from preparation rows registered in the second window or from the book, and looks up the
 * book data again when a goods, colour or serial is typed. The preparation window collects rows by
 * scan, picker, grid entry or import in a record set that reaches the count only after it was
 * saved. The third window lists missed goods, and an empty or filled bill number tells it which of
 * the two sources to compare with. Failures caught on the way are shown through showFailure.
 */
#include "stock/forms/KC_PDDForm.h"

#include "bills/BillDocument.h"
#include "bills/LineEntry.h"
#include "core/DataModule.h"
#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/Lookups.h"
#include "core/Pickers.h"
#include "core/RecordSet.h"
#include "core/db/DbError.h"
#include "core/forms/DataGrid.h"
#include "core/forms/FormHelpers.h"
#include "core/forms/ImportDataForm.h"
#include "platform/IniFile.h"
#include "print/forms/PrintOutput.h"
#include "stock/StockBills.h"
#include "stock/StockCounts.h"
#include "stock/forms/StockLayouts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <tuple>

namespace lc::stock {

using namespace lc::bills;

namespace {
// The three button columns SPBM, YSBM and CHKH are the fields the constructor hooks with
// onSetText; another column that should fetch book data needs a hook there too. The footer
// function there knows SL and treats any other footer field as the amount, so a third footer
// column would show ZJE.
constexpr GridColumn kPddColumns[] = {
    {.field = "XH", .title = "序号", .width = 3},
    {.field = "SPBM", .title = "商品编码", .width = 11, .editable = true, .button = true},
    {.field = "SPMC", .title = "商品名称", .width = 15},
    {.field = "PZMC", .title = "配置", .width = 8},
    {.field = "CDMC", .title = "产地", .width = 6},
    {.field = "YSBM", .title = "颜色|编码", .width = 6, .editable = true, .button = true},
    {.field = "YSMC", .title = "颜色|名称", .width = 7},
    {.field = "JLDW", .title = "单位", .width = 4},
    {.field = "CHKH", .title = "串号卡号", .width = 17, .editable = true, .button = true},
    {.field = "ZMSL", .title = "帐面数量", .width = 7},
    {.field = "SPSL", .title = "实盘数量", .width = 7, .editable = true, .numeric = true},
    {.field = "SL", .title = "盈亏数量", .width = 7, .footer = true},
    {.field = "DJ", .title = "单价", .width = 8, .editable = true, .cost = true, .numeric = true},
    {.field = "JE", .title = "盈亏金额", .width = 9, .editable = true, .footer = true, .cost = true, .numeric = true},
    {.field = "KCJE", .title = "库存金额", .width = 9, .cost = true},
    {.field = "HWBH", .title = "货位编号", .width = 8},
    {.field = "FLAG", .title = "选择", .width = 4, .editable = true},
    LC_STOCK_HIDDEN_COLUMNS,
};

constexpr BillLayout kPddLayout{.columns = kPddColumns, .header = kOneWarehouseHeader};

// The constructor reads Show_FKC from this section and the destructor writes it back, so both must
// use the same name.
const QString kPddSection = QStringLiteral("PDD");

QPushButton* button(QWidget* owner, QBoxLayout* row, const char* name, const QString& caption)
{
    auto* b = new QPushButton(caption, owner);
    b->setObjectName(QString::fromLatin1(name));
    row->addWidget(b);
    return b;
}

QToolButton* pddToolButton(QWidget* owner, QBoxLayout* row, const char* name, const QString& caption)
{
    auto* b = new QToolButton(owner);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(caption);
    row->addWidget(b);
    return b;
}

// The category box and the storage-bin prefix box, captioned, into a row.
std::pair<QComboBox*, QLineEdit*> categoryAndBinBoxes(QWidget* owner, QBoxLayout* row, db::Database& db,
                                                      const QString& categoryCaption)
{
    row->addWidget(new QLabel(categoryCaption, owner));
    // The callers read the chosen category through currentData(), not through the text shown.
    QComboBox* category = goodsCategoryBox(owner, db);
    row->addWidget(category);
    row->addWidget(new QLabel(QStringLiteral("货位编号："), owner));
    auto* bin = new QLineEdit(owner);
    bin->setObjectName(QStringLiteral("Edit_HWBH"));
    bin->setMaximumWidth(90);
    row->addWidget(bin);
    return {category, bin};
}

// Shows only the listed fields, titled, in this order.
void showFields(RecordSet& set, std::initializer_list<std::pair<const char*, const char*>> fields,
                const QStringList& costFields, bool hideCost)
{
    // Hiding everything first keeps out fields that the query delivers but the list does not name.
    for (int i = 0; i < set.fieldCount(); ++i)
        set.setVisible(set.field(i).name, false);
    for (const auto& [field, title] : fields) {
        const QString f = QString::fromLatin1(field);
        // A field the set lacks is passed over, which also covers a set left without fields
        // because its query failed.
        if (set.fieldIndex(f) < 0)
            continue;
        set.setLabel(f, QString::fromUtf8(title));
        // A cost field still gets its title but stays hidden while hideCost is on; other fields
        // ignore the flag.
        set.setVisible(f, !(hideCost && costFields.contains(f)));
    }
}

void showFailure(Interaction& ui, const std::exception& e)
{
    ui.message(QStringLiteral("提示："), db::failureText(e), MsgIcon::Warning);
}

} // namespace

// --- the count bill ---------------------------------------------------------------------------

TFormKC_PDD::TFormKC_PDD(TFormDM& dm, Interaction& ui, QWidget* parent)
    : TStockBillWindow(dm, ui, countBill(), kPddLayout, parent)
{
    setObjectName(QStringLiteral("FormKC_PDD"));
    try {
        // Names the field that values the count lines. It is read once here and passed to both
        // generators and to the fill of typed lines, so all of them use the same one. If the
        // setting cannot be read, CBJJ is used and the window still opens.
        m_valuation = readCountValuationField(dm.main());
    } catch (const std::exception&) {
        m_valuation = QStringLiteral("CBJJ");
    }
    QToolBar* bar = lineToolBar();
    bar->addSeparator();
    auto addBarButton = [&](const char* name, const QString& caption) {
        auto* b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(caption);
        bar->addWidget(b);
        return b;
    };
    connect(addBarButton("BitBtn1", QStringLiteral("全选")), &QToolButton::clicked, this, [this] { choice(true); });
    connect(addBarButton("BitBtn2", QStringLiteral("全撤")), &QToolButton::clicked, this, [this] { choice(false); });
    connect(addBarButton("sbLPSP", QStringLiteral("漏盘商品[&L]")), &QToolButton::clicked, this,
            &TFormKC_PDD::sbLPSPClick);
    bar->addSeparator();
    cbCheckBook = new QCheckBox(QStringLiteral("[审核通过]时先验证[帐面数量]是否变化"), this);
    cbCheckBook->setObjectName(QStringLiteral("cbCheckBook"));
    // Ticked before the connect below, so this first tick does not call setCountBookCheck; only
    // later toggles do.
    cbCheckBook->setChecked(true);
    bar->addWidget(cbCheckBook);
    connect(cbCheckBook, &QCheckBox::toggled, this,
            [this](bool on) { setCountBookCheck(m_controller.document(), on); });

    // The two counting procedures, above the lines.
    auto* procedures = new QHBoxLayout;
    auto* one = new QGroupBox(QStringLiteral("盘点方式一"), this);
    auto* oneRow = new QHBoxLayout(one);
    btPdzbb = button(one, oneRow, "btPdzbb", QStringLiteral("<1> 登记盘点准备表"));
    btGenerate1 = button(one, oneRow, "btGenerate1", QStringLiteral("<2> 根据盘点准备表生成盘点单明细"));
    procedures->addWidget(one);
    auto* two = new QGroupBox(QStringLiteral("盘点方式二"), this);
    auto* twoRow = new QHBoxLayout(two);
    // tie unpacks the returned pair into the two members, which btGenerate2Click reads for its
    // filter.
    std::tie(DBLookupComboboxEh_LB, Edit_HWBH) =
        categoryAndBinBoxes(two, twoRow, dm.main(), QStringLiteral("<1> 商品类别："));
    cbFKC = new QCheckBox(QStringLiteral("含负库存商品"), two);
    cbFKC->setObjectName(QStringLiteral("cbFKC"));
    cbFKC->setChecked(dm.defaultIni().readBool(kPddSection, QStringLiteral("Show_FKC"), false));
    twoRow->addWidget(cbFKC);
    btGenerate2 = button(two, twoRow, "btGenerate2", QStringLiteral("<2> 根据库存帐面数据生成盘点单明细"));
    procedures->addWidget(two);
    procedures->addStretch(1);
    for (QWidget* w : std::initializer_list<QWidget*>{btPdzbb, btGenerate1, btGenerate2, DBLookupComboboxEh_LB,
                                                      Edit_HWBH, cbFKC})
        setWidgetTag(w, 9);
    // Inserting at the grid's own index pushes the grid down and puts the procedures directly
    // above it. indexOf gives -1 for a widget not in the layout, and insertLayout then appends at
    // the end.
    if (auto* root = qobject_cast<QVBoxLayout*>(layout()))
        root->insertLayout(root->indexOf(DBGridEh1), procedures);
    connect(btPdzbb, &QPushButton::clicked, this, &TFormKC_PDD::btPdzbbClick);
    connect(btGenerate1, &QPushButton::clicked, this, &TFormKC_PDD::btGenerate1Click);
    connect(btGenerate2, &QPushButton::clicked, this, &TFormKC_PDD::btGenerate2Click);

    // The footers sum the selected lines only.
    DBGridEh1->setFooterTextFunction([this](const QString& field) -> std::optional<QString> {
        // The totals are not added up here but read from the header row, ZSL for the quantity and
        // ZJE for the amount. A closed bill and a total of zero both give an empty text instead of
        // 0.
        const BillDocument& doc = m_controller.document();
        if (!doc.isOpen())
            return QString();
        const QString total = field == QLatin1String("SL") ? QStringLiteral("ZSL") : QStringLiteral("ZJE");
        const Decimal sum = doc.header().row(0).decimal(total);
        return sum.isZero() ? QString() : sum.normalized().toString();
    });
    // A goods, colour or serial entered by hand takes its book from the stock row.
    RecordSet& lines = m_controller.document().lines();
    // One handler is made for each of the three fields. It copies field, because the loop variable
    // is gone by the time a cell is edited.
    for (const QString& field : {QStringLiteral("SPBM"), QStringLiteral("YSBM"), QStringLiteral("CHKH")})
        lines.onSetText({field}, [this, field](RecordSet&, const FieldChange& c) {
            const QString text = c.newValue.toString();
            bool taken = false;
            try {
                // The field decides which entry routine looks the text up. Goods and serial are
                // marked as typed; the colour routine takes no such mark.
                taken = field == QLatin1String("SPBM") ? lineEntry().enterGoods(c.row, text, EntryBy::Typed)
                        : field == QLatin1String("YSBM") ? lineEntry().enterColour(c.row, text)
                                                         : lineEntry().enterSerial(c.row, text, EntryBy::Typed);
                // Runs only after the entry was accepted, because the stock row is found from what
                // the line now holds.
                if (taken)
                    fillCountLineFromStock(m_dm.main(), m_controller.document(), c.row, m_valuation);
            } catch (const std::exception& e) {
                showFailure(m_ui, e);
                // An exception can also come from the stock fill, when taken is already true.
                // Resetting it makes the cell refuse the text in that case as well.
                taken = false;
            }
            return taken ? Verdict::accept() : Verdict::refuse();
        });
    SetState();
}

TFormKC_PDD::~TFormKC_PDD()
{
    // Unticking the box is meant for the open window only, so the check is switched on again when
    // it closes.
    setCountBookCheck(m_controller.document(), true);
    // A destructor is noexcept by default, so an exception from the ini file that left it would
    // end the program. Losing the remembered tick is the smaller harm.
    try {
        m_dm.defaultIni().writeBool(kPddSection, QStringLiteral("Show_FKC"), cbFKC->isChecked());
    } catch (const std::exception&) {
    }
}

void TFormKC_PDD::runHotKey(const QString& action)
{
    // The search of an open count also takes the found line's counted
    // quantity; the grid then stands on 实盘数量.
    if (action == QLatin1String("goodsSearch") && editable()) {
        RecordSet& lines = m_controller.document().lines();
        // A cell that cannot be committed stops the search, which works on the same lines and
        // moves away from that cell.
        if (!lines.isOpen() || !DBGridEh1->commitEditor())
            return;
        showGoodsSearch(PickerContext{m_dm.main(), m_dm.state(), m_ui, this}, lines,
                        m_controller.document().text(QStringLiteral("CKBM")));
        focusLineColumn(QStringLiteral("SPSL"));
        return;
    }
    // Other keys, and the goods search on a bill that is not editable, take the base window's
    // handling.
    TStockBillWindow::runHotKey(action);
}

void TFormKC_PDD::btPdzbbClick()
{
    // The same document and ui go to this check before the dialog opens; if it says no, the click
    // ends here.
    if (!countMayGenerate(m_controller.document(), m_ui))
        return;
    const BillDocument& doc = m_controller.document();
    TFormKC_Pdzbb form(m_dm, m_ui, doc.text(QStringLiteral("CKBM")),
                       getNameByCode(m_dm.main(), QStringLiteral("BM_CK"), doc.text(QStringLiteral("CKBM"))), this);
    // The dialog and its record set end with this function and nothing is taken from them. The
    // second step therefore sees only rows that were saved in the dialog.
    form.exec();
}

void TFormKC_PDD::btGenerate1Click()
{
    // Brings a value still in the cell editor into the lines before the generator works on them.
    DBGridEh1->commitEditor();
    try {
        // Gets the database and the bill but no rows, so the preparation rows come from what is
        // stored.
        generateCountFromPreparation(m_dm.main(), m_controller.document(), m_valuation, m_ui);
    } catch (const std::exception& e) {
        showFailure(m_ui, e);
    }
}

void TFormKC_PDD::btGenerate2Click()
{
    DBGridEh1->commitEditor();
    // Category code, bin prefix and the negative-stock tick are read at the moment of the click;
    // changing a box later has no effect on lines already generated.
    const CountBookFilter filter{DBLookupComboboxEh_LB->currentData().toString(), Edit_HWBH->text(),
                                 cbFKC->isChecked()};
    try {
        generateCountFromBook(m_dm.main(), m_controller.document(), filter, m_valuation, m_ui);
    } catch (const std::exception& e) {
        showFailure(m_ui, e);
    }
}

// True selects the lines and false clears them. The open cell is committed first, so that an edit
// in progress does not land on top of the new selection.
void TFormKC_PDD::choice(bool value)
{
    if (!editable())
        return;
    DBGridEh1->commitEditor();
    selectCountLines(m_controller.document(), value, &m_ui);
}

void TFormKC_PDD::sbLPSPClick()
{
    const BillDocument& doc = m_controller.document();
    if (!doc.isOpen())
        return;
    // The missed goods are looked up by bill number in the database, so a bill not yet saved has
    // nothing to compare with.
    if (doc.isNew()) {
        m_ui.message(QStringLiteral("提示："), QStringLiteral("该先保存盘点单！"), MsgIcon::Warning);
        return;
    }
    // The number passed here must not be empty: TFormKC_LPMX takes an empty one to mean the
    // preparation rows.
    TFormKC_LPMX form(m_dm, m_ui, doc.text(QStringLiteral("CKBM")), doc.number(), this);
    form.exec();
}

// --- the preparation rows ---------------------------------------------------------------------

TFormKC_Pdzbb::TFormKC_Pdzbb(TFormDM& dm, Interaction& ui, const QString& warehouse, const QString& warehouseName,
                             QWidget* parent)
    : QDialog(parent), m_dm(dm), m_ui(ui), m_warehouse(warehouse)
{
    setObjectName(QStringLiteral("FormKC_Pdzbb"));
    setWindowTitle(QStringLiteral("登记盘点准备表(仓库：") + warehouseName.trimmed() + QLatin1Char(')'));
    resize(1000, 600);
    // Created before the tool buttons and the grid, whose handlers all work on this set. The
    // dialog is its parent and deletes it.
    SQL_ZB = new RecordSet(&ui, this);
    auto* root = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    auto tool = [&](const char* name, const QString& caption) { return pddToolButton(this, bar, name, caption); };
    connect(tool("tbSave", QStringLiteral("保存[&S]")), &QToolButton::clicked, this, &TFormKC_Pdzbb::tbSaveClick);
    connect(tool("tbImport", QStringLiteral("导入[&I]")), &QToolButton::clicked, this, [this] {
        // The general import; rows it added get the names of their goods.
        DBGridEh1->commitEditor();
        // The row count before and after shows whether the import added anything. With 10 rows
        // before and 14 after, the names are looked up; an import that was cancelled leaves 10 and
        // skips the look-up.
        const int before = SQL_ZB->rowCount();
        showImportData(m_dm.main(), m_ui, QStringLiteral("KC_Pdzbb"), *DBGridEh1, this);
        if (SQL_ZB->rowCount() != before) {
            try {
                completePreparationRows(m_dm.main(), *SQL_ZB);
            } catch (const std::exception& e) {
                showFailure(m_ui, e);
            }
        }
    });
    connect(tool("tbDC", QStringLiteral("导出[&O]")), &QToolButton::clicked, this,
            [this] { exportToExcel(*SQL_ZB, QStringLiteral("盘点准备表"), m_ui, this); });
    connect(tool("tbPrint", QStringLiteral("打印[&P]")), &QToolButton::clicked, this, [this] {
        print::printDataSetTable(QStringLiteral("盘点准备表"), QString(),
                                 QStringLiteral("制表日期：") + m_dm.state().serverToday.toString(QStringLiteral("yyyy-MM-dd")),
                                 0, 1, true, 9, *SQL_ZB, this);
    });
    connect(tool("tbHotKey", QStringLiteral("热键[&H]")), &QToolButton::clicked, this, &TFormKC_Pdzbb::tbHotKeyClick);
    // reject is virtual, so this ends in the override below, which asks about unsaved rows.
    connect(tool("tbExit", QStringLiteral("退出[&E]")), &QToolButton::clicked, this, &QDialog::reject);
    bar->addStretch(1);
    root->addLayout(bar);

    DBGridEh1 = new DataGrid(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setRecordSet(SQL_ZB);
    root->addWidget(DBGridEh1, 1);
    try {
        // A failure is reported and the window still gets built; showFields then skips the fields
        // that are not there.
        openPreparationRows(dm.main(), *SQL_ZB, warehouse);
    } catch (const std::exception& e) {
        showFailure(ui, e);
    }
    showFields(*SQL_ZB,
               {{"XH", "序号"}, {"SPBM", "商品编码"}, {"SPMC", "商品名称"}, {"PZMC", "配置"}, {"CDMC", "产地"},
                {"JLDW", "单位"}, {"SPSL", "实盘数量"}, {"HWBH", "货位编号"}},
               {}, false);
    // These columns hold the row number and data that comes with the goods. SPBM, SPSL and HWBH
    // are left out of the list because they are entered.
    DBGridEh1->setColumnsReadOnly(QStringLiteral("XH,SPMC,PZMC,CDMC,JLDW"), true, QColor());
    DBGridEh1->setButtonColumn(QStringLiteral("SPBM"));
    connect(DBGridEh1, &DataGrid::buttonClicked, this, [this](int, const QString& field) {
        if (field == QLatin1String("SPBM"))
            pickGoods();
    });
    DBGridEh1->view()->setToolTip(QStringLiteral("双击－显示图例"));
    connect(DBGridEh1->view(), &QTableView::doubleClicked, this, [this] {
        // The double click takes the set's current row, which can be out of range when the set is
        // empty.
        const int r = SQL_ZB->currentRow();
        if (r >= 0 && r < SQL_ZB->rowCount())
            showGoodsPicture(PickerContext{m_dm.main(), m_dm.state(), m_ui, this},
                             SQL_ZB->row(r).text(QStringLiteral("SPBM")));
    });
    // The new row is already counted here, so with four rows before, the inserted one gets number
    // 5.
    SQL_ZB->afterInsert([](RecordSet& set, int r) { set.setValue(r, QStringLiteral("XH"), set.rowCount()); });
    SQL_ZB->onSetText({QStringLiteral("SPBM")}, [this](RecordSet&, const FieldChange& c) {
        const QString text = c.newValue.toString();
        // An emptied code is refused before any look-up, so a row cannot lose its goods this way.
        if (text.trimmed().isEmpty())
            return Verdict::refuse();
        const PickerContext ctx{m_dm.main(), m_dm.state(), m_ui, this};
        bool taken = false;
        try {
            // The last argument tells a code typed in the grid (false) from one that came through
            // scan() (true).
            taken = addPreparationGoods(ctx, *SQL_ZB, text, false);
        } catch (const std::exception& e) {
            showFailure(m_ui, e);
        }
        // The look-up wrote the row itself; a failed one keeps the cell in edit.
        return taken ? Verdict::accept() : Verdict::refuse();
    });

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(QStringLiteral("商品条码："), this));
    Edit_TM = new QLineEdit(this);
    Edit_TM->setObjectName(QStringLiteral("Edit_TM"));
    bottom->addWidget(Edit_TM);
    bottom->addWidget(new QLabel(QStringLiteral("数量："), this));
    Edit_SL = new QLineEdit(QStringLiteral("1"), this);
    Edit_SL->setObjectName(QStringLiteral("Edit_SL"));
    Edit_SL->setMaximumWidth(60);
    bottom->addWidget(Edit_SL);
    connect(button(this, bottom, "BitBtn1", QStringLiteral("清空盘点准备表(&C)")), &QPushButton::clicked, this,
            &TFormKC_Pdzbb::BitBtn1Click);
    connect(button(this, bottom, "BitBtn2", QStringLiteral("导入盘点机数据(&I)")), &QPushButton::clicked, this,
            &TFormKC_Pdzbb::BitBtn2Click);
    connect(button(this, bottom, "BitBtn3", QStringLiteral("查看漏盘商品(&L)")), &QPushButton::clicked, this,
            &TFormKC_Pdzbb::BitBtn3Click);
    bottom->addStretch(1);
    root->addLayout(bottom);
    // Enter ends a scan: the box is emptied for the next code and the quantity goes back to 1, the
    // amount the correction below assumes. scan() itself does not read the quantity box.
    connect(Edit_TM, &QLineEdit::returnPressed, this, [this] {
        scan(Edit_TM->text());
        Edit_TM->clear();
        Edit_SL->setText(QStringLiteral("1"));
    });
    // F1 goods column, F2 scan box, F3 and Ctrl+Enter the picker, F4 search.
    const auto key = [this](QKeySequence seq, auto slot) {
        auto* shortcut = new QShortcut(seq, this);
        // The keys work only while the focus is in this window or one of its children.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, slot);
    };
    key(QKeySequence(Qt::Key_F1), [this] { focusGoodsColumn(); });
    key(QKeySequence(Qt::Key_F2), [this] { Edit_TM->setFocus(); });
    key(QKeySequence(Qt::Key_F3), [this] {
        focusGoodsColumn();
        pickGoods();
    });
    key(QKeySequence(Qt::CTRL | Qt::Key_Return), [this] { pickGoods(); });
    // Qt has separate codes for the main Return key and the Enter key of the number pad, so both
    // are registered.
    key(QKeySequence(Qt::CTRL | Qt::Key_Enter), [this] { pickGoods(); });
    key(QKeySequence(Qt::Key_F4), [this] {
        if (DBGridEh1->commitEditor())
            showGoodsSearch(PickerContext{m_dm.main(), m_dm.state(), m_ui, this}, *SQL_ZB);
    });
    // A quantity typed after a scan replaces the scan's 1.
    connect(Edit_SL, &QLineEdit::editingFinished, this, [this] {
        const int r = SQL_ZB->currentRow();
        const std::optional<Decimal> typed = Decimal::tryParse(Edit_SL->text().trimmed());
        // With no current row or a text that is not a number nothing is changed, and the typed
        // text stays in the box.
        if (r < 0 || r >= SQL_ZB->rowCount() || !typed)
            return;
        const Decimal now = SQL_ZB->row(r).decimal(QStringLiteral("SPSL"));
        // The scan already counted 1, so that 1 is taken off before the typed number is added. A
        // row at 5 after the scan becomes 5 - 1 + 12 = 16 for a typed 12. A typed 1 changes
        // nothing, so leaving the box untouched is harmless.
        SQL_ZB->setDecimal(r, QStringLiteral("SPSL"), now - Decimal(1) + *typed);
        // Must come before setFocus: losing the focus can emit editingFinished again. With 1 in
        // the box that second run adds nothing, while a 12 still standing there would turn 16 into
        // 27.
        Edit_SL->setText(QStringLiteral("1"));
        Edit_TM->setFocus();
    });
}

void TFormKC_Pdzbb::scan(const QString& text)
{
    if (text.trimmed().isEmpty())
        return;
    const PickerContext ctx{m_dm.main(), m_dm.state(), m_ui, this};
    try {
        // The row found or added is the one the quantity box then corrects through the set's
        // current row.
        addPreparationGoods(ctx, *SQL_ZB, text, true);
    } catch (const std::exception& e) {
        showFailure(m_ui, e);
    }
}

void TFormKC_Pdzbb::focusGoodsColumn()
{
    QTableView* view = DBGridEh1->view();
    view->setFocus();
    const int column = DBGridEh1->columnOf(QStringLiteral("SPBM"));
    // Without a current row the first one is used. In an empty set the test below fails and only
    // the grid gets the focus.
    const int r = qMax(0, SQL_ZB->currentRow());
    if (column >= 0 && r < SQL_ZB->rowCount())
        view->setCurrentIndex(view->model()->index(r, column));
}

void TFormKC_Pdzbb::pickGoods()
{
    // The column button, F3 and Ctrl+Enter all end here. The picker writes to the same set, so it
    // stays closed while the open cell cannot be committed.
    if (!DBGridEh1->commitEditor())
        return;
    try {
        pickPreparationGoods(PickerContext{m_dm.main(), m_dm.state(), m_ui, this}, *SQL_ZB);
    } catch (const std::exception& e) {
        showFailure(m_ui, e);
    }
}

void TFormKC_Pdzbb::tbHotKeyClick()
{
    m_ui.message(QStringLiteral("[热键]提示："), preparationHotKeyHint(), MsgIcon::Information);
}

void TFormKC_Pdzbb::tbSaveClick()
{
    // Without this a value still being typed would be missing from the saved rows.
    DBGridEh1->commitEditor();
    savePreparationRows(m_dm.main(), *SQL_ZB, m_warehouse, m_ui);
}

void TFormKC_Pdzbb::BitBtn1Click()
{
    if (!m_ui.ask(QStringLiteral("提示："), QStringLiteral("您确信要清空盘点准备表吗?"), false))
        return;
    // Holds the deletions together as one batch until the function returns.
    RecordSet::Batch batch(*SQL_ZB);
    // Deleting from the end means no remaining row has to move up. No save is called here, so
    // clearing the stored rows still takes tbSaveClick.
    while (SQL_ZB->rowCount() > 0)
        SQL_ZB->deleteRow(SQL_ZB->rowCount() - 1);
}

void TFormKC_Pdzbb::BitBtn2Click()
{
    const QString path = fileChooser().openFileName(this, QStringLiteral("选择盘点机文件"), QString(),
                                                    QStringLiteral("Excel files (*.xls *.xlsx)"));
    // An empty path means the file choice was cancelled.
    if (path.isEmpty())
        return;
    try {
        importCollectorFile(m_dm.main(), *SQL_ZB, path, m_ui);
    } catch (const std::exception& e) {
        showFailure(m_ui, e);
    }
}

void TFormKC_Pdzbb::BitBtn3Click()
{
    // The empty bill number selects the comparison with the preparation rows. Only the warehouse
    // is passed, not SQL_ZB, so rows not yet saved are not considered.
    TFormKC_LPMX form(m_dm, m_ui, m_warehouse, QString(), this);
    form.exec();
}

void TFormKC_Pdzbb::reject()
{
    // Escape and the window's close button also arrive here. The commit comes first so that a
    // value still in the editor counts as a pending change.
    DBGridEh1->commitEditor();
    // The question appears only when something is unsaved. Answering no returns without calling
    // the base, which keeps the dialog open.
    if (SQL_ZB->hasPendingChanges()
        && !m_ui.ask(QStringLiteral("提示"), QStringLiteral("数据还没有保存，您确信要退出吗？"), false))
        return;
    QDialog::reject();
}

// --- missed goods -----------------------------------------------------------------------------

TFormKC_LPMX::TFormKC_LPMX(TFormDM& dm, Interaction& ui, const QString& warehouse, const QString& billNo,
                           QWidget* parent)
    : QDialog(parent), m_dm(dm), m_ui(ui), m_warehouse(warehouse), m_billNo(billNo)
{
    // The two sources give the window two object names, so anything keyed by that name keeps them
    // apart.
    setObjectName(billNo.isEmpty() ? QStringLiteral("FormKC_LPMX1") : QStringLiteral("FormKC_LPMX2"));
    setWindowTitle(QStringLiteral("漏盘商品明细表"));
    resize(1000, 560);
    // Stays closed until tbHZClick runs, so the filter can be set first. That is why export and
    // print test isOpen().
    SQL_ZB = new RecordSet(&ui, this);
    auto* root = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    auto tool = [&](const char* name, const QString& caption) { return pddToolButton(this, bar, name, caption); };
    connect(tool("tbHZ", QStringLiteral("汇总[&H]")), &QToolButton::clicked, this, &TFormKC_LPMX::tbHZClick);
    connect(tool("tbDC", QStringLiteral("导出[&O]")), &QToolButton::clicked, this, [this] {
        if (SQL_ZB->isOpen())
            exportToExcel(*SQL_ZB, windowTitle(), m_ui, this);
    });
    connect(tool("tbPrint", QStringLiteral("打印[&P]")), &QToolButton::clicked, this, [this] {
        if (SQL_ZB->isOpen())
            print::printDataSetTable(windowTitle(), QString(),
                                     QStringLiteral("制表日期：")
                                         + m_dm.state().serverToday.toString(QStringLiteral("yyyy-MM-dd")),
                                     0, 0, false, 9, *SQL_ZB, this);
    });
    connect(tool("tbExit", QStringLiteral("退出[&E]")), &QToolButton::clicked, this, &QDialog::reject);
    bar->addSpacing(20);
    std::tie(DBLookupComboboxEh_LB, Edit_HWBH) =
        categoryAndBinBoxes(this, bar, dm.main(), QStringLiteral("商品类别："));
    bar->addStretch(1);
    root->addLayout(bar);
    DBGridEh1 = new DataGrid(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setRecordSet(SQL_ZB);
    root->addWidget(DBGridEh1, 1);
}

void TFormKC_LPMX::tbHZClick()
{
    // Built anew on each click, so the list can be fetched again with another category or bin.
    const MissedGoodsFilter filter{DBLookupComboboxEh_LB->currentData().toString(), Edit_HWBH->text()};
    try {
        // Both branches fill the same set with the same filter; only the side compared with
        // differs, and the bill branch needs the warehouse as well.
        if (m_billNo.isEmpty())
            openMissedPreparationGoods(m_dm.main(), *SQL_ZB, m_warehouse, filter);
        else
            openMissedCountGoods(m_dm.main(), *SQL_ZB, m_billNo, m_warehouse, filter);
    } catch (const std::exception& e) {
        showFailure(m_ui, e);
        // Leaves the columns alone, since the set may not hold the new result.
        return;
    }
    // Runs after every successful query, because titles and visibility apply to the fields the set
    // has just received. With hideCost on, CBJJ and KCJE stay hidden.
    showFields(*SQL_ZB,
               {{"BM", "商品编码"}, {"MC", "商品名称"}, {"PZMC", "配置"}, {"CDMC", "产地"}, {"YSBM", "颜色|编码"},
                {"YSMC", "颜色|名称"}, {"JLDW", "单位"}, {"CHKH", "串号卡号"}, {"KCSL", "库存数量"},
                {"CBJJ", "成本均价"}, {"KCJE", "库存金额"}, {"HWBH", "货位编号"}},
               {QStringLiteral("CBJJ"), QStringLiteral("KCJE")}, m_dm.state().hideCost);
    // Names every column shown above, so the result can be read but not edited.
    DBGridEh1->setColumnsReadOnly(QStringLiteral("BM,MC,PZMC,CDMC,YSBM,YSMC,JLDW,CHKH,KCSL,CBJJ,KCJE,HWBH"), true, QColor());
}

} // namespace lc::stock
