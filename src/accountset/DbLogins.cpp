/*
 * Creates database logins for a PostgreSQL account set, changes their passwords, and lets a
 * connection act as the set's owner group. createUser and changePassword check the typed entries
 * first, then run their statements on the given connection, with passwords turned into SCRAM
 * verifiers. createUser and OwnerRole share handTablesTo, which moves tables and functions to the
 * group. The two DbLogins methods turn a db::DbError into a message, while the OwnerRole
 * constructor lets it through to its caller.
 */
#include "accountset/DbLogins.h"

#include "core/Interaction.h"
#include "core/Passwords.h"
#include "core/db/Database.h"
#include "core/db/Transaction.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace lc::accountset {

namespace {


// A role or database name that passed the checks, as a quoted identifier.
QString quotedName(const QString& name)
{
    // The name is only wrapped in quotes and a quote inside it would not be doubled, so this check
    // has to come first. The quotes also keep upper and lower case apart.
    if (!db::Dialect::isPlainIdentifier(name))
        throw db::DbError(QStringLiteral("名称[%1]不是合法的标识符！").arg(name));
    return u'"' + name + u'"';
}

// The password bytes SCRAM works on: ASCII as it is, other text normalised
// (NFKC, the core of the SASLprep profile PostgreSQL applies).
QByteArray scramPasswordBytes(const QString& password)
{
    // The verifier matches only if client and server start from the same bytes. NFKC turns a
    // full-width "Ａ" into a plain "A", for example, while pure ASCII needs no change.
    bool ascii = true;
    for (QChar c : password)
        ascii = ascii && c.unicode() < 0x80;
    return (ascii ? password : password.normalized(QString::NormalizationForm_KC)).toUtf8();
}

// The two values a verifier stores; the salted password they come from is not kept.
struct ScramKeys {
    QByteArray storedKey;
    QByteArray serverKey;
};

ScramKeys scramKeys(const QString& password, const QByteArray& salt, int iterations)
{
    // The 32 bytes are the length of a SHA-256 result, which SCRAM-SHA-256 requires of the salted
    // password.
    const QByteArray salted = QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256,
                                                                 scramPasswordBytes(password), salt, iterations, 32);
    // Qt takes the message first and the key second: the fixed label is the message, the salted
    // password the key. Swapped, the verifier would not fit what a PostgreSQL client proves at
    // login.
    const QByteArray clientKey =
        QMessageAuthenticationCode::hash(QByteArrayLiteral("Client Key"), salted, QCryptographicHash::Sha256);
    return {QCryptographicHash::hash(clientKey, QCryptographicHash::Sha256),
            QMessageAuthenticationCode::hash(QByteArrayLiteral("Server Key"), salted, QCryptographicHash::Sha256)};
}

// Hands the tables of the set's schema that match the condition on
// pg_tables to the role, and its functions (the goods' trigger function)
// whose owner matches it as tableowner: a restore acting as the role drops
// and makes them again.
void handTablesTo(db::Database& set, const QString& role, const QString& condition, const db::Params& params)
{
    // The condition is pasted in as SQL, so it must be fixed text from the code, with values
    // passed in params. The names are collected before the first "alter table" runs on the same
    // connection.
    QStringList tables;
    db::Query q = set.query(QStringLiteral("select tablename from pg_tables where schemaname=current_schema() and ") +
                                condition + QStringLiteral(" order by tablename"),
                            params);
    while (q.next())
        tables << q.text(QStringLiteral("tablename"));
    for (const QString& table : tables)
        set.exec(QStringLiteral("alter table ") + quotedName(table) + QStringLiteral(" owner to ") + quotedName(role));
    // Plain functions of our own, not those of an extension; the catalog
    // spells each signature quoted as it must be.
    QStringList functions;
    // The inner select names the function owner tableowner, so the condition written for pg_tables
    // works here unchanged; a where clause could not use that alias at its own level. The
    // pg_depend test leaves out functions that belong to an extension.
    db::Query f = set.query(QStringLiteral("select SIGNATURE from (select cast(cast(P.oid as regprocedure) as text) as SIGNATURE,"
                                           "pg_get_userbyid(P.proowner) as tableowner from pg_proc P "
                                           "join pg_namespace N on N.oid=P.pronamespace where N.nspname=current_schema() "
                                           "and P.prokind='f' and not exists (select 1 from pg_depend D where "
                                           "D.classid=cast('pg_proc' as regclass) and D.objid=P.oid and D.deptype='e')) F where ") +
                                condition + QStringLiteral(" order by SIGNATURE"),
                            params);
    while (f.next())
        functions << f.text(QStringLiteral("SIGNATURE"));
    // The signature goes in as the catalog gave it. It carries the argument types, as in
    // f(integer), which tell overloads apart and which quotedName is not made for.
    for (const QString& function : functions)
        set.exec(QStringLiteral("alter function ") + function + QStringLiteral(" owner to ") + quotedName(role));
}

} // namespace

DbLogins::DbLogins(db::Database& main, Interaction& ui) : m_db(main), m_ui(ui)
{
}

// The database "shop" gives "shop_owner". createUser and OwnerRole::of both rely on this one rule
// to find the same group.
QString DbLogins::groupRoleName(const QString& databaseName)
{
    return databaseName + QStringLiteral("_owner");
}

QString DbLogins::sentPassword(const QString& userName, const QString& typed)
{
    // "shop_md5" sends the hash, "shop_MD5" the typed text, since contains() respects case here.
    // New and old passwords must both pass through this, or the stored verifier would not fit what
    // the login sends.
    return userName.contains(QLatin1String("md5")) ? md5HexUpper(typed) : typed;
}

bool DbLogins::isValidUserName(const QString& userName)
{
    // One leading character plus up to 11 more gives the limit of 12. PostgreSQL reserves the
    // prefix "pg_" for its own roles; the test ignores case, so "PG_x" is refused as well.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]{0,11}$"));
    return re.match(userName).hasMatch() && !userName.startsWith(QLatin1String("pg_"), Qt::CaseInsensitive);
}

QString DbLogins::scramVerifier(const QString& password, QByteArray salt, int iterations)
{
    // generate() fills whole 32-bit words, so the salt size must stay a multiple of 4; 16 bytes
    // are four words. A fresh salt gives the same password a different verifier on each call.
    if (salt.isEmpty()) {
        salt.resize(16);
        QRandomGenerator::system()->generate(reinterpret_cast<quint32*>(salt.data()),
                                             reinterpret_cast<quint32*>(salt.data() + salt.size()));
    }
    const ScramKeys k = scramKeys(password, salt, iterations);
    return QStringLiteral("SCRAM-SHA-256$%1:%2$%3:%4")
        .arg(iterations)
        .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(k.storedKey.toBase64()),
             QString::fromLatin1(k.serverKey.toBase64()));
}

bool DbLogins::scramVerifierMatches(const QString& verifier, const QString& password)
{
    // Base64 contains neither '$' nor ':', so these characters split the parts without doubt. Text
    // in another form returns false.
    static const QRegularExpression re(QStringLiteral("^SCRAM-SHA-256\\$(\\d+):([^$]+)\\$([^:]+):(.+)$"));
    const auto m = re.match(verifier);
    if (!m.hasMatch())
        return false;
    // Salt and iteration count come from the verifier itself, so one made with a count other than
    // the default can still be compared.
    const ScramKeys k = scramKeys(password, QByteArray::fromBase64(m.captured(2).toLatin1()), m.captured(1).toInt());
    return k.storedKey == QByteArray::fromBase64(m.captured(3).toLatin1()) &&
           k.serverKey == QByteArray::fromBase64(m.captured(4).toLatin1());
}

bool DbLogins::existOn(const db::Database& set)
{
    return set.dialect().hasLoginRoles();
}

bool DbLogins::createUser(const QString& userName, const QString& password, const QString& confirmation)
{
    // Shows the text and returns false, so each check below ends the call at the first bad entry,
    // before the database is touched.
    const auto refuse = [this](const QString& text) {
        m_ui.message(kPromptCaption, text, MsgIcon::Warning);
        return false;
    };
    if (userName.isEmpty())
        return refuse(QStringLiteral("[用户名]还没有填写呢！"));
    if (password.isEmpty())
        return refuse(QStringLiteral("[密码]还没有填写呢！"));
    if (confirmation.isEmpty())
        return refuse(QStringLiteral("[验证密码]还没有填写呢！"));
    if (password != confirmation)
        return refuse(QStringLiteral("[密码]与[验证密码]不一致，请重新填写！"));
    if (!isValidUserName(userName))
        return refuse(QStringLiteral("[用户名]只能由字母、数字和下划线组成(最多12个字符)，且不能以数字或pg_开头！"));
    try {
        // Thrown inside the try block so that the handler below reports it like a server error.
        if (!existOn(m_db))
            throw db::DbError(QStringLiteral("只有PostgreSQL账套才有数据库登录用户！"));
        const QString database = m_db.spec().databaseName;
        const QString group = groupRoleName(database);
        // PostgreSQL can roll back role and ownership changes, so a failure at a later step, such
        // as a login name already taken, leaves no half-made group or moved tables.
        db::Transaction tr(m_db);
        // The group is shared by all logins of the set and exists from the second one on. "create
        // role" has no "if not exists" form, hence the look-up.
        if (m_db.scalar(QStringLiteral("select count(*) from pg_roles where rolname=?"), {group}).toInt() == 0)
            m_db.exec(QStringLiteral("create role ") + quotedName(group) + QStringLiteral(" nologin"));
        // A role that is not a superuser can hand over only what it may act as.
        if (!m_db.scalar(QStringLiteral("select rolsuper from pg_roles where rolname=current_user")).toBool())
            m_db.exec(QStringLiteral("grant ") + quotedName(group) + QStringLiteral(" to current_user"));
        // This must follow the grant above: a role that is not a superuser can give the database
        // only to a role it belongs to.
        m_db.exec(QStringLiteral("alter database ") + quotedName(database) + QStringLiteral(" owner to ") +
                  quotedName(group));
        // Only tables and functions not yet owned by the group are moved, so a later call handles
        // just those added since by other owners.
        handTablesTo(m_db, group, QStringLiteral("tableowner<>?"), {group});
        // The verifier holds only base64 text, '$' and ':'.
        m_db.exec(QStringLiteral("create role ") + quotedName(userName) + QStringLiteral(" login password '") +
                  scramVerifier(sentPassword(userName, password)) + QStringLiteral("' in role ") + quotedName(group));
        tr.commit();
    } catch (const db::DbError& e) {
        m_ui.message(kPromptCaption, QStringLiteral("新建用户失败！原因：") + e.message(), MsgIcon::Warning);
        return false;
    }
    m_ui.message(kPromptCaption, QStringLiteral("新建用户成功！"), MsgIcon::Information);
    return true;
}

bool DbLogins::changePassword(const QString& userName, const QString& oldPassword, const QString& newPassword,
                              const QString& confirmation)
{
    const auto refuse = [this](const QString& text) {
        m_ui.message(kPromptCaption, text, MsgIcon::Warning);
        return false;
    };
    if (userName.isEmpty())
        return refuse(QStringLiteral("[用户名]还没有填写呢！"));
    if (oldPassword.isEmpty())
        return refuse(QStringLiteral("[原密码]还没有填写呢！"));
    if (newPassword.isEmpty())
        return refuse(QStringLiteral("[新密码]还没有填写呢！"));
    if (confirmation.isEmpty())
        return refuse(QStringLiteral("[验证密码]还没有填写呢！"));
    if (newPassword != confirmation)
        return refuse(QStringLiteral("[新密码]与[验证密码]不一致，请重新填写！"));
    try {
        if (!existOn(m_db))
            throw db::DbError(QStringLiteral("只有PostgreSQL账套才有数据库登录用户！"));
        // rolcanlogin keeps out roles that cannot log in, such as the owner group. A malformed
        // name gets the same message as an unknown one and is not looked up.
        if (!isValidUserName(userName) ||
            m_db.scalar(QStringLiteral("select count(*) from pg_roles where rolname=? and rolcanlogin"), {userName})
                    .toInt() == 0)
            throw db::DbError(QStringLiteral("登录用户[%1]不存在！").arg(userName));
        // The old password must open a connection as that user.
        db::ConnectionSpec spec = m_db.spec();
        // spec is a copy, so the settings of the main connection stay as they are.
        spec.userName = userName;
        spec.password = sentPassword(userName, oldPassword);
        // Caps the wait of the test connection: 30 seconds become 15, while 5 stay 5.
        spec.timeoutSeconds = qMin(spec.timeoutSeconds, 15);
        // The inner handler adds that the old password may be wrong, then throws on to the outer
        // one. The probe serves only this test and is gone when the block ends.
        try {
            db::Database probe(spec);
            probe.open();
        } catch (const db::DbError& e) {
            throw db::DbError(QStringLiteral("[原密码]不正确或无法以该用户连接数据库：") + e.message());
        }
        // Runs on the main connection, not as the user being changed. "alter role" takes no bound
        // parameter for the password, so the verifier is quoted in the text; its base64 parts,
        // '$', ':' and the scheme name contain no quote.
        m_db.exec(QStringLiteral("alter role ") + quotedName(userName) + QStringLiteral(" password '") +
                  scramVerifier(sentPassword(userName, newPassword)) + u'\'');
    } catch (const db::DbError& e) {
        m_ui.message(kPromptCaption, QStringLiteral("修改密码失败！原因：") + e.message(), MsgIcon::Warning);
        return false;
    }
    m_ui.message(kPromptCaption, QStringLiteral("修改密码成功！"), MsgIcon::Information);
    return true;
}

// An empty result covers a database without login roles, a missing group and a login outside the
// group alike, and the constructor then changes nothing.
QString OwnerRole::of(db::Database& set)
{
    if (!DbLogins::existOn(set))
        return {};
    const QString group = DbLogins::groupRoleName(set.spec().databaseName);
    return set.scalar(QStringLiteral("select rolname from pg_roles where rolname=? and "
                                     "pg_has_role(current_user, oid, 'MEMBER')"),
                      {group})
        .toString();
}

OwnerRole::OwnerRole(db::Database& set) : m_db(set)
{
    const QString group = of(set);
    if (group.isEmpty())
        return;
    // This must come before "set role": afterwards current_user would be the group, and the
    // login's own tables would no longer match.
    handTablesTo(set, group, QStringLiteral("tableowner=current_user"), {});
    set.exec(QStringLiteral("set role ") + quotedName(group));
    // Set last, so a filled m_role means that the switch succeeded. If a statement above throws,
    // the destructor does not run, and the role has not been switched.
    m_role = group;
}

OwnerRole::~OwnerRole()
{
    if (m_role.isEmpty())
        return;
    // A destructor must not let an exception out, least of all while another one is unwinding the
    // stack, so a failed reset is swallowed.
    try {
        m_db.exec(QStringLiteral("reset role"));
    } catch (const db::DbError&) {
        // A connection that broke has no role left to reset.
    }
}


} // namespace lc::accountset
