// The main window with the navigator page and two sample child windows on a
// throw-away account set, left on screen for a few seconds so that it can be
// looked at (a screenshot under Xvfb). Arguments: the seconds to stay
// (default 8) and "child" to show the second child window instead of the
// navigator page.
#include "core/DataModule.h"
#include "core/WindowRegistry.h"
#include "shell/MainForm.h"
#include "shell/Startup.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"
#include "support/TestHome.h"

#include <QApplication>
#include <QFormLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

using namespace lc;

namespace {

// Shows the main window with made-up data for a limited time and then quits. A sample bill is
// built from a caption, column names and rows of text, and main registers two such bills as window
// factories, which the menu items then call. No login dialog runs, so main connects the account
// set and fills in the login state itself before it creates the window. The factories must be
// registered before the menu items that need them are run.
QWidget* sampleBill(const QString& caption, const QStringList& columns, const QList<QStringList>& rows)
{
    auto* w = new QWidget;
    w->setWindowTitle(caption);
    auto* layout = new QVBoxLayout(w);
    auto* header = new QFormLayout;
    // Created without a parent; once the layouts are nested in the one installed on w, Qt makes w
    // the owner of the widgets in them.
    auto* number = new QLineEdit(QStringLiteral("RK24031000001"));
    number->setObjectName(QStringLiteral("Edit_ID"));
    header->addRow(QStringLiteral("单据编号："), number);
    header->addRow(QStringLiteral("往来单位："), new QLineEdit(QStringLiteral("华强通讯器材有限公司")));
    header->addRow(QStringLiteral("仓库："), new QLineEdit(QStringLiteral("总店仓库")));
    layout->addLayout(header);
    // Parented to w because QTableView::setModel does not take ownership of a model.
    auto* model = new QStandardItemModel(0, int(columns.size()), w);
    model->setHorizontalHeaderLabels(columns);
    for (const QStringList& r : rows) {
        QList<QStandardItem*> items;
        for (const QString& v : r)
            items << new QStandardItem(v);
        // The model takes over the items; a row shorter than the column list leaves its last cells
        // empty.
        model->appendRow(items);
    }
    auto* grid = new QTableView;
    grid->setModel(model);
    grid->horizontalHeader()->setStretchLastSection(true);
    // The stretch factor of 1 gives the grid the spare height, so the header fields and buttons
    // keep their natural size.
    layout->addWidget(grid, 1);
    auto* buttons = new QHBoxLayout;
    for (const char* text : {"新增", "保存", "审核", "打印", "退出"})
        buttons->addWidget(new QPushButton(QString::fromUtf8(text)));
    buttons->addStretch();
    layout->addLayout(buttons);
    return w;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Text that is no number converts to 0 and is raised to 1, so "child" as the sole argument
    // gives one second, "0" also gives one, and no argument gives 8.
    const int seconds = args.size() > 1 ? qMax(1, args[1].toInt()) : 8;
    const bool showChild = args.contains(QStringLiteral("child"));
    shell::applyLocaleFormats();

    test::TestHome home;
    test::TestAccountSet set(db::DbKind::SQLite);
    // Declared after home and set, so it is destroyed before them; the window, declared last, goes
    // first of all.
    TFormDM dm(home.home());
    shell::applySkin(dm.branding().brandNo);
    dm.connectMain(set.spec());
    // A reference, so the assignments below change the data module's own state, which the window
    // is given through dm.
    LoginState& s = dm.state();
    s.operatorCode = QStringLiteral("000");
    s.operatorName = QStringLiteral("管理员");
    s.loginName = QStringLiteral("admin");
    s.accountSetName = QStringLiteral("演示账套");
    s.companyName = QStringLiteral("蓝川通讯");
    s.hostName = QStringLiteral("pos-1");
    s.serverToday = QDate::currentDate();

    WindowRegistry windows;
    // Registered under the window class, while runMenuItem below takes the menu item's name,
    // CG_RKD. The factory ignores the request and builds a new widget on each call.
    windows.registerWindow(QStringLiteral("TFormCG_RKD"), [](const WindowRequest&) {
        return sampleBill(QStringLiteral("采购入库单"), {QStringLiteral("商品编码"), QStringLiteral("商品名称"),
                                                          QStringLiteral("串号"), QStringLiteral("数量"),
                                                          QStringLiteral("单价"), QStringLiteral("金额")},
                          {{"0101001", "手机 X1 128G", "861234050001234", "1", "1999.00", "1999.00"},
                           {"0101002", "手机 X1 256G", "861234050001235", "1", "2399.00", "2399.00"}});
    });
    windows.registerWindow(QStringLiteral("TFormXS_XSD"), [](const WindowRequest&) {
        return sampleBill(QStringLiteral("销售出库单"), {QStringLiteral("商品编码"), QStringLiteral("商品名称"),
                                                          QStringLiteral("数量"), QStringLiteral("售价"),
                                                          QStringLiteral("金额")},
                          {{"0201001", "蓝牙耳机", "2", "129.00", "258.00"}});
    });

    lc::test::ScriptedInteraction ui;
    shell::TFormMain main(dm, ui, windows);
    main.showMaximized();
    main.runMenuItem(QStringLiteral("CG_RKD"));
    main.runMenuItem(QStringLiteral("XS_XSD"));
    // Opening the bills moves away from the first tab, so tab 0, the navigator page, is selected
    // again unless "child" was given.
    if (!showChild)
        main.tabBar()->setCurrentIndex(0);
    // The timer counts milliseconds, so 8 seconds become 8000. The window is hidden, not closed,
    // because closing it could bring up the exit question and hold up the end of the program.
    QTimer::singleShot(seconds * 1000, &app, [&main] { main.hide(); QApplication::quit(); });
    return app.exec();
}
