/*
 * Gives windows shared routines to build inputs, talk to the user, steer the Enter key, copy files
 * and export record sets. The tag stored by setWidgetTag links the input helpers: enableFormInputs
 * compares it with a minimum, and keepsEnter looks for it while climbing the parents. As an
 * application event filter, EnterNavigator sees a key press before its widget does and leaves the
 * decision to enterToNextControl. hasPendingChanges commits open grid editors before it asks the
 * set, as exportToExcel does when given a parent. Errors of the file writers are caught here and
 * become a reason text, a FileCopyError or a message.
 */
#include "core/forms/FormHelpers.h"
#include "core/db/DbError.h"

#include "core/Dates.h"
#include "core/RecordSet.h"
#include "core/db/Dialect.h"
#include "core/forms/DataGrid.h"
#include "platform/SafeWrite.h"
#include "platform/XlsxWriter.h"
#include "platform/IoFailure.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTextEdit>
#include <QVBoxLayout>

namespace lc {

namespace {

// Shared by widgetTag and setWidgetTag; a tag stored under another property name would read back
// as 0.
const char* const kTagProperty = "lcTag";

} // namespace

// The button is a child of `owner` even when `row` is null, so Qt deletes it with its parent and
// the caller need not.
QPushButton* addRowButton(QWidget* owner, QBoxLayout* row, const char* name, const QString& caption)
{
    auto* b = new QPushButton(caption, owner);
    b->setObjectName(QLatin1String(name));
    // Inside a QDialog a push button is auto-default unless told otherwise, and could then be
    // pressed by an Enter meant for another control.
    b->setAutoDefault(false);
    if (row)
        row->addWidget(b);
    return b;
}

PeriodInputs makePeriodInputs(QWidget* owner, const QDate& today)
{
    PeriodInputs p;
    p.period = new QComboBox(owner);
    p.period->setObjectName(QStringLiteral("ComboBox_SD"));
    // Filling the combo selects its first entry and emits currentTextChanged. The handler is
    // connected further down, so this does not touch the dates and both boxes start at `today`.
    p.period->addItems(fillPeriodCombo());
    p.period->setMaxVisibleItems(PeriodComboVisibleItems);
    const auto dateEdit = [owner, today](const char* name) {
        auto* d = new QDateEdit(today, owner);
        d->setObjectName(QLatin1String(name));
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setCalendarPopup(true);
        return d;
    };
    p.from = dateEdit("DateTimePicker1");
    p.to = dateEdit("DateTimePicker2");
    // The lambda holds copies of the widget pointers and of `today`, because the local `p` is gone
    // once the function returns. `today` therefore stays the day passed in, however long the
    // window is open. With `owner` as context the connection ends when the owner is destroyed.
    QObject::connect(p.period, &QComboBox::currentTextChanged, owner, [p, today](const QString& period) {
        QDate from = p.from->date();
        QDate to = p.to->date();
        // The boxes are written only when setPeriodDates returns true; otherwise dates the user
        // picked by hand remain.
        if (setPeriodDates(period, today, from, to)) {
            p.from->setDate(from);
            p.to->setDate(to);
        }
    });
    return p;
}

// A property that was never set yields an invalid QVariant, whose toInt() is 0, so an untagged
// widget and a null pointer both read as 0.
int widgetTag(const QWidget* widget)
{
    return widget ? widget->property(kTagProperty).toInt() : 0;
}

void setWidgetTag(QWidget* widget, int tag)
{
    if (widget)
        widget->setProperty(kTagProperty, tag);
}

// --- message boxes ----------------------------------------------------------------

void showMessageBox(Interaction& ui, const QString& text, const QString& caption, MsgIcon icon)
{
    // The helpers here take the text before the caption, while Interaction takes the caption
    // first. Both are QString, so the compiler would not notice a swap.
    ui.message(caption, text, icon);
}

bool askMessageBox(Interaction& ui, const QString& text, const QString& caption, bool defaultYes, MsgIcon icon)
{
    return ui.ask(caption, text, defaultYes, icon);
}

// Nothing is put between the parts, so `text` must bring its own punctuation: "保存失败！" with reason
// "x" gives "保存失败！原因：x".
QString reasonText(const QString& text, const QString& reason)
{
    return text + QStringLiteral("原因：") + reason;
}

void showReasonBox(Interaction& ui, const QString& text, const QString& reason, const QString& caption, MsgIcon icon)
{
    ui.message(caption, reasonText(text, reason), icon);
}

bool askReasonBox(Interaction& ui, const QString& text, const QString& reason, const QString& caption,
                  bool defaultYes)
{
    return ui.ask(caption, reasonText(text, reason), defaultYes, MsgIcon::Question);
}

// --- the input box ----------------------------------------------------------------------

InputQueryDialog::InputQueryDialog(QWidget* owner, const QString& caption, const QString& prompt,
                                   const QString& initial, Mode mode)
    : QDialog(owner)
{
    setWindowTitle(caption);
    setFont(QFont(QStringLiteral("宋体"), 9));
    // The size is fixed and the title bar's "?" button removed. Changing window flags hides a
    // visible widget, so this belongs before the dialog is shown.
    setWindowFlags((windowFlags() | Qt::MSWindowsFixedSizeDialogHint) & ~Qt::WindowContextHelpButtonHint);
    m_prompt = new QLabel(prompt);
    m_edit = new QLineEdit(initial);
    m_edit->setMinimumWidth(260);
    if (mode == Password)
        m_edit->setEchoMode(QLineEdit::Password);
    m_ok = new QPushButton(QStringLiteral("确定[&O]"));
    m_cancel = new QPushButton(QStringLiteral("取消[&C]"));
    m_ok->setDefault(true);
    // accept and reject end the modal loop with the result that runInputQuery tests.
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    if (mode == OkOnly) {
        m_cancel->hide();
        buttons->addWidget(m_ok);
        setTabOrder(m_ok, m_edit);
    } else {
        buttons->addWidget(m_ok);
        buttons->addWidget(m_cancel);
    }
    auto* layout = new QVBoxLayout(this);
    // The label and the edit were created without a parent; adding them to the layout installed on
    // the dialog makes the dialog their owner.
    layout->addWidget(m_prompt);
    layout->addWidget(m_edit);
    layout->addLayout(buttons);
    if (owner) {
        // The dialog must have its final size before rect() is used for centring. With the main
        // window's centre at (500, 400) and a dialog of 300 by 120, whose centre is (149, 59), the
        // top left corner goes to (351, 341).
        adjustSize();
        const QWidget* main = owner->window();
        move(main->geometry().center() - rect().center());
    }
}

QString InputQueryDialog::text() const
{
    return m_edit->text();
}

std::optional<QString> runInputQuery(QWidget* owner, const QString& caption, const QString& prompt,
                                     const QString& initial, InputQueryDialog::Mode mode)
{
    InputQueryDialog dialog(owner, caption, prompt, initial, mode);
    // nullopt tells a cancelled box from one accepted with empty text; callers must not treat the
    // two alike.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.text();
}

// --- files ----------------------------------------------------------------------------------

QString sqlTodayFunction(const db::Dialect& dialect)
{
    return dialect.today();
}

bool extractResourceToFile(const QString& resourceName, const QString& fileName, QString* reason)
{
    QFile in(resourceName);
    const bool opened = in.open(QIODevice::ReadOnly);
    const QByteArray data = opened ? in.readAll() : QByteArray();
    // Checking the size of the data would not do: an empty resource and a failed read both give an
    // empty array, and a read that breaks off may give part of it. The target is not touched until
    // the whole source has been read.
    if (!opened || in.error() != QFileDevice::NoError) {
        if (reason)
            *reason = QStringLiteral("无法读取[%1]：%2").arg(resourceName, fileFailureText(in));
        return false;
    }
    try {
        writeFileSafely(fileName, data);
    } catch (const SafeWriteError& e) {
        if (reason)
            *reason = e.message();
        return false;
    }
    return true;
}

bool copyFileIfMissing(const QString& source, const QString& target)
{
    // Tested before the source is opened, so an existing target gives false even if the source is
    // missing.
    if (QFileInfo::exists(target))
        return false;
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        throw FileCopyError(QStringLiteral("文件[%1]不存在或不能读取！").arg(QDir::toNativeSeparators(source)));
    const QByteArray data = in.readAll();
    // readAll() returns what it got before an error, so only error() shows that the data is
    // incomplete.
    if (in.error() != QFileDevice::NoError)
        throw FileCopyError(QStringLiteral("文件[%1]不存在或不能读取！").arg(QDir::toNativeSeparators(source)));
    try {
        // A target that appears meanwhile is not overwritten either.
        return writeNewFileSafely(target, data);
    } catch (const SafeWriteError& e) {
        // Callers have one exception type to catch for both reading and writing failures.
        throw FileCopyError(QStringLiteral("文件[%1]不能写入！原因：%2").arg(QDir::toNativeSeparators(target), e.reason()));
    }
}

namespace {

class DialogFileChooser final : public FileChooser {
public:
    QString saveFileName(QWidget* parent, const QString& caption, const QString& proposed,
                         const QString& filter) override
    {
        return QFileDialog::getSaveFileName(parent, caption, proposed, filter);
    }
    QString openFileName(QWidget* parent, const QString& caption, const QString& directory,
                         const QString& filter) override
    {
        return QFileDialog::getOpenFileName(parent, caption, directory, filter);
    }
};

// Not owned. An installed chooser must live until setFileChooser replaces it or resets it to null,
// because fileChooser() hands out a reference to it.
FileChooser* g_chooser = nullptr;

} // namespace

FileChooser& fileChooser()
{
    // Created on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static DialogFileChooser dialogs;
    return g_chooser ? *g_chooser : dialogs;
}

void setFileChooser(FileChooser* chooser)
{
    g_chooser = chooser;
}

// --- window inputs ---------------------------------------------------------------------------

int enableFormInputs(QWidget* window, bool enabled, int minimumTag)
{
    if (!window)
        return 0;
    int count = 0;
    // The search goes through nested containers but does not include the window itself.
    const QList<QWidget*> children = window->findChildren<QWidget*>();
    for (QWidget* w : children) {
        const bool input = qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QTextEdit*>(w)
                           || qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QAbstractButton*>(w)
                           || qobject_cast<QAbstractSpinBox*>(w);
        if (!input)
            continue;
        // Parts of a composite control (the line edit of a combo box or a
        // spin box) follow their owner.
        if (qobject_cast<QLineEdit*>(w)
            && (qobject_cast<QComboBox*>(w->parentWidget()) || qobject_cast<QAbstractSpinBox*>(w->parentWidget())))
            continue;
        // Untagged controls count as 0: a minimum of 0 includes them, a minimum of 1 leaves them
        // as they are and out of the returned count.
        if (widgetTag(w) < minimumTag)
            continue;
        w->setEnabled(enabled);
        ++count;
    }
    return count;
}

namespace {

// Climbs from the widget to its window, so a cell editor inside a grid is recognised by the grid
// around it, and a tag on a container covers its contents. The window itself is tested before the
// loop stops, so tagging it covers all controls in it.
bool keepsEnter(QWidget* w)
{
    for (QWidget* p = w; p; p = p->parentWidget()) {
        if (widgetTag(p) == KeepEnterTag || qobject_cast<QAbstractItemView*>(p) || qobject_cast<DataGrid*>(p)
            || qobject_cast<QTextEdit*>(p) || qobject_cast<QPlainTextEdit*>(p))
            return true;
        if (p->isWindow())
            break;
    }
    return false;
}

} // namespace

bool enterToNextControl(QWidget* window, QWidget* active, QKeyEvent* event, int swallowAll)
{
    if (!event)
        return false;
    // Comes before the key test, so not just Enter but any key is consumed, even with no active
    // widget.
    if (swallowAll > 0) {
        event->accept();
        return true;
    }
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return false;
    if (!active || keepsEnter(active))
        return false;
    // Ctrl and Alt combinations are left to other handlers; Shift+Enter still moves on like plain
    // Enter.
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        return false;
    // Enter on a button presses it.
    if (auto* button = qobject_cast<QPushButton*>(active)) {
        event->accept();
        // The event is consumed even if the button is disabled or the event is not a press, but
        // only a press on an enabled button clicks it.
        if (event->type() == QEvent::KeyPress && button->isEnabled())
            button->click();
        return true;
    }
    // A combo box with its list open takes the Enter itself.
    if (auto* combo = qobject_cast<QComboBox*>(active->parentWidget() ? active->parentWidget() : active);
        combo && combo->view() && combo->view()->isVisible())
        return false;
    // The control itself and its parts (an editable combo box and its line
    // edit) are one input: the next one lies outside them.
    QWidget* self = active;
    if (auto* combo = qobject_cast<QComboBox*>(active->parentWidget()); combo && combo->lineEdit() == active)
        self = combo;
    // Ancestors count as part of the control too; otherwise a focusable container around it, such
    // as a scroll area, could be taken for the next input.
    auto partOfSelf = [self](QWidget* w) { return w == self || self->isAncestorOf(w) || w->isAncestorOf(self); };
    QWidget* next = active->nextInFocusChain();
    // The focus chain is a ring, so the walk ends at the latest when it is back at `active`. From
    // A, with B disabled and C ready, it passes B and stops at C. If nothing qualifies the focus
    // stays put, yet the Enter is still consumed.
    while (next && next != active
           && (partOfSelf(next) || !next->isVisible() || !next->isEnabled() || !(next->focusPolicy() & Qt::TabFocus)
               || (window && !window->isAncestorOf(next))))
        next = next->nextInFocusChain();
    if (next && next != active)
        next->setFocus(Qt::TabFocusReason);
    event->accept();
    return true;
}

void focusForTyping(QWidget* w)
{
    if (!w)
        return;
    w->setFocus(Qt::ShortcutFocusReason);
    if (auto* edit = qobject_cast<QLineEdit*>(w))
        edit->selectAll();
    else if (auto* combo = qobject_cast<QComboBox*>(w); combo && combo->lineEdit())
        combo->lineEdit()->selectAll();
}

void keepDigitsVisible(QLineEdit* edit, int digits)
{
    QStyleOptionFrame frame;
    frame.initFrom(edit);
    // Measures a run of zeros in the edit's current font, then lets the style add its frame. The
    // result holds for that font and style only, so call it again after changing either.
    const QSize text(edit->fontMetrics().horizontalAdvance(QString(digits, u'0')), edit->fontMetrics().height());
    const QMargins margins = edit->textMargins() + QMargins(2, 0, 2, 0); // the edit's own text inset
    const int width =
        edit->style()->sizeFromContents(QStyle::CT_LineEdit, &frame, text.grownBy(margins), edit).width();
    edit->setMinimumWidth(width);
    // A maximum set earlier may lie below the new minimum and is raised to it; a larger one is
    // kept.
    if (edit->maximumWidth() < width)
        edit->setMaximumWidth(width);
}

bool isInside(const QWidget* container, const QWidget* w)
{
    return w && container && (w == container || container->isAncestorOf(w));
}

QWidget* keyPressReceiver(QWidget* window, QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !window->isVisible())
        return nullptr;
    auto* w = qobject_cast<QWidget*>(watched);
    if (!isInside(window, w))
        return nullptr;
    QWidget* focus = QApplication::focusWidget();
    // While the focus is inside the window only the focus widget matches, otherwise only the
    // window itself. A press passed up to parents thus yields a widget at one stop, and the caller
    // does not handle it twice.
    return w == (isInside(window, focus) ? focus : window) ? w : nullptr;
}

// Being a child of the window, the navigator is destroyed with it, and Qt then drops the event
// filter. The returned pointer must not be used after that.
EnterNavigator::EnterNavigator(QWidget* window) : QObject(window), m_window(window) {}

EnterNavigator* EnterNavigator::install(QWidget* window)
{
    auto* nav = new EnterNavigator(window);
    qApp->installEventFilter(nav);
    return nav;
}

bool EnterNavigator::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* w = qobject_cast<QWidget*>(watched);
    // The filter hears events of the whole application, so presses in other windows are turned
    // away here.
    if (!w || !w->isWidgetType() || (w != m_window && !m_window->isAncestorOf(w)))
        return false;
    // Only the receiver of the key, once (the event travels up to parents).
    if (w != QApplication::focusWidget())
        return false;
    // Returning true stops the event, so the widget never sees a consumed key.
    return enterToNextControl(m_window, w, static_cast<QKeyEvent*>(event), m_swallowAll);
}

// --- grids and record sets ------------------------------------------------------------------------

void setGridFooter(DataGrid& grid, const QString& labelField, const QStringList& sumFields, bool plain)
{
    grid.setGridFooter(labelField, sumFields, plain);
}

void setGridColumnsReadOnly(DataGrid& grid, const QString& fieldList, bool readOnly, const QColor& titleColor)
{
    grid.setColumnsReadOnly(fieldList, readOnly, titleColor);
}

void setEditableColumnsReadOnly(DataGrid& grid, bool readOnly)
{
    grid.setEditableColumnsReadOnly(readOnly);
}

bool hasPendingChanges(RecordSet& set, QWidget* window)
{
    // A closed set returns before the grids are searched, so no editor is committed into it.
    if (!set.isOpen())
        return false;
    QList<DataGrid*> grids;
    if (window) {
        grids = window->findChildren<DataGrid*>();
        // findChildren() leaves out the object it is called on, so a `window` that is itself a
        // grid is added by hand.
        if (auto* self = qobject_cast<DataGrid*>(window))
            grids << self;
    } else {
        for (QWidget* top : QApplication::topLevelWidgets())
            grids += top->findChildren<DataGrid*>();
    }
    // A value still being typed in a cell is not yet in the set. Without this commit the answer
    // below would miss it.
    for (DataGrid* g : std::as_const(grids)) {
        if (g->recordSet() == &set)
            g->commitEditor();
    }
    return set.hasPendingChanges();
}

// --- export ---------------------------------------------------------------------------------------

namespace {

// Counts the zeros right after "0.": "0.00" gives 2, "0.0#" gives 1 and "0" gives 0. Any other
// format falls back on the field's scale, capped at 15, or on 2 when the scale is negative.
int shownPlaces(const RecordField& f)
{
    if (f.displayFormat.startsWith(QLatin1String("0."))) {
        int places = 0;
        for (qsizetype i = 2; i < f.displayFormat.size() && f.displayFormat[i] == u'0'; ++i)
            ++places;
        return places;
    }
    if (f.displayFormat == QLatin1String("0"))
        return 0;
    return f.scale >= 0 ? std::min(f.scale, 15) : 2;
}

} // namespace

SheetTable recordSetSheet(const RecordSet& set, const QString& title, const QString& titleFontName,
                          double titleFontSize)
{
    SheetTable table;
    table.title = title;
    table.titleFontName = titleFontName;
    table.titleFontSize = titleFontSize;
    // Remembers which set fields became columns. The rows below are read through the same list, so
    // values and headings stay aligned when hidden fields are left out.
    QList<int> fields;
    for (int i = 0; i < set.fieldCount(); ++i) {
        const RecordField& f = set.field(i);
        if (!f.visible)
            continue;
        fields << i;
        SheetColumn c;
        c.label = f.displayLabel();
        switch (f.type) {
        case FieldType::Integer: c.type = SheetColumnType::Integer; break;
        case FieldType::Decimal:
            c.type = SheetColumnType::Decimal;
            // shownPlaces caps only the scale; a long run of zeros in a format could exceed 15, so
            // the limit is applied again here.
            c.decimals = std::clamp(shownPlaces(f), 0, 15);
            break;
        case FieldType::DateTime:
            c.type = f.tag != 0 ? SheetColumnType::DateTime : SheetColumnType::Date;
            break;
        default: c.type = SheetColumnType::Text; break;
        }
        table.columns << c;
    }
    for (int r = 0; r < set.rowCount(); ++r) {
        const RecordRow row = set.row(r);
        QVariantList values;
        values.reserve(fields.size());
        for (int i : std::as_const(fields)) {
            const RecordField& f = set.field(i);
            const QVariant v = row.value(i);
            // An empty cell is still appended, since dropping it would shift the later values one
            // column to the left. Binary fields keep their heading but export no content.
            if (!v.isValid() || v.isNull() || f.type == FieldType::Binary) {
                values << QVariant();
                continue;
            }
            switch (f.type) {
            // Decimals are handed over as text rather than as floating-point numbers; the column
            // type set above still marks them as decimals.
            case FieldType::Decimal: values << QVariant(row.decimal(f.name).toString()); break;
            case FieldType::DateTime: values << v; break;
            case FieldType::Integer: values << QVariant(row.integer(f.name)); break;
            default: values << QVariant(row.text(f.name)); break;
            }
        }
        table.rows << values;
    }
    return table;
}

bool exportToExcel(RecordSet& set, const QString& title, Interaction& ui, QWidget* parent,
                   const QString& titleFontName, double titleFontSize)
{
    const QString path = fileChooser().saveFileName(parent, QStringLiteral("另存为"), exportFileName(title),
                                                    QStringLiteral("Excel 文件 (*.xlsx)"));
    if (path.isEmpty())
        return false;
    QString file = path;
    // A name without a suffix gets one, so "report" becomes "report.xlsx"; a name that already has
    // some suffix stays as chosen.
    if (QFileInfo(file).suffix().isEmpty())
        file += QStringLiteral(".xlsx");
    if (parent) {
        // Commits half-typed cells so that they are part of the export. The search starts at the
        // top-level window, so a grid beside `parent` is found too; with no parent nothing is
        // committed.
        for (DataGrid* g : parent->window()->findChildren<DataGrid*>()) {
            if (g->recordSet() == &set)
                g->commitEditor();
        }
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString error;
    try {
        writeXlsxTable(file, recordSetSheet(set, title, titleFontName, titleFontSize));
    } catch (const XlsxWriteError& e) {
        // The writer's own error has a ready message; other standard exceptions are put into words
        // by db::failureText.
        error = e.message();
    } catch (const std::exception& e) {
        error = db::failureText(e);
    }
    // Each setOverrideCursor needs its restore. The handlers above only store the text, so the
    // cursor is back to normal before the message box waits for the user.
    QApplication::restoreOverrideCursor();
    if (!error.isEmpty()) {
        ui.message(QStringLiteral("提示："), QStringLiteral("导出失败！原因：") + error, MsgIcon::Warning);
        return false;
    }
    return true;
}

} // namespace lc
