/*
 * Decides which grid columns show, in what order, how wide and with what number format, and keeps
 * each operator's layout in the database. GridLayoutStore reads and writes GridLayoutData;
 * placeGridColumns turns such data into a placement plan without touching a grid, and
 * gridSetupRows turns it into rows to edit. Both, like columnOfLayoutRow, pair rows with columns
 * through matchRows, so a change there shifts all three together. Decimal formats take a separate
 * path: rules read from GG_TB_XS are matched to field names and the result is set on the Decimal
 * fields of a record set.
 */
#include "core/GridLayouts.h"

#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/RecordSet.h"
#include "core/db/Database.h"
#include "core/db/Transaction.h"

#include <QDate>
#include <QDateTime>
#include <QSet>
#include <QTime>

#include <algorithm>

namespace lc {

namespace {


// Parts are trimmed and blank ones dropped, so "PFJ, ,LSJ" gives PFJ and LSJ. A list of only
// commas and spaces comes out empty, which showPriceFields takes as no list at all.
QStringList splitNames(const QString& list)
{
    QStringList names;
    for (const QString& part : list.split(u',', Qt::SkipEmptyParts)) {
        const QString name = part.trimmed();
        if (!name.isEmpty())
            names << name;
    }
    return names;
}

bool containsName(const QStringList& names, const QString& name)
{
    return names.contains(name, Qt::CaseInsensitive);
}

} // namespace

// --- cost and price columns ---------------------------------------------------

const QStringList& costFieldNames()
{
    static const QStringList names{QStringLiteral("JJ"),   QStringLiteral("GZJ"),  QStringLiteral("CBJJ"),
                                   QStringLiteral("KCJE"), QStringLiteral("XSCB"), QStringLiteral("XSML"),
                                   QStringLiteral("XSMLL")};
    return names;
}

bool isCostField(const QString& field, const QString& extraCostList)
{
    if (field.isEmpty())
        return false;
    if (containsName(costFieldNames(), field))
        return true;
    // The brackets make this a whole-name match: with "[ABC]" in the list, the field AB is not
    // found.
    return extraCostList.contains(u'[' + field + u']', Qt::CaseInsensitive);
}

bool hidesCostField(const LoginState& state, const QString& field, const QString& extraCostList)
{
    return state.hideCost && isCostField(field, extraCostList);
}

const QStringList& priceFieldNames()
{
    static const QStringList names{QStringLiteral("PFJ"), QStringLiteral("LSJ"), QStringLiteral("HYJ"),
                                   QStringLiteral("P1"),  QStringLiteral("P2"),  QStringLiteral("P3"),
                                   QStringLiteral("P4"),  QStringLiteral("P5"),  QStringLiteral("JJ")};
    return names;
}

void showPriceFields(RecordSet& set, const QString& visibleList, const LoginState& state)
{
    const QStringList shown = splitNames(visibleList);
    if (shown.isEmpty())
        return;
    for (int i = 0; i < set.fieldCount(); ++i) {
        const QString name = set.field(i).name;
        if (!containsName(priceFieldNames(), name))
            continue;
        // JJ is handled before the list is consulted, so naming it in visibleList has no effect:
        // this function may hide it but does not turn it on.
        if (name.compare(QLatin1String("JJ"), Qt::CaseInsensitive) == 0) {
            if (state.hideCost)
                set.setVisible(name, false);
            continue;
        }
        set.setVisible(name, containsName(shown, name));
    }
}

QStringList setFieldsReadOnly(RecordSet& set, const QString& fieldList, bool readOnly)
{
    QStringList touched;
    for (const QString& name : splitNames(fieldList)) {
        const int i = set.fieldIndex(name);
        if (i < 0)
            continue;
        set.setReadOnly(set.field(i).name, readOnly);
        // A name given twice in the list is set twice and also returned twice.
        touched << set.field(i).name;
    }
    return touched;
}

// --- decimal formats -------------------------------------------------------------

int decimalPlaces(std::optional<qint64> stored)
{
    constexpr qint64 kMostDecimals = 4;
    // The range is checked on the 64-bit value before it is narrowed to int. Narrowed first, a
    // stored 4294967298 could turn into 2 and pass as a real count.
    return stored && *stored >= 0 && *stored <= kMostDecimals ? int(*stored) : kDefaultDecimals;
}

DecimalFormats DecimalFormats::load(db::Database& db)
{
    QList<Rule> rules;
    db::Query q = db.query(QStringLiteral("select XH,XM,XSW,FW from GG_TB_XS order by XH"));
    while (q.next()) {
        Rule r;
        r.xh = int(q.integer(QStringLiteral("XH")));
        r.item = q.text(QStringLiteral("XM"));
        // A null count is passed as nullopt so that it becomes the default of 2 rather than being
        // read as a number.
        r.decimals = decimalPlaces(q.isNull(QStringLiteral("XSW")) ? std::nullopt
                                                                  : std::optional(q.integer(QStringLiteral("XSW"))));
        r.range = q.text(QStringLiteral("FW"));
        rules << r;
    }
    return DecimalFormats(std::move(rules));
}

std::optional<int> DecimalFormats::decimalsFor(const QString& field) const
{
    if (field.isEmpty())
        return std::nullopt;
    // The commas on both sides keep SL from matching inside ",KCSL,". They also mean that a range
    // needs its outer commas and no spaces around the names: "SL,KCSL" matches neither SL nor
    // KCSL.
    const QString needle = u',' + field + u',';
    for (const Rule& r : m_rules) {
        // The first hit ends the search, so when two rules name the same field the order of
        // m_rules decides; after load that is the lower XH.
        if (r.range.contains(needle, Qt::CaseInsensitive))
            return r.decimals;
    }
    return std::nullopt;
}

int DecimalFormats::decimalsOf(const QString& field) const
{
    return decimalsFor(field).value_or(kDefaultDecimals);
}

QString decimalFormatText(int decimals)
{
    // A negative count is taken as 0 and gives "0.".
    return QStringLiteral("0.") + QString(std::max(decimals, 0), u'0');
}

QString DecimalFormats::formatFor(const QString& field) const
{
    return decimalFormatText(decimalsOf(field));
}

void applyDecimalFormats(RecordSet& set, const DecimalFormats& formats, bool keepOwnFormats)
{
    for (int i = 0; i < set.fieldCount(); ++i) {
        const RecordField& f = set.field(i);
        if (f.type != FieldType::Decimal)
            continue;
        if (keepOwnFormats && f.tag == gridtag::OwnFormat)
            continue;
        const QString format = formats.formatFor(f.name);
        if (f.displayFormat != format)
            set.setDisplayFormat(f.name, format);
    }
}

void applyDecimalFormats(RecordSet& set, db::Database& db)
{
    applyDecimalFormats(set, DecimalFormats::load(db));
}

void applyPickerDecimalFormats(RecordSet& set, db::Database& db)
{
    try {
        // The rules are read completely before the first field is changed, so a failed read cannot
        // leave some fields with new formats and others with old ones.
        applyDecimalFormats(set, DecimalFormats::load(db), true);
    } catch (const db::DbError&) {
        // the numbers show with their own scale
    }
}

// --- stored layouts ---------------------------------------------------------------

GridLayoutData GridLayoutStore::load(db::Database& db, const QString& operatorCode, const QString& layoutName)
{
    GridLayoutData layout;
    db::Query q = db.query(QStringLiteral("select XH,DisplayName_Old,DisplayName_New,DisplayWidth,AllowDisplay "
                                          "from GG_TB_GS where CZYBM=? and BBName=? order by XH"),
                           {operatorCode, layoutName});
    while (q.next()) {
        GridColumnLayout c;
        c.xh = int(q.integer(QStringLiteral("XH")));
        c.oldTitle = q.text(QStringLiteral("DisplayName_Old"));
        c.newTitle = q.text(QStringLiteral("DisplayName_New"));
        c.width = q.isNull(QStringLiteral("DisplayWidth")) ? 0 : int(q.integer(QStringLiteral("DisplayWidth")));
        // A missing mark counts as shown, as the column's default says.
        c.shown = q.text(QStringLiteral("AllowDisplay")).trimmed().compare(QLatin1String("F"), Qt::CaseInsensitive) != 0;
        layout.columns << c;
    }
    db::Query ls = db.query(QStringLiteral("select LS from GG_TB_LS where CZYBM=? and BBName=?"),
                            {operatorCode, layoutName});
    // A missing row leaves frozen as nullopt, while a row with a null LS gives 0. The difference
    // matters to gridSetupRows, which falls back to the grid's current count only for nullopt.
    if (ls.next())
        layout.frozen = ls.isNull(QStringLiteral("LS")) ? 0 : int(ls.integer(QStringLiteral("LS")));
    return layout;
}

void GridLayoutStore::save(db::Database& db, const QString& operatorCode, const QString& layoutName,
                           const GridLayoutData& layout)
{
    db::Transaction tx(db);
    const db::Values key{{QStringLiteral("CZYBM"), operatorCode}, {QStringLiteral("BBName"), layoutName}};
    // The old rows go first, so saving a layout with fewer columns than the stored one leaves no
    // leftovers behind.
    db.deleteRows(QStringLiteral("GG_TB_GS"), key);
    db.deleteRows(QStringLiteral("GG_TB_LS"), key);
    if (!layout.columns.isEmpty()) {
        db::RowInserter ins(db, QStringLiteral("GG_TB_GS"),
                            {QStringLiteral("CZYBM"), QStringLiteral("BBName"), QStringLiteral("XH"),
                             QStringLiteral("DisplayName_Old"), QStringLiteral("DisplayName_New"),
                             QStringLiteral("DisplayWidth"), QStringLiteral("AllowDisplay")});
        for (const GridColumnLayout& c : layout.columns) {
            ins.insert({operatorCode, layoutName, c.xh, c.oldTitle,
                        c.newTitle.isEmpty() ? QVariant() : QVariant(c.newTitle), c.width,
                        c.shown ? QStringLiteral("T") : QStringLiteral("F")});
        }
    }
    // Tests whether a count is present, not its value: a frozen count of 0 is still written as a
    // row.
    if (layout.frozen) {
        db.insertRow(QStringLiteral("GG_TB_LS"), {{QStringLiteral("CZYBM"), operatorCode},
                                                  {QStringLiteral("BBName"), layoutName},
                                                  {QStringLiteral("LS"), *layout.frozen}});
    }
    tx.commit();
}

void GridLayoutStore::reset(db::Database& db, const QString& operatorCode, const QString& layoutName)
{
    // Empty data has no columns and no frozen count, so save deletes from both tables and inserts
    // nothing.
    save(db, operatorCode, layoutName, GridLayoutData{});
}

bool GridLayoutStore::save(db::Database& db, Interaction& ui, const QString& operatorCode,
                           const QString& layoutName, const GridLayoutData& layout)
{
    // Only a DbError turns into a message and false; other exceptions pass through to the caller.
    try {
        save(db, operatorCode, layoutName, layout);
    } catch (const db::DbError& e) {
        ui.message(kPromptCaption, QStringLiteral("保存失败！原因：") + e.message(), MsgIcon::Warning);
        return false;
    }
    ui.message(kPromptCaption, QStringLiteral("保存成功！"), MsgIcon::Information);
    return true;
}

// --- applying a layout ---------------------------------------------------------------

namespace {

// Which column each layout row belongs to (-1: none), by designed title
// first, then by XH as the column's index.
QList<int> matchRows(const QList<GridColumnInfo>& columns, const GridLayoutData& layout)
{
    QList<int> owner(layout.columns.size(), -1);
    QSet<int> taken;
    // The title pass must finish for all rows before any row is matched by index. Otherwise a row
    // with an unknown title could take a column that a later row names. With columns A and B, the
    // rows (XH 1, "Old") and (XH 0, "B") give B to the second row, and the first stays at -1
    // because index 1 is taken.
    for (qsizetype r = 0; r < layout.columns.size(); ++r) {
        const QString& title = layout.columns[r].oldTitle;
        if (title.isEmpty())
            continue;
        for (int c = 0; c < columns.size(); ++c) {
            if (columns[c].tag != gridtag::NoLayout && !taken.contains(c) && columns[c].title == title) {
                owner[r] = c;
                taken.insert(c);
                break;
            }
        }
    }
    for (qsizetype r = 0; r < layout.columns.size(); ++r) {
        if (owner[r] >= 0)
            continue;
        const int c = layout.columns[r].xh;
        // XH comes from the database, so it is checked against the column range before it is used
        // as an index.
        if (c >= 0 && c < columns.size() && columns[c].tag != gridtag::NoLayout && !taken.contains(c)) {
            owner[r] = c;
            taken.insert(c);
        }
    }
    return owner;
}

int currentPosition(const GridColumnInfo& c, int index)
{
    return c.position >= 0 ? c.position : index;
}

} // namespace

int columnOfLayoutRow(const QList<GridColumnInfo>& columns, const GridLayoutData& layout, int row)
{
    if (row < 0 || row >= layout.columns.size())
        return -1;
    // The whole layout is matched even for one row, because the column a row gets depends on what
    // the other rows have taken.
    return matchRows(columns, layout).at(row);
}

GridPlacement placeGridColumns(const QList<GridColumnInfo>& columns, const GridLayoutData& layout,
                               const LoginState& state, const QString& extraCostList)
{
    GridPlacement out;
    const int n = int(columns.size());
    out.columns.reserve(n);
    // Each column starts from its current state, so one without a layout row passes through with
    // its width, visibility and title unchanged.
    for (int c = 0; c < n; ++c) {
        GridColumnPlacement p;
        p.column = c;
        p.width = columns[c].width;
        p.visible = columns[c].visible;
        p.title = columns[c].title;
        out.columns << p;
    }

    // Order: columns with a row by XH, the others at their current place;
    // on a tie the stored row goes first.
    struct Key {
        int position;
        int rank;
        int column;
    };
    QList<Key> keys;
    // Until the sort, keys[c] belongs to column c; the loop over the rows relies on this when it
    // replaces a key by column index.
    for (int c = 0; c < n; ++c)
        keys << Key{currentPosition(columns[c], c), 1, c};

    const QList<int> owner = matchRows(columns, layout);
    for (qsizetype r = 0; r < layout.columns.size(); ++r) {
        const int c = owner[r];
        if (c < 0)
            continue;
        const GridColumnLayout& row = layout.columns[r];
        GridColumnPlacement& p = out.columns[c];
        if (row.width > 0)
            p.width = row.width;
        p.visible = row.shown;
        if (!row.newTitle.trimmed().isEmpty())
            p.title = row.newTitle;
        keys[c] = Key{row.xh, 0, c};
    }
    // Example: A, B and C stand at 0, 1 and 2, and a row gives C XH 0. The keys are A (0, rank 1),
    // B (1, rank 1) and C (0, rank 0), so the order becomes C, A, B. Keys equal in both position
    // and rank stay in column order, since the sort is stable.
    std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        if (a.position != b.position)
            return a.position < b.position;
        return a.rank < b.rank;
    });
    // Positions are numbered afresh from 0 to n - 1, so gaps and duplicates in the stored XH
    // values do not reach the plan.
    for (int pos = 0; pos < n; ++pos)
        out.columns[keys[pos].column].position = pos;

    // This has to follow the row loop, which overwrites visible with the stored mark; done
    // earlier, a stored "T" would show the cost column again.
    for (int c = 0; c < n; ++c) {
        if (hidesCostField(state, columns[c].field, extraCostList))
            out.columns[c].visible = false;
    }
    // With 5 columns, counts 1 to 4 are used. A stored 0 does not mean unfreeze: like 5 or more,
    // it leaves out.frozen at -1.
    if (layout.frozen && *layout.frozen > 0 && *layout.frozen < n)
        out.frozen = *layout.frozen;
    return out;
}

GridLayoutData gridSetupRows(const QList<GridColumnInfo>& columns, const GridLayoutData& stored, int currentFrozen)
{
    GridLayoutData rows;
    // Only the rows are tested, not the frozen count: a layout that holds just a count still gets
    // its rows from the grid, and its count is kept below.
    if (stored.columns.isEmpty()) {
        QList<int> order;
        for (int c = 0; c < columns.size(); ++c) {
            if (columns[c].tag != gridtag::NoLayout)
                order << c;
        }
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            return currentPosition(columns[a], a) < currentPosition(columns[b], b);
        });
        for (int c : order) {
            GridColumnLayout row;
            // Columns left out of the table still occupy their place, so the XH values can have
            // gaps: with the middle one of three columns left out, the rows get 0 and 2.
            row.xh = currentPosition(columns[c], c);
            row.oldTitle = columns[c].title;
            row.width = columns[c].width;
            row.shown = columns[c].visible;
            rows.columns << row;
        }
    } else {
        rows.columns = stored.columns;
        const QList<int> owner = matchRows(columns, stored);
        for (qsizetype r = 0; r < rows.columns.size(); ++r) {
            const int c = owner[r];
            // A row without a column stays in the list with its stored width and XH, and is sorted
            // among the others by that XH.
            if (c < 0)
                continue;
            rows.columns[r].width = columns[c].width;
            rows.columns[r].xh = currentPosition(columns[c], c);
        }
        std::stable_sort(rows.columns.begin(), rows.columns.end(),
                         [](const GridColumnLayout& a, const GridColumnLayout& b) { return a.xh < b.xh; });
    }
    rows.frozen = stored.frozen.value_or(currentFrozen);
    return rows;
}

QString checkFrozenCount(const GridLayoutData& layout)
{
    // Without this exit an empty layout would be refused, since 0 frozen is not below 0 shown.
    if (layout.columns.isEmpty())
        return {};
    const int frozen = layout.frozen.value_or(0);
    const auto shown = std::count_if(layout.columns.begin(), layout.columns.end(),
                                     [](const GridColumnLayout& c) { return c.shown; });
    // At least one shown column must remain beyond the frozen ones. With 3 shown and 3 frozen the
    // message asks for 4; with every row hidden and none frozen, 0 >= 0 also refuses and asks for
    // 1.
    if (frozen >= shown)
        return QStringLiteral("显示列不能少于") + QString::number(frozen + 1) + QStringLiteral("！");
    return {};
}

} // namespace lc
