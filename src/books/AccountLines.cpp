/*
 * Turns an account code, with an optional auxiliary item, into the account columns of a voucher
 * line. Roles and accounts are read from the database once and then answered from the two hashes
 * for the life of the object. Misses are kept as well, so an account or role added later is not
 * seen by the same object.
 */
#include "books/AccountLines.h"

namespace lc::books {

QString AccountLines::roleCode(const QString& role)
{
    auto it = m_roles.constFind(role);
    if (it != m_roles.constEnd())
        return *it;
    const QString code =
        m_db.scalar(QStringLiteral("select KMBM from GG_KM where KMMC=? order by ID"), {role}).toString().trimmed();
    m_roles.insert(role, code);
    return code;
}

// The reference points into m_accounts and holds only until the next insert there; copy what must
// outlive another look-up.
const AccountLines::Account& AccountLines::account(const QString& code)
{
    auto it = m_accounts.constFind(code);
    if (it != m_accounts.constEnd())
        return *it;
    Account a;
    db::Query q = m_db.query(QStringLiteral("select ID,MC,QC,FZ_DW,FZ_CK,FZ_BM,FZ_YG from BM_KM where BM=?"), {code});
    if (q.next()) {
        a.found = true;
        // An ID of "1,12," gives the two levels 1 and 12, as empty parts are dropped.
        a.path = q.text(QStringLiteral("ID")).split(u',', Qt::SkipEmptyParts);
        a.fullName = q.text(QStringLiteral("QC"));
        if (a.fullName.isEmpty())
            a.fullName = q.text(QStringLiteral("MC"));
        // Employee wins over department, department over warehouse,
        // warehouse over partner.
        for (const char* kind : {"DW", "CK", "BM", "YG"})
            if (q.text(QStringLiteral("FZ_") + QLatin1String(kind)) == QLatin1String("T"))
                a.auxKind = QLatin1String(kind);
    }
    return *m_accounts.insert(code, a);
}

bool AccountLines::exists(const QString& code)
{
    return !code.isEmpty() && account(code).found;
}

QString AccountLines::auxKind(const QString& code)
{
    return code.isEmpty() ? QString() : account(code).auxKind;
}

AuxItem::Kind AccountLines::auxItemKind(const QString& auxKind)
{
    if (auxKind == QLatin1String("DW"))
        return AuxItem::Kind::Partner;
    if (auxKind == QLatin1String("CK"))
        return AuxItem::Kind::Warehouse;
    if (auxKind == QLatin1String("BM"))
        return AuxItem::Kind::Department;
    if (auxKind == QLatin1String("YG"))
        return AuxItem::Kind::Employee;
    return AuxItem::Kind::None;
}

void AccountLines::place(VoucherLine& line, const QString& code, const AuxItem& item)
{
    // Looked up before the line is touched, so the throw leaves the line as it was.
    const Account& a = account(code);
    if (!a.found)
        throw db::DbError(QStringLiteral("会计科目中没有编码为[%1]的科目！").arg(code));
    QStringList levels = a.path;
    line.account = code;
    line.fullName = a.fullName;
    if (item.kind != AuxItem::Kind::None && !item.code.isEmpty()) {
        // Account 1122 with partner 005 becomes 1122005, which is also added as the last level.
        line.account = code + item.code;
        levels << line.account;
        line.fullName += QStringLiteral(" - ") + item.name + u'(' + item.code + u')';
        switch (item.kind) {
        case AuxItem::Kind::Partner: line.partner = item.code; break;
        case AuxItem::Kind::Warehouse: line.warehouse = item.code; break;
        case AuxItem::Kind::Department: line.department = item.code; break;
        case AuxItem::Kind::Employee: line.employee = item.code; break;
        case AuxItem::Kind::None: break;
        }
    }
    // value() gives an empty string past the end, so a one-level path with an item fills km1 and
    // km2 and clears km3.
    line.km1 = levels.value(0);
    line.km2 = levels.value(1);
    line.km3 = levels.value(2);
}

} // namespace lc::books
