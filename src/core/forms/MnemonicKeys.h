#pragma once

#include <QKeyCombination>
#include <QList>
#include <QObject>
#include <QString>

class QWidget;

namespace lc {

// Alt+letter for every caption that marks its letter with "&" ("保存[&S]",
// "审核通过(&T)"), in every window, tool-bar commands included (a tool-bar
// button drops the "&" of its action and with it Qt's own mnemonic).
//
// One filter of the application sees each Alt+key before the focused control
// and before shortcuts: the window that holds the focus (a dialog, or the
// multiple-document window inside the main window's work area) is searched
// for a visible, enabled button, tool-bar action or label with a buddy whose
// caption marks that key. One found is pressed (a button or label takes the
// focus first, so an input being edited is finished); several found take
// the focus in turn, as Qt does; none leaves the key to the menu bar and
// the control. The window's own captions thus come before the main window's
// menu bar, and a key typed with Alt never reaches an input as a letter
// when it names a command.
class MnemonicKeys : public QObject {
    Q_OBJECT
public:
    // Installs the filter once for the application.
    static void install();

    // A control of a window with its marked key.
    struct Target {
        QObject* object = nullptr; // QAbstractButton, QAction or QLabel
        QString caption;
        QKeyCombination key;
    };
    // The marked captions of the window that holds `focus` (see above), in
    // widget order; `focus` may be the window itself.
    static QList<Target> targets(QWidget* focus);
    // The window whose captions count for a control inside it.
    static QWidget* scopeOf(QWidget* w);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};

// The key a caption marks: Alt + the character after a single "&" ("&&" is a
// plain "&"); key 0 (toCombined() == 0) when there is none.
QKeyCombination mnemonicKey(const QString& caption);

} // namespace lc
