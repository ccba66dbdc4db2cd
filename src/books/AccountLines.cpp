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

const AccountLines::Account& AccountLines::account(const QString& code)
{
    auto it = m_accounts.constFind(code);
    if (it != m_accounts.constEnd())
        return *it;
    Account a;
    db::Query q = m_db.query(QStringLiteral("select ID,MC,QC from BM_KM where BM=?"), {code});
    if (q.next()) {
        a.found = true;
        a.path = q.text(QStringLiteral("ID")).split(u',', Qt::SkipEmptyParts);
        a.fullName = q.text(QStringLiteral("QC"));
        if (a.fullName.isEmpty())
            a.fullName = q.text(QStringLiteral("MC"));
    }
    return *m_accounts.insert(code, a);
}

bool AccountLines::exists(const QString& code)
{
    return !code.isEmpty() && account(code).found;
}

void AccountLines::place(VoucherLine& line, const QString& code, const AuxItem& item)
{
    const Account& a = account(code);
    if (!a.found)
        throw db::DbError(QStringLiteral("会计科目中没有编码为[%1]的科目！").arg(code));
    QStringList levels = a.path;
    line.account = code;
    line.fullName = a.fullName;
    if (item.kind != AuxItem::Kind::None && !item.code.isEmpty()) {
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
    line.km1 = levels.value(0);
    line.km2 = levels.value(1);
    line.km3 = levels.value(2);
}

} // namespace lc::books
