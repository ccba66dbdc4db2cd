#include "shell/Startup.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("lanchuan"));
    QApplication::setOrganizationName(QStringLiteral("lanchuan"));
    return lc::shell::runProgram(QApplication::arguments());
}
