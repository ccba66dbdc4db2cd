#include "core/forms/DialogInteraction.h"
#include "shell/MainForm.h"
#include "shell/Startup.h"

#include <QApplication>
#include <QMessageBox>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("lanchuan"));
    QApplication::setOrganizationName(QStringLiteral("lanchuan"));

    lc::DialogInteraction ui;
    try {
        const auto options = lc::shell::parseStartupOptions(QApplication::arguments());
        lc::shell::prepareHome(options, ui);
    } catch (const std::exception& e) {
        ui.message(QStringLiteral("提示"), QString::fromStdString(e.what()), lc::MsgIcon::Error);
        return 1;
    }

    lc::shell::TFormMain mainForm;
    mainForm.show();
    return app.exec();
}
