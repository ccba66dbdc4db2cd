#pragma once

#include <QMainWindow>

class QMdiArea;

namespace lc::shell {

// The main window: a multiple-document work area with the business windows
// as tabs. Menus, the tab bar and the status panels hang on it.
class TFormMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TFormMain(QWidget* parent = nullptr);

    QMdiArea* workArea() const { return m_workArea; }

private:
    QMdiArea* m_workArea;
};

} // namespace lc::shell
