/*
 * Lets the user pick one or several goods from a paged list, for documents or for stock. The panel
 * is a list window with an extra check column, and the ticks themselves are held by goods code in
 * m_ticks, apart from the rows, so the column is only a view of them and is redrawn whenever the
 * rows change. Choosing stores the codes and emits a signal, which the modal dialog around the
 * panel turns into an accept. The dialog closes only if the panel agrees to close. The registered
 * callbacks run that dialog and return the chosen codes.
 */
#include "masterdata/forms/ChoiceSPForm.h"

#include "core/CodeTree.h"
#include "core/DataModule.h"
#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/RecordSet.h"
#include "core/db/DbError.h"
#include "masterdata/forms/CategoryTreeLoads.h"
#include "core/forms/DataGrid.h"
#include "core/forms/HotKeyFilter.h"
#include "core/forms/PagerBar.h"
#include "core/forms/RecordNavigator.h"
#include "masterdata/forms/ListWindowParts.h"
#include "masterdata/forms/SearchSPForm.h"
#include "masterdata/forms/ShowMatchForms.h"
#include "masterdata/forms/ZL_SPForm.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QTableView>
#include <QVBoxLayout>

namespace lc {

namespace {

const QString kTick = QStringLiteral("XZ");

ListWindowBase::Setup pickerSetup(const QString& name)
{
    return {name, QStringLiteral("<<商品资料>>选择"), PagedListKind::GoodsPicker, 0, SearchBar::Kind::Goods,
            QStringLiteral("读取商品资料失败！原因：")};
}

// Adds the check column to the record set before the base window receives the list, so the grid
// knows it from the start.
std::unique_ptr<GoodsList> tickable(std::unique_ptr<GoodsList> list)
{
    RecordField tick;
    tick.name = kTick;
    tick.label = QStringLiteral("选择");
    tick.type = FieldType::Flag;
    tick.runtime = true;
    tick.displayWidth = 4;
    list->records().defineField(tick);
    return list;
}

} // namespace

GoodsPickPanel::GoodsPickPanel(TFormDM& dm, Interaction& ui, const GoodsRequest& request, QWidget* parent)
    : GoodsPickPanel(dm, ui, std::make_unique<GoodsPickList>(dm.main(), dm.state(), ui, request),
                     pickerSetup(QStringLiteral("FormChoiceSP")), request.single, false,
                     request.supplier == AddNewGoodsMarker)
{
    // The delegated constructor gives the base window no parent, so it is set here.
    setParent(parent);
}

GoodsPickPanel::GoodsPickPanel(TFormDM& dm, Interaction& ui, const StockGoodsRequest& request, QWidget* parent)
    : GoodsPickPanel(dm, ui, std::make_unique<StockGoodsPickList>(dm.main(), dm.state(), ui, request),
                     pickerSetup(QStringLiteral("FormChoiceSP_KC")), request.single, true, false)
{
    setParent(parent);
    // Prices: the requested one and the retail price; the quantity and the
    // cost by the operator's rights.
    RecordSet& rs = m_goods.records();
    // The order matters: prices are shown first and the forbidden columns hidden last, so a column
    // named in both ends up hidden. An empty price column name is skipped.
    const QString price = stockPickerPriceColumn(request.priceColumn);
    for (const QString& f : {price, QStringLiteral("LSJ")}) {
        if (!f.isEmpty())
            rs.setVisible(f, true);
    }
    for (const QString& f : stockPickerHiddenColumns(request, dm.state()))
        rs.setVisible(f, false);
}

// Both public constructors end here. The cast of list() to GoodsList holds because they pass
// nothing but a GoodsList. In stock mode m_paste and m_doubleClick are never created and stay
// null.
GoodsPickPanel::GoodsPickPanel(TFormDM& dm, Interaction& ui, std::unique_ptr<GoodsList> list, Setup setup,
                               bool single, bool stock, bool addNew)
    : ListWindowBase(dm, ui, nullptr, tickable(std::move(list)), std::move(setup))
    , m_goods(static_cast<GoodsList&>(this->list()))
    , m_single(single)
    , m_stock(stock)
{
    tree()->setObjectName(QStringLiteral("tv_lb"));
    m_goods.setPickerOwner(this);

    ListToolBar* bar = toolBar();
    if (!stock)
        bar->addCommand(QStringLiteral("tbSave"), QStringLiteral("保存[&S]"), [this] { tbSaveClick(); });
    bar->addCommand(QStringLiteral("tbChoice"), QStringLiteral("选中[&O]"), [this] { tbChoiceClick(); });
    if (!stock)
        bar->addCommand(QStringLiteral("tbJP"), QStringLiteral("简拼[&J]"), [this] { tbJPClick(); });
    // Changing the columns may alter the check column too, so showTicks() afterwards restores its
    // visibility and marks.
    bar->addCommand(QStringLiteral("tbBL"), QStringLiteral("表栏[&B]"), [this] {
        tbBLClick();
        showTicks();
    });
    bar->addCommand(QStringLiteral("tbHotKey"), QStringLiteral("热键[&H]"), [this] {
        m_ui.message(QStringLiteral("[热键]提示："), QStringLiteral("[F1过滤][F2明细][F3商品类别]"),
                     MsgIcon::Information);
    });
    bar->addCommand(QStringLiteral("tbExit"), QStringLiteral("退出[&E]"), [this] { exitWindow(); });

    m_all = new QPushButton(QStringLiteral("全选(&C)"));
    m_all->setObjectName(QStringLiteral("spChoiceAll"));
    m_none = new QPushButton(QStringLiteral("全撤(&R)"));
    m_none->setObjectName(QStringLiteral("spRemoveALL"));
    // A single pick has no ticks, so both buttons are disabled and their handlers also return
    // early.
    m_all->setEnabled(!single);
    m_none->setEnabled(!single);
    searchRow()->addWidget(m_all);
    searchRow()->addWidget(m_none);
    connect(m_all, &QPushButton::clicked, this, [this] { spChoiceAllClick(); });
    connect(m_none, &QPushButton::clicked, this, [this] { spRemoveAllClick(); });
    if (!stock) {
        auto* copy = new QPushButton(QStringLiteral("整行复制(&F)"));
        copy->setObjectName(QStringLiteral("sbCopy"));
        m_paste = new QPushButton(QStringLiteral("整行粘贴(&N)"));
        m_paste->setObjectName(QStringLiteral("sbPaste"));
        // Enabled by sbCopyClick() once a copied row can be pasted.
        m_paste->setEnabled(false);
        rowButtons()->addWidget(copy);
        rowButtons()->addWidget(m_paste);
        connect(copy, &QPushButton::clicked, this, [this] { sbCopyClick(); });
        connect(m_paste, &QPushButton::clicked, this, [this] { sbPasteClick(); });
        m_doubleClick = new QCheckBox(QStringLiteral("双击选中"));
        m_doubleClick->setObjectName(QStringLiteral("CheckBox1"));
        m_doubleClick->setChecked(true);
        rowButtons()->addWidget(m_doubleClick);
    }

    start();

    DataGrid* grid = this->grid();
    grid->setToolTip(stock ? QStringLiteral("双击或+ => 选中")
                           : QStringLiteral("双击或+ => 选中；Ctrl+C => 复制 ；Ctrl+V => 粘贴"));
    const int tickColumn = grid->columnOf(kTick);
    // A result of 0 means the column is already first and a negative one that it was not found;
    // neither needs a move. It is done before freezing, so the two frozen columns are the check
    // column and the one after it.
    if (tickColumn > 0)
        grid->moveColumn(tickColumn, 0);
    if (!stock)
        setUpGoodsGrid(*grid, m_goods, [this] { showCurrentRow(); });
    grid->setFrozenColumns(2);
    if (addNew)
        pager()->hide();
    if (stock) {
        // Nothing is added or deleted here.
        navigator()->insertButton()->hide();
        navigator()->deleteButton()->hide();
    }

    // The ticks follow the check column and are drawn again on every page.
    RecordSet* rows = &m_goods.records();
    // Carries a user's click in the check column over to m_ticks. m_filling shuts out the writes
    // made by showTicks() and toggleRow(). Toggling happens only on a difference: a row newly
    // checked while its code is not yet ticked gets ticked, and a repeated signal changes nothing.
    connect(rows, &RecordSet::valueChanged, this, [this](int row, int field) {
        RecordSet& rs = m_goods.records();
        if (m_filling || row < 0 || row >= rs.rowCount() || field != rs.fieldIndex(kTick))
            return;
        const RecordRow r = m_goods.records().row(row);
        const QString code = r.text(QStringLiteral("BM"));
        if (r.flag(kTick) != m_ticks.isTicked(code))
            m_ticks.toggle(code);
    });
    connect(rows, &RecordSet::wasReset, this, [this] { showTicks(); });
    connect(rows, &RecordSet::layoutChanged, this, [this] { showTicks(); });
    showTicks();

    connect(grid->view(), &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        // A double click on the check column is about the tick and must not close the window.
        if (index.column() == this->grid()->columnOf(kTick))
            return;
        if (m_stock || (m_doubleClick && m_doubleClick->isChecked()))
            tbChoiceClick();
    });
    installPickerKeys([this] { tbChoiceClick(); });

    // The row menu: the current goods item's records (the reports layer's
    // windows, through showGoodsRecord), once they are registered.
    m_menu = new QMenu(this);
    const struct {
        const char* name;
        const char* caption;
        GoodsRecord record;
    } reports[] = {{"RKJL", "采购记录(&J)", GoodsRecord::Purchases},
                   {"XSJL", "销售记录(&X)", GoodsRecord::Sales},
                   {"KCFB", "库存分布(&F)", GoodsRecord::StockDistribution}};
    for (const auto& r : reports) {
        QAction* a = m_menu->addAction(QString::fromUtf8(r.caption));
        a->setObjectName(QString::fromLatin1(r.name));
        // Read once while the panel is built, so a report window registered later enables nothing
        // in a panel that is already open.
        const bool present = bool(PickerWindows::global().goodsRecord);
        // Only the purchase records depend on the right to see costs: with hideCost set that entry
        // is disabled and the other two are not affected.
        const bool costs = r.record != GoodsRecord::Purchases || !dm.state().hideCost;
        a->setEnabled(present && costs);
        if (!present)
            a->setToolTip(QStringLiteral("查询窗口尚未提供"));
        // The record kind is captured by value because `r` refers to a local array that ends with
        // the constructor. The row is read when the entry is triggered, so it is the one current
        // at that moment.
        connect(a, &QAction::triggered, this, [this, record = r.record] {
            const RecordRow row = m_goods.records().current();
            if (!row.isValid())
                return;
            GoodsRecordRequest request;
            request.record = record;
            request.goods = row.value(QStringLiteral("BM")).toString();
            request.goodsName = row.value(QStringLiteral("MC")).toString();
            showGoodsRecord(PickerContext{m_dm.main(), m_dm.state(), m_ui, this}, request);
        });
    }
    grid->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    // For a scroll area the requested position is in viewport coordinates, so the viewport does
    // the mapping, not the view.
    connect(grid->view(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { m_menu->popup(this->grid()->view()->viewport()->mapToGlobal(p)); });
}

GoodsPickPanel::~GoodsPickPanel() = default;

void GoodsPickPanel::loadTree()
{
    try {
        loadCategoryTree(*tree(), m_dm.main(), QStringLiteral("商品类别"), 2, QStringLiteral("BM_SPLB"));
    } catch (const db::DbError& e) {
        // The error is shown and not passed on, so the panel opens even when the categories could
        // not be read.
        showError(QStringLiteral("读取商品类别失败！原因："), e.message());
    }
}

// Writes the state of m_ticks into the check column of the loaded rows. It must run after each
// change of rows, as fresh rows know nothing of the ticks.
void GoodsPickPanel::showTicks()
{
    RecordSet& rs = m_goods.records();
    // Visible must be the opposite of single, so equal values mean it is wrong: single and
    // visible, for instance, hides the column. Setting it only then keeps a layoutChanged that
    // leads back here from setting it again.
    if (rs.field(kTick).visible == m_single)
        rs.setVisible(kTick, !m_single);
    m_filling = true;
    for (int row = 0; row < rs.rowCount(); ++row) {
        const bool ticked = m_ticks.isTicked(rs.row(row).text(QStringLiteral("BM")));
        // Only cells that differ are written. A null cell is written too, so an unticked row holds
        // a definite "F".
        if (rs.row(row).flag(kTick) != ticked || rs.row(row).value(kTick).isNull())
            rs.setValue(row, kTick, ticked ? QStringLiteral("T") : QStringLiteral("F"));
    }
    m_filling = false;
}

void GoodsPickPanel::toggleRow(int row)
{
    RecordSet& rs = m_goods.records();
    if (m_single || row < 0 || row >= rs.rowCount())
        return;
    // m_ticks changes first and the cell follows under m_filling, so the valueChanged handler does
    // not take this write for a click.
    const bool ticked = m_ticks.toggle(rs.row(row).text(QStringLiteral("BM")));
    m_filling = true;
    rs.setValue(row, kTick, ticked ? QStringLiteral("T") : QStringLiteral("F"));
    m_filling = false;
}

// Gives an empty string when there is no current row.
QString GoodsPickPanel::currentCode()
{
    const RecordSet& rs = m_goods.records();
    const int row = rs.currentRow();
    return row < 0 ? QString() : rs.row(row).text(QStringLiteral("BM"));
}

void GoodsPickPanel::spChoiceAllClick()
{
    if (m_single)
        return;
    // Covers the rows now in the record set, not the whole table behind the pager.
    m_ticks.tickAll(codesOfRows(m_goods.records()));
    showTicks();
    if (m_goods.records().rowCount() > 0)
        m_goods.records().setCurrentRow(0);
}

void GoodsPickPanel::spRemoveAllClick()
{
    if (m_single)
        return;
    m_ticks.untickAll(codesOfRows(m_goods.records()));
    showTicks();
}

// Settles the choice from the ticks or the current row and announces it. A refused cell value, a
// failed save or an empty choice ends it with the window still open.
void GoodsPickPanel::tbChoiceClick()
{
    if (!grid()->commitEditor())
        return;
    RecordSet& rs = m_goods.records();
    const int row = rs.currentRow();
    // With nothing ticked the current row is the choice, and it may be new or changed. It is saved
    // first so that the caller does not receive a code the database lacks. The stock picker has no
    // saving and skips this.
    if (m_ticks.codes().isEmpty() && row >= 0 && !m_stock) {
        const RowState state = rs.row(row).state();
        if (state == RowState::Inserted || state == RowState::Modified) {
            try {
                // False means the save did not go through, so nothing is chosen and the row stays
                // for correction.
                if (!m_goods.saveQuietly())
                    return;
            } catch (const db::DbError& e) {
                showError(QStringLiteral("保存失败！原因："), e.message());
                return;
            }
        }
    }
    const QStringList codes = m_ticks.choice(currentCode());
    if (codes.isEmpty())
        return;
    // A single pick keeps only the first code: from A1 and A2 the caller gets A1.
    m_choice = m_single ? QStringList{codes.first()} : codes;
    // m_choice has to be set before this, because the signal accepts the dialog directly and the
    // caller then reads choice().
    Q_EMIT chosen();
}

void GoodsPickPanel::sbCopyClick()
{
    // The paste button follows the latest copy, so a copy that yields nothing usable disables it
    // again.
    const bool canPaste = copyCurrentGoodsRow(*grid(), m_goods);
    if (m_paste)
        m_paste->setEnabled(canPaste);
}

void GoodsPickPanel::sbPasteClick()
{
    if (pasteCurrentGoodsRow(*grid(), m_goods))
        showCurrentRow();
}

// --- the modal windows ---------------------------------------------------------------------------

TFormChoiceSP::TFormChoiceSP(TFormDM& dm, Interaction& ui, const GoodsRequest& request, QWidget* parent)
    : QDialog(parent), m_panel(new GoodsPickPanel(dm, ui, request))
{
    setObjectName(QStringLiteral("FormChoiceSP"));
    wrap();
}

TFormChoiceSP::TFormChoiceSP(TFormDM& dm, Interaction& ui, const StockGoodsRequest& request, QWidget* parent)
    : QDialog(parent), m_panel(new GoodsPickPanel(dm, ui, request))
{
    setObjectName(QStringLiteral("FormChoiceSP_KC"));
    wrap();
}

void TFormChoiceSP::wrap()
{
    setWindowTitle(m_panel->windowTitle());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The panel was created without a parent. Adding it to the layout makes it a child of the
    // dialog, which then deletes it.
    layout->addWidget(m_panel);
    connect(m_panel, &GoodsPickPanel::chosen, this, &QDialog::accept);
    connect(m_panel, &GoodsPickPanel::exitRequested, this, &QDialog::reject);
    // A hot key of the window the picker was opened from takes the goods as
    // "选中" does and goes on to that window.
    passOwnerHotKeys(this, [this] {
        // tbChoiceClick() returns nothing, so success is read from the dialog: it must be hidden
        // and accepted. A choice that was refused, or a panel that would not close, leaves it
        // visible and the key goes no further.
        m_panel->tbChoiceClick();
        return !isVisible() && result() == QDialog::Accepted;
    });
    resize(1200, 700);
    // The window opens maximized; the size above is what it returns to when restored.
    setWindowState(windowState() | Qt::WindowMaximized);
}

// accept() and reject() both end here, so choosing, leaving and closing the window all pass the
// panel's own close. If the panel refuses, the dialog stays open and its result is not set.
void TFormChoiceSP::done(int result)
{
    // The panel asks about unsaved rows and keeps its page size.
    if (!m_panel->close())
        return;
    QDialog::done(result);
}

// The callbacks keep a reference to `dm`, so it has to outlive their use. Each call builds a new
// window on the stack and copies the codes out before it goes. A cancelled pick gives nullopt, not
// an empty list.
void registerGoodsPickers(PickerWindows& pickers, TFormDM& dm)
{
    pickers.goods = [&dm](const PickerContext& ctx, const GoodsRequest& req) -> std::optional<QStringList> {
        TFormChoiceSP picker(dm, ctx.ui, req, ctx.owner);
        if (picker.exec() != QDialog::Accepted)
            return std::nullopt;
        return picker.panel()->choice();
    };
    pickers.stockGoods = [&dm](const PickerContext& ctx,
                               const StockGoodsRequest& req) -> std::optional<QStringList> {
        // The type of the request selects the constructor, and with it the stock variant of the
        // panel.
        TFormChoiceSP picker(dm, ctx.ui, req, ctx.owner);
        if (picker.exec() != QDialog::Accepted)
            return std::nullopt;
        return picker.panel()->choice();
    };
    registerMatchAndPictureWindows(pickers, dm);
    registerGoodsSearchWindow(pickers);
}

} // namespace lc
