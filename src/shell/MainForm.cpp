#include "shell/MainForm.h"

#include <QMdiArea>
#include <QStatusBar>

namespace lc::shell {

TFormMain::TFormMain(QWidget* parent) : QMainWindow(parent), m_workArea(new QMdiArea(this))
{
    setObjectName(QStringLiteral("FormMain"));
    setWindowTitle(QStringLiteral("蓝川商业管理系统"));
    m_workArea->setViewMode(QMdiArea::TabbedView);
    m_workArea->setTabsClosable(true);
    m_workArea->setDocumentMode(true);
    setCentralWidget(m_workArea);
    statusBar()->showMessage(QStringLiteral("就绪"));
    resize(1024, 700);
}

} // namespace lc::shell
