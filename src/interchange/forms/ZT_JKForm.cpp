/*
 * Shows the data exchange as four tabs, each backed by a Page indexed by ExchangePage, and hands
 * every transfer to an Interchange object made for that click. The constructor loads the settings,
 * builds all tabs, fills their controls and leaves visible the two that fit the account set's
 * type. Changing tab rereads the table catalogue into that page's rows. Table ticks are written
 * back at once, while paths, options and store files are saved on closing. m_filling mutes the
 * grids' change handlers during refills. A second dialog edits the head office link, which upload
 * and download load afresh before each run.
 */
#include "interchange/forms/ZT_JKForm.h"

#include "core/DataModule.h"
#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/db/DbError.h"
#include "core/forms/FormHelpers.h"
#include "interchange/Interchange.h"
#include "platform/IniFile.h"
#include "platform/ProgramHome.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateEdit>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace lc::interchange {

namespace {
const QString Caption = QStringLiteral("提示：");
const QString FileFilter = QStringLiteral("交换数据文件 (*.db)");

// Indexed by the numeric value of ExchangePage, so the order here must follow the enum: 0 and 1
// are the head office's pages, 2 and 3 the store's. The bytes are decoded with fromUtf8 when the
// tabs are built.
const char* const PageCaptions[] = {"1.总店接收门店业务数据", "2.总店导出基础数据", "1.门店导出业务数据",
                                    "2.门店接收总店基础数据"};

// The hour-glass while a transfer runs.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    // Qt keeps override cursors on a stack, so each set needs exactly one restore. Doing it in the
    // destructor also covers a transfer that leaves by an exception.
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

QTableWidgetItem* readOnlyItem(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    // Leaving out ItemIsEditable is what stops the user typing into the cell; the row can still be
    // selected.
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
}

// A cell with a check box but no text editing. Both grids read the tick back through itemChanged,
// where the handler tests the column number to know that it is a tick.
QTableWidgetItem* tickItem(bool ticked)
{
    auto* item = new QTableWidgetItem;
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    item->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
    return item;
}
} // namespace

// The order matters: settings are read first, the pages are built next because that creates the
// controls, and only then are values put in. The tab signal is connected last, so that setting up
// the tabs does not trigger catalogue reads.
TFormZT_JK::TFormZT_JK(TFormDM& dm, Interaction& ui, QWidget* parent)
    : QWidget(parent), m_dm(dm), m_ui(ui), m_catalogue(dm.main())
{
    setObjectName(QStringLiteral("FormZT_JK"));
    setWindowTitle(QStringLiteral("帐套数据接口"));
    // The window deletes itself once a close is accepted, so a pointer kept by the opener dangles
    // after that.
    setAttribute(Qt::WA_DeleteOnClose);
    m_settings = ExchangeSettings::load(dm.defaultIni(), passwordStore(), dm.home().backupDir(), defaultWarehouse());

    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("PageControl1"));
    // All four pages are built, even the two that will be hidden: m_from, m_to and m_storeGrid are
    // created inside buildPage, and closeEvent reads the controls of hidden pages too.
    for (int i = 0; i < 4; ++i)
        m_pages->addTab(buildPage(ExchangePage(i), QString::fromUtf8(PageCaptions[i])), QString::fromUtf8(PageCaptions[i]));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(m_pages);

    // Settings into the controls.
    page(ExchangePage::BaseExport).file->setText(m_settings.file2);
    // The StoreReceipt page has no single file box to fill; its paths sit in the store grid, one
    // per store.
    page(ExchangePage::StoreExport).file->setText(m_settings.file3);
    page(ExchangePage::BaseReceipt).file->setText(m_settings.file4);
    page(ExchangePage::StoreReceipt).extra->setChecked(m_settings.wldwImport);
    page(ExchangePage::StoreExport).extra->setChecked(m_settings.wldwExport);
    page(ExchangePage::BaseReceipt).extra->setChecked(m_settings.tjdImport);
    page(ExchangePage::BaseExport).extra->setChecked(m_settings.tjdExport);
    // The server's date is preferred so that a wrong clock on this machine does not shift the
    // range; the local date serves only when no valid server date is held. Both ends start on the
    // same day.
    const QDate today = dm.state().serverToday.isValid() ? dm.state().serverToday : QDate::currentDate();
    m_from->setDate(today);
    m_to->setDate(today);

    // Each site sees its own two pages only.
    const bool headOffice = dm.state().accountSetType == 0;
    // Tabs are hidden, not removed, so a tab's index stays equal to its ExchangePage value.
    // activePage and showPage cast between the two and would pick the wrong page if a tab were
    // taken out.
    for (int i = 0; i < 4; ++i)
        m_pages->setTabVisible(i, isHeadOfficePage(ExchangePage(i)) == headOffice);
    int saved = m_settings.activePageIndex;
    // A saved index is dropped when it is out of range or belongs to the other kind of site. For
    // example, a saved 1 is kept at the head office but becomes 2 in a store's set, and a saved 7
    // becomes 0 or 2.
    if (saved < 0 || saved > 3 || isHeadOfficePage(ExchangePage(saved)) != headOffice)
        saved = headOffice ? 0 : 2;
    m_pages->setCurrentIndex(saved);
    connect(m_pages, &QTabWidget::currentChanged, this, [this] { PageControl1Change(); });
    // Called by hand because the signal was not connected when the index was set, and setting an
    // index that is already current emits nothing anyway. Without this call the first page would
    // open with an empty list.
    PageControl1Change();
    fillStores();

    // Goes through close(), so Escape saves the settings in closeEvent just as the title bar's
    // button does.
    new QShortcut(QKeySequence(Qt::Key_Escape), this, [this] { close(); });
    EnterNavigator::install(this);
}

TFormZT_JK::~TFormZT_JK() = default;

QString TFormZT_JK::defaultWarehouse() const
{
    return m_dm.state().defaultWarehouse;
}

ExchangePage TFormZT_JK::activePage() const
{
    return ExchangePage(m_pages->currentIndex());
}

// Moving to another tab fires currentChanged and so reloads that page's rows; asking for the tab
// already shown reloads nothing.
void TFormZT_JK::showPage(ExchangePage which)
{
    m_pages->setCurrentIndex(int(which));
}

// The button gets a parent but no place in a layout; the caller must add it to a row and connect
// it.
QPushButton* TFormZT_JK::addButton(QWidget* owner, const char* name, const QString& caption)
{
    auto* b = new QPushButton(caption, owner);
    b->setObjectName(QLatin1String(name));
    b->setMinimumWidth(110);
    return b;
}

// Fills the Page slot for this tab and returns its widget. The handlers connected below keep a
// reference to that slot, so the Page objects must stay at the same address for as long as the
// window lives.
QWidget* TFormZT_JK::buildPage(ExchangePage which, const QString& caption)
{
    Page& p = page(which);
    // Created without a parent; addTab in the constructor takes ownership of it.
    p.widget = new QWidget;
    auto* outer = new QVBoxLayout(p.widget);
    auto* panel = new QLabel(QStringLiteral("<<") + caption + QStringLiteral(">>功能相关表："), p.widget);
    panel->setObjectName(QStringLiteral("PanelCaption"));
    panel->setStyleSheet(QStringLiteral("font-weight: bold;"));
    outer->addWidget(panel);

    auto* body = new QHBoxLayout;
    outer->addLayout(body, 1);

    // The table list with its "选中" box.
    auto* left = new QVBoxLayout;
    p.all = new QCheckBox(QStringLiteral("选中"), p.widget);
    p.all->setObjectName(QStringLiteral("CheckAll"));
    left->addWidget(p.all);
    p.list = new QTableWidget(0, 3, p.widget);
    p.list->setObjectName(QStringLiteral("TableList"));
    p.list->setHorizontalHeaderLabels({QStringLiteral("表名"), QStringLiteral("说明"), QStringLiteral("选中")});
    p.list->verticalHeader()->setVisible(false);
    p.list->setSelectionBehavior(QAbstractItemView::SelectRows);
    p.list->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    p.list->setColumnWidth(0, 100);
    p.list->setColumnWidth(2, 44);
    left->addWidget(p.list, 1);
    body->addLayout(left, 2);

    // Only column 2 holds ticks. The row check guards the index into p.rows, which runs parallel
    // to the grid: row r of the list is p.rows[r].
    connect(p.list, &QTableWidget::itemChanged, this, [this, &p](QTableWidgetItem* item) {
        if (m_filling || item->column() != 2 || item->row() >= p.rows.size())
            return;
        CatalogueRow& r = p.rows[item->row()];
        // The copy in p.rows is updated before the catalogue is written, because the transfers are
        // given p.rows. If the write fails, the tick still counts for a transfer until the next
        // tab change rereads the catalogue.
        r.ticked = item->checkState() == Qt::Checked;
        try {
            m_catalogue.setTicked(r.tableName, r.ticked);
        } catch (const db::DbError& e) {
            m_ui.message(Caption, e.message(), MsgIcon::Warning);
        }
    });
    // Uses clicked, which only a user's action emits, so the setChecked in PageControl1Change does
    // not tick every row. Each row that really changes passes through the itemChanged handler and
    // is written on its own: with 10 rows of which 4 are ticked, ticking all makes 6 writes.
    connect(p.all, &QCheckBox::clicked, this, [&p](bool on) {
        for (int r = 0; r < p.list->rowCount(); ++r)
            p.list->item(r, 2)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    });

    // The page's own controls and its memo.
    auto* right = new QVBoxLayout;
    body->addLayout(right, 3);
    QString memoCaption = QStringLiteral("导出信息：");
    // Every case must set p.extra, since it is used without a check after the switch. The two
    // receipt pages also replace the memo caption, which starts as the export wording.
    switch (which) {
    case ExchangePage::StoreReceipt:
        right->addWidget(buildStoreGrid(p), 2);
        p.extra = new QCheckBox(QStringLiteral("同时接收新增往来单位(会员)"), p.widget);
        right->addWidget(p.extra);
        {
            auto* row = new QHBoxLayout;
            row->addStretch();
            auto* receive = addButton(p.widget, "BitBtn11", QStringLiteral("接收[&R]"));
            connect(receive, &QPushButton::clicked, this, &TFormZT_JK::BitBtn11Click);
            row->addWidget(receive);
            right->addLayout(row);
        }
        memoCaption = QStringLiteral("接收信息：");
        break;
    case ExchangePage::BaseExport:
        right->addWidget(buildFileRow(p, which));
        p.extra = new QCheckBox(QStringLiteral("同时导出调价(促销)单"), p.widget);
        right->addWidget(p.extra);
        {
            auto* row = new QHBoxLayout;
            row->addStretch();
            auto* out = addButton(p.widget, "BitBtn21", QStringLiteral("导出[&O]"));
            connect(out, &QPushButton::clicked, this, &TFormZT_JK::BitBtn21Click);
            row->addWidget(out);
            right->addLayout(row);
        }
        break;
    case ExchangePage::StoreExport:
        {
            auto* range = new QHBoxLayout;
            range->addWidget(new QLabel(QStringLiteral("业务日期范围："), p.widget));
            m_from = new QDateEdit(p.widget);
            m_to = new QDateEdit(p.widget);
            m_from->setObjectName(QStringLiteral("DateFrom"));
            m_to->setObjectName(QStringLiteral("DateTo"));
            for (QDateEdit* d : {m_from, m_to}) {
                d->setCalendarPopup(true);
                d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
            }
            range->addWidget(m_from);
            range->addWidget(new QLabel(QStringLiteral("至"), p.widget));
            range->addWidget(m_to);
            range->addStretch();
            right->addLayout(range);
        }
        right->addWidget(buildFileRow(p, which));
        p.extra = new QCheckBox(QStringLiteral("同时导出或上传新增往来单位(会员)"), p.widget);
        right->addWidget(p.extra);
        {
            auto* row = new QHBoxLayout;
            row->addStretch();
            auto* out = addButton(p.widget, "BitBtn31", QStringLiteral("导出[&O]"));
            auto* up = addButton(p.widget, "BitBtn32", QStringLiteral("自动上传[&A]"));
            auto* setup = addButton(p.widget, "BtnSetup3", QStringLiteral("总店数据库配置[&S]"));
            connect(out, &QPushButton::clicked, this, &TFormZT_JK::BitBtn31Click);
            connect(up, &QPushButton::clicked, this, &TFormZT_JK::BitBtn32Click);
            // The set-up buttons of both store pages lead to the same slot, because upload and
            // download use one link.
            connect(setup, &QPushButton::clicked, this, &TFormZT_JK::setupLinkClick);
            row->addWidget(out);
            row->addWidget(up);
            row->addWidget(setup);
            right->addLayout(row);
        }
        break;
    case ExchangePage::BaseReceipt:
        right->addWidget(buildFileRow(p, which));
        p.extra = new QCheckBox(QStringLiteral("同时接收或自动下载调价(促销)单"), p.widget);
        right->addWidget(p.extra);
        {
            auto* row = new QHBoxLayout;
            row->addStretch();
            auto* in = addButton(p.widget, "BitBtn41", QStringLiteral("接收[&I]"));
            auto* down = addButton(p.widget, "BitBtn42", QStringLiteral("自动下载[&A]"));
            auto* setup = addButton(p.widget, "BtnSetup4", QStringLiteral("总店数据库配置[&S]"));
            connect(in, &QPushButton::clicked, this, &TFormZT_JK::BitBtn41Click);
            connect(down, &QPushButton::clicked, this, &TFormZT_JK::BitBtn42Click);
            connect(setup, &QPushButton::clicked, this, &TFormZT_JK::setupLinkClick);
            row->addWidget(in);
            row->addWidget(down);
            row->addWidget(setup);
            right->addLayout(row);
        }
        memoCaption = QStringLiteral("接收信息：");
        break;
    }
    p.extra->setObjectName(QStringLiteral("ExtraTick"));
    right->addWidget(new QLabel(memoCaption, p.widget));
    p.memo = new QPlainTextEdit(p.widget);
    p.memo->setObjectName(QStringLiteral("Memo"));
    p.memo->setReadOnly(true);
    right->addWidget(p.memo, 3);
    return p.widget;
}

// Builds the grid of stores, whose row r stands for m_stores[r]. Edits in the grid are carried
// into m_stores by the handler below, and the receipt and closeEvent read m_stores, never the
// cells.
QWidget* TFormZT_JK::buildStoreGrid(Page& p)
{
    auto* box = new QWidget(p.widget);
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    m_storeGrid = new QTableWidget(0, 4, box);
    m_storeGrid->setObjectName(QStringLiteral("StoreGrid"));
    m_storeGrid->setHorizontalHeaderLabels(
        {QStringLiteral("选择"), QStringLiteral("编码"), QStringLiteral("门店名称"), QStringLiteral("门店上传数据文件")});
    m_storeGrid->verticalHeader()->setVisible(false);
    m_storeGrid->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);
    m_storeGrid->setColumnWidth(0, 44);
    m_storeGrid->setColumnWidth(1, 70);
    m_storeGrid->setColumnWidth(2, 130);
    v->addWidget(m_storeGrid);
    auto* row = new QHBoxLayout;
    m_allStores = new QCheckBox(QStringLiteral("全选(门店)"), box);
    m_allStores->setObjectName(QStringLiteral("CheckAllStores"));
    row->addWidget(m_allStores);
    row->addStretch();
    auto* choose = new QPushButton(QStringLiteral("选择文件..."), box);
    choose->setObjectName(QStringLiteral("BtnDataFile"));
    row->addWidget(choose);
    v->addLayout(row);

    connect(choose, &QPushButton::clicked, this, &TFormZT_JK::chooseStoreFile);
    // Ticks or clears every store whatever its path cell holds; the itemChanged handler then
    // copies each change into m_stores.
    connect(m_allStores, &QCheckBox::clicked, this, [this](bool on) {
        for (int r = 0; r < m_storeGrid->rowCount(); ++r)
            m_storeGrid->item(r, 0)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    });
    connect(m_storeGrid, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (m_filling || item->row() >= m_stores.size())
            return;
        StoreRow& s = m_stores[item->row()];
        if (item->column() == 0) {
            s.ticked = item->checkState() == Qt::Checked;
        } else if (item->column() == 3) {
            // A path ticks its store, an empty one clears the tick.
            s.dataFile = item->text().trimmed();
            // This call re-enters the handler with column 0, and that inner run sets s.ticked. It
            // happens only when the state differs, so editing the path of a store already ticked
            // ends here. A cell with blanks alone trims to empty and clears the tick.
            m_storeGrid->item(item->row(), 0)->setCheckState(s.dataFile.isEmpty() ? Qt::Unchecked : Qt::Checked);
        }
    });
    return box;
}

// Makes the path box and its browse button. The button's handler keeps the page's enum value,
// which decides between an open and a save dialog in chooseFile.
QWidget* TFormZT_JK::buildFileRow(Page& p, ExchangePage which)
{
    auto* box = new QWidget(p.widget);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new QLabel(which == ExchangePage::BaseReceipt ? QStringLiteral("接收数据文件：")
                                                                 : QStringLiteral("导出数据文件："),
                              box));
    p.file = new QLineEdit(box);
    p.file->setObjectName(QStringLiteral("FileBox"));
    row->addWidget(p.file, 1);
    auto* button = new QToolButton(box);
    button->setObjectName(QStringLiteral("BtnFile"));
    button->setText(QStringLiteral("..."));
    connect(button, &QToolButton::clicked, this, [this, which] { chooseFile(which); });
    row->addWidget(button);
    return box;
}

// Runs on each tab change and once from the constructor. Rereading means that ticks saved from
// another page appear here if both show the same catalogue rows.
void TFormZT_JK::PageControl1Change()
{
    const ExchangePage which = activePage();
    Page& p = page(which);
    try {
        p.rows = m_catalogue.rows(isBusinessPage(which));
    } catch (const db::DbError& e) {
        m_ui.message(Caption, e.message(), MsgIcon::Warning);
        // Emptied on failure, so that a transfer started from this page cannot run on rows left
        // from an earlier visit.
        p.rows.clear();
    }
    fillList(p);
    // The box is set whatever the rows' own ticks are, so it can show ticked above a list with
    // unticked rows. Being set by code it emits no clicked signal, and the catalogue is left
    // untouched.
    p.all->setChecked(true);
}

void TFormZT_JK::fillList(Page& p)
{
    // Placing items raises itemChanged; without this flag each row would be written back to the
    // catalogue while being loaded. Nothing may return between here and the reset below, or later
    // ticks would be ignored.
    m_filling = true;
    p.list->setRowCount(int(p.rows.size()));
    for (int r = 0; r < p.rows.size(); ++r) {
        p.list->setItem(r, 0, readOnlyItem(p.rows[r].tableName));
        p.list->setItem(r, 1, readOnlyItem(p.rows[r].displayName));
        p.list->setItem(r, 2, tickItem(p.rows[r].ticked));
    }
    m_filling = false;
}

// Called once, from the constructor, whichever site is running. If the stores cannot be read the
// user is told and the grid stays empty.
void TFormZT_JK::fillStores()
{
    try {
        m_stores = loadStores(m_dm.main());
    } catch (const db::DbError& e) {
        m_ui.message(Caption, e.message(), MsgIcon::Warning);
    }
    m_filling = true;
    m_storeGrid->setRowCount(int(m_stores.size()));
    for (int r = 0; r < m_stores.size(); ++r) {
        const StoreRow& s = m_stores[r];
        // Every store is shown unticked, even one with a remembered file. m_filling keeps the rule
        // that a path ticks its store from running as the path cells are placed.
        m_storeGrid->setItem(r, 0, tickItem(false));
        m_storeGrid->setItem(r, 1, readOnlyItem(s.code));
        m_storeGrid->setItem(r, 2, readOnlyItem(s.shownName()));
        // A plain item keeps Qt's default flags, which makes this the one column the user can type
        // in.
        m_storeGrid->setItem(r, 3, new QTableWidgetItem(s.dataFile));
    }
    m_filling = false;
}

void TFormZT_JK::chooseFile(ExchangePage which)
{
    const QString folder = m_dm.home().backupDir();
    // Creates the backup folder when it is missing, so the dialog can open there.
    QDir().mkpath(folder);
    // The proposed name is used by the two export pages only: a business file named with the
    // default warehouse for StoreExport, a base file for BaseExport. The receipt page opens an
    // existing file and gets just the folder.
    const QString proposed = QDir(folder).filePath(which == ExchangePage::StoreExport
                                                       ? ExchangeSettings::businessFileName(defaultWarehouse())
                                                       : ExchangeSettings::baseFileName());
    const QString chosen = which == ExchangePage::BaseReceipt
                               ? fileChooser().openFileName(this, QStringLiteral("选择文件"), folder, FileFilter)
                               : fileChooser().saveFileName(this, QStringLiteral("选择文件"), proposed, FileFilter);
    // Cancelling returns an empty string, and the path already in the box is then kept.
    if (!chosen.isEmpty())
        page(which).file->setText(chosen);
}

void TFormZT_JK::chooseStoreFile()
{
    const int row = m_storeGrid->currentRow();
    // With no current cell currentRow is -1, and the button then does nothing.
    if (row < 0 || row >= m_stores.size())
        return;
    const QString folder = m_dm.home().backupDir();
    QDir().mkpath(folder);
    const QString chosen = fileChooser().openFileName(this, QStringLiteral("选择文件"), folder, FileFilter);
    // Setting the text raises itemChanged, so a chosen file takes the same route as a typed one:
    // it is stored in m_stores and its store is ticked.
    if (!chosen.isEmpty())
        m_storeGrid->item(row, 3)->setText(chosen);
}

void TFormZT_JK::showMemo(Page& p, const QStringList& lines)
{
    p.memo->setPlainText(lines.join(u'\n'));
}

// The five transfer handlers share one pattern: clear the memo so that old lines cannot pass for
// this run's, do the work under the wait cursor, then show what the run noted.
void TFormZT_JK::BitBtn11Click()
{
    Page& p = page(ExchangePage::StoreReceipt);
    p.memo->clear();
    Interchange work(m_dm.main(), m_dm.state(), m_dm.defaultIni(), m_ui);
    {
        WaitCursor wait;
        // All stores and all tables are passed with their ticks, not a filtered list, so choosing
        // among them is left to the callee.
        work.receiveStores(m_stores, p.rows, p.extra->isChecked());
    }
    // Placed after the inner block so that the normal cursor is back before the result appears.
    showMemo(p, work.memo());
}

void TFormZT_JK::BitBtn21Click()
{
    Page& p = page(ExchangePage::BaseExport);
    p.memo->clear();
    Interchange work(m_dm.main(), m_dm.state(), m_dm.defaultIni(), m_ui);
    {
        WaitCursor wait;
        work.exportBase(p.file->text().trimmed(), p.rows, p.extra->isChecked());
    }
    showMemo(p, work.memo());
}

void TFormZT_JK::BitBtn31Click()
{
    Page& p = page(ExchangePage::StoreExport);
    p.memo->clear();
    Interchange work(m_dm.main(), m_dm.state(), m_dm.defaultIni(), m_ui);
    {
        WaitCursor wait;
        // The dates come from the controls as they stand at the click; they are not among the
        // values saved on closing, so each new window starts from today again.
        work.exportBusiness(p.file->text().trimmed(), p.rows, m_from->date(), m_to->date(), p.extra->isChecked());
    }
    showMemo(p, work.memo());
}

void TFormZT_JK::BitBtn32Click()
{
    Page& p = page(ExchangePage::StoreExport);
    p.memo->clear();
    Interchange work(m_dm.main(), m_dm.state(), m_dm.defaultIni(), m_ui);
    // Read again rather than taken from m_settings, which dates from the window's opening: the
    // set-up dialog saves straight to the settings store and does not update that copy.
    const ExchangeSettings link =
        ExchangeSettings::load(m_dm.defaultIni(), passwordStore(), m_dm.home().backupDir(), defaultWarehouse());
    {
        WaitCursor wait;
        work.upload(link, p.rows, m_from->date(), m_to->date(), p.extra->isChecked());
    }
    showMemo(p, work.memo());
}

void TFormZT_JK::BitBtn41Click()
{
    Page& p = page(ExchangePage::BaseReceipt);
    p.memo->clear();
    Interchange work(m_dm.main(), m_dm.state(), m_dm.defaultIni(), m_ui);
    {
        WaitCursor wait;
        work.receiveBase(p.file->text().trimmed(), p.rows, p.extra->isChecked());
    }
    showMemo(p, work.memo());
}

void TFormZT_JK::BitBtn42Click()
{
    Page& p = page(ExchangePage::BaseReceipt);
    p.memo->clear();
    Interchange work(m_dm.main(), m_dm.state(), m_dm.defaultIni(), m_ui);
    // Loaded anew for the same reason as in the upload, so a link just saved from the set-up
    // button applies to this download.
    const ExchangeSettings link =
        ExchangeSettings::load(m_dm.defaultIni(), passwordStore(), m_dm.home().backupDir(), defaultWarehouse());
    {
        WaitCursor wait;
        work.downloadBase(link, p.rows, p.extra->isChecked());
    }
    showMemo(p, work.memo());
}

void TFormZT_JK::setupLinkClick()
{
    TFormZT_JK_Database dialog(m_dm, m_ui, this);
    // The dialog's result is not needed, since anything it changed has been saved and is picked up
    // by the next load.
    dialog.exec();
}

// Copies the controls into m_settings and saves. The hidden pages are included, so their paths and
// options are carried along unchanged instead of being lost.
void TFormZT_JK::closeEvent(QCloseEvent* event)
{
    m_settings.file2 = page(ExchangePage::BaseExport).file->text().trimmed();
    m_settings.file3 = page(ExchangePage::StoreExport).file->text().trimmed();
    m_settings.file4 = page(ExchangePage::BaseReceipt).file->text().trimmed();
    m_settings.wldwImport = page(ExchangePage::StoreReceipt).extra->isChecked();
    m_settings.wldwExport = page(ExchangePage::StoreExport).extra->isChecked();
    m_settings.tjdImport = page(ExchangePage::BaseReceipt).extra->isChecked();
    m_settings.tjdExport = page(ExchangePage::BaseExport).extra->isChecked();
    m_settings.activePageIndex = m_pages->currentIndex();
    try {
        m_settings.saveWindowState(m_dm.defaultIni());
    } catch (const IniFileError& e) {
        m_ui.message(Caption, QString::fromUtf8(e.what()), MsgIcon::Warning);
    }
    // A separate try from the one above, so a failure to write the settings file does not keep the
    // stores' paths from being saved.
    try {
        saveStoreFiles(m_dm.main(), m_stores);
    } catch (const db::DbError& e) {
        m_ui.message(Caption, e.message(), MsgIcon::Warning);
    }
    // Accepted even after a failed save: the user has seen the message and is not held in the
    // window. Acceptance also leads to the deletion set up in the constructor.
    event->accept();
}

// --- the link's set-up ---------------------------------------------------------------

TFormZT_JK_Database::TFormZT_JK_Database(TFormDM& dm, Interaction& ui, QWidget* parent)
    : QDialog(parent), m_dm(dm), m_ui(ui)
{
    setObjectName(QStringLiteral("FormZT_JK_Database"));
    setWindowTitle(QStringLiteral("总店数据库服务器(SQLServer)配置"));
    // The fields start from the link as last saved, so that changing one value and saving keeps
    // the other three.
    const ExchangeSettings s =
        ExchangeSettings::load(dm.defaultIni(), passwordStore(), dm.home().backupDir(), dm.state().defaultWarehouse);
    auto* grid = new QGridLayout(this);
    auto edit = [this](const char* name, const QString& text) {
        auto* e = new QLineEdit(text, this);
        e->setObjectName(QLatin1String(name));
        e->setMinimumWidth(220);
        return e;
    };
    m_server = edit("EditServer", s.server);
    m_user = edit("EditUser", s.user);
    m_password = edit("EditPassword", s.password);
    // Masks the display only; text() still returns the real characters for saving.
    m_password->setEchoMode(QLineEdit::Password);
    m_dbName = edit("EditDbname", s.dbName);
    grid->addWidget(new QLabel(QStringLiteral("服务器："), this), 0, 0);
    grid->addWidget(m_server, 0, 1);
    auto* hint = new QLabel(QStringLiteral("-> 请填服务器名称、IP或IP伺服器帐号"), this);
    hint->setStyleSheet(QStringLiteral("color: #1f4e99;"));
    grid->addWidget(hint, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("用户名："), this), 2, 0);
    grid->addWidget(m_user, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("密  码："), this), 3, 0);
    grid->addWidget(m_password, 3, 1);
    grid->addWidget(new QLabel(QStringLiteral("数据库："), this), 4, 0);
    grid->addWidget(m_dbName, 4, 1);
    auto* row = new QHBoxLayout;
    row->addStretch();
    auto* save = new QPushButton(QStringLiteral("保存[&S]"), this);
    save->setObjectName(QStringLiteral("BtnSave"));
    // Buttons in a QDialog are auto-default, so Enter in a text box would otherwise press one of
    // them; here saving takes a deliberate press.
    save->setAutoDefault(false);
    auto* exit = new QPushButton(QStringLiteral("退出[&E]"), this);
    exit->setObjectName(QStringLiteral("BtnExit"));
    exit->setAutoDefault(false);
    row->addWidget(save);
    row->addWidget(exit);
    grid->addLayout(row, 5, 0, 1, 2);
    connect(save, &QPushButton::clicked, this, &TFormZT_JK_Database::saveClick);
    // Leaves without writing, so edits not yet saved are dropped.
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
    EnterNavigator::install(this);
}

void TFormZT_JK_Database::saveClick()
{
    // Only the four link fields are filled and the rest keep their defaults, so this object is
    // passed to saveLink and must not be used to save the window's state.
    ExchangeSettings s;
    s.server = m_server->text().trimmed();
    s.user = m_user->text().trimmed();
    // Not trimmed, unlike the other three, because a blank at either end can be part of a
    // password.
    s.password = m_password->text();
    s.dbName = m_dbName->text().trimmed();
    try {
        s.saveLink(m_dm.defaultIni(), passwordStore());
    } catch (const IniFileError& e) {
        m_ui.message(Caption, QString::fromUtf8(e.what()), MsgIcon::Warning);
        // Skips the success message; the dialog stays open with its entries, so the user can try
        // again. After a successful save it stays open as well, until it is closed.
        return;
    }
    m_ui.message(Caption, QStringLiteral("保存成功！"));
}

} // namespace lc::interchange
