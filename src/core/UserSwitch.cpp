#include "core/UserSwitch.h"

#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/Passwords.h"
#include "core/Rights.h"
#include "core/SystemLog.h"
#include "core/db/Database.h"

namespace lc {

namespace {

const QString kCaption = QStringLiteral("提示");

// A flag column as the old data holds it: 'T' (or 'Y', or "true") is set.
bool flagSet(const QString& value)
{
    const QString v = value.trimmed();
    return !v.isEmpty() && (v[0] == u'T' || v[0] == u't' || v[0] == u'Y' || v[0] == u'y');
}

// The default customer as the settings load computes it: the account set's
// default customer, replaced by the employee's own when he has one. Without
// an options row the value stays.
void readDefaultCustomer(db::Database& main, LoginState& s)
{
    db::Query options = main.query(QStringLiteral("select DEFAULT_KH from GG_XTBL order by ID"));
    if (!options.next())
        return;
    s.defaultCustomer = options.text(QStringLiteral("DEFAULT_KH"));
    db::Query own = main.query(QStringLiteral("select MRKH from BM_YG where BM=%1").arg(main.dialect().textParam()),
                               {s.operatorCode});
    if (own.next()) {
        const QString customer = own.text(QStringLiteral("MRKH"));
        if (!customer.isEmpty())
            s.defaultCustomer = customer;
    }
}

} // namespace

UserSwitch::UserSwitch(db::Database& main, LoginState& state, const IniFile& defaultIni, Interaction& ui)
    : m_main(main), m_state(state), m_defaultIni(defaultIni), m_ui(ui)
{
}

UserSwitch::Outcome UserSwitch::check(const QString& loginName, const QString& password)
{
    if (loginName.isEmpty()) {
        m_ui.message(kCaption, QStringLiteral("[登录名称]还没有填写呢!"), MsgIcon::Warning);
        return Outcome::Refused;
    }
    try {
        LoginState next = m_state;
        bool passwordOk = false;
        if (loginName.compare(QLatin1String("admin"), Qt::CaseInsensitive) == 0) {
            passwordOk = checkAdminPassword(m_main, m_defaultIni, password);
            next.operatorCode = QStringLiteral("000");
            next.operatorName = QStringLiteral("管理员");
            next.loginName = QStringLiteral("admin");
        } else {
            // The login name, or else the employee code (as at the login).
            const db::Dialect& d = m_main.dialect();
            db::Query q = m_main.query(QStringLiteral("select BM,MC,QY_FLAG,SSBM,QX_CD,QX_DJ,QX_CK,QX_BM,QX_QT,MRCK "
                                                      "from BM_YG where ") +
                                           d.equalsCi(QStringLiteral("DLMC")) + QStringLiteral(" or ") +
                                           d.equalsCi(QStringLiteral("BM")) + QStringLiteral(" order by case when ") +
                                           d.equalsCi(QStringLiteral("DLMC")) + QStringLiteral(" then 0 else 1 end, BM"),
                                       {loginName, loginName, loginName});
            if (!q.next()) {
                m_ui.message(kCaption, QStringLiteral("[登录名称]不存在,请重新填写!"), MsgIcon::Warning);
                return Outcome::Refused;
            }
            if (!flagSet(q.text(QStringLiteral("QY_FLAG")))) {
                m_ui.message(kCaption, QStringLiteral("员工[") + q.text(QStringLiteral("MC")) + QStringLiteral("]已停止使用!"),
                             MsgIcon::Warning);
                return Outcome::Refused;
            }
            next.operatorCode = q.text(QStringLiteral("BM"));
            next.operatorName = q.text(QStringLiteral("MC"));
            next.operatorDept = q.text(QStringLiteral("SSBM"));
            next.loginName = loginName;
            next.menuRights = q.text(QStringLiteral("QX_CD"));
            next.billRights = q.text(QStringLiteral("QX_DJ"));
            next.warehouseRights = q.text(QStringLiteral("QX_CK"));
            next.departmentRights = q.text(QStringLiteral("QX_BM"));
            next.otherRights = q.text(QStringLiteral("QX_QT"));
            next.defaultWarehouse = q.text(QStringLiteral("MRCK"));
            passwordOk = checkEmployeePassword(m_main, next.operatorCode, password);
        }
        if (!passwordOk) {
            if (++m_failedAttempts > 2)
                return Outcome::Cancelled;
            m_ui.message(kCaption, QStringLiteral("[登录密码]不正确,请重新填写!"), MsgIcon::Warning);
            return Outcome::Refused;
        }
        next.hideCost = checkOtherRight(next, QStringLiteral("SEE_CB"), nullptr);
        next.noBillDateChange = checkOtherRight(next, QStringLiteral("ChangeBillRQ"), nullptr);
        readDefaultCustomer(m_main, next);

        writeSystemLog(m_main, m_state, QStringLiteral("退出系统(后台)"));
        m_state = std::move(next);
        writeSystemLog(m_main, m_state, QStringLiteral("进入系统(后台)"));
        return Outcome::Switched;
    } catch (const db::DbError& e) {
        m_ui.message(kCaption, e.message(), MsgIcon::Warning);
        return Outcome::Refused;
    }
}

} // namespace lc
