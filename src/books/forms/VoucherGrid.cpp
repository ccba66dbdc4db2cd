/*
 * Turns typed text or a picker choice into a voucher summary, opening the picker for typed text
 * only when several phrases match.
 */
#include "books/forms/VoucherGrid.h"

#include "books/VoucherEditor.h"
#include "core/Pickers.h"

namespace lc::books {

std::optional<QString> typedSummary(const PickerContext& ctx, const QString& text)
{
    const QStringList matches = VoucherEditor::summaryMatches(ctx.db, text);
    if (matches.isEmpty())
        return text;
    if (matches.size() == 1)
        return matches.first();
    QString code, name;
    if (!chooseCode(ctx, code, name, QStringLiteral("摘要"), QStringLiteral("BM_ZY"), text))
        return std::nullopt;
    // The phrase itself becomes the summary; the picked code is dropped.
    return name;
}

std::optional<QString> choosePhrase(const PickerContext& ctx)
{
    QString code, name;
    if (!chooseCode(ctx, code, name, QStringLiteral("摘要"), QStringLiteral("BM_ZY")))
        return std::nullopt;
    return name;
}

} // namespace lc::books
