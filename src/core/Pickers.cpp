/*
 * Passes requests for choices and typed input to the windows registered in PickerWindows::global()
 * and hands confirmed answers back to the caller. A typical service packs its arguments into a
 * request, calls its slot if one is registered, and writes the caller's variables only after the
 * answer has been accepted. Match lists, the goods search and the text input have a fallback when
 * their slot is empty: the plain list through the ListChooser, or the Interaction in the context.
 * The registry is shared by the whole program, so windows must be registered before a service
 * needs them.
 */
#include "core/Pickers.h"

#include "core/GridLayouts.h"
#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/RecordSet.h"
#include "core/db/Database.h"

#include <tuple>

namespace lc {

std::optional<QList<int>> choosePlainRows(const PickerContext& ctx, const ListPick& pick)
{
    ListChooser* chooser = PickerWindows::global().listChooser;
    if (chooser == nullptr || pick.rows == nullptr)
        return std::nullopt;
    std::optional<QList<int>> chosen = chooser->choose(ctx, pick);
    if (!chosen || chosen->isEmpty())
        return std::nullopt;
    // One row number out of range rejects the whole choice, so callers can use the returned rows
    // without checking them again.
    for (int row : *chosen) {
        if (row < 0 || row >= pick.rows->rowCount())
            return std::nullopt;
    }
    return chosen;
}

// A registered window replaces the plain list completely; caption and beep are then unused, and
// its result is returned as it is.
bool chooseMatch(const PickerContext& ctx, RecordSet& matches, const QString& caption, bool beep,
                 const std::function<bool(const PickerContext&, RecordSet&)>& window)
{
    if (window)
        return window(ctx, matches);
    ListPick pick;
    pick.caption = caption;
    pick.rows = &matches;
    pick.beep = beep;
    const std::optional<QList<int>> chosen = choosePlainRows(ctx, pick);
    if (!chosen)
        return false;
    // choosePlainRows never returns an empty list, so first() is valid. Further rows, should the
    // chooser return them, are ignored.
    matches.setCurrentRow(chosen->first());
    return true;
}

void showOnlyFields(RecordSet& set, const QStringList& fields)
{
    for (int i = 0; i < set.fieldCount(); ++i) {
        const QString name = set.field(i).name;
        // Fields not in the list are hidden even if they were visible before; listed names that
        // the set lacks have no effect.
        set.setVisible(name, fields.contains(name, Qt::CaseInsensitive));
    }
}

void labelListField(RecordSet& set, const QString& field, const QString& label, int width)
{
    const int i = set.fieldIndex(field);
    if (i < 0)
        return;
    // This is a copy, so the changes reach the set only through defineField below. A width of 0 or
    // less keeps the present display width.
    RecordField f = set.field(i);
    f.label = label;
    if (width > 0)
        f.displayWidth = width;
    set.defineField(f);
    set.setLabel(f.name, label);
}

PickerWindows& PickerWindows::global()
{
    // Created on the first call and kept until the program ends, so every caller sees the same
    // slots.
    static PickerWindows windows;
    return windows;
}

void applyListSearch(RecordSet& rows, const QStringList& fields, const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty() || fields.isEmpty()) {
        rows.setFilter({});
        return;
    }
    // Missing fields are dropped first, so the "begins with" rule goes to the first field the set
    // really has. With BM and MC requested and no BM in the set, MC is matched from its beginning.
    QStringList present;
    for (const QString& f : fields) {
        if (rows.fieldIndex(f) >= 0)
            present << f;
    }
    // The captures are copies because the filter can run after this function has returned.
    // Example: "12" finds the code "1203" but not "3120", while a later field needs only to
    // contain it.
    rows.setFilter([present, t](const RecordRow& r) {
        for (int i = 0; i < present.size(); ++i) {
            const QString value = r.text(present[i]);
            if (i == 0 ? value.startsWith(t, Qt::CaseInsensitive) : value.contains(t, Qt::CaseInsensitive))
                return true;
        }
        return false;
    });
    rows.first();
}

bool chooseGoods(const PickerContext& ctx, QStringList& selection)
{
    // The list carries positional options in and chosen codes out, so a caller that reuses it must
    // fill in the options again. value() gives an empty text for a missing item, so a short list
    // is accepted and means several goods may be chosen.
    GoodsRequest req;
    req.supplier = selection.value(0);
    req.single = selection.value(1) == QLatin1String("0");
    const auto& window = PickerWindows::global().goods;
    const std::optional<QStringList> codes = window ? window(ctx, req) : std::nullopt;
    if (!codes || codes->isEmpty())
        return false;
    selection = *codes;
    return true;
}

bool chooseStockGoods(const PickerContext& ctx, QStringList& selection)
{
    StockGoodsRequest req;
    req.warehouse = selection.value(0);
    req.priceColumn = selection.value(1);
    req.billKind = selection.value(2);
    req.single = selection.value(3) == QLatin1String("0");
    const auto& window = PickerWindows::global().stockGoods;
    const std::optional<QStringList> codes = window ? window(ctx, req) : std::nullopt;
    if (!codes || codes->isEmpty())
        return false;
    // Replaces all four option items by the codes; on cancel the options stay in place.
    selection = *codes;
    return true;
}

namespace {
// Shared acceptance rule of the code pickers: an answer without a code counts as cancelled, while
// an empty name is accepted. Both outputs are written or neither is.
bool takeCode(const std::optional<CodeChoice>& choice, QString& code, QString& name)
{
    if (!choice || choice->code.isEmpty())
        return false;
    code = choice->code;
    name = choice->name;
    return true;
}
} // namespace

bool choosePartner(const PickerContext& ctx, QString& code, QString& name, const QString& kind)
{
    const auto& window = PickerWindows::global().partner;
    const PartnerRequest req{kind};
    // The slot is tested first because calling an empty std::function throws.
    return window && takeCode(window(ctx, req), code, name);
}

bool chooseCode(const PickerContext& ctx, QString& code, QString& name, const QString& title, const QString& table,
                const QString& filterText)
{
    // The table name is checked before the slot is looked at, so a bad name throws even when no
    // window is registered.
    const CodeRequest req{title, db::Dialect::checkedIdentifier(table), filterText};
    const auto& window = PickerWindows::global().code;
    return window && takeCode(window(ctx, req), code, name);
}

bool chooseWarehouse(const PickerContext& ctx, QString& code, QString& name)
{
    const auto& window = PickerWindows::global().warehouse;
    return window && takeCode(window(ctx), code, name);
}

bool chooseEmployee(const PickerContext& ctx, QString& code, QString& name, QString& department, const QString& title,
                    const QString& warehouse, const QString& inDepartment, const QString& filterText)
{
    const EmployeeRequest req{title, warehouse, inDepartment, filterText};
    const auto& window = PickerWindows::global().employee;
    const std::optional<EmployeeChoice> choice = window ? window(ctx, req) : std::nullopt;
    // Same rule as takeCode, written out because a third value, the department, has to be copied
    // too.
    if (!choice || choice->code.isEmpty())
        return false;
    code = choice->code;
    name = choice->name;
    department = choice->department;
    return true;
}

bool chooseColour(const PickerContext& ctx, QString& code, QString& name, const QString& goods,
                  const QString& warehouse, const QString& filterText)
{
    const ColourRequest req{goods, warehouse, filterText};
    const auto& window = PickerWindows::global().colour;
    return window && takeCode(window(ctx, req), code, name);
}

bool chooseAuxItem(const PickerContext& ctx, QString& code, QString& name, const QString& kind,
                   const QString& initialCode)
{
    // The preselected code travels in the request; code and name are outputs only, and their old
    // contents are not passed to the window.
    const AuxItemRequest req{kind, initialCode};
    const auto& window = PickerWindows::global().auxItem;
    return window && takeCode(window(ctx, req), code, name);
}

namespace {
// Common step of the two subject choosers. An answer without an ID path counts as cancelled, so
// both can split the path knowing that it is not empty.
std::optional<SubjectChoice> pickSubject(const PickerContext& ctx, const SubjectRequest& req)
{
    const auto& window = PickerWindows::global().subject;
    std::optional<SubjectChoice> choice = window ? window(ctx, req) : std::nullopt;
    if (!choice || choice->id.isEmpty())
        return std::nullopt;
    return choice;
}
} // namespace

bool chooseAccountSubject(const PickerContext& ctx, const QString& classNo, const QString& presetName, QString& code,
                          QString& fullName)
{
    const std::optional<SubjectChoice> choice = pickSubject(ctx, {classNo, presetName});
    if (!choice)
        return false;
    // Example: "1001, 100101" gives "100101"; a path without a comma gives the whole trimmed text.
    code = choice->id.split(QLatin1Char(',')).last().trimmed();
    fullName = choice->fullName;
    return true;
}

bool chooseAccountSubjectPath(const PickerContext& ctx, const QString& classNo, QStringList& path, QString& fullName,
                              QString& auxKind)
{
    const std::optional<SubjectChoice> choice = pickSubject(ctx, {classNo, QString()});
    if (!choice)
        return false;
    // Cleared only after a confirmed choice, so a cancel leaves the caller's old path intact.
    // Example: "1001, 100101" becomes the two items "1001" and "100101".
    path.clear();
    for (const QString& item : choice->id.split(QLatin1Char(',')))
        path << item.trimmed();
    fullName = choice->fullName;
    auxKind = choice->auxKind;
    return true;
}

bool pickGoodsFromMatches(const PickerContext& ctx, RecordSet& matches, const std::optional<QString>& priceColumns)
{
    // False here does not promise a match: the set may be closed, empty or hold a single row, and
    // its current row is not moved.
    if (!matches.isOpen() || matches.rowCount() < 2)
        return false;
    const int bm = matches.fieldIndex(QStringLiteral("BM"));
    // A BM field still labelled with its own name marks a set that nobody has prepared. Only then
    // are the default labels and columns applied; otherwise the caller's layout is kept.
    if (bm >= 0 && matches.field(bm).displayLabel() == QLatin1String("BM")) {
        const QList<std::tuple<const char*, const char*, int>> labels{
            {"BM", "商品编码", 15}, {"MC", "商品名称", 30}, {"PZMC", "配置", 15},
            {"CDMC", "产地", 15},   {"SXMC", "属性", 15},   {"JLDW", "单位", 4}};
        QStringList shown;
        for (const auto& [field, label, width] : labels) {
            labelListField(matches, QString::fromLatin1(field), QString::fromUtf8(label), width);
            shown << QString::fromLatin1(field);
        }
        showOnlyFields(matches, shown);
    }
    // Must come after showOnlyFields, which would hide the price columns again.
    if (priceColumns)
        showPriceFields(matches, *priceColumns + QStringLiteral(",LSJ"), ctx.state);
    const bool ok = chooseMatch(ctx, matches, QStringLiteral("<<商品资料>>选择"), ctx.state.allowBeep,
                                PickerWindows::global().goodsMatches);
    if (!ok) {
        matches.close();
        return true;
    }
    return false;
}

void showGoodsSearch(const PickerContext& ctx, RecordSet& lines, const QString& mode)
{
    // A registered window takes over the whole search, including the mode; the simple search below
    // does not use the mode.
    if (const auto& window = PickerWindows::global().goodsSearch) {
        window(ctx, lines, mode);
        return;
    }
    if (!lines.isOpen() || lines.fieldIndex(QStringLiteral("SPBM")) < 0)
        return;
    const std::optional<QString> typed =
        ctx.ui.inputText(QStringLiteral("搜索商品"), QStringLiteral("商品编码："), QString(), false);
    const QString code = typed ? typed->trimmed() : QString();
    if (code.isEmpty())
        return;
    // From the line after the current one, round to the line before it.
    const int count = lines.rowCount();
    const int start = lines.currentRow() < 0 ? 0 : lines.currentRow() + 1;
    for (int i = 0; i < count; ++i) {
        const int row = (start + i) % count;
        if (lines.row(row).text(QStringLiteral("SPBM")) == code) {
            lines.setCurrentRow(row);
            return;
        }
    }
    ctx.ui.message(QStringLiteral("提示："), QStringLiteral("没有搜索到该商品！"), MsgIcon::Information);
}

void showGoodsPicture(const PickerContext& ctx, const QString& goods)
{
    if (goods.isEmpty())
        return;
    if (const auto& window = PickerWindows::global().goodsPicture)
        window(ctx, goods);
}

bool showGoodsRecord(const PickerContext& ctx, const GoodsRecordRequest& request)
{
    const auto& window = PickerWindows::global().goodsRecord;
    if (request.goods.isEmpty() || !window)
        return false;
    // Only purchase records depend on the cost right; sales and stock distribution open without
    // it.
    if (request.record == GoodsRecord::Purchases && ctx.state.hideCost)
        return false;
    window(ctx, request);
    return true;
}

bool inputSerials(const PickerContext& ctx, const QString& attribute, const QString& current, QStringList& serials)
{
    const auto& window = PickerWindows::global().serialInput;
    if (!window)
        return false;
    std::optional<QStringList> chosen = window(ctx, SerialInputRequest{attribute, current});
    // Only a cancel is refused: a confirmed empty list returns true and empties serials, unlike
    // the code pickers, where an empty answer counts as cancelled.
    if (!chosen)
        return false;
    serials = *chosen;
    return true;
}

bool pickStockSerials(const PickerContext& ctx, const SerialPickRequest& request, QList<SerialStockRow>& rows)
{
    const auto& window = PickerWindows::global().serialPick;
    if (!window)
        return false;
    std::optional<QList<SerialStockRow>> chosen = window(ctx, request);
    if (!chosen)
        return false;
    // Replaces the caller's rows, also with an empty list if that was confirmed.
    rows = *chosen;
    return true;
}

bool chooseReferenceBill(const PickerContext& ctx, const ReferenceBillRequest& request, QString& number)
{
    const auto& window = PickerWindows::global().referenceBill;
    if (!window)
        return false;
    const std::optional<QString> chosen = window(ctx, request);
    // An empty bill number counts as cancelled, so after true the number is never empty.
    if (!chosen || chosen->isEmpty())
        return false;
    number = *chosen;
    return true;
}

bool pickReceiptLines(const PickerContext& ctx, QString& number)
{
    const auto& window = PickerWindows::global().receiptLines;
    if (!window)
        return false;
    const std::optional<QString> chosen = window(ctx);
    // As for reference bills, a confirmed answer without a number leaves the caller's value
    // unchanged.
    if (!chosen || chosen->isEmpty())
        return false;
    number = *chosen;
    return true;
}

bool inputMemberCard(const PickerContext& ctx, QString& memberCode, QString& cardNo)
{
    const auto& window = PickerWindows::global().memberCard;
    if (!window)
        return false;
    const std::optional<MemberCardChoice> choice = window(ctx);
    // Only the member code is required; after true the card number may still be empty.
    if (!choice || choice->memberCode.isEmpty())
        return false;
    memberCode = choice->memberCode;
    cardNo = choice->cardNo;
    return true;
}

// text is both preset and result. Without a registered window only mode 1 makes a difference, as
// the password flag; modes 0 and 2 then behave alike. A confirmed empty text is a valid answer and
// returns true.
bool inputText(const PickerContext& ctx, const QString& caption, const QString& prompt, int mode, QString& text)
{
    std::optional<QString> result;
    if (const auto& window = PickerWindows::global().inputText)
        result = window(ctx, InputTextRequest{caption, prompt, mode, text});
    else
        result = ctx.ui.inputText(caption, prompt, text, mode == 1);
    if (!result)
        return false;
    text = *result;
    return true;
}

} // namespace lc
