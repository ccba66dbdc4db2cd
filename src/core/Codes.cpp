/*
 * Works out codes for table rows: the next serial, the pinyin initials of a text, whether a value
 * is still used elsewhere, and EAN-13 check digits. The next serial is the highest BM, or the
 * window's last proposal, raised by incrementSerial and tested for a clash. Initials follow from
 * the position of a character's GBK byte pair, with table GG_HZ consulted where position tells
 * nothing. Table and column names cannot be bound in SQL, so they pass a Dialect check before
 * being joined into a statement.
 */
#include "core/Codes.h"

#include "core/Interaction.h"
#include "core/db/Database.h"
#include "core/db/Transaction.h"
#include "platform/GbkCodec.h"

#include <QHash>
#include <QRegularExpression>

#include <array>

namespace lc {

namespace {


// Accepts ASCII digits alone; QChar::isDigit would let through other Unicode digits, which the
// carry in incrementSerial cannot handle.
bool allDigits(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

// The condition of the maximum-code query and its bound value.
QString codeCondition(CodeFilter filter, const QString& parentValue, db::Params& params)
{
    // Each case that returns a ? also appends exactly one value, so text and params stay in step.
    // The leading space matters because the text is joined straight onto the table name.
    switch (filter) {
    case CodeFilter::None:
        return {};
    case CodeFilter::Kind:
        params << parentValue;
        return QStringLiteral(" where LX=?");
    case CodeFilter::Parent:
        params << parentValue;
        return QStringLiteral(" where FL=?");
    case CodeFilter::Department:
        params << db::Dialect::likePattern(parentValue, db::LikeMatch::StartsWith);
        return QStringLiteral(" where SSBM like ? escape '\\'");
    case CodeFilter::Category:
        params << db::Dialect::likePattern(parentValue, db::LikeMatch::StartsWith);
        return QStringLiteral(" where LB like ? escape '\\'");
    }
    return {};
}

// One step of the table below: the initial holds from this code up to the next entry's. Entries
// must stay in ascending order, since the lookup keeps the last one not above the character.
struct Boundary {
    unsigned short from;
    char initial;
};

// Start codes of the first-level GB2312 characters by initial (they are
// stored in pinyin order from B0A1 to D7FE).
constexpr std::array<Boundary, 23> kLevelOne{{
    {0xB0A1, 'A'}, {0xB0C5, 'B'}, {0xB2C1, 'C'}, {0xB4EE, 'D'}, {0xB6EA, 'E'}, {0xB7A2, 'F'},
    {0xB8C1, 'G'}, {0xB9FE, 'H'}, {0xBBF7, 'J'}, {0xBFA6, 'K'}, {0xC0AC, 'L'}, {0xC2E8, 'M'},
    {0xC4C3, 'N'}, {0xC5B6, 'O'}, {0xC5BE, 'P'}, {0xC6DA, 'Q'}, {0xC8BB, 'R'}, {0xC8F6, 'S'},
    {0xCBFA, 'T'}, {0xCDDA, 'W'}, {0xCEF4, 'X'}, {0xD1B9, 'Y'}, {0xD4D1, 'Z'},
}};

// Rows (first bytes) in which a boundary falls: there the second byte decides.
bool isDividedRow(unsigned char lead)
{
    for (const Boundary& b : kLevelOne) {
        if ((b.from >> 8) == lead && (b.from & 0xFF) != 0xA1)
            return true;
    }
    return lead == 0xB0; // A starts at B0A1, B at B0C5
}

} // namespace

// Counts on the text itself, so no integer type limits the length. Trailing nines turn to zero and
// the next digit rises, 0199 giving 0200; with nines alone a 1 is put in front.
QString incrementSerial(const QString& serial)
{
    if (!allDigits(serial))
        return {};
    QString s = serial;
    int i = s.size() - 1;
    while (i >= 0 && s[i] == u'9') {
        s[i] = u'0';
        --i;
    }
    if (i < 0)
        s.prepend(u'1');
    else
        s[i] = QChar(s[i].unicode() + 1);
    return s;
}

QString getNextCode(db::Database& db, const QString& code, const QString& parentValue, const QString& firstSuffix,
                    CodeFilter filter, const QString& table)
{
    const QString t = db::Dialect::checkedIdentifier(table);
    db::Params params;
    const QString sql = QStringLiteral("select max(BM) as BM from ") + t
        + codeCondition(filter, parentValue, params);
    const QString maxCode = db.scalar(sql, params).toString();

    // The window's own proposal counts when it sorts higher or is longer: 1000 sorts before 999 as
    // text, yet must win over it.
    const QString base = (code > maxCode || code.size() > maxCode.size()) ? code : maxCode;
    if (base.isEmpty())
        return parentValue == QLatin1String("*") ? firstSuffix : parentValue + firstSuffix;

    QString result;
    // Only the part after the parent is raised, so a carry cannot run into the prefix: parent 01
    // and base 0199 give 01100, where raising the whole text would give 0200. A base equal to the
    // parent leaves an empty tail and so no code.
    if (!parentValue.isEmpty() && base.startsWith(parentValue)) {
        const QString tail = incrementSerial(base.mid(parentValue.size()));
        if (!tail.isEmpty())
            result = parentValue + tail;
    } else {
        result = incrementSerial(base);
    }
    if (result.isEmpty())
        return {};

    // Searches the whole table, while the maximum came from the filtered rows: the raised code may
    // belong to a row outside the filter.
    const QVariant taken = db.scalar(QStringLiteral("select 1 from ") + t + QStringLiteral(" where BM=?")
                                         + db.dialect().limit(1),
                                     {result});
    return taken.isNull() ? result : QString();
}

char gb2312LevelOneInitial(unsigned char lead, unsigned char trail)
{
    if (lead < 0xB0 || lead > 0xD7)
        return 0;
    unsigned short code;
    // In an undivided row the second byte has no say and A1 stands in for it: lead B3 becomes
    // B3A1, which lies between B2C1 and B4EE and gives C.
    if (isDividedRow(lead)) {
        if (trail < 0xA1 || trail > 0xFE)
            return 0;
        code = static_cast<unsigned short>((lead << 8) | trail);
    } else {
        code = static_cast<unsigned short>((lead << 8) | 0xA1); // the row has one initial
    }
    // An exception to the ranges: B2CE lies in the C range that starts at B2C1, so it must be
    // answered before the scan.
    if (code == 0xB2CE)
        return 'S';
    char initial = 0;
    for (const Boundary& b : kLevelOne) {
        if (code >= b.from)
            initial = b.initial;
    }
    return initial;
}

char gb2312LevelTwoInitial(unsigned char lead, unsigned char trail)
{
    static const char* const kRows[] = {
#include "core/Gb2312LevelTwoInitials.inc"
    };
    // One string for each lead byte D8 to F7, 32 in all. The assertion counts rows, not their
    // length; each must hold 94 characters, for trail bytes A1 to FE.
    static_assert(sizeof kRows / sizeof kRows[0] == 0xF7 - 0xD8 + 1);
    if (lead < 0xD8 || lead > 0xF7 || trail < 0xA1 || trail > 0xFE)
        return 0;
    return kRows[lead - 0xD8][trail - 0xA1];
}

char gb2312Initial(unsigned char lead, unsigned char trail)
{
    if (const char c = gb2312LevelOneInitial(lead, trail))
        return c;
    return gb2312LevelTwoInitial(lead, trail);
}

QString getPinyinInitials(db::Database* db, const QString& text)
{
    const QByteArray bytes = toGbk(text);
    QHash<QByteArray, QString> looked; // character -> initial, within this call
    auto lookUp = [&](const QByteArray& pair) -> QString {
        if (!db)
            return {};
        // Misses are cached too, as an empty text, so a recurring character costs one query at
        // most.
        const auto hit = looked.constFind(pair);
        if (hit != looked.constEnd())
            return *hit;
        const QString szm = db->scalar(QStringLiteral("select SZM from GG_HZ where HZ=?"), {fromGbk(pair)}).toString();
        const QString initial = szm.trimmed().left(1);
        looked.insert(pair, initial);
        return initial;
    };

    QString out;
    const int n = int(bytes.size());
    int i = 0;
    while (i < n) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            out += QLatin1Char(char(lead));
            ++i;
            continue;
        }
        if (i + 1 >= n)
            break; // a lone lead byte cannot be shown as text

        const auto trail = static_cast<unsigned char>(bytes[i + 1]);
        if (trail < 0xA1) {
            // A GBK extension character, also where its first byte falls in
            // the GB2312 rows: only the character table knows it.
            out += lookUp(bytes.mid(i, 2));
        } else if (const char c = gb2312Initial(lead, trail)) {
            out += QLatin1Char(c);
        } else if (!(lead >= 0xB0 && lead <= 0xD7)) {
            // No initial and a lead outside the first-level rows, such as the symbols under lead
            // A3: ask the character table.
            out += lookUp(bytes.mid(i, 2));
        }
        // Step over the whole pair: a GBK second byte may be below 80 hex and would otherwise be
        // taken for ASCII.
        i += 2;
    }
    return out;
}

bool regeneratePinyinCodes(db::Database& db, const QString& table, const QString& keyField,
                           const QString& sourceField, const QString& targetField, Interaction& ui)
{
    const QString t = db::Dialect::checkedIdentifier(table);
    const QString key = db::Dialect::checkedIdentifier(keyField);
    const QString source = db::Dialect::checkedIdentifier(sourceField);
    db::Dialect::checkedIdentifier(targetField);
    if (!ui.ask(QStringLiteral("提示"), QStringLiteral("您确信要重新生成简拼吗？"), false, MsgIcon::Question))
        return false;
    try {
        db::Transaction tx(db);
        QList<QPair<QVariant, QString>> rows;
        {
            // Every row is read before the first update, and the block ends the query by then, so
            // it is not open during the rewrite.
            db::Query q = db.query(QStringLiteral("select ") + key + QStringLiteral(",") + source
                                   + QStringLiteral(" from ") + t);
            while (q.next())
                rows.append({q.value(0), getPinyinInitials(&db, q.value(1).toString())});
        }
        for (const auto& [keyValue, initials] : rows)
            db.updateRows(t, {{targetField, initials}}, {{keyField, keyValue}});
        tx.commit();
    } catch (const db::DbError& e) {
        // The Transaction object is already destroyed here, so no transaction stays open while the
        // user reads the message.
        ui.message(kPromptCaption, QStringLiteral("生成简拼失败！原因：") + e.message(), MsgIcon::Warning);
        return false;
    }
    ui.message(kPromptCaption, QStringLiteral("生成简拼成功！"), MsgIcon::Information);
    return true;
}

bool isCodeInUse(db::Database& db, const QString& column, const QVariant& value, const QString& label,
                 Interaction* ui)
{
    const QString col = db::Dialect::checkedIdentifier(column);
    const QString valueText = value.toString();
    QStringList tables;
    {
        db::Query q = db.query(QStringLiteral("select distinct TableName from GG_TB_MX where ")
                                   + db.dialect().equalsCi(QStringLiteral("MC")) + QStringLiteral(" order by TableName"),
                               {column});
        while (q.next())
            tables << q.value(0).toString();
    }
    for (const QString& table : tables) {
        // Tables the dictionary lists but the set lacks, or whose name is
        // not a plain identifier, cannot hold the value.
        if (!db::Dialect::isPlainIdentifier(table) || !db.tableExists(table))
            continue;
        const auto info = db.column(table, col);
        if (!info)
            continue;
        const bool numeric = info->isNumeric() || info->typeName.contains(QLatin1String("int"));
        static const QRegularExpression number(QStringLiteral("^[+-]?[0-9]+(\\.[0-9]+)?$"));
        if (numeric && !number.match(valueText.trimmed()).hasMatch())
            continue; // a number column never holds a text code
        const QVariant hit = db.scalar(QStringLiteral("select 1 from ") + table + QStringLiteral(" where ") + col
                                           + QStringLiteral("=?") + db.dialect().limit(1),
                                       {value});
        if (hit.isNull())
            continue;
        const QString displayName = db.scalar(QStringLiteral("select DisplayName from GG_TB_ZB where ")
                                                  + db.dialect().equalsCi(QStringLiteral("TableName")),
                                              {table})
                                        .toString();
        if (ui) {
            ui->message(kPromptCaption,
                        QStringLiteral("该[") + label + QStringLiteral("]在[") + displayName
                            + QStringLiteral("]中已使用，不能删除！"),
                        MsgIcon::Warning);
        }
        // The first hit in table name order ends the search, so the message names one table even
        // when several use the value.
        return true;
    }
    return false;
}

QString getYZM(const QString& twelveDigits)
{
    if (twelveDigits.size() != 12)
        return {};
    int sum = 0;
    for (int i = 0; i < 12; ++i) {
        const QChar c = twelveDigits.at(i);
        if (c < u'0' || c > u'9')
            return {};
        sum += (c.unicode() - u'0') * (i % 2 == 0 ? 1 : 3);
    }
    // For 690123456789 the odd places add up to 26 and the even places to 34, times 3 is 102; the
    // sum 128 leaves 8, so the digit is 2. The outer remainder turns 10 into 0.
    return QString::number((10 - sum % 10) % 10);
}

bool isValidEan13(const QString& barcode)
{
    // Without the length test an empty barcode would pass, as both sides of the comparison would
    // be empty.
    return barcode.size() == 13 && getYZM(barcode.left(12)) == barcode.right(1);
}

} // namespace lc
