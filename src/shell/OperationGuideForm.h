#pragma once

#include <QDialog>
#include <QList>

class QCheckBox;
class QPushButton;
class QTabWidget;

namespace lc {
class Interaction;
class TFormDM;
}

namespace lc::shell {

// 操作向导(操作流程): the ten steps of starting with the program. Each step
// button shows its page (HTML from Guide/ in the program home) as the one
// visible tab, captioned "【" + button + "】操作说明". The check box keeps
// Default.ini [Public] ShowOperationGuide (ticked = not opened at start-up),
// written when the guide closes (a failed write is shown through ui, when given).
class TFormOperationGuide : public QDialog {
    Q_OBJECT
public:
    explicit TFormOperationGuide(TFormDM& dm, QWidget* parent = nullptr, Interaction* ui = nullptr);

    // Shows step n (1..10).
    void showStep(int step);
    QTabWidget* pages() const { return PageControl; }
    QPushButton* stepButton(int step) const { return m_buttons.value(step - 1); }
    QCheckBox* checkBox() const { return CheckBox1; }

    void done(int result) override;

private:
    TFormDM& m_dm;
    Interaction* m_ui;
    QTabWidget* PageControl;
    QCheckBox* CheckBox1;
    QList<QPushButton*> m_buttons;
};

} // namespace lc::shell
