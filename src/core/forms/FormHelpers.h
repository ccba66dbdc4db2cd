#pragma once

#include "core/Interaction.h"

#include <QDialog>
#include <QObject>
#include <QString>

class QBoxLayout;
class QPushButton;

#include <optional>
#include <stdexcept>

class QComboBox;
class QDate;
class QDateEdit;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace lc {

class DataGrid;
class RecordSet;
struct SheetTable; // platform/XlsxWriter.h

namespace db {
class Dialect;
}

// Small helpers the windows share. Every message and question goes through
// an lc::Interaction, every file dialog through the FileChooser, so tests can
// answer them.

// --- tags -------------------------------------------------------------------------

// A control's tag (the dynamic property "lcTag", 0 when unset). Tag 8 keeps
// the Enter key for the control; enableFormInputs touches controls whose tag
// is at least the given minimum.
// A push button of a window's button row: object name `name`, never the
// dialog's default button, appended to `row` when one is given.
QPushButton* addRowButton(QWidget* owner, QBoxLayout* row, const char* name, const QString& caption);

// The period choice of report and list windows: the combo ComboBox_SD
// (fillPeriodCombo) and the date boxes DateTimePicker1/DateTimePicker2
// ("yyyy-MM-dd", calendar pop-up), both starting at `today`; choosing a
// period sets the two dates counted from `today`.
struct PeriodInputs {
    QComboBox* period = nullptr;
    QDateEdit* from = nullptr;
    QDateEdit* to = nullptr;
};
PeriodInputs makePeriodInputs(QWidget* owner, const QDate& today);

int widgetTag(const QWidget* widget);
void setWidgetTag(QWidget* widget, int tag);
constexpr int KeepEnterTag = 8;

// --- message boxes ----------------------------------------------------------------

// A message with an OK button.
void showMessageBox(Interaction& ui, const QString& text, const QString& caption,
                    MsgIcon icon = MsgIcon::Information);
// A Yes/No question; true for Yes.
bool askMessageBox(Interaction& ui, const QString& text, const QString& caption, bool defaultYes = false,
                   MsgIcon icon = MsgIcon::Question);
// text + "原因：" + reason.
QString reasonText(const QString& text, const QString& reason);
// A failure message followed by its reason (a database's error text).
void showReasonBox(Interaction& ui, const QString& text, const QString& reason, const QString& caption,
                   MsgIcon icon = MsgIcon::Warning);
bool askReasonBox(Interaction& ui, const QString& text, const QString& reason, const QString& caption,
                  bool defaultYes = false);

// --- the input box ----------------------------------------------------------------------

// The one-line input box: a prompt, an edit holding the initial text, "确定[&O]"
// and "取消[&C]". Mode Password shows "*" for each character; OkOnly hides the
// cancel button and puts OK in its place, first in the tab order.
class InputQueryDialog : public QDialog {
    Q_OBJECT
public:
    enum Mode { Normal = 0, Password = 1, OkOnly = 2 };

    InputQueryDialog(QWidget* owner, const QString& caption, const QString& prompt, const QString& initial,
                     Mode mode = Normal);

    QString text() const;
    QLineEdit* edit() const { return m_edit; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }

private:
    QLabel* m_prompt;
    QLineEdit* m_edit;
    QPushButton* m_ok;
    QPushButton* m_cancel;
};

// Shows the input box modally; nullopt when cancelled.
std::optional<QString> runInputQuery(QWidget* owner, const QString& caption, const QString& prompt,
                                     const QString& initial = {}, InputQueryDialog::Mode mode = InputQueryDialog::Normal);

// --- files ----------------------------------------------------------------------------------

// The server's current date as SQL ("yyyy-MM-dd"): the dialect's today().
QString sqlTodayFunction(const db::Dialect& dialect);

// Writes a resource (":/path" or a file) to `fileName` (writeFileSafely);
// false on any error, whose text goes to *reason when given.
bool extractResourceToFile(const QString& resourceName, const QString& fileName, QString* reason = nullptr);

class FileCopyError : public std::runtime_error {
public:
    explicit FileCopyError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// False when the target exists (it is never overwritten); otherwise copies
// the source into a new target and returns true. A missing or unreadable
// source, or a target that cannot be written, throws FileCopyError.
bool copyFileIfMissing(const QString& source, const QString& target);

// The file dialogs of the windows. Tests install their own chooser.
class FileChooser {
public:
    virtual ~FileChooser() = default;
    // Empty when cancelled.
    virtual QString saveFileName(QWidget* parent, const QString& caption, const QString& proposed,
                                 const QString& filter) = 0;
    virtual QString openFileName(QWidget* parent, const QString& caption, const QString& directory,
                                 const QString& filter) = 0;
};
// The installed chooser, else the real file dialogs.
FileChooser& fileChooser();
// Installs a chooser (not owned); nullptr returns to the real dialogs.
void setFileChooser(FileChooser* chooser);

// --- window inputs ---------------------------------------------------------------------------

// Enables or disables every input control of the window (edits, combo
// boxes, text edits, buttons, check boxes, date and spin boxes) whose tag is
// at least `minimumTag`. Returns how many it set.
int enableFormInputs(QWidget* window, bool enabled, int minimumTag);

// The Enter key of a window's key handler: with `swallowAll` above 0 every
// key is consumed; otherwise Enter (or Return) in a control that is neither
// a grid, a multi-line text nor tagged 8 moves the focus to the next control
// of the window and is consumed; Enter on a push button presses it. Returns
// whether the key was consumed.
bool enterToNextControl(QWidget* window, QWidget* active, QKeyEvent* event, int swallowAll = 0);

// A hot key's move to an input: the focus, and the text already there
// selected so that what is typed next replaces it (a line edit, an
// editable combo box).
void focusForTyping(QWidget* w);

// An input never drawn narrower than `digits` digits and its frame (a scan
// box that must show a whole IMEI).
void keepDigitsVisible(QLineEdit* edit, int digits);

// Whether `w` is `container` or lies inside it.
bool isInside(const QWidget* container, const QWidget* w);
// For a window that previews keys through an application event filter: the
// widget a key press is for when `watched` is its first receiver inside
// `window` (the focus widget, or the window itself without focus inside),
// null for any other event or receiver (the event travels on to the parents).
QWidget* keyPressReceiver(QWidget* window, QObject* watched, QEvent* event);

// Applies enterToNextControl to every key press inside `window` (installed
// as an event filter of the application, removed with the window).
class EnterNavigator : public QObject {
    Q_OBJECT
public:
    static EnterNavigator* install(QWidget* window);
    void setSwallowAll(int count) { m_swallowAll = count; }
    int swallowAll() const { return m_swallowAll; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit EnterNavigator(QWidget* window);
    QWidget* m_window;
    int m_swallowAll = 0;
};

// --- grids and record sets ------------------------------------------------------------------------

// The footer of a grid (see DataGrid::setGridFooter).
void setGridFooter(DataGrid& grid, const QString& labelField, const QStringList& sumFields, bool plain = false);
// Read-only flag and title colour of the listed columns.
void setGridColumnsReadOnly(DataGrid& grid, const QString& fieldList, bool readOnly, const QColor& titleColor);
void setEditableColumnsReadOnly(DataGrid& grid, bool readOnly);

// Whether the set holds unsaved rows; open cell editors of the window's grids
// over the set are written into it first. False for a closed set.
bool hasPendingChanges(RecordSet& set, QWidget* window = nullptr);

// --- export ---------------------------------------------------------------------------------------

// The visible fields of the set as a titled table: labels, column types by
// field type (date-times tagged 0 as dates, decimals with the places shown),
// the rows in their current order with each value as the set holds it.
SheetTable recordSetSheet(const RecordSet& set, const QString& title, const QString& titleFontName = QStringLiteral("宋体"),
                          double titleFontSize = 16);

// Asks for the file ("另存为", the title as the proposed name, *.xlsx) and
// writes the set's visible fields there (hour-glass cursor meanwhile). A
// failure shows "导出失败！原因：" + the reason (caption "提示："). False when
// cancelled or failed.
bool exportToExcel(RecordSet& set, const QString& title, Interaction& ui, QWidget* parent = nullptr,
                   const QString& titleFontName = QStringLiteral("宋体"), double titleFontSize = 16);

} // namespace lc
