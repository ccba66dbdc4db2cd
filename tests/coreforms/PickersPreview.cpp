// The hot-key definition dialog ("hotkeys", the default) or the plain list
// picker over the demonstration goods ("list"), on a throw-away account set,
// left on screen for a few seconds so that it can be looked at (a screenshot
// under Xvfb). Arguments: what to show, the seconds to stay (default 8).
#include "core/LoginState.h"
#include "core/Pickers.h"
#include "core/RecordSet.h"
#include "core/db/Database.h"
#include "core/forms/HotKeyDefForm.h"
#include "core/forms/ListPickerDialog.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"

#include <QApplication>
#include <QTimer>

using namespace lc;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setFont(QFont(QStringLiteral("Noto Sans CJK SC"), 10));
    const QString what = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("hotkeys");
    const int seconds = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 8;

    int rc = 0;
    {
        lc::test::AccountSetRecipe recipe;
        recipe.demo = true;
        lc::test::TestAccountSet account(db::DbKind::SQLite, recipe);
        db::Database& db = account.db();
        lc::test::ScriptedInteraction ui;
        LoginState state;
        state.operatorCode = QStringLiteral("001");
        state.loginName = QStringLiteral("001");

        std::unique_ptr<QDialog> dialog;
        RecordSet rows(&ui);
        if (what == QLatin1String("list")) {
            for (const auto& [name, label, width] : {std::tuple{"BM", "商品编码", 15}, {"MC", "商品名称", 30},
                                                     {"PZMC", "配置", 15}, {"JLDW", "单位", 6}}) {
                RecordField f;
                f.name = QString::fromLatin1(name);
                f.label = QString::fromUtf8(label);
                f.displayWidth = width;
                rows.defineField(f);
            }
            rows.open(db, QStringLiteral("select BM,MC,PZMC,JLDW from BM_SP order by BM"));
            ListPick pick;
            pick.caption = QStringLiteral("<<商品资料>>选择");
            pick.rows = &rows;
            pick.multiple = true;
            pick.searchFields = {QStringLiteral("BM"), QStringLiteral("MC")};
            dialog = std::make_unique<ListPickerDialog>(nullptr, pick);
        } else {
            dialog = std::make_unique<TFormHotKeyDef>(nullptr, db, state, ui, QStringLiteral("XSD"));
        }
        dialog->move(40, 40);
        dialog->show();
        QTimer::singleShot(seconds * 1000, &app, &QApplication::quit);
        rc = app.exec();
    }
    lc::test::cleanupDatabases();
    return rc;
}
