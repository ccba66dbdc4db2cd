#include "shell/Startup.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    // Before the application object, which ends a program without a display.
    if (lc::shell::asksForUsage(argc, argv)) {
        std::fputs(lc::shell::usageText().toUtf8().constData(), stdout);
        return 0;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("lanchuan"));
    QApplication::setOrganizationName(QStringLiteral("lanchuan"));
    return lc::shell::runProgram(QApplication::arguments());
}
