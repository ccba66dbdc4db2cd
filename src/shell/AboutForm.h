#pragma once

#include <QDialog>

namespace lc {
class TFormDM;
}

namespace lc::shell {

// 关于本软件: the program's title, its version and the system it runs on.
class TFormAbout : public QDialog {
    Q_OBJECT
public:
    explicit TFormAbout(TFormDM& dm, QWidget* parent = nullptr);
};

// The program's version as the window titles show it after "Ver" ("24.0312").
QString programVersion();

} // namespace lc::shell
