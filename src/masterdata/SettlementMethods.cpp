/*
 * Gives two code tables, the settlement methods in BM_JSFS and the characters with their initial
 * letters in GG_HZ, their own rules on top of the shared CodeTableList. Each constructor passes a
 * spec to the base class and then hooks handlers onto the record set, which check or complete a
 * value as it is entered. For settlement methods, open() reads the accounts before the rows,
 * because the handler of the account column looks codes up in m_accounts and hands a match to
 * setAccount(). Saving first checks the rows, then empties the account of rows of type 9, then
 * writes.
 */
#include "masterdata/SettlementMethods.h"

#include "core/Interaction.h"
#include "core/db/Database.h"
#include "core/db/DbError.h"
#include "platform/GbkCodec.h"

namespace lc {

namespace {

const QString kMethodBM = QStringLiteral("BM");
const QString kMethodLX = QStringLiteral("LX");
const QString kKMBM = QStringLiteral("KMBM");
const QString kKMQC = QStringLiteral("KMQC");
const QString kTypeName = QStringLiteral("LXMC");
const QString kHZ = QStringLiteral("HZ");
const QString kSZM = QStringLiteral("SZM");
const QStringList kPathFields = {QStringLiteral("KM1BM"), QStringLiteral("KM2BM"), QStringLiteral("KM3BM")};

CodeTableSpec settlementSpec()
{
    CodeTableSpec s;
    s.table = QStringLiteral("BM_JSFS");
    s.caption = QStringLiteral("结算方式");
    s.firstCode = QStringLiteral("1");
    s.hasPinyin = false;
    s.useLabel = QStringLiteral("结算方式");
    s.labels = {{kMethodBM, QStringLiteral("编码")},
                {QStringLiteral("MC"), QStringLiteral("名称")},
                {kKMBM, QStringLiteral("默认结算帐户(会计科目)|科目编码")},
                {kKMQC, QStringLiteral("默认结算帐户(会计科目)|科目全称")},
                {kMethodLX, QStringLiteral("结算方式类型|编码")},
                {QStringLiteral("QY_FLAG"), QStringLiteral("启用")}};
    s.hiddenFields = kPathFields;
    s.hiddenFields += {kKMBM, kKMQC}; // shown through the grid's column setup
    s.widths = {{kMethodBM, 6}, {QStringLiteral("MC"), 16}, {kKMBM, 10}, {kKMQC, 20}, {kMethodLX, 8}};
    return s;
}

CodeTableSpec pinyinSpec()
{
    CodeTableSpec s;
    s.table = QStringLiteral("GG_HZ");
    s.caption = QStringLiteral("拼音首字");
    s.hasPinyin = false;
    // The spec starts with flag columns of its own accord; this table works with a character and
    // its letter, so they are dropped.
    s.flagFields.clear();
    s.labels = {{kHZ, QStringLiteral("汉字")}, {kSZM, QStringLiteral("首字母")}};
    s.widths = {{kHZ, 8}, {kSZM, 8}};
    return s;
}

} // namespace

// The codes jump from 6 to 9, so a code is not an index into this list and has to be searched for.
// The list is built on the first call and lives on, so the returned reference stays valid.
const QVector<SettlementType>& settlementTypes()
{
    static const QVector<SettlementType> types = {
        {0, QStringLiteral("现金")},         {1, QStringLiteral("存款")},     {2, QStringLiteral("储值卡")},
        {3, QStringLiteral("积分兑现金")},   {4, QStringLiteral("应收账款")}, {5, QStringLiteral("应付账款")},
        {6, QStringLiteral("管理费用或财务费用")}, {9, QStringLiteral("多帐户")}};
    return types;
}

// Goes through the text of the value, so a number and a padded string give the same result: " 9 "
// becomes 9 and finds 多帐户. Null or non-numeric input fails the conversion, and 7 is not in the
// table; both give an empty name.
QString settlementTypeName(const QVariant& code)
{
    bool ok = false;
    const int value = code.toString().trimmed().toInt(&ok);
    if (!ok)
        return {};
    for (const SettlementType& t : settlementTypes()) {
        if (t.code == value)
            return t.name;
    }
    return {};
}

// --- settlement methods ---------------------------------------------------------------------

SettlementMethodList::SettlementMethodList(db::Database& db, Interaction& ui) : CodeTableList(db, ui, settlementSpec())
{
    RecordSet& rs = records();
    // The type name is a run-time field worked out from LX by showTypeName(), hence read-only for
    // the user.
    RecordField name;
    name.name = kTypeName;
    name.label = QStringLiteral("结算方式类型|名称");
    name.runtime = true;
    name.readOnly = true;
    name.displayWidth = 16;
    rs.defineField(name);
    // The full name follows from the chosen account and is written by setAccount(), so it is not
    // open for typing.
    rs.setReadOnly(kKMQC, true);
    // Hooked after the change, because showTypeName() reads LX back from the row and needs the new
    // value there.
    rs.afterChange({kMethodLX}, [this](RecordSet&, const FieldChange& c) { showTypeName(c.row); });
    // A code typed (or picked) into the account column: it must be an account
    // of the list; its full name and path follow it.
    rs.onSetText({kKMBM}, [this](RecordSet& set, const FieldChange& c) {
        // The pick list offers "code  name": the code is the text's first word.
        const QString code = c.newValue.toString().trimmed().section(QLatin1Char(' '), 0, 0);
        if (code.isEmpty()) {
            // A QVariant made from the string metatype alone is a null of text type, so the field
            // is emptied to null and not to an empty string.
            set.setValue(c.row, kKMBM, QVariant(QMetaType(QMetaType::QString)));
            set.setValue(c.row, kKMQC, QVariant(QMetaType(QMetaType::QString)));
            return Verdict::accept();
        }
        // The first word must equal an account code in full: "1001  现金" is cut to "1001" and
        // matches the account 1001, while "100" matches nothing and is refused. An empty
        // m_accounts, as before open(), refuses every code.
        for (const SettlementAccount& a : std::as_const(m_accounts)) {
            if (a.code == code) {
                setAccount(c.row, a.path, a.fullName);
                return Verdict::accept();
            }
        }
        return Verdict::refuse(QStringLiteral("会计科目[") + code + QStringLiteral("]不存在！"));
    });
}

void SettlementMethodList::open()
{
    // Collected in a local list first, so an error thrown while reading leaves the former
    // m_accounts in place.
    QVector<SettlementAccount> accounts;
    db::Query q = m_db.query(QStringLiteral("select ID,BM,MC,QC,CC from BM_KM where CC>=0 order by BM"));
    while (q.next()) {
        SettlementAccount a;
        // An ID of "1001,100101," gives the parts 1001 and 100101. Skipping empty parts matters
        // for a trailing comma: setAccount() takes the last part as the account's own code.
        a.path = q.text(QStringLiteral("ID")).split(QLatin1Char(','), Qt::SkipEmptyParts);
        a.code = q.text(QStringLiteral("BM"));
        // Two blanks per level: CC 0 gives none, CC 2 gives four. The lower bound keeps the repeat
        // count from going negative.
        a.name = QString(2 * qMax(0, q.value(QStringLiteral("CC")).toInt()), QLatin1Char(' ')) + q.text(QStringLiteral("MC"));
        a.fullName = q.text(QStringLiteral("QC"));
        accounts.append(a);
    }
    m_accounts = accounts;
    CodeTableList::open();
    // Fills the run-time type name for the rows just loaded; later edits of LX are followed by the
    // handler set in the constructor.
    for (int i = 0; i < records().rowCount(); ++i)
        showTypeName(i);
}

void SettlementMethodList::showTypeName(int row)
{
    records().setValue(row, kTypeName, settlementTypeName(records().row(row).value(kMethodLX)));
}

// Spreads the path over the three level fields and fills missing levels with null, so no level of
// a former account stays behind. With the path 1001, 100101 the row gets KM1BM 1001, KM2BM 100101,
// KM3BM null and KMBM 100101. Parts beyond the third have no level field, but the last part still
// goes to KMBM.
void SettlementMethodList::setAccount(int row, const QStringList& path, const QString& fullName)
{
    RecordSet& rs = records();
    rs.setValue(row, kKMQC, fullName);
    for (int i = 0; i < kPathFields.size(); ++i)
        rs.setValue(row, kPathFields.at(i), i < path.size() ? QVariant(path.at(i)) : QVariant(QMetaType(QMetaType::QString)));
    rs.setValue(row, kKMBM, path.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(path.last()));
}

// A new method starts as type 0 (现金), so rowProblem() finds a type unless the user empties it.
void SettlementMethodList::fillNewRow(int row)
{
    records().setValue(row, kMethodLX, 0);
}

// Returns the first problem found, or an empty text when the row may be saved.
QString SettlementMethodList::rowProblem(int row)
{
    const RecordRow r = records().row(row);
    if (r.text(kMethodBM).isEmpty())
        return missingFieldText(QStringLiteral("编码"), true);
    if (r.value(kMethodLX).isNull() || r.text(kMethodLX).isEmpty())
        return missingFieldText(QStringLiteral("结算方式类型"), true);
    return {};
}

bool SettlementMethodList::save()
{
    if (!mayWrite() || !checkRows())
        return false;
    RecordSet& rs = records();
    // The walk below writes to other rows, so the current row is noted here and restored before
    // saving.
    const int current = rs.currentRow();
    for (int i = 0; i < rs.rowCount(); ++i) {
        const RecordRow r = rs.row(i);
        // Rows that have neither account field filled are passed over, so they are not written to
        // for nothing.
        if (r.text(kMethodLX).trimmed() == QLatin1String("9") && (!r.text(kKMBM).isEmpty() || !r.text(kKMQC).isEmpty())) {
            rs.setValue(i, kKMBM, QVariant(QMetaType(QMetaType::QString)));
            rs.setValue(i, kKMQC, QVariant(QMetaType(QMetaType::QString)));
        }
    }
    rs.setCurrentRow(current);
    return rs.save();
}

// --- the pinyin table -----------------------------------------------------------------------

PinyinCharList::PinyinCharList(db::Database& db, Interaction& ui) : CodeTableList(db, ui, pinyinSpec())
{
    RecordSet& rs = records();
    rs.setUpdateTable(QStringLiteral("GG_HZ"), {kHZ});
    // The shared build proposes a code into BM: here a field of the set only.
    RecordField code;
    code.name = kMethodBM;
    code.runtime = true;
    code.visible = false;
    rs.defineField(code);
    rs.onSetText({kHZ}, [this](RecordSet& set, const FieldChange& c) {
        const QString hz = c.newValue.toString().trimmed();
        if (hz.isEmpty())
            return Verdict::refuse();
        // A QString counts UTF-16 units, so a size of 1 shuts out several characters as well as
        // those stored as surrogate pairs. The GBK form must take two bytes, which rules out "A"
        // with its single byte, and the character must really exist in GBK, since a replacement
        // could also have a length.
        if (hz.size() != 1 || toGbk(hz).size() != 2 || !isGbkEncodable(hz) || hz.at(0).unicode() < 0x80)
            return Verdict::refuse(QStringLiteral("[汉字]只能是一个汉字！"));
        // The table is asked first; the loaded rows are then searched for the same character
        // entered but not saved yet, leaving out the row being edited.
        bool taken = !m_db.scalar(QStringLiteral("select 1 from GG_HZ where HZ=?"), {hz}).isNull();
        for (int i = 0; !taken && i < set.rowCount(); ++i)
            taken = i != c.row && set.row(i).text(kHZ) == hz;
        if (taken)
            return Verdict::refuse(QStringLiteral("该汉字已存在!"));
        // The handler stores the trimmed character itself, and a write the record set turns down
        // becomes a refusal.
        return set.setValue(c.row, kHZ, hz) ? Verdict::accept() : Verdict::refuse();
    });
    rs.onSetText({kSZM}, [](RecordSet& set, const FieldChange& c) {
        // Raised to upper case before the range check, so "b" is stored as "B"; "zh" fails on its
        // length and "1" on the range. Empty input is allowed and stored as null.
        const QString szm = c.newValue.toString().trimmed().toUpper();
        if (szm.isEmpty())
            return set.setValue(c.row, kSZM, QVariant(QMetaType(QMetaType::QString))) ? Verdict::accept() : Verdict::refuse();
        if (szm.size() != 1 || szm.at(0) < QLatin1Char('A') || szm.at(0) > QLatin1Char('Z'))
            return Verdict::refuse(QStringLiteral("[首字母]只能是一个字母(A-Z)！"));
        return set.setValue(c.row, kSZM, szm) ? Verdict::accept() : Verdict::refuse();
    });
}

// Loads straight through the record set, in the order of HZ, without the base class's open().
void PinyinCharList::open()
{
    records().open(m_db, QStringLiteral("select * from GG_HZ order by HZ"));
}

// A character cannot be numbered on like a code, so nothing is proposed and the user types HZ.
QString PinyinCharList::proposeCode(int)
{
    return {};
}

// HZ alone is required; a row without an initial letter passes.
QString PinyinCharList::rowProblem(int row)
{
    if (records().row(row).text(kHZ).isEmpty())
        return missingFieldText(QStringLiteral("汉字"), true);
    return {};
}

} // namespace lc
