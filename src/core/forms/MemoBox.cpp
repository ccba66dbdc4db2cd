/*
 * Makes a plain text edit behave like a form field with a fixed height, a length limit and Enter
 * as the key to the next control. Line breaks are dealt with where text comes in: by key, by paste
 * or drop, and by setText. The length is checked in one place instead, keepWithinLength, which
 * runs on every textChanged. setSingleLine switches the look, the height and the treatment of line
 * breaks together.
 */
#include "core/forms/MemoBox.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>

namespace lc {

namespace {
const QString kNewLineHint = QStringLiteral("Ctrl+Enter 换行");
}

MemoBox::MemoBox(QWidget* parent) : QPlainTextEdit(parent)
{
    setTabChangesFocus(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setToolTip(kNewLineHint);
    // With a fixed vertical policy the layout takes the height from sizeHint(), that is from
    // boxHeight().
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QPlainTextEdit::textChanged, this, &MemoBox::keepWithinLength);
}

void MemoBox::setText(const QString& text)
{
    if (toPlainText() == text)
        return;
    setPlainText(m_singleLine ? QString(text).replace(u'\n', u' ') : text);
    moveCursor(QTextCursor::Start); // a bill shown from its first line
}

// Zero or a negative number means the default of 32767. A text already in the box is cut to the
// new limit at once.
void MemoBox::setMaxLength(int characters)
{
    m_maxLength = characters > 0 ? characters : 32767;
    keepWithinLength();
}

void MemoBox::setSingleLine(bool single)
{
    m_singleLine = single;
    setToolTip(single ? QString() : kNewLineHint);
    setVerticalScrollBarPolicy(single ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    setLineWrapMode(single ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
    document()->setDocumentMargin(single ? 2 : 4); // as high as a one-line box beside it
    if (single && toPlainText().contains(u'\n'))
        setPlainText(toPlainText().replace(u'\n', u' '));
    // boxHeight() depends on the mode, so the layout has to ask for the size again.
    updateGeometry();
}

int MemoBox::boxHeight() const
{
    // Room for the lines, the document's margins, the frame and the
    // rounding of the lines' layout.
    const int lines = m_singleLine ? 1 : 2;
    // With a line spacing of 16, a frame of 1 and no viewport margins, two lines give 32 + 8 + 2 +
    // 8 + 2 = 52, and a single line gives 16 + 4 + 2 + 4 + 2 = 28.
    const QMargins m = viewportMargins();
    const int margin = qRound(document()->documentMargin()) * 2;
    return fontMetrics().lineSpacing() * lines + margin + frameWidth() * 2 + m.top() + m.bottom() + lines * 4 + 2;
}

QSize MemoBox::sizeHint() const
{
    return {QPlainTextEdit::sizeHint().width(), boxHeight()};
}

QSize MemoBox::minimumSizeHint() const
{
    return {fontMetrics().averageCharWidth() * 8, boxHeight()};
}

void MemoBox::keyPressEvent(QKeyEvent* event)
{
    // Enter never reaches the base class. Ctrl+Enter in a single-line or read-only box and
    // Alt+Enter do nothing, while Shift+Enter moves on like Enter alone.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if ((event->modifiers() & Qt::ControlModifier) && !m_singleLine && !isReadOnly()) {
            insertPlainText(QStringLiteral("\n"));
        } else if (!(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            focusNextPrevChild(true);
        }
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void MemoBox::insertFromMimeData(const QMimeData* source)
{
    if (!source || !source->hasText())
        return;
    QString text = source->text();
    // The pair "\r\n" goes first; replaced one by one, its two characters would give two line
    // breaks.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    if (m_singleLine)
        text.replace(u'\n', u' ');
    insertPlainText(text);
}

void MemoBox::keepWithinLength()
{
    if (m_cutting)
        return;
    // With a limit of 10, pasting 5 characters at position 3 into a text of 8 gives 13, an excess
    // of 3. The cursor stands at 8, so positions 5 to 7 go: the end of the pasted part, not of the
    // old text.
    const int excess = toPlainText().size() - m_maxLength;
    if (excess <= 0)
        return;
    // Removing the text emits textChanged again and re-enters this method; the flag ends that
    // inner call.
    m_cutting = true;
    QTextCursor cursor = textCursor();
    // What was just typed or pasted stands before the cursor; a text set
    // whole loses its end.
    if (cursor.position() < excess)
        cursor.movePosition(QTextCursor::End);
    cursor.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, excess);
    cursor.removeSelectedText();
    setTextCursor(cursor);
    m_cutting = false;
}

} // namespace lc
