#pragma once

#include <QString>
#include <optional>

namespace lc {

enum class MsgIcon { None, Information, Warning, Error, Question };

// The caption most messages and questions carry, and the shorter one the
// account-set tools, the shell and the shift handover use.
inline const QString kPromptCaption = QStringLiteral("提示：");
inline const QString kShortPromptCaption = QStringLiteral("提示");

// Every message box, question and input box of the logic layer goes through
// this interface: windows install one that shows real dialogs, tests install a
// scripted one that answers from a list and records what was shown.
class Interaction {
public:
    virtual ~Interaction() = default;

    // A message with an OK button.
    virtual void message(const QString& caption, const QString& text,
                         MsgIcon icon = MsgIcon::Information) = 0;

    // A Yes/No question; true means Yes. defaultYes chooses the preselected button.
    virtual bool ask(const QString& caption, const QString& text, bool defaultYes = false,
                     MsgIcon icon = MsgIcon::Question) = 0;

    // A one-line input box; nullopt when the user cancelled.
    virtual std::optional<QString> inputText(const QString& caption, const QString& prompt,
                                             const QString& initial = {}, bool secret = false) = 0;
};

// Answers every question with No, cancels every input and shows nothing; for
// batch work where no user is present.
class SilentInteraction final : public Interaction {
public:
    void message(const QString&, const QString&, MsgIcon) override {}
    bool ask(const QString&, const QString&, bool, MsgIcon) override { return false; }
    std::optional<QString> inputText(const QString&, const QString&, const QString&, bool) override
    {
        return std::nullopt;
    }
};

} // namespace lc
