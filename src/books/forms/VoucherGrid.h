#pragma once
// The summary of the voucher grids (the voucher lines and the template
// manager): typed, or picked from the phrase library.

#include <QString>

#include <optional>

namespace lc {
struct PickerContext;
}

namespace lc::books {

// A typed summary: a phrase code or pinyin initials standing for one
// phrase gives it, several are offered for choice ("摘要", filtered by the
// text), none leave the text as typed. nullopt when the choice was cancelled.
std::optional<QString> typedSummary(const PickerContext& ctx, const QString& text);
// The phrase library's picker ("摘要"): the chosen phrase, nullopt on cancel.
std::optional<QString> choosePhrase(const PickerContext& ctx);

} // namespace lc::books
