/*
 * Puts the program's messages, questions and text prompts on screen as modal Qt boxes. Each call
 * builds its box on the stack, blocks in exec() and turns the result into a plain value for the
 * caller. The parent is looked up anew per call, so setParent affects the next box.
 */
#include "core/forms/DialogInteraction.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

namespace lc {

namespace {
QMessageBox::Icon toIcon(MsgIcon icon)
{
    switch (icon) {
    case MsgIcon::None: return QMessageBox::NoIcon;
    case MsgIcon::Information: return QMessageBox::Information;
    case MsgIcon::Warning: return QMessageBox::Warning;
    case MsgIcon::Error: return QMessageBox::Critical;
    case MsgIcon::Question: return QMessageBox::Question;
    }
    // Reached only by a value outside the listed cases, which then shows no icon.
    return QMessageBox::NoIcon;
}

// Without a set parent the box belongs to the active window; if that is null too, it has no
// parent.
QWidget* parentOr(QWidget* p)
{
    return p ? p : QApplication::activeWindow();
}
} // namespace

void DialogInteraction::message(const QString& caption, const QString& text, MsgIcon icon)
{
    QMessageBox box(toIcon(icon), caption, text, QMessageBox::Ok, parentOr(m_parent));
    box.button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
    box.exec();
}

bool DialogInteraction::ask(const QString& caption, const QString& text, bool defaultYes, MsgIcon icon)
{
    QMessageBox box(toIcon(icon), caption, text, QMessageBox::Yes | QMessageBox::No, parentOr(m_parent));
    box.button(QMessageBox::Yes)->setText(QStringLiteral("是(&Y)"));
    box.button(QMessageBox::No)->setText(QStringLiteral("否(&N)"));
    box.setDefaultButton(defaultYes ? QMessageBox::Yes : QMessageBox::No);
    // Escape counts as No, even when defaultYes makes Yes the default button.
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

std::optional<QString> DialogInteraction::inputText(const QString& caption, const QString& prompt,
                                                    const QString& initial, bool secret)
{
    QInputDialog box(parentOr(m_parent));
    box.setWindowTitle(caption);
    box.setLabelText(prompt);
    box.setTextEchoMode(secret ? QLineEdit::Password : QLineEdit::Normal);
    box.setTextValue(initial);
    box.setOkButtonText(QStringLiteral("确定"));
    box.setCancelButtonText(QStringLiteral("取消"));
    // Cancelling gives nullopt, whereas accepting an emptied field gives an empty string.
    if (box.exec() != QDialog::Accepted)
        return std::nullopt;
    return box.textValue();
}

} // namespace lc
