#pragma once

#include "core/Interaction.h"

#include <QList>
#include <QQueue>
#include <QString>

namespace lc::test {

// What a window or service showed the user.
struct ShownText {
    enum Kind { Message, Question, Input } kind;
    QString caption;
    QString text;
    MsgIcon icon;
};

// Answers questions and input boxes from scripted lists, in order, and
// records every text shown. A question or input nobody scripted fails the
// test (and answers No / cancel).
class ScriptedInteraction final : public Interaction {
public:
    void answerYes(int times = 1);
    void answerNo(int times = 1);
    void answerInput(const QString& text);
    void cancelInput();

    void message(const QString& caption, const QString& text, MsgIcon icon) override;
    bool ask(const QString& caption, const QString& text, bool defaultYes, MsgIcon icon) override;
    std::optional<QString> inputText(const QString& caption, const QString& prompt, const QString& initial,
                                     bool secret) override;

    const QList<ShownText>& shown() const { return m_shown; }
    QStringList texts() const;
    QString lastText() const { return m_shown.isEmpty() ? QString() : m_shown.last().text; }
    bool showed(const QString& text) const;
    void clear() { m_shown.clear(); }
    // Scripted answers that were never used.
    int pendingAnswers() const { return int(m_answers.size() + m_inputs.size()); }

private:
    QQueue<bool> m_answers;
    QQueue<std::optional<QString>> m_inputs;
    QList<ShownText> m_shown;
};

} // namespace lc::test
