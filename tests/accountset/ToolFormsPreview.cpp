// Not a test: the account-set tool windows on a throw-away SQLite account set,
// each page saved as a PNG into the folder given as the first argument (run
// under Xvfb to see the real fonts).
#include "accountset/forms/ChangeZTForm.h"
#include "accountset/forms/UserManagerForm.h"
#include "accountset/forms/TableChoicePanel.h"
#include "accountset/forms/ZT_BackupForm.h"
#include "accountset/forms/ZT_ClearInOutForm.h"
#include "accountset/forms/ZT_JZForm.h"
#include "accountset/forms/ZT_OptionForm.h"
#include "accountset/forms/ZT_QYForm.h"
#include "core/DataModule.h"
#include "core/Registry.h"
#include "core/Settings.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"
#include "support/TestHome.h"

#include <QApplication>
#include <QCheckBox>
#include <QTabWidget>

using namespace lc;
using namespace lc::accountset;

namespace {
// The events are processed between show() and grab() so that the layout is done before the picture
// is taken. The folder must exist, as saving a picture does not create it.
void save(QWidget* w, const QString& folder, const QString& name)
{
    w->show();
    QApplication::processEvents();
    w->grab().save(folder + u'/' + name + QStringLiteral(".png"));
}
} // namespace

// The order of the objects matters: QApplication has to exist before any widget, and the home and
// the account set before the data module that uses them.
int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp");
    test::TestHome home;
    test::TestAccountSet set(db::DbKind::SQLite);
    test::ScriptedInteraction ui;
    TFormDM dm(home.home());
    dm.connectMain(set.spec());
    // A reference, so what is filled in below is the login that the forms find through dm.
    LoginState& s = dm.state();
    s.accountSetName = QStringLiteral("演示账套");
    s.dbName = set.spec().filePath;
    s.operatorCode = QStringLiteral("000");
    s.loginName = QStringLiteral("admin");
    loadSettings(dm.main(), s, dm.defaultIni(), ui);
    // Set after loadSettings(), so the value given here is the one that stands.
    s.accountSetEnabled = true;
    {
        // Registers the same database file as an account set, under the name used in the login
        // state.
        AccountSetEntry e = AccountSetEntry::proposed(QDate::currentDate(), 0);
        e.name = QStringLiteral("演示账套");
        e.dbName1 = set.spec().filePath;
        Registry(dm.registry()).append(e);
    }

    {
        // Each window has a block of its own and is gone before the next one opens.
        TFormZT_Option options(dm, ui);
        // One picture for each tab, numbered from option0.png.
        for (int i = 0; i < options.tabs()->count(); ++i) {
            options.tabs()->setCurrentIndex(i);
            save(&options, folder, QStringLiteral("option%1").arg(i));
        }
    }
    {
        TFormZT_QY qy(dm, ui);
        save(&qy, folder, QStringLiteral("qy"));
    }
    {
        TFormChangeZT change(dm, ui);
        save(&change, folder, QStringLiteral("changezt"));
    }
    {
        TFormUserManager users(dm.main(), ui);
        save(&users, folder, QStringLiteral("usermanager"));
    }
    {
        TFormZT_Backup backup(dm, ui);
        // Pressed before the picture is taken, which therefore shows the window after the click.
        backup.btnBackupClick();
        save(&backup, folder, QStringLiteral("backup"));
    }
    {
        TFormZT_Restore restore(dm, ui);
        save(&restore, folder, QStringLiteral("restore"));
    }
    {
        TFormZT_Clear clear(dm, ui);
        // Ticks one category, so the picture shows the panel with a choice made.
        clear.tablePanel()->categoryBox(2)->click();
        save(&clear, folder, QStringLiteral("clear"));
    }
    {
        TFormZT_InOut inOut(dm, ui);
        inOut.tablePanel()->categoryBox(1)->click();
        save(&inOut, folder, QStringLiteral("inout"));
    }
    {
        TFormZT_JZ yearEnd(dm, ui);
        save(&yearEnd, folder, QStringLiteral("yearend"));
    }
    // The event loop is never entered; the program ends when the last picture is written.
    return 0;
}
