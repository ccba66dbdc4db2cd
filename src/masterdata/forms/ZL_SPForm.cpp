/*
 * Runs the goods window: a category tree, a goods grid and pages with further properties of the
 * current row. TFormZL_SP gives ListWindowBase a GoodsList and supplies the goods-specific parts,
 * such as the tree, the filter and the saved settings. The constructor starts the list first, then
 * makes the tool bar, pages and grid, and applies the user's rights last. The page edits are bound
 * to fields of the current row, so picks and pastes end with showCurrentRow. Related dialogs are
 * looked up by name in WindowRegistry, and a name that is not registered opens nothing. The free
 * functions at the end set up a goods grid and copy or paste its rows for a caller's own grid and
 * list.
 */
#include "masterdata/forms/ZL_SPForm.h"

#include "core/CodeTree.h"
#include "core/Codes.h"
#include "core/DataModule.h"
#include "core/Interaction.h"
#include "core/PagedList.h"
#include "core/Pickers.h"
#include "core/Rights.h"
#include "core/WindowRegistry.h"
#include "core/db/DbError.h"
#include "masterdata/GoodsBarcodes.h"
#include "platform/IniFile.h"
#include "masterdata/forms/CategoryTreeLoads.h"
#include "core/forms/DataGrid.h"
#include "core/forms/FormHelpers.h"
#include "core/forms/GridLayout.h"
#include "core/forms/ImportDataForm.h"
#include "core/forms/PagerBar.h"
#include "core/forms/WrapRow.h"
#include "core/forms/SearchBar.h"
#include "masterdata/GoodsList.h"
#include "masterdata/StorePrices.h"
#include "masterdata/forms/ListWindowParts.h"
#include "masterdata/forms/GoodsCheckForms.h"
#include "masterdata/forms/ZL_InputPriceForm.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace lc {

namespace {

// Identifies the window to ListWindowBase and is also the ini section of the MoreProperty setting.
const QString kGoodsWindowName = QStringLiteral("FormZL_SP");

QLabel* caption(const QString& text)
{
    auto* l = new QLabel(text);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

// Makes a right-aligned edit named after its field: "FD1" gives "Edit_FD1". It is not tied to the
// data until the caller passes it to bindEdit.
QLineEdit* numberEdit(const QString& name)
{
    auto* e = new QLineEdit;
    e->setObjectName(QStringLiteral("Edit_") + name);
    e->setAlignment(Qt::AlignRight);
    e->setMaximumWidth(110);
    return e;
}

// Help text for the user, kept as UTF-8 bytes and therefore converted with fromUtf8 before it is
// shown. It describes codes, attributes and point rules, so a change to those rules calls for a
// change here.
const char* kHelp =
    "<h3>商品资料的录入方法</h3>"
    "<p><b>新增商品：</b>先在左侧选择最下一级的商品类别，再点[新增]。商品编码自动生成为"
    "<i>类别编码+四位流水号</i>(如类别0101的第一个商品为01010001)，保存前连续新增的商品依次加一。"
    "新商品沿用上一行的配置、产地、品牌、属性和单位。</p>"
    "<p><b>属性：</b>输入字母或名称：S 手机、P 配件、T 机套、K 卡号、F 费用、Q 其它。</p>"
    "<p><b>简拼：</b>输入商品名称时自动生成名称的拼音首字母；点[简拼]可重新生成全部商品的简拼。</p>"
    "<p><b>进价：</b>修改进价时跟踪价随之改为同一价格。</p>"
    "<p><b>积分规则：</b>留空按系统的积分规则；<i>1-xxx</i> 表示该商品每消费xxx元积1分，"
    "<i>2-xxx</i> 表示每销售一件积xxx分。</p>"
    "<p><b>整行复制/粘贴：</b>把当前行除编码和条码外的内容复制到另一行。</p>"
    "<p>修改后请点[保存]；已在单据或库存中使用的商品不能删除。</p>";

// Makes the registered dialog of `windowClass` for the current goods item,
// lets `setUp` give it the goods, shows it modally and frees it.
template <typename Dialog>
void execGoodsDialog(const QString& windowClass, const WindowRequest& request, const std::function<void(Dialog&)>& setUp)
{
    const WindowRegistry::Entry* entry = WindowRegistry::global().window(windowClass);
    if (!entry)
        return;
    // The unique_ptr frees the dialog as soon as the function ends; left to its parent it would
    // stay until the goods window itself goes. A widget that is not a Dialog fails the cast and is
    // freed without being shown.
    std::unique_ptr<QWidget> w(entry->factory(request));
    if (auto* dialog = qobject_cast<Dialog*>(w.get())) {
        // The goods are handed over before exec(), which blocks until the dialog closes. The
        // callers' lambdas may therefore capture their locals by reference.
        setUp(*dialog);
        dialog->exec();
    }
}

} // namespace

// The list handed to the base must be a GoodsList, because goods() casts it back without a check.
TFormZL_SP::TFormZL_SP(TFormDM& dm, Interaction& ui, WindowHost* host, QWidget* parent)
    : ListWindowBase(dm, ui, host, std::make_unique<GoodsList>(dm.main(), dm.state(), ui),
                     {kGoodsWindowName, QStringLiteral("商品资料"), PagedListKind::GoodsInput, DefaultListPageSize,
                      SearchBar::Kind::Goods, QStringLiteral("读取商品资料失败！原因："), /*countApart=*/true},
                     parent)
    , CheckBox1(new QCheckBox(QStringLiteral("显示更多属性")))
    , CheckBox2(new QCheckBox(QStringLiteral("不显示停用商品")))
    , sbCopy(new QPushButton(QStringLiteral("整行复制(&F)")))
    , sbPaste(new QPushButton(QStringLiteral("整行粘贴(&N)")))
    , spGHS(new QPushButton(QStringLiteral("供货商(&G)")))
    , PC(new QTabWidget)
{
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
    sbCopy->setObjectName(QStringLiteral("sbCopy"));
    sbPaste->setObjectName(QStringLiteral("sbPaste"));
    spGHS->setObjectName(QStringLiteral("spGHS"));
    PC->setObjectName(QStringLiteral("PC"));
    goods().setPickerOwner(this);
    goods().setBarcodeLibrary(barcodeLibraryPath(dm.defaultIni(), dm.home().accountSetDir()));
    // The list first: its count runs on a connection of its own while the
    // rest of the window is made.
    CheckBox2->setChecked(true);
    // applyFilters reads CheckBox2, so the box is ticked before the list starts. Its toggled
    // signal is connected further down, so ticking it here does not cause a reload.
    start();

    // --- tool bar -----------------------------------------------------------------
    ListToolBar* bar = toolBar();
    bar->addCommand(QStringLiteral("tbSave"), QStringLiteral("保存[&S]"), [this] { tbSaveClick(); });
    bar->addCommand(QStringLiteral("tbImport"), QStringLiteral("导入[&I]"), [this] { tbImportClick(); });
    bar->addCommand(QStringLiteral("tbExport"), QStringLiteral("导出[&O]"), [this] { tbExportClick(); });
    bar->addCommand(QStringLiteral("tbPrint"), QStringLiteral("打印[&P]"), [this] { tbPrintClick(); });
    bar->addCommand(QStringLiteral("tbJP"), QStringLiteral("简拼[&J]"), [this] { tbJPClick(); });
    QAction* check = bar->addCommand(QStringLiteral("rbJC"), QStringLiteral("检测[&C]"), [this] { rbJCClick(); });
    // The command stays visible but disabled, with a tool tip giving the reason, when the check
    // window is not registered.
    if (!WindowRegistry::global().hasWindow(QStringLiteral("TFormCheckError"))) {
        check->setEnabled(false);
        check->setToolTip(QStringLiteral("商品资料检测窗口尚未提供"));
    }
    bar->addCommand(QStringLiteral("tbBL"), QStringLiteral("表栏[&B]"), [this] { tbBLClick(); });
    bar->addCommand(QStringLiteral("tbExit"), QStringLiteral("退出[&E]"), [this] { close(); });

    // --- beside the search and the navigator --------------------------------------------
    searchRow()->addWidget(CheckBox2);
    searchRow()->addWidget(CheckBox1);
    // There is nothing to paste until sbCopyClick has copied a row.
    sbPaste->setEnabled(false);
    spGHS->setEnabled(WindowRegistry::global().hasWindow(QStringLiteral("TFormCX_GHS")));
    if (!spGHS->isEnabled())
        spGHS->setToolTip(QStringLiteral("商品供货商查询窗口尚未提供"));
    rowButtons()->addWidget(sbCopy);
    rowButtons()->addWidget(sbPaste);
    rowButtons()->addWidget(spGHS);

    // Has to run before the rights are applied below, as that loop finds the commission edits only
    // once they are bound.
    buildPages();
    rightSide()->addWidget(PC);

    IniFile& ini = dm.defaultIni();
    CheckBox1->setChecked(ini.readBool(kGoodsWindowName, QStringLiteral("MoreProperty"), false));
    // The box is not yet connected to the pages at this point, so the stored state is applied by
    // hand.
    PC->setVisible(CheckBox1->isChecked());

    DataGrid* grid = this->grid();
    setUpGoodsGrid(*grid, goods(), [this] { showCurrentRow(); });
    grid->setFrozenColumns(1);
    // Without the right TCTZ the commission rates stay as they are.
    if (checkOtherRight(dm.state(), QStringLiteral("TCTZ"), nullptr)) {
        // The prefix finds the page edits of the commission rates. The same three fields are then
        // locked in the records as well, because the grid works on those and not on the edits.
        for (const auto& [edit, field] : boundEdits()) {
            if (field.startsWith(QLatin1String("TCL_"))) {
                edit->setReadOnly(true);
                edit->setStyleSheet(QStringLiteral("QLineEdit { background: palette(button); }"));
            }
        }
        goods().records().setReadOnly(QStringLiteral("TCL_LR"), true);
        goods().records().setReadOnly(QStringLiteral("TCL_JE"), true);
        goods().records().setReadOnly(QStringLiteral("TCL_SL"), true);
    }

    connect(CheckBox1, &QCheckBox::toggled, PC, &QWidget::setVisible);
    connect(CheckBox2, &QCheckBox::toggled, this, [this] { reloadList(); });
    connect(sbCopy, &QPushButton::clicked, this, [this] { sbCopyClick(); });
    connect(sbPaste, &QPushButton::clicked, this, [this] { sbPasteClick(); });
    connect(spGHS, &QPushButton::clicked, this, [this] {
        // The partners the current goods item was received from.
        const int row = goods().records().currentRow();
        if (row < 0)
            return;
        const RecordRow r = goods().records().row(row);
        // The braces fill the request in order: data module, interaction, host and parent, with
        // the last two members left empty. The lambda gives the dialog the code and name of the
        // row.
        execGoodsDialog<TFormCX_GHS>(QStringLiteral("TFormCX_GHS"), {&m_dm, &m_ui, m_host, this, {}, {}},
                                     [&](TFormCX_GHS& d) { d.setGoods(r.text(QStringLiteral("BM")), r.text(QStringLiteral("MC"))); });
    });

    // The list was started before the page edits existed, so the current row is shown again now
    // that they are bound.
    showCurrentRow();
}

TFormZL_SP::~TFormZL_SP() = default;

// The cast is unchecked and holds because the constructor passes a GoodsList to the base.
GoodsList& TFormZL_SP::goods()
{
    return static_cast<GoodsList&>(list());
}

// --- the property pages ------------------------------------------------------------------

void TFormZL_SP::buildPages()
{
    // 价格生成幅度(%)
    auto* margins = new QWidget;
    auto* mg = new QGridLayout(margins);
    const char* marginFields[][2] = {{"FD_PFJ", "批发价："}, {"FD_LSJ", "零售价："}, {"FD_HYJ", "会员价："},
                                     {"FD1", "售价一："},    {"FD2", "售价二："},    {"FD3", "售价三："},
                                     {"FD4", "售价四："},    {"FD5", "售价五："}};
    // Four label and edit pairs to a row: i = 5 (FD3) lands in row 1, with its label in column 2
    // and its edit in column 3. Column 8, the first one after the pairs, takes the spare width.
    for (int i = 0; i < 8; ++i) {
        QLineEdit* e = numberEdit(QString::fromLatin1(marginFields[i][0]));
        bindEdit(e, QString::fromLatin1(marginFields[i][0]));
        mg->addWidget(caption(QString::fromUtf8(marginFields[i][1])), i / 4, (i % 4) * 2);
        mg->addWidget(e, i / 4, (i % 4) * 2 + 1);
    }
    mg->setColumnStretch(8, 1);
    PC->addTab(margins, QStringLiteral("价格生成幅度(%)"));

    // 提成率(额)
    auto* rates = new QWidget;
    auto* rg = new QGridLayout(rates);
    const char* rateRows[][3] = {{"TCL_LR", "方式一：按商品销售毛利的", "% 提成"},
                                 {"TCL_JE", "方式二：按商品销售金额的", "% 提成"},
                                 {"TCL_SL", "方式三：每销售一件(以实际计量单位为准)商品提", "元"}};
    // Each row reads as a sentence around its edit, for instance a 5 entered between the first
    // caption and "% 提成". The TCL_ prefix of the field names is what the constructor looks for
    // when it locks the rates.
    for (int i = 0; i < 3; ++i) {
        QLineEdit* e = numberEdit(QString::fromLatin1(rateRows[i][0]));
        bindEdit(e, QString::fromLatin1(rateRows[i][0]));
        rg->addWidget(caption(QString::fromUtf8(rateRows[i][1])), i, 0);
        rg->addWidget(e, i, 1);
        rg->addWidget(new QLabel(QString::fromUtf8(rateRows[i][2])), i, 2);
    }
    rg->setColumnStretch(3, 1);
    PC->addTab(rates, QStringLiteral("提成率(额)"));

    // 增强属性
    auto* extra = new QWidget;
    auto* eg = new QGridLayout(extra);
    auto* supplier = new QLineEdit;
    supplier->setObjectName(QStringLiteral("Edit_GHSBM"));
    supplier->setMaximumWidth(130);
    bindEdit(supplier, QStringLiteral("GHSBM"));
    auto* supplierName = new QLineEdit;
    supplierName->setObjectName(QStringLiteral("Edit_GHSMC"));
    // Only displays the name beside the supplier code: it can be neither typed in nor reached with
    // the Tab key.
    supplierName->setReadOnly(true);
    supplierName->setFocusPolicy(Qt::NoFocus);
    bindEdit(supplierName, QStringLiteral("GHSMC"));
    auto* btGHS = new QPushButton(QStringLiteral("…"));
    btGHS->setObjectName(QStringLiteral("btGHS"));
    btGHS->setFixedWidth(28);
    btGHS->setToolTip(QStringLiteral("选择供货商"));
    connect(btGHS, &QPushButton::clicked, this, [this] {
        const int row = goods().records().currentRow();
        // Needs a current row. After a successful pick the row is shown again, so that the bound
        // edits take up its values.
        if (row >= 0 && goods().pickSupplier(row))
            showCurrentRow();
    });
    auto* promotion = new QLineEdit;
    promotion->setObjectName(QStringLiteral("Edit_ZPCX"));
    promotion->setMaximumWidth(130);
    bindEdit(promotion, QStringLiteral("ZPCX"));
    // A label and not a bound edit, so its text is set in currentRowShown each time a row is
    // shown.
    m_promotionName = new QLabel;
    m_promotionName->setObjectName(QStringLiteral("Label_ZPCXMC"));
    m_promotionName->setMinimumWidth(160);
    m_promotionName->setFrameShape(QFrame::StyledPanel);
    auto* btZPCX = new QPushButton(QStringLiteral("…"));
    btZPCX->setObjectName(QStringLiteral("btZPCX"));
    btZPCX->setFixedWidth(28);
    btZPCX->setToolTip(QStringLiteral("选择赠品促销方案"));
    connect(btZPCX, &QPushButton::clicked, this, [this] {
        const int row = goods().records().currentRow();
        if (row >= 0 && goods().pickPromotion(row))
            showCurrentRow();
    });
    auto* prices = new QPushButton(QStringLiteral("1.商品售价设置"));
    prices->setObjectName(QStringLiteral("BitBtn1"));
    // Starts out disabled with a tool tip giving the reason; both are undone if the price window
    // is registered.
    prices->setEnabled(false);
    prices->setToolTip(QStringLiteral("分店售价窗口尚未提供"));
    if (WindowRegistry::global().hasWindow(QStringLiteral("TFormZL_InputPrice"))) {
        prices->setEnabled(true);
        prices->setToolTip({});
    }
    connect(prices, &QPushButton::clicked, this, [this] { showStorePrices(); });
    auto* picture = new QPushButton(QStringLiteral("&2.商品图片设置"));
    picture->setObjectName(QStringLiteral("BitBtn2"));
    connect(picture, &QPushButton::clicked, this, [this] {
        const int row = goods().records().currentRow();
        if (row < 0)
            return;
        PickerContext ctx{m_dm.main(), m_dm.state(), m_ui, this};
        showGoodsPicture(ctx, goods().records().row(row).text(QStringLiteral("BM")));
    });
    eg->addWidget(caption(QStringLiteral("最近一次供货商：")), 0, 0);
    eg->addWidget(supplier, 0, 1);
    eg->addWidget(btGHS, 0, 2);
    eg->addWidget(supplierName, 0, 3);
    eg->addWidget(prices, 0, 5);
    eg->addWidget(caption(QStringLiteral("赠品促销方案：")), 1, 0);
    eg->addWidget(promotion, 1, 1);
    eg->addWidget(btZPCX, 1, 2);
    eg->addWidget(m_promotionName, 1, 3);
    eg->addWidget(picture, 1, 5);
    eg->setColumnStretch(3, 1);
    eg->setColumnMinimumWidth(4, 16);
    PC->addTab(extra, QStringLiteral("增强属性"));

    // 操作方法
    auto* help = new QTextBrowser;
    help->setObjectName(QStringLiteral("Memo1"));
    help->setHtml(QString::fromUtf8(kHelp));
    PC->addTab(help, QStringLiteral("操作方法"));

    // The window opens on the third page. This has to follow addTab, since a widget that is not
    // yet a page cannot be made current.
    PC->setCurrentWidget(extra);
    // The cap keeps the long help text from taking height away from the grid.
    PC->setMaximumHeight(150);
}

void TFormZL_SP::currentRowShown(int row)
{
    // The label is made in buildPages, which runs after start(), so the pointer is tested before
    // use.
    if (m_promotionName)
        m_promotionName->setText(goods().promotionName(row));
}

// --- tree and list -----------------------------------------------------------------------------

void TFormZL_SP::loadTree()
{
    try {
        loadCategoryTree(*tree(), m_dm.main(), QStringLiteral("商品类别"), 1, QStringLiteral("BM_SPLB"));
    } catch (const db::DbError& e) {
        showError(QStringLiteral("读取商品类别失败！原因："), e.message());
    }
}

void TFormZL_SP::addCategory()
{
    // The category window is opened through the host's menu item; without a host the command does
    // nothing.
    if (m_host)
        m_host->runMenuItem(QStringLiteral("ZL_SPLB"));
}

void TFormZL_SP::applyFilters()
{
    // The handler of the check box only reloads the list, so the filter takes its state from the
    // box here.
    goods().setHideDisabled(CheckBox2->isChecked());
}

void TFormZL_SP::saveSettings(IniFile& ini)
{
    // Section and key must match the readBool call in the constructor, or the choice would not
    // come back the next time.
    ini.writeBool(kGoodsWindowName, QStringLiteral("MoreProperty"), CheckBox1->isChecked());
}

// --- commands ----------------------------------------------------------------------------------------

void TFormZL_SP::tbImportClick()
{
    importRows(QStringLiteral("ZL_SP"));
}

void TFormZL_SP::rbJCClick()
{
    const WindowRegistry::Entry* entry = WindowRegistry::global().window(QStringLiteral("TFormCheckError"));
    if (!entry)
        return;
    WindowRequest request;
    request.dm = &m_dm;
    request.ui = &m_ui;
    request.host = m_host;
    request.parent = this;
    // Does not go through execGoodsDialog, as this dialog is handed no goods and any QDialog will
    // do. It is freed when the function returns.
    std::unique_ptr<QWidget> w(entry->factory(request));
    if (auto* dialog = qobject_cast<QDialog*>(w.get()))
        dialog->exec();
}

void TFormZL_SP::showStorePrices()
{
    // The current goods item's prices per warehouse or store.
    const int row = goods().records().currentRow();
    // Committing first lets a price just typed into the grid reach the dialog, and a refused edit
    // stops the command. With no current row the editor is left alone.
    if (row < 0 || !grid()->commitEditor())
        return;
    const RecordRow r = goods().records().row(row);
    // The dialog sets prices for a goods code, so a row that has no code yet is turned away.
    if (r.text(QStringLiteral("BM")).isEmpty())
        return;
    QVariantMap prices;
    // The prices are keyed by field name, such as "PFJ" or "LSJ", which is the form setGoods
    // expects.
    for (const QString& f : StorePrices::priceFields())
        prices.insert(f, r.value(f));
    execGoodsDialog<TFormZL_InputPrice>(QStringLiteral("TFormZL_InputPrice"), {&m_dm, &m_ui, m_host, this, {}, {}},
                                        [&](TFormZL_InputPrice& d) {
                                            d.setGoods(r.text(QStringLiteral("BM")), r.text(QStringLiteral("MC")), prices);
                                        });
}

void TFormZL_SP::sbCopyClick()
{
    // The button follows what the list holds after the copy, so it can also stay enabled because
    // of an earlier one.
    sbPaste->setEnabled(copyCurrentGoodsRow(*grid(), goods()));
}

void TFormZL_SP::sbPasteClick()
{
    // The page edits are refreshed only if a row was really pasted into.
    if (pasteCurrentGoodsRow(*grid(), goods()))
        showCurrentRow();
}

// Prepares a goods grid: text colour, pick buttons, attribute names and editable columns. `picked`
// may be empty; otherwise it runs after each successful pick. The goods list is held by reference
// in the handlers, so it must live as long as the grid uses them.
void setUpGoodsGrid(DataGrid& grid, GoodsList& goods, const std::function<void()>& picked)
{
    // Goods not in use are drawn in the grey text colour.
    grid.setRowTextColour([&grid, &goods](int row) {
        // The row count is tested first, so a row past the end is never read. Goods whose QY_FLAG
        // is not "T" turn grey; the others return an invalid QColor, which names no colour of its
        // own.
        const RecordSet& rows = goods.records();
        return row < rows.rowCount() && rows.row(row).text(QStringLiteral("QY_FLAG")) != QLatin1String("T")
            ? grid.palette().color(QPalette::Disabled, QPalette::Text)
            : QColor();
    });
    // These four columns get a button, and a click on it arrives at pickFor in the handler below.
    for (const char* f : {"PZMC", "CDMC", "PPMC", "JLDW"})
        grid.setButtonColumn(QString::fromLatin1(f));
    QStringList attributeNames;
    for (const GoodsAttribute& a : goodsAttributes())
        attributeNames << a.name;
    setPickList(grid, QStringLiteral("SXMC"), attributeNames);
    grid.markEditableColumns();
    // The grid is both sender and context, so the connection ends with it. `picked` is captured by
    // copy because the caller's function object may be a temporary.
    QObject::connect(&grid, &DataGrid::buttonClicked, &grid, [&goods, picked](int row, const QString& field) {
        if (goods.pickFor(row, field) && picked)
            picked();
    });
}

// Returns whether the list has something to paste, not whether this call copied. With no current
// row an earlier copy still gives true.
bool copyCurrentGoodsRow(DataGrid& grid, GoodsList& goods)
{
    grid.commitEditor();
    const int row = goods.records().currentRow();
    if (row >= 0)
        goods.copyRow(row);
    return goods.canPaste();
}

// Returns false when there is no current row or nothing has been copied, and the records are then
// not pasted into.
bool pasteCurrentGoodsRow(DataGrid& grid, GoodsList& goods)
{
    // Committed before the paste, so that text left in an open cell cannot be written over the
    // pasted values afterwards.
    grid.commitEditor();
    const int row = goods.records().currentRow();
    if (row < 0 || !goods.canPaste())
        return false;
    goods.pasteRow(row);
    return true;
}

} // namespace lc
