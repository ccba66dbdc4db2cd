#pragma once

#include "core/Interaction.h"

class QWidget;

namespace lc {

// The interaction of a running program: real message boxes and input boxes.
class DialogInteraction final : public Interaction {
public:
    explicit DialogInteraction(QWidget* parent = nullptr) : m_parent(parent) {}
    void setParent(QWidget* parent) { m_parent = parent; }

    void message(const QString& caption, const QString& text, MsgIcon icon) override;
    bool ask(const QString& caption, const QString& text, bool defaultYes, MsgIcon icon) override;
    std::optional<QString> inputText(const QString& caption, const QString& prompt, const QString& initial,
                                     bool secret) override;

private:
    QWidget* m_parent;
};

} // namespace lc
