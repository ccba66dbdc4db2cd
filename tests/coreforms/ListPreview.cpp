// A goods list as the list windows build it: the category tree on the left,
// the search bar, the grid and the pager under it, on a throw-away account
// set; left on screen for a few seconds so that it can be looked at (a
// screenshot under Xvfb). Arguments: the seconds to stay (default 8), and
// "checks" to show a check-box tree of menu rights beside it.
#include "core/CodeTree.h"
#include "core/Decimal.h"
#include "core/PagedList.h"
#include "core/RecordSet.h"
#include "core/db/Database.h"
#include "masterdata/forms/CategoryTreeLoads.h"
#include "core/forms/DataGrid.h"
#include "core/forms/MyTreeView.h"
#include "core/forms/PagerBar.h"
#include "core/forms/SearchBar.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QSplitter>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

using namespace lc;

// Builds a temporary database, fills it, wires the widgets to it and runs the event loop until a
// timer ends it. All that uses the database sits in an inner block, so windows, record set and
// connection are gone before the databases are cleaned up.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setFont(QFont(QStringLiteral("Noto Sans CJK SC"), 10));
    // Text that is no number converts to 0, and the window then closes as soon as the event loop
    // starts.
    const int seconds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 8;
    // The word is looked for only as the second argument, so the seconds must be given to get the
    // rights tree.
    const bool checks = argc > 2 && QString::fromLocal8Bit(argv[2]) == QLatin1String("checks");

    int rc = 0;
    {
        // Declared first and therefore destroyed last in this block: the loader further down keeps
        // using a reference to its database.
        lc::test::TestAccountSet account(db::DbKind::SQLite);
        db::Database& db = account.db();
        lc::test::ScriptedInteraction ui;
        // Both tables are emptied first so that the list and the tree show just the rows inserted
        // below.
        for (const char* t : {"BM_SPLB", "BM_SP"})
            db.exec(QStringLiteral("delete from ") + QString::fromLatin1(t));
        // Each entry is code, name and parent code, with * as the parent of a top category. A
        // child's code starts with its parent's, as 0101 does under 01, and parents come before
        // their children.
        const char* categories[][3] = {{"01", "手机", "*"},      {"0101", "华为", "01"}, {"0102", "小米", "01"},
                                       {"0103", "苹果", "01"},   {"02", "配件", "*"},    {"0201", "充电器", "02"},
                                       {"0202", "贴膜", "02"},   {"03", "耳机音箱", "*"}, {"04", "电话卡", "*"}};
        for (const auto& c : categories)
            db.insertRow(QStringLiteral("BM_SPLB"), {{QStringLiteral("BM"), QString::fromUtf8(c[0])},
                                                     {QStringLiteral("MC"), QString::fromUtf8(c[1])},
                                                     {QStringLiteral("FL"), QString::fromUtf8(c[2])},
                                                     {QStringLiteral("QY_FLAG"), QStringLiteral("T")}});
        // The price is kept as text and goes through Decimal::fromString on insertion, so 19.9
        // never passes through a binary floating-point value.
        struct Goods {
            const char* lb;
            const char* name;
            const char* brand;
            const char* unit;
            const char* price;
        };
        const Goods goods[] = {
            {"0101", "华为 Mate 60 Pro 12+512G", "华为", "台", "6999"},
            {"0101", "华为 nova 12 8+256G", "华为", "台", "2699"},
            {"0102", "小米 14 Ultra 16+1T", "小米", "台", "6499"},
            {"0102", "Redmi K70 12+256G", "小米", "台", "2499"},
            {"0103", "iPhone 15 Pro Max 256G", "苹果", "台", "9999"},
            {"0201", "原装快充充电器 66W", "华为", "个", "149"},
            {"0202", "钢化玻璃膜", "", "张", "19.9"},
            {"03", "蓝牙耳机 FreeBuds Pro 3", "华为", "副", "1199"},
            {"04", "移动 19 元套餐卡", "", "张", "19"},
        };
        // The serial keeps counting across the five rounds, which makes the codes unique although
        // the same nine goods come back: the first item gets 01010001 in round 0 and 01010010 in
        // round 1. Together the rounds give 45 rows.
        int serial = 0;
        for (int round = 0; round < 5; ++round)
            for (const Goods& g : goods) {
                ++serial;
                const QString lb = QString::fromUtf8(g.lb);
                const QString code = lb + QStringLiteral("%1").arg(serial, 4, 10, QChar(u'0'));
                // Round 0 keeps the plain name; the later rounds add 款1 to 款4 so that the repeated
                // goods can be told apart on screen.
                const QString name =
                    QString::fromUtf8(g.name) + (round ? QStringLiteral(" 款%1").arg(round) : QString());
                db.insertRow(QStringLiteral("BM_SP"),
                             {{QStringLiteral("BM"), code},
                              {QStringLiteral("MC"), name},
                              {QStringLiteral("PPMC"), QString::fromUtf8(g.brand)},
                              {QStringLiteral("JLDW"), QString::fromUtf8(g.unit)},
                              {QStringLiteral("LSJ"), QVariant::fromValue(Decimal::fromString(QString::fromUtf8(g.price)))},
                              {QStringLiteral("LB"), lb}});
            }
        // One more item has NULL as its category, so no comparison with a category code can match
        // it. It brings the table to 46 rows.
        db.insertRow(QStringLiteral("BM_SP"), {{QStringLiteral("BM"), QStringLiteral("X0001")},
                                               {QStringLiteral("MC"), QStringLiteral("未归类的旧商品")},
                                               {QStringLiteral("LB"), QVariant()}});

        // Declared before the window, so the grid that shows it and the loader that fills it are
        // destroyed first.
        RecordSet rows(&ui);
        auto define = [&](const char* name, FieldType type, const char* label, int chars) {
            RecordField f;
            f.name = QString::fromLatin1(name);
            f.type = type;
            f.label = QString::fromUtf8(label);
            f.displayWidth = chars;
            rows.defineField(f);
        };
        // The six names defined here are the same six columns that the loader selects; a column
        // added to one list has to be added to the other.
        define("BM", FieldType::Text, "商品编码", 10);
        define("MC", FieldType::Text, "商品名称", 26);
        define("PPMC", FieldType::Text, "品牌", 6);
        define("JLDW", FieldType::Text, "单位", 4);
        define("LSJ", FieldType::Decimal, "零售价", 10);
        define("LB", FieldType::Text, "类别", 6);

        // The window is on the stack and the widgets created with new below become its children
        // through the layouts and the splitter, so destroying the window frees them.
        QWidget window;
        window.setWindowTitle(QStringLiteral("商品资料"));
        auto* outer = new QHBoxLayout(&window);
        auto* splitter = new QSplitter;
        outer->addWidget(splitter);
        auto* tree = new CategoryTreeView;
        splitter->addWidget(tree);
        auto* right = new QWidget;
        auto* column = new QVBoxLayout(right);
        column->setContentsMargins(0, 0, 0, 0);
        auto* search = new SearchBar;
        search->setFields(SearchBar::Kind::Goods, 0);
        auto* grid = new DataGrid;
        auto* pager = new PagerBar;
        column->addWidget(search);
        // The stretch of 1 gives spare height to the grid, while the search bar and the pager keep
        // their own.
        column->addWidget(grid, 1);
        column->addWidget(pager);
        splitter->addWidget(right);
        // Index 1 is the right-hand side: when the window grows the list takes the extra width and
        // the tree stays near its starting 220 pixels.
        splitter->setStretchFactor(1, 1);
        splitter->setSizes({220, 760});

        // Runs for each page that is loaded and reads the tree's current node and the search text
        // at that moment. The pager thus needs no knowledge of either filter, and a change in one
        // of them is applied by asking for a page again. Both conditions must hold for a row to be
        // listed.
        pager->setLoader([&](PageState& state) {
            const SqlCondition where =
                categoryCondition(db.dialect(), QStringLiteral("LB"), tree->currentDatum()) &&
                search->condition(db.dialect());
            openPagedRecordSet(rows, db,
                               {QStringLiteral("BM_SP"), QStringLiteral("BM"),
                                {QStringLiteral("BM"), QStringLiteral("MC"), QStringLiteral("PPMC"),
                                 QStringLiteral("JLDW"), QStringLiteral("LSJ"), QStringLiteral("LB")},
                                where},
                               state);
        });
        // A new filter goes back to page 1, as the old page number may lie beyond the end of a
        // shorter result.
        QObject::connect(tree, &CategoryTreeView::datumChanged, pager, [&] { pager->showPage(1); });
        QObject::connect(search, &SearchBar::searchRequested, pager, [&] { pager->showPage(1); });

        // The tree is filled before the first page is asked for, because the loader reads its
        // current node.
        loadCategoryTree(*tree, db, QStringLiteral("全部商品"), 1, QStringLiteral("BM_SPLB"));
        grid->setRecordSet(&rows);
        PageState first;
        // At 15 rows a page the 46 goods make four pages, the last with a single row.
        first.pageSize = 15;
        pager->setState(first);
        pager->showPage(1);
        // The empty list means that no column is summed; the footer gets only its caption, under
        // the name column.
        grid->setGridFooter(QStringLiteral("MC"), {});
        tree->findNode(QStringLiteral("01"))->setExpanded(true);
        // The selection changes the loader's category and sends the pager to page 1. Five of the
        // nine goods lie in 0101 to 0103, so 25 rows have a category that starts with 01.
        tree->setCurrentItem(tree->findNode(QStringLiteral("01")));
        window.resize(1000, 560);
        window.move(40, 40);
        window.show();
        // Must come after the selection above, which would otherwise put the pager back on page 1.
        pager->showPage(2);
        // Declared outside the condition so that it lives until the event loop ends. It has no
        // parent and is never shown unless asked for.
        TMyTreeView rights;
        if (checks) {
            rights.setWindowTitle(QStringLiteral("菜单权限"));
            QTreeWidgetItem* sys = rights.addNode(nullptr, QStringLiteral("系统维护"), QStringLiteral("XT"));
            QTreeWidgetItem* base = rights.addNode(sys, QStringLiteral("基础资料"), QStringLiteral("JC"));
            rights.addNode(base, QStringLiteral("商品资料"), QStringLiteral("SP"));
            rights.addNode(base, QStringLiteral("往来单位"), QStringLiteral("WL"));
            rights.addNode(sys, QStringLiteral("操作员管理"), QStringLiteral("CZY"));
            QTreeWidgetItem* sales = rights.addNode(nullptr, QStringLiteral("销售管理"), QStringLiteral("XS"));
            rights.addNode(sales, QStringLiteral("销售出库单"), QStringLiteral("XSD"));
            rights.addNode(sales, QStringLiteral("销售退货单"), QStringLiteral("XTD"));
            rights.expandAll();
            // Goes through the same rules as a user's click: ticking SP also ticks its parent JC
            // but not XT above it. The click on the sales node then passes its tick down to both
            // of its children.
            rights.clickCheckBox(rights.findNode(QStringLiteral("SP")));
            rights.clickCheckBox(sales);
            rights.setCurrentItem(rights.findNode(QStringLiteral("WL")));
            rights.resize(260, 300);
            // The main window starts at x 40 and is 1000 wide, so 1060 places this one just to the
            // right of it.
            rights.move(1060, 40);
            rights.show();
        }
        // The timer is set before exec() but can fire only inside it, so the stay is counted from
        // about the moment the window appears.
        QTimer::singleShot(seconds * 1000, &app, &QApplication::quit);
        rc = app.exec();
    }
    lc::test::cleanupDatabases();
    return rc;
}
