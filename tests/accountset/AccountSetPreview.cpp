// Not a test: the account-set management window (a SQLite and a PostgreSQL
// row) and the upgrade window with its script, on a throw-away program home,
// saved as pictures for looking at: accountset_preview <folder>.
#include "accountset/forms/ZT_SetupForm.h"
#include "accountset/forms/ZT_UpdateDBForm.h"
#include "core/LoginState.h"
#include "core/forms/DialogInteraction.h"
#include "platform/IniFile.h"
#include "support/TestDatabase.h"
#include "support/TestHome.h"

#include <QApplication>
#include <QCheckBox>
#include <QTest>

using namespace lc;
using namespace lc::accountset;

// Fills a throw-away registry with two entries, then shows each window, waits until it is exposed
// and saves it in two states. Returns 1 when a window does not appear in time, else 0.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp");
    test::TestHome home;
    db::Database zt(db::ConnectionSpec::sqlite(home.home().registryPath()));
    zt.open();
    Registry registry(zt);
    AccountSetEntry a = AccountSetEntry::proposed(QDate::currentDate(), 0);
    a.name = QStringLiteral("演示账套");
    a.dbName1 = QStringLiteral("demo.db");
    a.detail = QStringLiteral("演示数据");
    registry.append(a);
    AccountSetEntry b = AccountSetEntry::proposed(QDate::currentDate(), 0);
    b.name = QStringLiteral("总店联网账套");
    // Type 1 with a server name makes this the PostgreSQL row; the server is given as host and
    // port with a comma between.
    b.dbType = 1;
    b.serverName = QStringLiteral("192.168.1.10,5432");
    registry.append(b);
    registry.setDefault(a.name);
    // With the password marked as already offered, the window opens without asking for one; a real
    // prompt would hold up this run.
    registry.setAdminPasswordHash(QString());

    IniFile ini(home.home().defaultIni());
    DialogInteraction ui;
    TFormZT_Setup setup(home.home(), zt, ini, ui, SetupOrigin::LoginDialog);
    setup.show();
    if (!QTest::qWaitForWindowExposed(&setup))
        return 1;
    // Lets pending layout and paint events run, so that the picture shows the finished window.
    QTest::qWait(200);
    setup.grab().save(out + QStringLiteral("/ztsetup_sqlite.png"));
    setup.selectRow(1);
    QTest::qWait(200);
    setup.grab().save(out + QStringLiteral("/ztsetup_postgres.png"));

    test::TestAccountSet set(db::DbKind::SQLite);
    LoginState admin;
    // The upgrade window depends on the user; the administrator gets the one with the script open
    // to editing.
    admin.loginName = QStringLiteral("admin");
    std::unique_ptr<TFormZT_UpdateDB> upgrade(
        TFormZT_UpdateDB::CreateForUser(set.db(), test::shippedDictionary(), home.root(), admin, ui));
    upgrade->show();
    if (!QTest::qWaitForWindowExposed(upgrade.get()))
        return 1;
    QTest::qWait(200);
    upgrade->grab().save(out + QStringLiteral("/ztupdate_closed.png"));
    // Unfolds the script for the last picture; the one before shows the window without it.
    upgrade->findChild<QCheckBox*>(QStringLiteral("CheckBox_ShowScript"))->setChecked(true);
    QTest::qWait(200);
    upgrade->grab().save(out + QStringLiteral("/ztupdate_open.png"));
    return 0;
}
