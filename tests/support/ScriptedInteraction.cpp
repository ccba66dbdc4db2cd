/*
 * Stands in for the user: a test queues its answers first, then the code under test takes them
 * from the front, one per question or input box. Yes/No answers and input texts wait in separate
 * queues, so their order relative to each other is not checked. Each call is logged before its
 * answer is looked up, so an unscripted one still appears in the log.
 */
#include "support/ScriptedInteraction.h"

#include <gtest/gtest.h>

namespace lc::test {

void ScriptedInteraction::answerYes(int times)
{
    for (int i = 0; i < times; ++i)
        m_answers.enqueue(true);
}

void ScriptedInteraction::answerNo(int times)
{
    for (int i = 0; i < times; ++i)
        m_answers.enqueue(false);
}

void ScriptedInteraction::answerInput(const QString& text)
{
    m_inputs.enqueue(text);
}

void ScriptedInteraction::cancelInput()
{
    // A queued nullopt is a scripted cancel and passes; an empty queue gives the same result but
    // fails the test.
    m_inputs.enqueue(std::nullopt);
}

void ScriptedInteraction::message(const QString& caption, const QString& text, MsgIcon icon)
{
    m_shown.append({ShownText::Message, caption, text, icon});
}

bool ScriptedInteraction::ask(const QString& caption, const QString& text, bool, MsgIcon icon)
{
    m_shown.append({ShownText::Question, caption, text, icon});
    if (m_answers.isEmpty()) {
        ADD_FAILURE() << "unscripted question: " << text.toStdString();
        return false;
    }
    return m_answers.dequeue();
}

std::optional<QString> ScriptedInteraction::inputText(const QString& caption, const QString& prompt,
                                                      const QString&, bool)
{
    m_shown.append({ShownText::Input, caption, prompt, MsgIcon::None});
    if (m_inputs.isEmpty()) {
        ADD_FAILURE() << "unscripted input box: " << prompt.toStdString();
        return std::nullopt;
    }
    return m_inputs.dequeue();
}

QStringList ScriptedInteraction::texts() const
{
    QStringList list;
    for (const ShownText& s : m_shown)
        list << s.text;
    return list;
}

// Matches the whole text exactly, case included; captions are not compared.
bool ScriptedInteraction::showed(const QString& text) const
{
    for (const ShownText& s : m_shown)
        if (s.text == text)
            return true;
    return false;
}

} // namespace lc::test
