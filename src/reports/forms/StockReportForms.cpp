/*
 * Shows stock on hand as a per-row list, a per-goods summary, a handset age list and a limit alarm
 * list, each with export and printing. One window class serves the first three and switches on its
 * kind. Summing is the step the rest depends on: it freezes the filters and totals, and paging,
 * footers, export, printing and the row actions then work from that frozen state rather than from
 * the controls. The alarm list is a simpler window of its own that follows the same rule, refusing
 * output until a query has succeeded. Database errors raised while loading, querying or deleting
 * are caught close to the call and shown as messages, so the window stays open.
 */
#include "reports/forms/StockReportForms.h"

#include "bills/forms/XS_DHDForm.h"
#include "core/DataModule.h"
#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/Lookups.h"
#include "core/PagedList.h"
#include "core/Pickers.h"
#include "core/RecordSet.h"
#include "core/WindowRegistry.h"
#include "core/db/DbError.h"
#include "masterdata/forms/CategoryTreeLoads.h"
#include "core/forms/DataGrid.h"
#include "core/forms/FormHelpers.h"
#include "core/forms/GridLayout.h"
#include "core/forms/SearchBar.h"
#include "masterdata/GoodsLookups.h"
#include "print/PrintFormats.h"
#include "print/TablePrint.h"
#include "print/forms/PrintFormat_ALLForm.h"
#include "print/forms/PrintOutput.h"
#include "reports/ReportLists.h"
#include "reports/forms/ReportWindow.h"
#include "reports/forms/StockMovementForms.h"
#include "stock/forms/KC_KCTZForm.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace lc::reports {

namespace {

// A footer figure: empty for 0.
QString figure(const Decimal& value, int places)
{
    return value.isZero() ? QString() : value.toString(places);
}

} // namespace

// Builds the window for all three kinds. Controls that a kind does not need are either not created
// (tool buttons, menu entries) or created and then hidden (the handset age filters), because
// filters() and updatePager() use them without asking for the kind. Nothing is summed here:
// m_summed gates the list, pager and footer until tbHZClick() has run.
StockListWindow::StockListWindow(Kind kind, TFormDM& dm, Interaction& ui, WindowHost* host, QWidget* parent)
    : QWidget(parent), m_kind(kind), m_dm(dm), m_ui(ui), m_host(host)
{
    const bool detail = kind == Kind::Detail;
    const bool age = kind == Kind::HandsetAge;
    // The object name is also the key under which applyGridLayout() and showGridSetup() are
    // called, so each kind keeps its own column layout. It matches the name registered for the
    // window in registerStockReportWindows().
    setObjectName(detail ? QStringLiteral("TFormKc001") : age ? QStringLiteral("TFormKc004") : QStringLiteral("TFormKc002"));
    setWindowTitle(detail ? QStringLiteral("商品库存明细表") : age ? QStringLiteral("手机库龄分析表") : QStringLiteral("商品库存汇总表"));

    auto* layout = new QVBoxLayout(this);
    auto* bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    tbHZ = bar->addAction(QStringLiteral("汇总[&H]"), this, &StockListWindow::tbHZClick);
    if (!age)
        tbTZ = bar->addAction(QStringLiteral("台帐[&T]"), this, [this, detail] {
            QString code, name;
            if (!currentGoods(code, name))
                return;
            // A stock row names its own warehouse and colour; a summed row the summing's warehouse.
            const RecordRow r = SQL_KCDTB->current();
            // Both tests are needed: isValid() covers a set without the CKBM column, and the empty
            // test covers a row that has the column but no warehouse. In either case the warehouse
            // of the last summing is used and the colour is passed as an empty string.
            const bool row = detail && r.value(QStringLiteral("CKBM")).isValid()
                             && !r.value(QStringLiteral("CKBM")).toString().isEmpty();
            // Taken from m_ran and not from the combo box, which may have been changed since the
            // list was summed. An empty warehouse turns into %, the same value title() treats as
            // all warehouses. So a summary over all warehouses opens the ledger with %, while a
            // detail row with warehouse 02 opens it with 02.
            const QString warehouse = row ? r.value(QStringLiteral("CKBM")).toString()
                                          : m_ran.warehouse.isEmpty() ? QStringLiteral("%") : m_ran.warehouse;
            TFormCX_TZ::showForGoods(m_host, code, warehouse, row ? r.value(QStringLiteral("YSBM")).toString() : QString());
        });
    if (detail) {
        tbBH = bar->addAction(QStringLiteral("补货[&B]"), this, &StockListWindow::tbBHClick);
        tbDelete = bar->addAction(QStringLiteral("删除[&D]"), this, &StockListWindow::tbDeleteClick);
    }
    tbDC = bar->addAction(QStringLiteral("导出[&O]"), this, &StockListWindow::tbDCClick);
    tbPrint = bar->addAction(QStringLiteral("打印[&P]"), this, &StockListWindow::tbPrintClick);
    // The setup is opened under reportKey(), the same key printJob() loads the format with. If the
    // two differed, an edited format would not be the one printed.
    tbPrintFormat = bar->addAction(QStringLiteral("格式[&G]"), this, [this] {
        print::openPrintFormatSetup(m_dm, m_ui, QStringLiteral("BB"), reportKey(), this);
    });
    tbBL = bar->addAction(QStringLiteral("表栏[&B]"), this, [this] {
        showGridSetup(*DBGridEh1, m_dm.main(), m_dm.state(), m_ui, objectName(), {}, this);
    });
    tbExit = bar->addAction(QStringLiteral("退出[&E]"), this, &QWidget::close);
    layout->addWidget(bar);

    // The filter panel: two rows.
    auto* row1 = new QHBoxLayout;
    auto* row2 = new QHBoxLayout;
    // The buddy does more than carry the keyboard shortcut: the handset age branch below finds the
    // label to hide by comparing buddies, so a label made without one would stay visible.
    auto label = [this](const QString& text, QWidget* buddy) {
        auto* l = new QLabel(text, this);
        l->setBuddy(buddy);
        return l;
    };
    DBLookupComboBox_CK = new QComboBox(this);
    DBLookupComboBox_CK->setMinimumContentsLength(10);
    ComboBox1 = new QComboBox(this);
    ComboBox1->addItems(stockDisplayItems());
    // The enum value is used as the list index here, and filters() casts the index back to
    // StockDisplay. The order of stockDisplayItems() must therefore follow the enum's values.
    ComboBox1->setCurrentIndex(int(StockDisplay::NotZero));
    DBLookupComboBox_PP = new QComboBox(this);
    DBLookupComboBox_PP->setMinimumContentsLength(8);
    row1->addWidget(label(QStringLiteral("仓库："), DBLookupComboBox_CK));
    row1->addWidget(DBLookupComboBox_CK);
    row1->addWidget(label(QStringLiteral("显示类型："), ComboBox1));
    row1->addWidget(ComboBox1);
    row1->addWidget(label(QStringLiteral("品牌："), DBLookupComboBox_PP));
    row1->addWidget(DBLookupComboBox_PP);
    row1->addStretch(1);

    Edit_GHSBM = new QLineEdit(this);
    Edit_GHSBM->setObjectName(QStringLiteral("Edit_GHSBM"));
    Edit_GHSBM->setMaximumWidth(120);
    btChoiceGHS = new QPushButton(QStringLiteral("…"), this);
    btChoiceGHS->setFixedWidth(28);
    stGHSMC = new QLabel(this);
    stGHSMC->setMinimumWidth(140);
    // editingFinished comes on Return and on loss of focus, so a typed code is looked up before
    // the user moves on. Setting the text from code does not emit it, which lets supplierTyped()
    // and chooseSupplier() fill the box without starting another lookup.
    connect(Edit_GHSBM, &QLineEdit::editingFinished, this, &StockListWindow::supplierTyped);
    connect(btChoiceGHS, &QPushButton::clicked, this, &StockListWindow::chooseSupplier);
    row2->addWidget(label(QStringLiteral("供货商："), Edit_GHSBM));
    row2->addWidget(Edit_GHSBM);
    row2->addWidget(btChoiceGHS);
    row2->addWidget(stGHSMC);
    GoodsFilter = new SearchBar(this);
    GoodsFilter->setFields(SearchBar::Kind::Goods, detail ? 1 : 0);
    connect(GoodsFilter, &SearchBar::searchRequested, this, &StockListWindow::tbHZClick);
    row2->addWidget(GoodsFilter, 1);
    if (age)
        row2->addStretch(1); // the goods filter stays hidden
    if (kind == Kind::Summary) {
        auto* show = new QPushButton(QStringLiteral("查看串号卡号[&C]"), this);
        show->setObjectName(QStringLiteral("tbShowCHKH"));
        // The action holds the slot and the button merely triggers it, so both ways in share one
        // path.
        tbShowCHKH = new QAction(show->text(), this);
        connect(tbShowCHKH, &QAction::triggered, this, &StockListWindow::tbShowCHKHClick);
        connect(show, &QPushButton::clicked, tbShowCHKH, &QAction::trigger);
        row2->addWidget(show);
    }
    layout->addLayout(row1);
    layout->addLayout(row2);

    auto* body = new QHBoxLayout;
    tv_lb = new CategoryTreeView(this);
    tv_lb->setMaximumWidth(200);
    // A change of category sums at once. The warehouse, brand, display type and supplier take
    // effect only at the next summing.
    connect(tv_lb, &CategoryTreeView::datumChanged, this, [this] { tbHZClick(); });
    body->addWidget(tv_lb);
    SQL_KCDTB = new RecordSet(&ui, this);
    DBGridEh1 = new DataGrid(this);
    DBGridEh1->setViewOnly(true);
    DBGridEh1->setToolTip(QStringLiteral("双击－显示商品图例(片) "));
    body->addWidget(DBGridEh1, 1);
    layout->addLayout(body, 1);

    auto* pager = new QHBoxLayout;
    btPrior = new QPushButton(QStringLiteral("上一页"), this);
    btNext = new QPushButton(QStringLiteral("下一页"), this);
    lbPage = new QLabel(this);
    // The page number may run out of range here, since showPage() clamps it.
    connect(btPrior, &QPushButton::clicked, this, [this] { showPage(m_pageNo - 1); });
    connect(btNext, &QPushButton::clicked, this, [this] { showPage(m_pageNo + 1); });
    pager->addStretch(1);
    pager->addWidget(lbPage);
    pager->addWidget(btPrior);
    pager->addWidget(btNext);
    layout->addLayout(pager);

    connect(DBGridEh1->view(), &QTableView::doubleClicked, this, [this] {
        // The zero timer lets the view finish handling the double click before the picture opens
        // from the event loop. With this as context object the call is dropped if the window is
        // destroyed first. The row is read when the timer fires, not when the mouse was clicked.
        QTimer::singleShot(0, this, [this] {
            QString code, name;
            if (currentGoods(code, name))
                showGoodsPicture(PickerContext{m_dm.main(), m_dm.state(), m_ui, this}, code);
        });
    });
    PopupMenu1 = new QMenu(this);
    // The numbers are the codes goodsRecord() decodes: 0 purchases, 1 sales, anything else the
    // stock distribution.
    PopupMenu1->addAction(QStringLiteral("采购记录(&J)"), this, [this] { goodsRecord(0); });
    PopupMenu1->addAction(QStringLiteral("销售记录(&X)"), this, [this] { goodsRecord(1); });
    // These two entries belong to a single stock row. The editor needs the row's warehouse, colour
    // and CHKH as its key, which stockRowEditor() reads only for the detail kind.
    if (detail) {
        PopupMenu1->addAction(QStringLiteral("库存分布(&F)"), this, [this] { goodsRecord(2); });
        PopupMenu1->addAction(QStringLiteral("库存调整(&T)"), this, &StockListWindow::stockRowEditor);
    }
    DBGridEh1->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    // For a scroll area Qt reports this position in viewport coordinates, so it is mapped through
    // the viewport. Mapping it through the view itself would shift the menu by the header sizes.
    connect(DBGridEh1->view(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->popup(DBGridEh1->view()->viewport()->mapToGlobal(at)); });

    // Filled after the rest of the controls exist, so that tbHZClick() has its grid, record set
    // and pager ready should loading the tree emit datumChanged. The three loads share one try: if
    // the warehouse list fails, the brands and the tree are skipped too, and the window still
    // opens after the message.
    try {
        fillCodeCombo(DBLookupComboBox_CK, openWarehouseList(dm.main(), dm.state(), ListMode::WithAll));
        fillCodeCombo(DBLookupComboBox_PP, brandList(dm.main()));
        loadCategoryTree(*tv_lb, dm.main(), QStringLiteral("商品类别"), 2, QStringLiteral("BM_SPLB"));
    } catch (const db::DbError& e) {
        m_ui.message(QStringLiteral("提示："), e.message(), MsgIcon::Warning);
    }
    // An empty list until the first summing, the footers already in place.
    if (age) {
        // No display type, goods filter, category or pages: one row per handset model.
        for (QWidget* w : std::initializer_list<QWidget*>{ComboBox1, GoodsFilter, tv_lb, btPrior, btNext, lbPage})
            w->hide();
        // The label was made by the lambda above and is held in no member, so it is found through
        // its buddy.
        for (QLabel* l : findChildren<QLabel*>())
            if (l->buddy() == ComboBox1)
                l->hide();
        // openHandsetStockAge() takes no page arguments and brings the list whole, so there is no
        // page size to keep.
        m_pageSize = 0;
        // Overrides the custom policy set above. The view then no longer asks for a menu, and
        // PopupMenu1 cannot be opened for this kind.
        DBGridEh1->view()->setContextMenuPolicy(Qt::NoContextMenu);
        updatePager();
        return;
    }
    // The detail and summary lists name their price columns differently, for example PFJ against
    // PFJE. footerText() accepts both spellings, so a column added here also needs a branch there.
    const QStringList footers = detail ? QStringList{QStringLiteral("KCSL"), QStringLiteral("KCJE"), QStringLiteral("PFJ"),
                                                     QStringLiteral("LSJ"), QStringLiteral("HYJ")}
                                       : QStringList{QStringLiteral("MC"), QStringLiteral("KCSL"), QStringLiteral("KCJE"),
                                                     QStringLiteral("PFJE"), QStringLiteral("LSJE"), QStringLiteral("HYJE")};
    DBGridEh1->setGridFooter(QStringLiteral("BM"), footers, true);
    DBGridEh1->setFooterLabelText(QStringLiteral("合  计"));
    // The grid asks for each footer text instead of adding up its rows, because the rows are just
    // one page while m_totals covers the whole list. The function captures this and reads m_totals
    // when called, so a new summing needs no new function.
    DBGridEh1->setFooterTextFunction([this](const QString& field) -> std::optional<QString> { return footerText(field); });
    updatePager();
}

QString StockListWindow::reportKey() const
{
    return m_kind == Kind::Detail ? QStringLiteral("KC001") : m_kind == Kind::HandsetAge ? QStringLiteral("KC004") : QStringLiteral("KC002");
}

// Puts the warehouse name in front of the title when the last summing was for one warehouse. It
// tests the code kept in m_ran and prints the text kept beside it, so a later change in the combo
// box does not relabel a list already summed.
QString StockListWindow::title() const
{
    const QString base = m_kind == Kind::Detail       ? QStringLiteral("库存商品明细表")
                         : m_kind == Kind::HandsetAge ? QStringLiteral("手机库龄分析表")
                                                      : QStringLiteral("库存商品汇总表");
    return m_ran.warehouse.isEmpty() || m_ran.warehouse == QLatin1String("%") ? base : m_warehouseText + base;
}

// Reads the controls as they stand now. Only tbHZClick() should call it: the other methods work
// from m_ran, so that pages, totals and printouts all belong to the same query. Hidden controls
// are read too, so the handset age kind sends the NotZero display type set at construction.
StockFilters StockListWindow::filters() const
{
    StockFilters f;
    f.warehouse = DBLookupComboBox_CK->currentData().toString();
    f.brand = DBLookupComboBox_PP->currentData().toString();
    f.category = tv_lb->currentDatum();
    f.supplier = Edit_GHSBM->text().trimmed();
    // A combo box without a selection reports index -1, which is raised to 0 so the cast starts
    // from a listed item.
    f.display = StockDisplay(std::max(ComboBox1->currentIndex(), 0));
    f.searchLabel = GoodsFilter->fieldLabel();
    f.searchText = GoodsFilter->text();
    return f;
}

int StockListWindow::pageCount() const
{
    return pageCountFor(m_totals.rows, m_pageSize);
}

// Starts a new query. The totals are fetched first because showPage() derives the page count from
// them, and m_ran is replaced only once they have arrived. If that fetch throws, the earlier list,
// its filters and its totals stay together and remain usable.
void StockListWindow::tbHZClick()
{
    const StockFilters f = filters();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        // The handset age kind has no totals query and gets default totals.
        m_totals = m_kind == Kind::Detail    ? stockDetailTotals(m_dm.main(), m_dm.state(), f)
                   : m_kind == Kind::Summary ? stockSummaryTotals(m_dm.main(), m_dm.state(), f)
                                             : StockTotals();
        m_ran = f;
        m_warehouseText = DBLookupComboBox_CK->currentText().trimmed();
        m_summed = true;
        // The normal cursor is back before showPage() runs, since that method catches its own
        // errors and may open a message box.
        QApplication::restoreOverrideCursor();
        showPage(1);
        // Applied after showPage() has attached the record set to the grid. The bracketed names
        // are the same cost columns printJob() hides without the cost right, so a new cost column
        // has to be added in both places.
        DBGridEh1->applyGridLayout(m_dm.main(), m_dm.state(), objectName(),
                                   m_kind == Kind::HandsetAge ? QStringLiteral("[JE1][JE2][JE3][JE4][JE5][JE6]")
                                                              : QStringLiteral("[CBJJ][KCJE][MLL]"));
    } catch (const db::DbError& e) {
        QApplication::restoreOverrideCursor();
        m_ui.message(QStringLiteral("提示："), QStringLiteral("查询失败！原因：") + e.message(), MsgIcon::Warning);
    }
}

// Loads one page of the summed list; before the first summing it does nothing. The number is
// clamped to the existing pages: with 3 pages, a request for 5 gives 3 and a request for 0 gives
// 1. An empty list counts as one page, because std::clamp needs an upper bound not below the lower
// one.
void StockListWindow::showPage(int pageNo)
{
    if (!m_summed)
        return;
    const int last = std::max(pageCount(), 1);
    m_pageNo = std::clamp(pageNo, 1, last);
    try {
        openList(*SQL_KCDTB, m_pageSize, m_pageNo);
        DBGridEh1->setRecordSet(SQL_KCDTB);
    } catch (const db::DbError& e) {
        m_ui.message(QStringLiteral("提示："), QStringLiteral("查询失败！原因：") + e.message(), MsgIcon::Warning);
    }
    updatePager();
}

// The single place where a kind is matched to its list query. It uses the filters of the last
// summing and lets DbError pass to the caller. A page size of 0 asks for the whole list, as export
// and printing do. The age is reckoned from the server's date, not from the workstation clock.
void StockListWindow::openList(RecordSet& set, int pageSize, int pageNo)
{
    switch (m_kind) {
    case Kind::Detail: openStockDetail(m_dm.main(), m_dm.state(), m_ran, set, pageSize, pageNo); break;
    case Kind::Summary: openStockSummary(m_dm.main(), m_dm.state(), m_ran, set, pageSize, pageNo); break;
    case Kind::HandsetAge: openHandsetStockAge(m_dm.main(), m_dm.state(), m_ran, m_dm.state().serverToday, set); break;
    }
}

void StockListWindow::updatePager()
{
    const int pages = pageCount();
    btPrior->setEnabled(m_summed && m_pageNo > 1);
    btNext->setEnabled(m_summed && m_pageNo < pages);
    // The page text appears only when there is more than one page, for example 第2/5页.
    lbPage->setText(m_summed && pages > 1 ? QStringLiteral("第%1/%2页").arg(m_pageNo).arg(pages) : QString());
}

// Supplies the footers from the totals of the last summing. The field name is compared in upper
// case, so its spelling in the grid does not matter. A field without a branch gets an empty text,
// and so does a figure of 0. The cost amount is also empty when the login may not see costs.
QString StockListWindow::footerText(const QString& field) const
{
    if (!m_summed)
        return {};
    const LoginState& s = m_dm.state();
    const QString f = field.toUpper();
    if (f == QLatin1String("MC"))
        return QStringLiteral("共[%1]个品种").arg(m_totals.rows);
    if (f == QLatin1String("KCSL"))
        return figure(m_totals.quantity, s.qtyDecimals);
    if (f == QLatin1String("KCJE"))
        return s.hideCost ? QString() : figure(m_totals.amount, 2);
    if (f == QLatin1String("PFJ") || f == QLatin1String("PFJE"))
        return figure(m_totals.wholesale, 2);
    if (f == QLatin1String("LSJ") || f == QLatin1String("LSJE"))
        return figure(m_totals.retail, 2);
    if (f == QLatin1String("HYJ") || f == QLatin1String("HYJE"))
        return figure(m_totals.member, 2);
    return {};
}

// The common guard of the row actions: it returns true only when a list has been summed, the set
// is open, it has a current row and that row carries a goods code. Callers must not use code and
// name after false, as they may be untouched or empty.
bool StockListWindow::currentGoods(QString& code, QString& name) const
{
    if (!m_summed || !SQL_KCDTB->isOpen())
        return false;
    const RecordRow r = SQL_KCDTB->current();
    if (!r.isValid())
        return false;
    code = r.value(QStringLiteral("BM")).toString();
    name = r.value(QStringLiteral("MC")).toString();
    return !code.isEmpty();
}

void StockListWindow::goodsRecord(int which)
{
    QString code, name;
    if (!currentGoods(code, name))
        return;
    // Purchase records show cost, so without the cost right the entry does nothing.
    if (which == 0 && m_dm.state().hideCost)
        return;
    GoodsRecordRequest r;
    r.record = which == 0 ? GoodsRecord::Purchases : which == 1 ? GoodsRecord::Sales : GoodsRecord::StockDistribution;
    r.goods = code;
    r.goodsName = name;
    if (m_kind == Kind::Detail) {
        const RecordRow row = SQL_KCDTB->current();
        r.warehouse = row.value(QStringLiteral("CKBM")).toString();
        r.warehouseName = row.value(QStringLiteral("CKMC")).toString();
        r.colour = row.value(QStringLiteral("YSBM")).toString();
        r.colourName = row.value(QStringLiteral("YSMC")).toString();
    } else {
        // A summed row has no warehouse or colour of its own. It takes the warehouse of the last
        // summing and the wildcard % for the colour, so the records span all colours.
        r.warehouse = m_ran.warehouse.isEmpty() ? QStringLiteral("%") : m_ran.warehouse;
        r.warehouseName = m_warehouseText;
        r.colour = QStringLiteral("%");
        r.colourName.clear();
    }
    showGoodsRecord(PickerContext{m_dm.main(), m_dm.state(), m_ui, this}, r);
}

// Edits the stock row under the cursor and refreshes the list after a save. The early exits come
// in order: wrong kind or no row, right refused, row not loaded, nothing saved. The list is
// queried again only past the last of them.
void StockListWindow::stockRowEditor()
{
    QString code, name;
    if (m_kind != Kind::Detail || !currentGoods(code, name))
        return;
    // true: refused (the check has said so)
    if (checkOtherRight(m_dm.state(), m_dm.main(), QStringLiteral("KCTZ"), &m_ui))
        return;
    const RecordRow row = SQL_KCDTB->current();
    stock::StockRowKey key{row.value(QStringLiteral("CKBM")).toString(), code, row.value(QStringLiteral("YSBM")).toString(),
                           row.value(QStringLiteral("CHKH")).toString()};
    stock::TFormKC_KCTZ editor(m_dm, m_ui, key, row.value(QStringLiteral("CKMC")).toString(), name, this);
    if (!editor.loaded())
        return;
    editor.exec();
    if (!editor.saved())
        return;
    // The row and the totals changed: sum again, staying on this page and row.
    const int current = SQL_KCDTB->currentRow();
    const int page = m_pageNo;
    try {
        // Summed with m_ran instead of fresh filters, so the user stays in the same list even if a
        // filter control was changed meanwhile. If this fails, the old page and totals are left as
        // they were.
        m_totals = stockDetailTotals(m_dm.main(), m_dm.state(), m_ran);
    } catch (const db::DbError& e) {
        m_ui.message(QStringLiteral("提示："), QStringLiteral("查询失败！原因：") + e.message(), MsgIcon::Warning);
        return;
    }
    // The edit may have taken a row out of the list. If the user was on page 3 and just 2 pages
    // remain, showPage() moves to page 2, and the bounds test below keeps a row number that no
    // longer exists from being selected.
    showPage(page);
    if (current >= 0 && current < SQL_KCDTB->rowCount())
        SQL_KCDTB->setCurrentRow(current);
}

void StockListWindow::tbDeleteClick()
{
    // true: refused (the check has said so)
    if (checkOtherRight(m_dm.state(), m_dm.main(), QStringLiteral("KCTZ"), &m_ui))
        return;
    if (!m_ui.ask(QStringLiteral("提示："), QStringLiteral("您确信要删除库存数量为零的商品吗?"), false))
        return;
    try {
        // No filter is passed, so the deletion does not follow the warehouse, category or page on
        // display.
        const int n = deleteEmptyStockRows(m_dm.main(), m_dm.state());
        m_ui.message(QStringLiteral("提示："), QStringLiteral("删除成功！共删除%1条库存记录。").arg(n));
    } catch (const db::DbError& e) {
        m_ui.message(QStringLiteral("提示："), QStringLiteral("删除失败！原因：") + e.message(), MsgIcon::Warning);
    }
}

void StockListWindow::tbBHClick()
{
    bills::showLastReplenishmentRequest(m_dm, m_ui, this);
}

void StockListWindow::tbShowCHKHClick()
{
    QString code, name;
    if (!currentGoods(code, name))
        return;
    TFormShowCHKH list(m_dm, m_ui, code, name, this);
    list.exec();
}

// Turns what was typed into a supplier code and name. An empty box just clears the name. One match
// is taken directly, several open a picker, and cancelling the picker leaves the typed text
// standing.
void StockListWindow::supplierTyped()
{
    const QString text = Edit_GHSBM->text().trimmed();
    if (text.isEmpty()) {
        stGHSMC->clear();
        return;
    }
    try {
        RecordSet matches(&m_ui);
        CodeLookup lookup;
        lookup.table = QStringLiteral("BM_WLDW");
        lookup.columns = QStringLiteral("BM,MC");
        lookup.codeColumns = {QStringLiteral("BM")};
        lookup.initialsColumns = {QStringLiteral("JP")};
        openLookupMatches(m_dm.main(), matches, lookup, text, LookupBy::Typed);
        if (matches.rowCount() == 0) {
            // Cleared before the message opens. Should the message take the focus and make the box
            // emit editingFinished again, the second call finds it empty and stops at the first
            // test instead of repeating the warning.
            Edit_GHSBM->clear();
            stGHSMC->clear();
            m_ui.message(QStringLiteral("提示："), QStringLiteral("无符合条件的供货商！"), MsgIcon::Warning);
            return;
        }
        if (matches.rowCount() > 1 && !pickPartnerFromMatches(PickerContext{m_dm.main(), m_dm.state(), m_ui, this}, matches))
            return;
        // The picker works on the same set, so the chosen row is read as the set's current row;
        // with a single match that is the row found.
        const RecordRow r = matches.current();
        Edit_GHSBM->setText(r.value(QStringLiteral("BM")).toString());
        stGHSMC->setText(r.value(QStringLiteral("MC")).toString());
    } catch (const db::DbError& e) {
        m_ui.message(QStringLiteral("提示："), e.message(), MsgIcon::Warning);
    }
}

void StockListWindow::chooseSupplier()
{
    QString code, name;
    if (choosePartner(PickerContext{m_dm.main(), m_dm.state(), m_ui, this}, code, name, QStringLiteral("GHS"))) {
        Edit_GHSBM->setText(code);
        stGHSMC->setText(name);
    }
}

void StockListWindow::tbDCClick()
{
    if (!m_summed)
        return;
    // The whole list, not the page shown.
    RecordSet all(&m_ui);
    try {
        openList(all, 0, 1);
    } catch (const db::DbError& e) {
        m_ui.message(QStringLiteral("提示："), e.message(), MsgIcon::Warning);
        return;
    }
    exportToExcel(all, windowTitle(), m_ui, this, QStringLiteral("黑体"), 18);
}

// Builds the job from the report format found for this kind, or as a plain table of the set when
// there is none. A DbError from the query is not caught here and goes to whoever runs the callback
// passed by tbPrintClick(). Call it only after a summing, since it relies on m_ran and m_totals.
std::unique_ptr<print::PrintJob> StockListWindow::printJob()
{
    // The whole list, not the page shown; kept until the next printout.
    if (!m_printSet)
        m_printSet = new RecordSet(&m_ui, this);
    RecordSet* all = m_printSet;
    openList(*all, 0, 1);
    const QString today = m_dm.state().serverToday.toString(QStringLiteral("yyyy-MM-dd"));
    print::PrintFormats formats(m_dm.main(), m_dm.state(), m_dm.home(), m_dm.printFormatIni());
    print::ResolvedFormat resolved;
    if (std::optional<print::ReportTemplate> tpl = formats.loadReportPrintFormat(reportKey(), &resolved)) {
        auto job = std::make_unique<print::PrintJob>(std::move(*tpl));
        job->addRecordSet(QStringLiteral("DS_ZB"), *all);
        const bool hideCost = m_dm.state().hideCost;
        // Without the cost right the cost columns are read empty: their
        // cells, sums and total print empty, not as 0.
        if (hideCost)
            job->setHiddenFields([](const QString& source, const QString& field) {
                static const QStringList costs = {QStringLiteral("CBJJ"), QStringLiteral("KCJE"), QStringLiteral("MLL"),
                                                  QStringLiteral("JE1"),  QStringLiteral("JE2"),  QStringLiteral("JE3"),
                                                  QStringLiteral("JE4"),  QStringLiteral("JE5"),  QStringLiteral("JE6")};
                return source.compare(QLatin1String("DS_ZB"), Qt::CaseInsensitive) == 0
                       && costs.contains(field, Qt::CaseInsensitive);
            });
        job->setVariable(QStringLiteral("TITLE"), title());
        job->setVariable(QStringLiteral("仓库"), DBLookupComboBox_CK->currentText().trimmed());
        job->setVariable(QStringLiteral("截止日期"), today);
        // This total comes from m_totals and not from a field, so the hidden field rule above does
        // not reach it and it has to be emptied separately.
        job->setVariable(QStringLiteral("库存合计"), hideCost ? QString() : m_totals.amount.toString(2));
        job->setVariable(QStringLiteral("批发合计"), m_totals.wholesale.toString(2));
        job->setVariable(QStringLiteral("零售合计"), m_totals.retail.toString(2));
        job->setVariable(QStringLiteral("会员合计"), m_totals.member.toString(2));
        return job;
    }
    print::TableOptions o;
    o.title = title();
    o.pageFooter = QStringLiteral("制表日期:") + today;
    o.titleAlignment = 0;
    o.headerAlignment = 0;
    o.landscape = true;
    o.paperSize = 9;
    // Opening or reading the set may leave it on any row, so it is put on the first before the
    // table source is made.
    all->first();
    return print::tableJob(std::make_shared<print::RecordSetSource>(*all), o);
}

void StockListWindow::tbPrintClick()
{
    // Passes the builder and not a finished job, so the query runs when showReportPrintout() calls
    // for it.
    if (m_summed)
        showReportPrintout([this] { return printJob(); }, m_ui, this);
}

// Fixes the kind and nothing else. Each kind needs its own type because stockFactory() creates a
// window from its type alone, using these four arguments.
TFormKc001::TFormKc001(TFormDM& dm, Interaction& ui, WindowHost* host, QWidget* parent)
    : StockListWindow(Kind::Detail, dm, ui, host, parent)
{
}

TFormKc004::TFormKc004(TFormDM& dm, Interaction& ui, WindowHost* host, QWidget* parent)
    : StockListWindow(Kind::HandsetAge, dm, ui, host, parent)
{
}

TFormKc002::TFormKc002(TFormDM& dm, Interaction& ui, WindowHost* host, QWidget* parent)
    : StockListWindow(Kind::Summary, dm, ui, host, parent)
{
}

// Lists the serial numbers in stock for one goods code, loaded once at construction. The code is
// the only filter passed, so the warehouse chosen in the calling window plays no part. If the
// query fails the user sees the message and the dialog still opens, with an empty grid.
TFormShowCHKH::TFormShowCHKH(TFormDM& dm, Interaction& ui, const QString& goods, const QString& goodsName,
                             QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TFormShowCHKH"));
    setWindowTitle(QStringLiteral("商品[串号卡号]明细表") + QStringLiteral("(品名：") + goodsName + QLatin1Char(')'));
    resize(640, 420);
    auto* layout = new QVBoxLayout(this);
    SQL_CHKH = new RecordSet(&ui, this);
    DBGridEh1 = new DataGrid(this);
    DBGridEh1->setViewOnly(true);
    layout->addWidget(DBGridEh1);
    try {
        openSerialsInStock(dm.main(), dm.state(), goods, *SQL_CHKH);
        DBGridEh1->setRecordSet(SQL_CHKH);
        // Set after the record set is attached, and tied to the login's cost right for the two
        // cost columns of this list.
        DBGridEh1->setCostRule(dm.state().hideCost, QStringLiteral("[CBJJ][KCJE]"));
    } catch (const db::DbError& e) {
        ui.message(QStringLiteral("提示："), e.message(), MsgIcon::Warning);
    }
}

// Builds the alarm window. The host is accepted but left unnamed and unused; it is there so that
// stockFactory() can call the same four arguments for each window.
TFormKc003::TFormKc003(TFormDM& dm, Interaction& ui, WindowHost*, QWidget* parent)
    : QWidget(parent), m_dm(dm), m_ui(ui)
{
    setObjectName(QStringLiteral("TFormKc003"));
    setWindowTitle(QStringLiteral("商品库存报警表"));
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    tbHZ = bar->addAction(QStringLiteral("汇总[&H]"), this, &TFormKc003::tbHZClick);
    tbDC = bar->addAction(QStringLiteral("导出[&O]"), this, &TFormKc003::tbDCClick);
    tbPrint = bar->addAction(QStringLiteral("打印[&P]"), this, &TFormKc003::tbPrintClick);
    tbSZBL = bar->addAction(QStringLiteral("表栏[&B]"), this, [this] {
        showGridSetup(*DBGridEh1, m_dm.main(), m_dm.state(), m_ui, objectName(), {}, this);
    });
    tbExit = bar->addAction(QStringLiteral("退出[&E]"), this, &QWidget::close);
    layout->addWidget(bar);
    auto* row = new QHBoxLayout;
    DBLookupComboBox_ck = new QComboBox(this);
    DBLookupComboBox_ck->setMinimumContentsLength(10);
    auto* label = new QLabel(QStringLiteral("仓库："), this);
    label->setBuddy(DBLookupComboBox_ck);
    RB1 = new QRadioButton(QStringLiteral("下限报警"), this);
    RB2 = new QRadioButton(QStringLiteral("上限报警"), this);
    // Both buttons share this window as parent, so Qt keeps them exclusive. tbHZClick() can
    // therefore test RB2 alone, and one of the two is always set.
    RB1->setChecked(true);
    row->addWidget(label);
    row->addWidget(DBLookupComboBox_ck);
    row->addWidget(RB1);
    row->addWidget(RB2);
    row->addStretch(1);
    layout->addLayout(row);
    auto* body = new QHBoxLayout;
    tv_lb = new CategoryTreeView(this);
    tv_lb->setMaximumWidth(200);
    connect(tv_lb, &CategoryTreeView::datumChanged, this, [this] { tbHZClick(); });
    body->addWidget(tv_lb);
    SQL_ZB = new RecordSet(&ui, this);
    DBGridEh1 = new DataGrid(this);
    DBGridEh1->setViewOnly(true);
    DBGridEh1->setToolTip(QStringLiteral("双击－显示商品图例(片) "));
    connect(DBGridEh1->view(), &QTableView::doubleClicked, this, [this] {
        QTimer::singleShot(0, this, [this] {
            // The set is tested before current() is called, because the double click can come
            // before the first query has opened it.
            const RecordRow r = SQL_ZB->isOpen() ? SQL_ZB->current() : RecordRow();
            if (r.isValid() && !r.value(QStringLiteral("BM")).toString().isEmpty())
                showGoodsPicture(PickerContext{m_dm.main(), m_dm.state(), m_ui, this},
                                 r.value(QStringLiteral("BM")).toString());
        });
    });
    body->addWidget(DBGridEh1, 1);
    layout->addLayout(body, 1);
    try {
        fillCodeCombo(DBLookupComboBox_ck, openWarehouseList(dm.main(), dm.state(), ListMode::WithAll));
        loadCategoryTree(*tv_lb, dm.main(), QStringLiteral("商品类别"), 2, QStringLiteral("BM_SPLB"));
    } catch (const db::DbError& e) {
        m_ui.message(QStringLiteral("提示："), e.message(), MsgIcon::Warning);
    }
}

// Uses the limit kind of the last successful query, not the radio buttons. After a lower limit
// query the title reads 商品库存报警表-下限, and it stays so when the other button is clicked until the
// list is summed again.
QString TFormKc003::printTitle() const
{
    return windowTitle() + QLatin1Char('-') + m_kindText;
}

void TFormKc003::tbHZClick()
{
    const bool upper = RB2->isChecked();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        openStockAlarm(m_dm.main(), m_dm.state(), DBLookupComboBox_ck->currentData().toString(), tv_lb->currentDatum(),
                       upper, *SQL_ZB);
        // Set only once the query has succeeded. A non-empty m_kindText is thus also the mark that
        // there is a list, which export and printing test along with isOpen().
        m_kindText = upper ? QStringLiteral("上限") : QStringLiteral("下限");
        DBGridEh1->setRecordSet(SQL_ZB);
        DBGridEh1->applyGridLayout(m_dm.main(), m_dm.state(), objectName());
    } catch (const db::DbError& e) {
        m_ui.message(QStringLiteral("提示："), QStringLiteral("查询失败！原因：") + e.message(), MsgIcon::Warning);
    }
    QApplication::restoreOverrideCursor();
}

void TFormKc003::tbDCClick()
{
    // Without a successful query the title would end in a bare hyphen, so nothing is exported.
    if (SQL_ZB->isOpen() && !m_kindText.isEmpty())
        exportToExcel(*SQL_ZB, printTitle(), m_ui, this, QStringLiteral("黑体"), 18);
}

void TFormKc003::tbPrintClick()
{
    if (!SQL_ZB->isOpen() || m_kindText.isEmpty())
        return;
    showReportPrintout(
        [this] {
            print::TableOptions o;
            o.title = printTitle();
            o.pageFooter = QStringLiteral("制表日期:") + m_dm.state().serverToday.toString(QStringLiteral("yyyy-MM-dd"));
            o.titleAlignment = 0;
            o.headerAlignment = 0;
            o.landscape = true;
            o.paperSize = 9;
            // The set on screen is printed itself, unlike in StockListWindow, because this list
            // has no pages. Going to its first row therefore moves the cursor in the grid's set as
            // well.
            SQL_ZB->first();
            return print::tableJob(std::make_shared<print::RecordSetSource>(*SQL_ZB), o);
        },
        m_ui, this);
}

namespace {
// Makes a factory for any window type with the common four argument constructor. The request's dm
// and ui are dereferenced and must be set, while host and parent are passed on as pointers. The
// window is created with new, so its parent or the caller has to own it.
template <typename Form>
WindowFactory stockFactory()
{
    return [](const WindowRequest& r) -> QWidget* { return new Form(*r.dm, *r.ui, r.host, r.parent); };
}
} // namespace

// Registers each window under the same name its constructor sets as object name; keep the two
// equal. The stock movement windows are registered from here too, so callers need this one call
// for both groups.
void registerStockReportWindows(WindowRegistry& registry)
{
    registry.registerWindow(QStringLiteral("TFormKc001"), stockFactory<TFormKc001>());
    registry.registerWindow(QStringLiteral("TFormKc002"), stockFactory<TFormKc002>());
    registry.registerWindow(QStringLiteral("TFormKc003"), stockFactory<TFormKc003>());
    registry.registerWindow(QStringLiteral("TFormKc004"), stockFactory<TFormKc004>());
    registerStockMovementWindows(registry);
}

} // namespace lc::reports
