#pragma once

#include <QPlainTextEdit>

namespace lc {

// A remark box of a few lines, as the bill headers have it: Enter and Tab
// move on to the next control like in every other box of the window, and
// Ctrl+Enter starts a new line. It takes no more characters than its
// field holds (a text typed or pasted beyond that is cut at the cursor). A
// single-line box takes no line break at all (pasted ones become blanks).
class MemoBox : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit MemoBox(QWidget* parent = nullptr);

    QString text() const { return toPlainText(); }
    // Puts a text in the box only when it differs, so that the cursor of a
    // text being typed stays where it is.
    void setText(const QString& text);
    void setMaxLength(int characters);
    int maxLength() const { return m_maxLength; }
    void setSingleLine(bool single);
    bool isSingleLine() const { return m_singleLine; }
    bool isModified() const { return document()->isModified(); }
    void setModified(bool modified) { document()->setModified(modified); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    void keepWithinLength();
    int boxHeight() const;

    int m_maxLength = 32767;
    bool m_singleLine = false;
    bool m_cutting = false;
};

} // namespace lc
