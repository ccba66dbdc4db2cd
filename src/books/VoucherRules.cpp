/*
 * Holds the rules that turn each kind of bill into voucher lines, as data: nothing here reads a
 * bill or writes a voucher. Small builders each fill one shape of LineRule, buildKinds combines
 * them into parts and kinds, and voucherKinds keeps the finished list for the lookups. Columns are
 * given by name as plain text, so the compiler does not notice a misspelt one. A kind's selection
 * is set through kinds.last() and must therefore directly follow the kind it belongs to.
 */
#include "books/VoucherRules.h"

namespace lc::books {

namespace {

using W = When;

// The shape builders below start from this one and set only their extra fields; whatever they
// leave alone keeps LineRule's own default.
LineRule line(Side side, Shape shape, const QString& role, const QString& plus, When when = W::NonZero)
{
    LineRule l;
    l.side = side;
    l.shape = shape;
    l.role = role;
    l.plus = plus;
    l.when = when;
    return l;
}

// `plus` and `minus` name two amount columns. Where XJS is the minus, a settlement line beside it
// carries that share: of YJS 100 with XJS 30, the partner line has 70.
LineRule partner(Side side, const QString& role, const QString& plus, const QString& minus = {},
                 When when = W::NonZero)
{
    LineRule l = line(side, Shape::Partner, role, plus, when);
    l.minus = minus;
    return l;
}

// The role is fixed to stock; `code` and `name` are the columns that identify the warehouse. The
// transfer kind DBD passes its own pairs, since one bill there has two warehouses.
LineRule warehouse(Side side, const QString& plus, When when = W::NonZero, const QString& code = QStringLiteral("CKBM"),
                   const QString& name = QStringLiteral("CKMC"))
{
    LineRule l = line(side, Shape::Warehouse, role::stock, plus, when);
    l.column = code;
    l.name = name;
    return l;
}

LineRule account(Side side, const QString& role, const QString& plus, When when = W::NonZero)
{
    return line(side, Shape::Role, role, plus, when);
}

// Carries two roles: the given one in `role` and the general role::vat in `name`. requiredRoles
// reads `name` for this shape, so the two must not be swapped.
LineRule tax(Side side, const QString& role)
{
    LineRule l = line(side, Shape::Tax, role, QStringLiteral("ZSE"));
    l.name = role::vat;
    return l;
}

// Settlement rows: always read, or only when the header's XJS is not 0.
LineRule settlement(Side side, When when)
{
    // The role stays empty, so settlement lines add nothing to requiredRoles.
    return line(side, Shape::Settlement, {}, when == W::NonZero ? QStringLiteral("XJS") : QString(), when);
}

LineRule details(Side side, const QString& amountColumn)
{
    LineRule l = line(side, Shape::Details, {}, {}, W::Always);
    l.column = amountColumn;
    return l;
}

// `prefix` tells apart several accounts in one header: ZZD uses ZR_ and ZC_, while TXD has a
// single account and passes none.
LineRule headerAccount(Side side, const QString& prefix, const QString& plus)
{
    LineRule l = line(side, Shape::HeaderAccount, {}, plus, W::Always);
    l.column = prefix;
    return l;
}

// Works on a copy and returns it, so it can wrap any builder and be nested with `when`.
LineRule at(LineRule l, int xh)
{
    l.xh = xh;
    return l;
}

// With `equal` false the test is turned round; a pair of lines with the same column and value, one
// of each sort, then excludes each other.
LineRule when(LineRule l, const QString& column, const QString& value, bool equal = true)
{
    l.guard = Guard{column, value, equal};
    return l;
}

// Set up during static initialisation, so voucherKinds must not be called from a static
// initialiser of another source file: these texts could still be empty then.
const QString ZJE = QStringLiteral("ZJE");
const QString YJS = QStringLiteral("YJS");
const QString XJS = QStringLiteral("XJS");
const QString TJE = QStringLiteral("TJE");
const QString ZCB = QStringLiteral("ZCB");

// Name and word hold Chinese characters and need fromUtf8; the code is plain ASCII.
KindRule kind(const char* code, const char* name, const char* word, QList<VoucherPart> parts)
{
    KindRule k;
    k.code = QString::fromLatin1(code);
    k.name = QString::fromUtf8(name);
    k.word = QString::fromUtf8(word);
    k.parts = std::move(parts);
    return k;
}

VoucherPart one(QList<LineRule> lines)
{
    return VoucherPart{{}, {}, std::move(lines)};
}

// The cost voucher of sales, sales returns and repairs.
VoucherPart cost(QList<LineRule> lines)
{
    return VoucherPart{QStringLiteral("-2"), ZCB, std::move(lines)};
}

// Two-part kinds mark this part -1 and the cost part -2; a kind built with `one` has no mark.
VoucherPart first(QList<LineRule> lines)
{
    return VoucherPart{QStringLiteral("-1"), {}, std::move(lines)};
}

QList<KindRule> buildKinds()
{
    const Side D = Side::Debit;
    const Side C = Side::Credit;
    const LineRule discountDebit = account(D, role::cashDiscount, TJE);
    const LineRule discountCredit = account(C, role::cashDiscount, TJE);
    QList<KindRule> kinds;

    kinds << kind("DHD", "采购订货单", "收",
                  {one({partner(D, role::advancePaid, YJS, {}, W::Always), settlement(C, W::Always)})});
    // Balances when YJS is ZJE + ZSE - TJE and the settlement rows add up to XJS: with ZJE 100,
    // ZSE 13, TJE 3 and XJS 50, debits of 113 meet credits of 60, 50 and 3.
    kinds << kind("RKD", "采购入库单", "记帐",
                  {one({warehouse(D, ZJE), tax(D, role::inputVat), partner(C, role::payable, YJS, XJS),
                        settlement(C, W::NonZero), discountCredit})});
    kinds << kind("THD", "采购退货单", "记帐",
                  {one({partner(D, role::receivable, YJS, XJS), settlement(D, W::NonZero), discountDebit,
                        warehouse(C, ZJE), tax(C, role::inputVat)})});
    kinds << kind("XDD", "销售订货单", "收",
                  {one({settlement(D, W::Always), partner(C, role::advanceReceived, YJS, {}, W::Always)})});
    const QList<LineRule> saleFirst{partner(D, role::receivable, YJS, XJS), settlement(D, W::NonZero), discountDebit,
                                    account(C, role::salesRevenue, ZJE), tax(C, role::outputVat)};
    const QList<LineRule> saleCost{account(D, role::costOfSales, ZCB, W::Always), warehouse(C, ZCB, W::Always)};
    kinds << kind("XSD", "销售出库单", "记帐", {first(saleFirst), cost(saleCost)});
    // The sale with its sides exchanged, except that the partner's share goes to payable instead
    // of receivable.
    kinds << kind("XTD", "销售退货单", "记帐",
                  {first({account(D, role::salesRevenue, ZJE), tax(D, role::outputVat),
                          partner(C, role::payable, YJS, XJS), settlement(C, W::NonZero), discountCredit}),
                   cost({warehouse(D, ZCB, W::Always), account(C, role::costOfSales, ZCB, W::Always)})});
    // Shares the cost lines of XSD but has a first part of its own, because it books no tax line.
    kinds << kind("WXD", "维修单", "记帐",
                  {first({partner(D, role::receivable, YJS, XJS), settlement(D, W::NonZero), discountDebit,
                          account(C, role::salesRevenue, ZJE)}),
                   cost(saleCost)});
    kinds << kind("ASS", "组装单", "记帐",
                  {one({at(warehouse(D, QStringLiteral("FY"), W::Always), 2),
                        at(account(C, role::assemblyFees, QStringLiteral("FY"), W::Always), 1)})});

    // Goods enter one warehouse at ZJE and leave the other at ZCB; ZCE takes the difference. ZJE
    // 120 and ZCB 100 need a ZCE of 20 to balance.
    kinds << kind("DBD", "调拨单", "记帐",
                  {one({warehouse(D, ZJE, W::NonZero, QStringLiteral("DRCKBM"), QStringLiteral("DRCKMC")),
                        warehouse(C, ZCB, W::NonZero, QStringLiteral("DCCKBM"), QStringLiteral("DCCKMC")),
                        account(C, role::transferRevenue, QStringLiteral("ZCE"))})});
    kinds.last().selection = Guard{QStringLiteral("QR"), QStringLiteral("T")};
    kinds << kind("BSD", "报损单", "记帐",
                  {one({at(account(D, role::stockDifference, ZJE, W::Always), 1), at(warehouse(C, ZJE, W::Always), 2)})});
    kinds << kind("BYD", "报溢单", "记帐",
                  {one({at(warehouse(D, ZJE, W::Always), 1), at(account(C, role::stockDifference, ZJE, W::Always), 2)})});
    // The sign of ZJE picks the sides, and the two lines take opposite ones, so one kind covers
    // both a surplus like BYD and a shortage like BSD.
    kinds << kind("PDD", "盘点单", "记帐",
                  {one({at(warehouse(Side::BySign, ZJE, W::Always), 1),
                        at(account(Side::AgainstSign, role::stockDifference, ZJE, W::Always), 2)})});
    kinds << kind("TZD", "库存成本差异调整单", "记帐",
                  {one({at(account(D, role::costOfSales, ZJE, W::Always), 1), at(warehouse(C, ZJE, W::Always), 2)})});

    const QString BJ = QStringLiteral("BJ");
    const QString T = QStringLiteral("T");
    // BJ = T credits the whole ZJE as an advance. Otherwise YSE and YFE are credited separately
    // and a zero one is left out: YSE 80 with YFE 20 gives two lines, YSE 100 with YFE 0 gives
    // one.
    kinds << kind("SKD", "收款单", "收",
                  {one({settlement(D, W::Always), discountDebit,
                        when(partner(C, role::advanceReceived, ZJE, {}, W::Always), BJ, T),
                        when(partner(C, role::receivable, QStringLiteral("YSE")), BJ, T, false),
                        when(partner(C, role::advancePaid, QStringLiteral("YFE")), BJ, T, false)})});
    // YSE and YFE go to other roles than in SKD: here YFE settles payable and YSE advanceReceived.
    kinds << kind("FKD", "付款单", "付",
                  {one({when(partner(D, role::advancePaid, ZJE, {}, W::Always), BJ, T),
                        when(partner(D, role::payable, QStringLiteral("YFE")), BJ, T, false),
                        when(partner(D, role::advanceReceived, QStringLiteral("YSE")), BJ, T, false),
                        settlement(C, W::Always), discountCredit})});
    const QString LX = QStringLiteral("LX");
    // Both lines carry the same guard, so a bill takes the whole pair of its LX or none of it.
    auto writeOff = [&](const char* lx, Side s1, const QString& r1, Side s2, const QString& r2) {
        const QString v = QString::fromLatin1(lx);
        return QList<LineRule>{when(at(partner(s1, r1, ZJE, {}, W::Always), 1), LX, v),
                               when(at(partner(s2, r2, ZJE, {}, W::Always), 2), LX, v)};
    };
    kinds << kind("HXD", "核销单", "转",
                  {one(writeOff("0", D, role::advanceReceived, C, role::receivable)
                       + writeOff("1", C, role::advancePaid, D, role::payable)
                       + writeOff("2", C, role::receivable, D, role::payable))});
    // Selects LX below 3, which are the values 0, 1 and 2 that have pairs above. A new LX needs
    // both its pair and a higher limit.
    kinds.last().selection = Guard{LX, QStringLiteral("3")};
    kinds.last().selectionLess = true;
    kinds << kind("CZD", "充值单", "收",
                  {one({settlement(D, W::Always), account(D, role::cashDiscount, QStringLiteral("ZS")),
                        partner(C, role::advanceReceived, QStringLiteral("HJ"), {}, W::Always)})});
    kinds << kind("SRD", "收入单", "收",
                  {one({partner(D, role::receivable, ZJE, XJS), settlement(D, W::NonZero),
                        details(C, QStringLiteral("JE"))})});
    kinds << kind("ZCD", "支出单", "付",
                  {one({details(D, QStringLiteral("JE")), partner(C, role::payable, ZJE, XJS),
                        settlement(C, W::NonZero)})});
    kinds << kind("ZZD", "转账单", "转",
                  {one({at(headerAccount(D, QStringLiteral("ZR_"), QStringLiteral("JE")), 1),
                        at(headerAccount(C, QStringLiteral("ZC_"), QStringLiteral("JE")), 2)})});
    kinds << kind("FSD", "待摊费用发生单", "付",
                  {one({details(D, QStringLiteral("DTX")), settlement(C, W::Always)})});
    kinds << kind("TXD", "待摊费用摊销单", "记帐",
                  {one({headerAccount(D, {}, ZJE), details(C, QStringLiteral("XTX"))})});
    kinds << kind("GBD", "供货商保价单", "收",
                  {one({partner(D, role::receivable, ZJE, XJS), settlement(D, W::NonZero),
                        line(C, Shape::WarehouseSums, role::stock, {}, W::Always)})});
    kinds << kind("GFD", "供货商返利单", "收",
                  {one({partner(D, role::receivable, ZJE, XJS), settlement(D, W::NonZero),
                        account(C, role::salesRevenue, ZJE, W::Always)})});
    // Used by both KBD and KFD, so a change here alters the two kinds alike.
    const QList<LineRule> dealer{account(D, role::salesRevenue, ZJE, W::Always), partner(C, role::receivable, ZJE, XJS),
                                 settlement(C, W::NonZero)};
    kinds << kind("KBD", "经销商保价单", "付", {one(dealer)});
    kinds << kind("KFD", "经销商返利单", "付", {one(dealer)});
    return kinds;
}

} // namespace

// Lists roles in order of first use without repeats, and ignores guards: SKD names its advance and
// receivable roles whatever BJ says. RKD gives stock, vat, payable and cashDiscount.
QStringList KindRule::requiredRoles() const
{
    QStringList roles;
    for (const VoucherPart& p : parts)
        for (const LineRule& l : p.lines) {
            const QString r = l.shape == Shape::Tax ? l.name : l.role;
            if (!r.isEmpty() && !roles.contains(r))
                roles << r;
        }
    return roles;
}

bool KindRule::uses(Shape shape) const
{
    for (const VoucherPart& p : parts)
        for (const LineRule& l : p.lines)
            if (l.shape == shape)
                return true;
    return false;
}

// Built on the first call and not changed afterwards, which keeps the pointers voucherKind hands
// out valid while the program runs.
const QList<KindRule>& voucherKinds()
{
    static const QList<KindRule> kinds = buildKinds();
    return kinds;
}

// The comparison is exact, so stored codes must be trimmed first, as voucherSourceBill does; an
// unknown code gives null, which callers have to check.
const KindRule* voucherKind(const QString& code)
{
    for (const KindRule& k : voucherKinds())
        if (k.code == code)
            return &k;
    return nullptr;
}

} // namespace lc::books
