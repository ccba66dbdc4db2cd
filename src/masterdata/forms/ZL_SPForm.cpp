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
#include "platform/IniFile.h"
#include "core/forms/CategoryTree.h"
#include "core/forms/DataGrid.h"
#include "core/forms/FormHelpers.h"
#include "core/forms/GridLayout.h"
#include "core/forms/ImportDataForm.h"
#include "core/forms/PagerBar.h"
#include "core/forms/WrapRow.h"
#include "core/forms/SearchBar.h"
#include "masterdata/GoodsList.h"
#include "masterdata/forms/ListWindowParts.h"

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

const QString kPrompt = QStringLiteral("提示：");
const QString kWindowName = QStringLiteral("FormZL_SP");

// The hour-glass while the list loads.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

QLabel* caption(const QString& text)
{
    auto* l = new QLabel(text);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

QLineEdit* numberEdit(const QString& name)
{
    auto* e = new QLineEdit;
    e->setObjectName(QStringLiteral("Edit_") + name);
    e->setAlignment(Qt::AlignRight);
    e->setMaximumWidth(110);
    return e;
}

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

} // namespace

TFormZL_SP::TFormZL_SP(TFormDM& dm, Interaction& ui, WindowHost* host, QWidget* parent)
    : QWidget(parent)
    , m_dm(dm)
    , m_ui(ui)
    , m_host(host)
    , m_goods(std::make_unique<GoodsList>(dm.main(), dm.state(), ui))
    , m_toolBar(new ListToolBar(this))
    , m_tree(new CategoryTreeView)
    , m_search(new SearchBar)
    , CheckBox1(new QCheckBox(QStringLiteral("显示更多属性")))
    , CheckBox2(new QCheckBox(QStringLiteral("不显示停用商品")))
    , DBGridEh1(new DataGrid)
    , DBNavigator1(new RecordNavigator(DBGridEh1))
    , sbCopy(new QPushButton(QStringLiteral("整行复制(&F)")))
    , sbPaste(new QPushButton(QStringLiteral("整行粘贴(&N)")))
    , spGHS(new QPushButton(QStringLiteral("供货商(&G)")))
    , m_pager(new PagerBar)
    , PC(new QTabWidget)
{
    setObjectName(kWindowName);
    setWindowTitle(QStringLiteral("商品资料"));
    m_tree->setObjectName(QStringLiteral("TreeView1"));
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
    sbCopy->setObjectName(QStringLiteral("sbCopy"));
    sbPaste->setObjectName(QStringLiteral("sbPaste"));
    spGHS->setObjectName(QStringLiteral("spGHS"));
    PC->setObjectName(QStringLiteral("PC"));
    m_goods->setPickerOwner(this);
    m_goods->setBarcodeLibrary(barcodeLibraryPath(dm.defaultIni(), dm.home().accountSetDir()));

    // --- tool bar -----------------------------------------------------------------
    m_toolBar->addCommand(QStringLiteral("tbSave"), QStringLiteral("保存[&S]"), [this] { tbSaveClick(); });
    m_toolBar->addCommand(QStringLiteral("tbImport"), QStringLiteral("导入[&I]"), [this] { tbImportClick(); });
    m_toolBar->addCommand(QStringLiteral("tbExport"), QStringLiteral("导出[&O]"), [this] { tbExportClick(); });
    m_toolBar->addCommand(QStringLiteral("tbPrint"), QStringLiteral("打印[&P]"), [this] { tbPrintClick(); });
    m_toolBar->addCommand(QStringLiteral("tbJP"), QStringLiteral("简拼[&J]"), [this] { tbJPClick(); });
    QAction* check = m_toolBar->addCommand(QStringLiteral("rbJC"), QStringLiteral("检测[&C]"), [this] { rbJCClick(); });
    if (!WindowRegistry::global().hasWindow(QStringLiteral("TFormCheckError"))) {
        check->setEnabled(false);
        check->setToolTip(QStringLiteral("商品资料检测窗口尚未提供"));
    }
    m_toolBar->addCommand(QStringLiteral("tbBL"), QStringLiteral("表栏[&B]"), [this] { tbBLClick(); });
    m_toolBar->addCommand(QStringLiteral("tbExit"), QStringLiteral("退出[&E]"), [this] { close(); });

    // --- search line -------------------------------------------------------------------
    m_search->setFields(SearchBar::Kind::Goods, 0);
    m_search->textEdit()->setPlaceholderText(QStringLiteral("输入要查找的内容(F1)"));
    m_search->setToolTip(QStringLiteral("过滤(F1)"));
    CheckBox2->setChecked(true);
    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(0, 0, 0, 0);
    searchRow->addWidget(m_search, 1);
    searchRow->addSpacing(12);
    searchRow->addWidget(CheckBox2);
    searchRow->addWidget(CheckBox1);

    // --- under the grid ------------------------------------------------------------------
    sbPaste->setEnabled(false);
    spGHS->setEnabled(WindowRegistry::global().hasWindow(QStringLiteral("TFormCX_GHS")));
    if (!spGHS->isEnabled())
        spGHS->setToolTip(QStringLiteral("商品供货商查询窗口尚未提供"));
    auto* rowButtons = new QWidget;
    auto* under = new QHBoxLayout(rowButtons);
    under->setContentsMargins(0, 0, 0, 0);
    under->addWidget(DBNavigator1);
    under->addSpacing(8);
    under->addWidget(sbCopy);
    under->addWidget(sbPaste);
    under->addWidget(spGHS);
    // The pager goes below the row buttons when the window is too narrow for both.
    auto* bottomBar = new WrapRow(rowButtons, m_pager);
    bottomBar->setObjectName(QStringLiteral("BottomBar"));

    buildPages();

    auto* right = new QWidget;
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(4);
    rightLayout->addLayout(searchRow);
    rightLayout->addWidget(DBGridEh1, 1);
    rightLayout->addWidget(bottomBar);
    rightLayout->addWidget(PC);

    auto* split = new QSplitter;
    split->addWidget(m_tree);
    split->addWidget(right);
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setSizes({190, 1100});
    m_tree->setMinimumWidth(150);
    m_tree->setHeaderHidden(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 6);
    layout->setSpacing(4);
    layout->addWidget(m_toolBar);
    layout->addWidget(split, 1);

    // --- settings and the list ------------------------------------------------------------
    IniFile& ini = dm.defaultIni();
    CheckBox1->setChecked(ini.readBool(kWindowName, QStringLiteral("MoreProperty"), false));
    PC->setVisible(CheckBox1->isChecked());
    const LoginState& state = dm.state();
    m_pager->setPageSizeLimit(state.forcePaging, state.pageSizes[0]);
    PageState page;
    page.pageSize = loadPageSize(ini, kWindowName, state, PagedListKind::GoodsInput, DefaultListPageSize);
    m_pager->setState(page);
    m_search->setLive(page.pageSize == 0);
    m_pager->setLoader([this](PageState& s) {
        if (!settlePending()) {
            s = m_pager->state();
            return;
        }
        WaitCursor wait;
        try {
            openPagedRecordSet(m_goods->records(), m_dm.main(), m_goods->listQuery(), s);
        } catch (const db::DbError& e) {
            m_ui.message(kPrompt, QStringLiteral("读取商品资料失败！原因：") + e.message(), MsgIcon::Warning);
        }
    });

    m_pager->showPage(1);
    try {
        DBGridEh1->setRecordSet(&m_goods->records());
        DBGridEh1->applyGridLayout(dm.main(), state, kWindowName);
    } catch (const db::DbError& e) {
        m_ui.message(kPrompt, QStringLiteral("读取商品资料失败！原因：") + e.message(), MsgIcon::Warning);
    }
    // Goods not in use are drawn in the grey text colour.
    DBGridEh1->setRowTextColour([this](int row) {
        const RecordSet& goods = m_goods->records();
        return row < goods.rowCount() && goods.row(row).text(QStringLiteral("QY_FLAG")) != QLatin1String("T")
            ? palette().color(QPalette::Disabled, QPalette::Text)
            : QColor();
    });
    for (const char* f : {"PZMC", "CDMC", "PPMC", "JLDW"})
        DBGridEh1->setButtonColumn(QString::fromLatin1(f));
    QStringList attributeNames;
    for (const GoodsAttribute& a : goodsAttributes())
        attributeNames << a.name;
    setPickList(*DBGridEh1, QStringLiteral("SXMC"), attributeNames);
    DBGridEh1->markEditableColumns();
    DBGridEh1->setFrozenColumns(1);
    // Without the right TCTZ the commission rates stay as they are.
    if (checkOtherRight(state, QStringLiteral("TCTZ"), nullptr)) {
        for (auto& [edit, field] : m_edits) {
            if (field.startsWith(QLatin1String("TCL_"))) {
                edit->setReadOnly(true);
                edit->setStyleSheet(QStringLiteral("QLineEdit { background: palette(button); }"));
            }
        }
        m_goods->records().setReadOnly(QStringLiteral("TCL_LR"), true);
        m_goods->records().setReadOnly(QStringLiteral("TCL_JE"), true);
        m_goods->records().setReadOnly(QStringLiteral("TCL_SL"), true);
    }

    // --- signals ---------------------------------------------------------------------------------
    connect(m_tree, &CategoryTreeView::datumChanged, this, [this](const QString& d) { nodeChosen(d); });
    connect(m_tree, &CategoryTreeView::commandClicked, this, [this](const QString& d) { commandChosen(d); });
    connect(m_search, &SearchBar::searchRequested, this, [this] { reloadList(); });
    connect(m_pager, &PagerBar::pageSizeChanged, this, [this](int size) { m_search->setLive(size == 0); });
    connect(CheckBox1, &QCheckBox::toggled, PC, &QWidget::setVisible);
    connect(CheckBox2, &QCheckBox::toggled, this, [this] { reloadList(); });
    connect(DBGridEh1, &DataGrid::buttonClicked, this, [this](int row, const QString& field) {
        if (m_goods->pickFor(row, field))
            showCurrentRow();
    });
    connect(&m_goods->records(), &RecordSet::currentRowChanged, this, [this] { showCurrentRow(); });
    connect(&m_goods->records(), &RecordSet::valueChanged, this, [this](int row) {
        if (row == m_goods->records().currentRow())
            showCurrentRow();
    });
    connect(&m_goods->records(), &RecordSet::wasReset, this, [this] { showCurrentRow(); });
    connect(&m_goods->records(), &RecordSet::layoutChanged, this, [this] { showCurrentRow(); });
    connect(sbCopy, &QPushButton::clicked, this, [this] { sbCopyClick(); });
    connect(sbPaste, &QPushButton::clicked, this, [this] { sbPasteClick(); });
    DBNavigator1->onInsert([this] { insertRow(); });
    DBNavigator1->onDelete([this] { deleteRow(); });

    new QShortcut(QKeySequence(Qt::Key_Escape), this, [this] { close(); });
    new QShortcut(QKeySequence(Qt::Key_F1), this, [this] {
        m_search->textEdit()->setFocus();
        m_search->textEdit()->selectAll();
    });
    EnterNavigator::install(this);
    setWidgetTag(m_search->textEdit(), KeepEnterTag);

    loadTree();
    showCurrentRow();
}

TFormZL_SP::~TFormZL_SP()
{
    DBGridEh1->setRecordSet(nullptr);
}

// --- the property pages ------------------------------------------------------------------

void TFormZL_SP::bindEdit(QLineEdit* edit, const QString& field)
{
    m_edits.append({edit, field});
    connect(edit, &QLineEdit::editingFinished, this, [this, edit, field] {
        RecordSet& rs = m_goods->records();
        const int row = rs.currentRow();
        if (row < 0 || edit->isReadOnly())
            return;
        if (edit->text() != rs.row(row).text(field))
            rs.setText(row, field, edit->text());
        showCurrentRow();
    });
}

void TFormZL_SP::buildPages()
{
    // 价格生成幅度(%)
    auto* margins = new QWidget;
    auto* mg = new QGridLayout(margins);
    const char* marginFields[][2] = {{"FD_PFJ", "批发价："}, {"FD_LSJ", "零售价："}, {"FD_HYJ", "会员价："},
                                     {"FD1", "售价一："},    {"FD2", "售价二："},    {"FD3", "售价三："},
                                     {"FD4", "售价四："},    {"FD5", "售价五："}};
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
    supplierName->setReadOnly(true);
    supplierName->setFocusPolicy(Qt::NoFocus);
    m_edits.append({supplierName, QStringLiteral("GHSMC")});
    auto* btGHS = new QPushButton(QStringLiteral("…"));
    btGHS->setObjectName(QStringLiteral("btGHS"));
    btGHS->setFixedWidth(28);
    btGHS->setToolTip(QStringLiteral("选择供货商"));
    connect(btGHS, &QPushButton::clicked, this, [this] {
        const int row = m_goods->records().currentRow();
        if (row >= 0 && m_goods->pickSupplier(row))
            showCurrentRow();
    });
    auto* promotion = new QLineEdit;
    promotion->setObjectName(QStringLiteral("Edit_ZPCX"));
    promotion->setMaximumWidth(130);
    bindEdit(promotion, QStringLiteral("ZPCX"));
    m_promotionName = new QLabel;
    m_promotionName->setObjectName(QStringLiteral("Label_ZPCXMC"));
    m_promotionName->setMinimumWidth(160);
    m_promotionName->setFrameShape(QFrame::StyledPanel);
    auto* btZPCX = new QPushButton(QStringLiteral("…"));
    btZPCX->setObjectName(QStringLiteral("btZPCX"));
    btZPCX->setFixedWidth(28);
    btZPCX->setToolTip(QStringLiteral("选择赠品促销方案"));
    connect(btZPCX, &QPushButton::clicked, this, [this] {
        const int row = m_goods->records().currentRow();
        if (row >= 0 && m_goods->pickPromotion(row))
            showCurrentRow();
    });
    auto* prices = new QPushButton(QStringLiteral("1.商品售价设置"));
    prices->setObjectName(QStringLiteral("BitBtn1"));
    prices->setEnabled(false);
    prices->setToolTip(QStringLiteral("分店售价窗口尚未提供"));
    auto* picture = new QPushButton(QStringLiteral("&2.商品图片设置"));
    picture->setObjectName(QStringLiteral("BitBtn2"));
    connect(picture, &QPushButton::clicked, this, [this] {
        const int row = m_goods->records().currentRow();
        if (row < 0)
            return;
        PickerContext ctx{m_dm.main(), m_dm.state(), m_ui, this};
        showGoodsPicture(ctx, m_goods->records().row(row).text(QStringLiteral("BM")));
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

    PC->setCurrentWidget(extra);
    PC->setMaximumHeight(150);
}

void TFormZL_SP::showCurrentRow()
{
    RecordSet& rs = m_goods->records();
    const int row = rs.isOpen() ? rs.currentRow() : -1;
    for (auto& [edit, field] : m_edits) {
        if (edit->hasFocus() && row >= 0 && !edit->isReadOnly())
            continue; // being typed into
        edit->setText(row >= 0 ? rs.row(row).text(field) : QString());
    }
    if (m_promotionName)
        m_promotionName->setText(m_goods->promotionName(row));
}

// --- tree and list -----------------------------------------------------------------------------

void TFormZL_SP::loadTree()
{
    try {
        loadCategoryTree(*m_tree, m_dm.main(), QStringLiteral("商品类别"), 1, QStringLiteral("BM_SPLB"));
    } catch (const db::DbError& e) {
        m_ui.message(kPrompt, QStringLiteral("读取商品类别失败！原因：") + e.message(), MsgIcon::Warning);
    }
}

void TFormZL_SP::nodeChosen(const QString& datum)
{
    QTreeWidgetItem* node = m_tree->currentItem();
    m_goods->setCategory(datum, node ? node->text(0) : QString());
    reloadList();
}

void TFormZL_SP::commandChosen(const QString& datum)
{
    if (datum == TreeDatum::AddNewCode) {
        if (m_ui.ask(kPrompt, QStringLiteral("您确信要新增类别吗?"), false, MsgIcon::Question) && m_host)
            m_host->runMenuItem(QStringLiteral("ZL_SPLB"));
    } else if (datum == TreeDatum::RefreshTreeView) {
        if (m_ui.ask(kPrompt, QStringLiteral("您确信要刷新列表吗?"), false, MsgIcon::Question))
            loadTree();
    }
}

bool TFormZL_SP::settlePending()
{
    if (!DBGridEh1->commitEditor())
        return false;
    if (!m_goods->hasPendingChanges())
        return true;
    if (m_ui.ask(QStringLiteral("提示"), QStringLiteral("数据没有保存，现在保存吗？"), false, MsgIcon::Question))
        return m_goods->save();
    m_goods->records().rejectChanges();
    return true;
}

void TFormZL_SP::reloadList()
{
    m_goods->setHideDisabled(CheckBox2->isChecked());
    m_goods->setSearch(m_search->fieldLabel(), m_search->text());
    m_pager->showPage(1);
}

// --- commands ----------------------------------------------------------------------------------------

void TFormZL_SP::tbSaveClick()
{
    if (!DBGridEh1->commitEditor())
        return;
    try {
        m_goods->save();
    } catch (const db::DbError& e) {
        m_ui.message(kPrompt, QStringLiteral("保存失败！原因：") + e.message(), MsgIcon::Warning);
    }
    showGridRow(*DBGridEh1, m_goods->records().currentRow());
}

void TFormZL_SP::tbImportClick()
{
    DBGridEh1->commitEditor();
    m_goods->beginImport();
    try {
        showImportData(m_dm.main(), m_ui, QStringLiteral("ZL_SP"), *DBGridEh1, this);
    } catch (...) {
        m_goods->endImport();
        throw;
    }
    WaitCursor wait;
    DBGridEh1->setUpdatesEnabled(false);
    m_goods->endImport();
    DBGridEh1->setUpdatesEnabled(true);
}

void TFormZL_SP::tbExportClick()
{
    DBGridEh1->commitEditor();
    m_goods->records().fetchAll(); // a list read in steps is exported whole
    exportToExcel(m_goods->records(), windowTitle(), m_ui, this, QStringLiteral("黑体"), 18);
}

void TFormZL_SP::tbPrintClick()
{
    DBGridEh1->commitEditor();
    m_goods->records().fetchAll();
    printRecordTable(m_goods->records(), windowTitle(), true, 8, m_ui, this);
}

void TFormZL_SP::tbJPClick()
{
    if (DBGridEh1->commitEditor())
        m_goods->regeneratePinyin();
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
    std::unique_ptr<QWidget> w(entry->factory(request));
    if (auto* dialog = qobject_cast<QDialog*>(w.get()))
        dialog->exec();
}

void TFormZL_SP::tbBLClick()
{
    DBGridEh1->commitEditor();
    showGridSetup(*DBGridEh1, m_dm.main(), m_dm.state(), m_ui, kWindowName, {}, this);
}

void TFormZL_SP::sbCopyClick()
{
    DBGridEh1->commitEditor();
    const int row = m_goods->records().currentRow();
    if (row < 0)
        return;
    m_goods->copyRow(row);
    sbPaste->setEnabled(m_goods->canPaste());
}

void TFormZL_SP::sbPasteClick()
{
    DBGridEh1->commitEditor();
    const int row = m_goods->records().currentRow();
    if (row < 0)
        return;
    m_goods->pasteRow(row);
    showCurrentRow();
}

void TFormZL_SP::insertRow()
{
    if (!DBGridEh1->commitEditor())
        return;
    try {
        const int row = m_goods->addRow();
        if (row < 0)
            return;
        showGridRow(*DBGridEh1, row);
        const int name = DBGridEh1->columnOf(QStringLiteral("MC"));
        if (name >= 0) {
            QTableView* view = DBGridEh1->view();
            view->setCurrentIndex(view->model()->index(row, name));
            view->setFocus();
        }
    } catch (const db::DbError& e) {
        m_ui.message(kPrompt, e.message(), MsgIcon::Warning);
    }
}

void TFormZL_SP::deleteRow()
{
    DBGridEh1->commitEditor();
    const int row = m_goods->records().currentRow();
    if (row < 0)
        return;
    try {
        m_goods->deleteRow(row);
    } catch (const db::DbError& e) {
        m_ui.message(kPrompt, e.message(), MsgIcon::Warning);
    }
}

void TFormZL_SP::closeEvent(QCloseEvent* event)
{
    if (!m_closing) {
        DBGridEh1->commitEditor();
        if (!m_goods->confirmClose()) {
            event->ignore();
            return;
        }
        IniFile& ini = m_dm.defaultIni();
        try {
            savePageSize(ini, kWindowName, m_pager->state().pageSize);
            ini.writeBool(kWindowName, QStringLiteral("MoreProperty"), CheckBox1->isChecked());
        } catch (const IniFileError& e) {
            // The window closes all the same; only its settings are lost.
            m_ui.message(kPrompt, QStringLiteral("保存设置失败！原因：") + QString::fromUtf8(e.what()), MsgIcon::Warning);
        }
        m_closing = true;
    }
    event->accept();
}

} // namespace lc
