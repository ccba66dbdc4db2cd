/*
 * Builds the opening balance bill of the chart of accounts and keeps its tree of lines summed.
 * Each line names its account in KMID and its parent in FL; an amount entered on a leaf gives that
 * line a balance, then climbs through FL, each parent being summed again from its direct children.
 * Amounts can also be fetched per partner or warehouse from approved opening bills, which may
 * append sub-account lines before the same climb. The trial balance reads only the three top
 * lines, so it depends on the roll-up having run. Sorting moves rows, so row numbers are looked up
 * again after it.
 */
#include "bills/OpeningAccounts.h"

#include "bills/BillDocument.h"
#include "core/Interaction.h"
#include "core/Lookups.h"
#include "core/NumericEntry.h"
#include "core/RecordSet.h"
#include "core/Rounding.h"
#include "core/db/Database.h"

#include <memory>

namespace lc::bills {

namespace {

const QString kDebit = QStringLiteral("借");
const QString kCredit = QStringLiteral("贷");

// Four blanks per level, so level 2 gives eight; a negative level counts as 0. The indent is
// stored in KMMC itself, so code that needs the bare name trims it.
QString indent(int level)
{
    return QString(qMax(0, level) * 4, QLatin1Char(' '));
}

// Zero is stored as an empty value, so accounts without an amount show blank cells rather than 0.
void setAmount(RecordSet& lines, int row, const QString& field, const Decimal& value)
{
    lines.setValue(row, field, value.isZero() ? QVariant() : QVariant::fromValue(value));
}

// The line of one BM_KM row, as a new bill makes it.
int appendAccountLine(RecordSet& lines, const QString& billNo, db::Query& q)
{
    // Reads the query's current row, so next() must have succeeded before. The line goes to the
    // end; keeping KMID order is up to the caller. ID takes the bill number, while the account's
    // own ID goes to KMID.
    const int r = lines.appendRow();
    const QVariant level = q.value(QStringLiteral("CC"));
    lines.setValue(r, QStringLiteral("ID"), billNo);
    lines.setValue(r, QStringLiteral("KMID"), q.text(QStringLiteral("ID")));
    lines.setValue(r, QStringLiteral("KMBM"), q.text(QStringLiteral("BM")));
    lines.setValue(r, QStringLiteral("KMMC"),
                   QString((level.isNull() ? QString() : indent(level.toInt())) + q.text(QStringLiteral("MC"))));
    lines.setValue(r, QStringLiteral("FX"), q.text(QStringLiteral("FX")));
    lines.setValue(r, QStringLiteral("FL"), q.text(QStringLiteral("FL")));
    return r;
}

// Row numbers taken before this call no longer hold after it.
void sortByAccount(RecordSet& lines)
{
    lines.sort({{QStringLiteral("KMID"), true}});
}

// An account found by its role name, with what new sub-account lines inherit from it: its side and
// its level. subFlag holds the flag column the caller chose; "T" allows lines to be appended below
// the account.
struct RoleAccount {
    QString id, code, side, subFlag;
    int level = 0;
};

std::optional<RoleAccount> roleAccount(db::Database& db, const QString& roleName, const QString& flagField)
{
    const QString code = getAccountCodeByName(db, roleName);
    if (code.isEmpty())
        return std::nullopt;
    // A column name cannot be bound as a parameter, so it passes checkedIdentifier before it joins
    // the SQL text. The alias FLAG lets the code below read either flag column the same way.
    db::Query q = db.query(QStringLiteral("select ID,BM,FX,CC,") + db::Dialect::checkedIdentifier(flagField)
                               + QStringLiteral(" as FLAG from BM_KM where BM=?"),
                           {code});
    if (!q.next())
        return std::nullopt;
    return RoleAccount{q.text(QStringLiteral("ID")), q.text(QStringLiteral("BM")), q.text(QStringLiteral("FX")),
                       q.text(QStringLiteral("FLAG")), int(q.integer(QStringLiteral("CC")))};
}

// One partner or warehouse with its total; the code becomes the tail of the sub-account's code.
struct SubAmount {
    QString code, name;
    Decimal amount;
};

// Writes the amounts per partner or warehouse into the sub-account lines of
// the role account, appending lines where the account is kept per partner or
// warehouse; then rolls the field up. Returns the role account's row.
int writeSubAccounts(RecordSet& lines, const QString& billNo, const RoleAccount& account, const QString& codeField,
                     const QList<SubAmount>& amounts, const QString& field, Interaction* ui)
{
    int last = -1;
    for (const SubAmount& a : amounts) {
        // The key is the account's ID, a comma, and the account code with the partner or warehouse
        // code attached: ID "1,1122", code "1122" and partner "007" give "1,1122,1122007".
        // Fetching again finds the same line and overwrites its amount instead of adding a second
        // line.
        const QString subId = account.id + QLatin1Char(',') + account.code + a.code;
        int r = openingAccountRow(lines, subId);
        if (r < 0) {
            // The flag matters only for new lines; a line that already exists is filled whatever
            // the flag says.
            if (account.subFlag != QLatin1String("T"))
                continue;
            // The key, parent and side are filled before the amount, because writing the amount
            // can fire the roll-up hook, which reads FL and FX.
            r = lines.appendRow();
            lines.setValue(r, QStringLiteral("ID"), billNo);
            lines.setValue(r, QStringLiteral("KMID"), subId);
            lines.setValue(r, QStringLiteral("KMBM"), QString(account.code + a.code));
            lines.setValue(r, QStringLiteral("KMMC"), QString(indent(account.level + 1) + a.name));
            lines.setValue(r, codeField, a.code);
            lines.setValue(r, QStringLiteral("FX"), account.side);
            lines.setValue(r, QStringLiteral("FL"), account.id);
        }
        const QString name = lines.row(r).text(QStringLiteral("KMMC")).trimmed();
        setAmount(lines, r, field, roundMoney(name + QLatin1Char('-') + openingFieldLabel(field), a.amount, ui));
        // The side is passed explicitly so that a side forced by the caller counts, even where the
        // line's own FX differs.
        computeOpeningBalance(lines, r, ui, account.side);
        last = r;
    }
    // One climb from the last line written is enough, as the parent's sum covers every line with
    // the same FL. It must come before the sort, while the row number still holds.
    if (last >= 0)
        rollUpOpeningAmount(lines, last, field, ui);
    sortByAccount(lines);
    const int accountRow = openingAccountRow(lines, account.id);
    if (accountRow >= 0)
        lines.setCurrentRow(accountRow);
    return accountRow;
}

BillDescriptor makeOpeningAccounts()
{
    BillDescriptor d;
    d.kind = QStringLiteral("QCKMD");
    d.caption = QStringLiteral("期初会计科目余额单");
    d.headerTable = QStringLiteral("QCKMD_ZB");
    d.lineTable = QStringLiteral("QCKMD_MX");
    d.lineOrder = QStringLiteral("KMID");
    d.numberListOrder = QStringLiteral("RQ,ID");
    d.newBillDefaults = [](BillDocument& doc, const LoginState&) {
        doc.setValue(QStringLiteral("ZY"), QStringLiteral("期初会计科目余额"));
        // Without a database on the line set the bill starts with no account lines.
        if (db::Database* db = doc.lines().database())
            fillOpeningAccountLines(*db, doc.lines(), doc.number());
    };
    d.attachHooks = [](BillDocument& doc, db::Database&, const LoginState&, Interaction& ui) {
        RecordSet& lines = doc.lines();
        BillDocument* pdoc = &doc;
        // Shared by pointer because the hook outlives this function and its copies must see the
        // same switch.
        auto rolling = std::make_shared<bool>(false); // the roll-up switch
        QStringList entry;
        for (const OpeningField& f : kOpeningEntryFields)
            entry << QString::fromLatin1(f.field);
        // Guards typed text only. The roll-up writes parent amounts with setValue, so the ban on
        // non-leaf accounts does not stop it.
        lines.onSetText(entry, [&ui](RecordSet& set, const FieldChange& c) {
            const QString text = c.newValue.toString().trimmed();
            const QString bad = numericTextError(set.field(c.fieldName), text, openingFieldLabel(c.fieldName));
            if (!bad.isEmpty())
                return Verdict::refuse(bad);
            db::Database* db = set.database();
            if (db && !isLeafAccount(*db, set.row(c.row).text(QStringLiteral("KMID")))) {
                ui.message(QStringLiteral("提示："), QStringLiteral("非末级科目，不能直接填写数字！"), MsgIcon::Warning);
                // Refused without a text, since the message has just been shown.
                return Verdict::refuse();
            }
            const std::optional<Decimal> v = Decimal::tryParse(text);
            // Text that yields no number counts as zero, which setAmount stores as an empty cell.
            setAmount(set, c.row, c.fieldName, v ? *v : Decimal());
            return Verdict::accept();
        });
        // The roll-up writes the same fields on the parents and so fires this hook again. The
        // switch makes those inner calls return at once; otherwise each parent written would start
        // a climb of its own.
        lines.afterChange(entry, [rolling, &ui](RecordSet& set, const FieldChange& c) {
            if (*rolling)
                return;
            *rolling = true;
            try {
                rollUpOpeningAmount(set, c.row, c.fieldName, &ui);
            } catch (...) {
                *rolling = false;
                // The switch is released before the exception goes on, or later entries would no
                // longer reach the parents.
                throw;
            }
            *rolling = false;
        });
        lines.beforeInsert([pdoc](RecordSet&, int) { return pdoc->isApproved() ? Verdict::refuse() : Verdict::accept(); });
        // A deleted line first gives its amounts back to its parents.
        lines.beforeDelete([pdoc](RecordSet& set, int row) {
            if (pdoc->isApproved())
                return Verdict::refuse();
            // Clearing the amounts while the row still exists lets the change hook take them out
            // of the parents. With children of 100 and 200 below a parent of 300, deleting the
            // second leaves the parent at 100.
            for (const OpeningField& f : kOpeningEntryFields) {
                const QString field = QString::fromLatin1(f.field);
                if (!set.row(row).isNull(field))
                    set.setValue(row, field, QVariant());
            }
            return Verdict::accept();
        });
    };
    // A balanced bill passes without a question. An unbalanced one may still be approved, but only
    // if the user confirms it.
    d.approvalQuestions = {[](db::Database&, const LoginState&, Interaction& ui, const BillDocument& doc) {
        if (trialBalance(doc.lines()).balanced())
            return true;
        return ui.ask(QStringLiteral("提示："), QStringLiteral("期初余额不平,您确信要审核通过吗?"), false);
    }};
    d.printTitle = d.caption;
    using W = BillHotKey::When;
    // Only the number field can be reached in any state; the other keys need an open bill that is
    // not approved.
    d.hotKeys = {{101, W::Always, QStringLiteral("focusNumber")},
                 {102, W::OpenNotApproved, QStringLiteral("focusDate")},
                 {352, W::OpenNotApproved, QStringLiteral("focusRemark")},
                 {361, W::OpenNotApproved, QStringLiteral("focusAmountColumn")},
                 {501, W::OpenNotApproved, QStringLiteral("approve")}};
    return d;
}

} // namespace

const BillDescriptor& openingAccountBill()
{
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference.
    static const BillDescriptor d = makeOpeningAccounts();
    return d;
}

int openingAccountRow(const RecordSet& lines, const QString& accountId)
{
    // A linear search that returns the first match. The row stays valid only until lines are
    // inserted, deleted or sorted.
    for (int r = 0; r < lines.rowCount(); ++r)
        if (lines.row(r).text(QStringLiteral("KMID")) == accountId)
            return r;
    return -1;
}

QString openingFieldLabel(const QString& field)
{
    // Case is ignored in the match. A field that is not an entry column comes back as its own
    // label, so a message still has a name to show.
    for (const OpeningField& f : kOpeningEntryFields)
        if (field.compare(QLatin1String(f.field), Qt::CaseInsensitive) == 0)
            return QString::fromUtf8(f.label);
    return field;
}

void fillOpeningAccountLines(db::Database& db, RecordSet& lines, const QString& billNo)
{
    // Lines are appended without looking for existing ones, so this belongs on an empty set; a
    // second call would double each account.
    db::Query q = db.query(QStringLiteral("select ID,BM,MC,FL,FX,CC from BM_KM where QY_FLAG=? order by ID"),
                           {QStringLiteral("T")});
    while (q.next())
        appendAccountLine(lines, billNo, q);
    if (lines.rowCount() > 0)
        lines.setCurrentRow(0);
}

int ensureOpeningAccountLine(db::Database& db, RecordSet& lines, const QString& billNo, const QString& accountId)
{
    // An existing line is returned without moving the current row, while a new line becomes the
    // current one.
    int r = openingAccountRow(lines, accountId);
    if (r >= 0)
        return r;
    // Unlike the filling of a new bill, this does not ask for QY_FLAG, so an account not in use
    // can be added by its ID.
    db::Query q = db.query(QStringLiteral("select ID,BM,MC,FL,FX,CC from BM_KM where ID=?"), {accountId});
    if (!q.next())
        return -1;
    appendAccountLine(lines, billNo, q);
    sortByAccount(lines);
    // The sort has moved the new line away from the end, so its row is searched again.
    r = openingAccountRow(lines, accountId);
    lines.setCurrentRow(r);
    return r;
}

QList<AccountNode> childAccounts(db::Database& db, const QString& parentId)
{
    QList<AccountNode> nodes;
    db::Query q = db.query(QStringLiteral("select BM,MC,ID from BM_KM where FL=? order by BM"), {parentId});
    while (q.next())
        nodes.append({q.text(QStringLiteral("ID")), q.text(QStringLiteral("BM")), q.text(QStringLiteral("MC"))});
    return nodes;
}

bool isLeafAccount(db::Database& db, const QString& accountId)
{
    // One child is enough to decide, hence the limit. An ID that no BM_KM row names as its parent
    // counts as a leaf, including the sub-account lines appended by a fetch that have no row in
    // the chart.
    db::Query q = db.query(QStringLiteral("select 1 from BM_KM where FL=?") + db.dialect().limit(1), {accountId});
    return !q.next();
}

void computeOpeningBalance(RecordSet& lines, int row, Interaction* ui, const QString& side)
{
    const RecordRow line = lines.row(row);
    const QString fx = side.isEmpty() ? line.text(QStringLiteral("FX")) : side;
    const QString name = line.text(QStringLiteral("KMMC")).trimmed();
    // NC and LJ amounts are added per side and then netted. With debit 100 and credit 300, a
    // credit account has v = 200 and a debit account v = -200; both end with 200 in YE_DF. Any
    // side other than "贷" is treated as debit.
    const Decimal debit = line.decimal(QStringLiteral("NC_JF")) + line.decimal(QStringLiteral("LJ_JF"));
    const Decimal credit = line.decimal(QStringLiteral("NC_DF")) + line.decimal(QStringLiteral("LJ_DF"));
    // Both columns are emptied first, so at most one of them holds a balance and a net of zero
    // leaves both empty.
    lines.setValue(row, QStringLiteral("YE_JF"), QVariant());
    lines.setValue(row, QStringLiteral("YE_DF"), QVariant());
    const Decimal v = fx == kCredit ? credit - debit : debit - credit;
    if (v.isZero())
        return;
    // A positive balance stands on the account's side, a negative one opposite.
    const bool onDebit = (fx == kCredit) == v.isNegative();
    const QString field = onDebit ? QStringLiteral("YE_JF") : QStringLiteral("YE_DF");
    const QString label = name + (onDebit ? QStringLiteral("-期初余额(借方)") : QStringLiteral("-期初余额(贷方)"));
    lines.setDecimal(row, field, roundMoney(label, v.abs(), ui));
}

void rollUpOpeningAmount(RecordSet& lines, int row, const QString& field, Interaction* ui)
{
    const int remembered = lines.currentRow();
    const QString label = openingFieldLabel(field);
    computeOpeningBalance(lines, row, ui);
    // The bound of 64 levels ends the climb even if FL values form a circle. An empty FL or "*"
    // marks the top.
    for (int r = row, guard = 0; guard < 64; ++guard) {
        const QString parentId = lines.row(r).text(QStringLiteral("FL"));
        if (parentId.isEmpty() || parentId == QLatin1String("*"))
            break;
        // The sum is taken afresh from the direct children instead of adding a difference, so
        // repeated calls give the same result. Deeper lines are already contained in those
        // children: leaves of 100 and 50 give their parent 150, and only the 150 counts one level
        // up.
        Decimal sum;
        for (int i = 0; i < lines.rowCount(); ++i)
            if (lines.row(i).text(QStringLiteral("FL")) == parentId)
                sum += lines.row(i).decimal(field);
        const int parent = openingAccountRow(lines, parentId);
        // A parent without a line on this bill ends the climb, and the levels above it keep their
        // amounts.
        if (parent < 0)
            break;
        const QString name = lines.row(parent).text(QStringLiteral("KMMC")).trimmed();
        setAmount(lines, parent, field, sum.isZero() ? sum : roundMoney(name + QLatin1Char('-') + label, sum, ui));
        computeOpeningBalance(lines, parent, ui);
        r = parent;
    }
    // Puts the current row back, provided it still exists.
    if (remembered >= 0 && remembered < lines.rowCount())
        lines.setCurrentRow(remembered);
}

TrialBalance trialBalance(const RecordSet& lines)
{
    // The balance of one top account, read as debit minus credit and negated for the credit
    // classes, so YE_DF 400 on "2" counts as 400. A top line that is missing counts as zero.
    // Assets 1000, liabilities 400 and equity 600 leave a difference of 0.
    auto balance = [&lines](const char* id, bool debitSide) {
        const int r = openingAccountRow(lines, QString::fromLatin1(id));
        if (r < 0)
            return Decimal();
        const RecordRow line = lines.row(r);
        const Decimal v = line.decimal(QStringLiteral("YE_JF")) - line.decimal(QStringLiteral("YE_DF"));
        return debitSide ? v : -v;
    };
    TrialBalance t;
    t.assets = balance("1", true);
    t.liabilities = balance("2", false);
    t.equity = balance("3", false);
    t.difference = t.assets - t.liabilities - t.equity;
    return t;
}

QString TrialBalance::message() const
{
    return balanced() ? QStringLiteral("恭喜您，期初会计科目余额平衡！") : QStringLiteral("期初会计科目余额不平,请认真核对！");
}

QString fetchCaption(const QString& accountName)
{
    const QString name = accountName.trimmed();
    static const QStringList partnerKinds = {QStringLiteral("应收账款"), QStringLiteral("应付账款"),
                                             QStringLiteral("预收账款"), QStringLiteral("预付账款")};
    // Only first-level accounts carry these names unindented.
    if (name.isEmpty() || name != accountName)
        return {};
    if (partnerKinds.contains(name))
        return QStringLiteral("从[期初往来余额单]中提取期初[") + name + QStringLiteral("]");
    if (name == QStringLiteral("库存商品"))
        return QStringLiteral("从[期初商品库存单]中提取期初[") + name + QStringLiteral("]");
    return {};
}

int fetchPartnerOpening(db::Database& db, RecordSet& lines, const QString& billNo, const QString& kind,
                        const QString& field, Interaction* ui)
{
    const std::optional<RoleAccount> account = roleAccount(db, kind, QStringLiteral("FZ_DW"));
    if (!account)
        return -1;
    // Grouping is by partner code alone; max(DWMC) picks one name if the bills spell it
    // differently. SH=? limits the sum to approved bills.
    QString sql = QStringLiteral("select M.DWBM,max(M.DWMC) as DWMC,sum(M.WJS) as WJS from QCWLD_ZB Z,QCWLD_MX M "
                                 "where Z.ID=M.ID and Z.SH=? and (M.KXLX=?");
    db::Params params{QStringLiteral("T"), kind};
    // For "预收账款" the lines of kind "会员充值" are added to the same partner totals. The extra value is
    // appended last, matching the order of the placeholders.
    if (kind == QStringLiteral("预收账款")) {
        sql += QStringLiteral(" or M.KXLX=?");
        params.append(QStringLiteral("会员充值"));
    }
    sql += QStringLiteral(") group by M.DWBM order by M.DWBM");
    QList<SubAmount> amounts;
    // All totals are read before the first line is written, so a database error here leaves the
    // bill's lines as they were.
    db::Query q = db.query(sql, params);
    while (q.next())
        amounts.append({q.text(QStringLiteral("DWBM")), q.text(QStringLiteral("DWMC")), q.decimal(QStringLiteral("WJS"), 2)});
    return writeSubAccounts(lines, billNo, *account, QStringLiteral("DWBM"), amounts, field, ui);
}

int fetchStockOpening(db::Database& db, RecordSet& lines, const QString& billNo, Interaction* ui)
{
    std::optional<RoleAccount> account = roleAccount(db, QStringLiteral("库存商品"), QStringLiteral("FZ_CK"));
    if (!account)
        return -1;
    // The side is fixed to debit whatever FX the chart gives, in line with the amounts going to
    // NC_JF. New warehouse lines take it over as their FX.
    account->side = kDebit;
    QList<SubAmount> amounts;
    db::Query q = db.query(QStringLiteral("select CKBM,max(CKMC) as CKMC,sum(ZJE) as ZJE from QCKCD_ZB where SH=? "
                                          "group by CKBM order by CKBM"),
                           {QStringLiteral("T")});
    while (q.next())
        amounts.append({q.text(QStringLiteral("CKBM")), q.text(QStringLiteral("CKMC")), q.decimal(QStringLiteral("ZJE"), 2)});
    return writeSubAccounts(lines, billNo, *account, QStringLiteral("CKBM"), amounts, QStringLiteral("NC_JF"), ui);
}

int fetchOpeningFor(db::Database& db, RecordSet& lines, const QString& billNo, const QString& accountName,
                    Interaction* ui)
{
    // Blanks are trimmed here, so an indented name is accepted although fetchCaption offers no
    // caption for it. The name also decides the column: "应收账款" and "预付账款" go to the debit side,
    // "应付账款" and "预收账款" to the credit side.
    const QString name = accountName.trimmed();
    if (name == QStringLiteral("应收账款") || name == QStringLiteral("预付账款"))
        return fetchPartnerOpening(db, lines, billNo, name, QStringLiteral("NC_JF"), ui);
    if (name == QStringLiteral("应付账款") || name == QStringLiteral("预收账款"))
        return fetchPartnerOpening(db, lines, billNo, name, QStringLiteral("NC_DF"), ui);
    if (name == QStringLiteral("库存商品"))
        return fetchStockOpening(db, lines, billNo, ui);
    return -1;
}

} // namespace lc::bills
