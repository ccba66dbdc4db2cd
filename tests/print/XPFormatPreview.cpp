// The receipt-format designer over a typical sales receipt, left on screen
// for a few seconds so that it can be looked at (a screenshot under Xvfb).
// Argument: the seconds to stay (default 8).
#include "core/LoginState.h"
#include "print/Receipts.h"
#include "print/forms/SetupXPFormatForm.h"
#include "support/ScriptedInteraction.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>

using namespace lc;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setFont(QFont(QStringLiteral("Noto Sans CJK SC"), 10));
    const int seconds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 8;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("POS_XSD.jcf"));
    ReceiptFormat f;
    f.blankBefore = QStringLiteral("1");
    f.blankAfter = QStringLiteral("3");
    f.cutPaper = true;
    f.title = {QStringLiteral("        欢迎光临本店"), QStringLiteral("单号:[id]"), QStringLiteral("时间:[now]"),
               QStringLiteral("收银:[czymc,8] 机号:[jqh]"), QStringLiteral("--------------------------------"),
               QStringLiteral("商品          数量  单价    金额")};
    f.data = {QStringLiteral("[spmc,32]"), QStringLiteral("[spbm,12][sl,6][dj,7][je,7]")};
    f.footer = {QStringLiteral("--------------------------------"), QStringLiteral("应收:[yjs,10] 收款:[sk,10]"),
                QStringLiteral("找零:[zl,10]"), QStringLiteral("      谢谢惠顾，欢迎再来！")};
    writeReceiptFormat(path, f);
    LoginState state;
    test::ScriptedInteraction ui;
    TFormSetupXPFormat form(path, state, ui);
    form.show();
    QTimer::singleShot(seconds * 1000, &app, &QApplication::quit);
    return app.exec();
}
