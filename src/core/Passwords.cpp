/*
 * Checks, hashes and replaces stored login passwords, and offers two text transforms, a digest and
 * a reversible scramble. A check reads the stored value, lets verifyPassword choose between hash
 * verification and plain comparison, and on success passes a plain value to upgradeStoredPassword.
 * The setters and the upgrade take their hashes from hashPassword, whose cost is one process-wide
 * atomic setting. Hashing and hash verification go through ensureSodium first.
 */
#include "core/Passwords.h"

#include "core/db/Database.h"
#include "core/db/Transaction.h"
#include "platform/GbkCodec.h"
#include "platform/IniFile.h"

#include <QCryptographicHash>
#include <QRegularExpression>

#include <sodium.h>

#include <array>
#include <atomic>
#include <stdexcept>

namespace lc {

namespace {

// --- scramble ------------------------------------------------------------------

// The key of a position: a fixed pseudo-random byte sequence (xorshift), the
// same for every reader and writer of scrambled values.
std::array<quint8, 64> makeScrambleKeys()
{
    std::array<quint8, 64> keys{};
    // The seed must not be zero, or xorshift would stay at zero and give only zero keys. Changing
    // the seed, the shifts or their order makes values scrambled earlier unreadable.
    quint32 x = 0x5A17C3E9u;
    for (quint8& k : keys) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        k = quint8(x >> 11);
    }
    return keys;
}

quint8 scrambleKey(qsizetype position)
{
    // Built on the first call and then kept. Positions wrap, so position 64 uses the key of
    // position 0 again.
    static const std::array<quint8, 64> keys = makeScrambleKeys();
    return keys[std::size_t(position % qsizetype(keys.size()))];
}

constexpr char16_t kPrintableFirst = u'!'; // 0x21
constexpr int kPrintableCount = 94;       // '!' .. '~'
constexpr char16_t kCjkFirst = 0x4E00;     // CJK unified ideographs, 16-aligned
constexpr char16_t kCjkLast = 0x9FFF;

// --- stored passwords ----------------------------------------------------------

const QString kDefaultAdminPassword = QStringLiteral("864");

void ensureSodium()
{
    // sodium_init returns 1 when the library is already initialised, so only a negative result is
    // a failure. The result is kept: after one failure later calls throw without a new attempt.
    static const bool ready = [] { return sodium_init() >= 0; }();
    if (!ready)
        throw std::runtime_error("libsodium could not be initialised");
}

// Exact comparison that takes the same time wherever the texts differ.
bool equalPlain(const QString& typed, const QString& stored)
{
    const QByteArray a = typed.toUtf8();
    const QByteArray b = stored.toUtf8();
    if (a.size() != b.size())
        return false;
    return a.isEmpty() || sodium_memcmp(a.constData(), b.constData(), std::size_t(a.size())) == 0;
}

} // namespace

void upgradeStoredPassword(db::Database& db, const QString& sql, const QString& plain, const QVariantList& where)
{
    try {
        // The hash fills the first placeholder and `where` the rest in order. The slow hashing
        // runs before the transaction opens, and inside the try, so that its failure is ignored as
        // well.
        const db::Params params = db::Params{hashPassword(plain)} + where;
        db::Transaction tr(db);
        db.exec(sql, params);
        tr.commit();
    } catch (const std::exception&) {
        qWarning("lanchuan: a stored password could not be replaced by its hash");
    }
}

QString md5HexUpper(const QString& text, QChar mode)
{
    const QString hex = QString::fromLatin1(
        QCryptographicHash::hash(toGbk(text), QCryptographicHash::Md5).toHex().toUpper());
    if (mode == u'Q')
        return u'\'' + hex + u'\'';
    return hex;
}

QString scrambleText(const QString& text, int mode)
{
    if (mode != 0 && mode != 1)
        return {};
    QString out = text;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const char16_t c = out.at(i).unicode();
        // Positions count UTF-16 units. Example: key 200 and 'A' (offset 32) give (200 - 32 + 188)
        // % 94 = 74, which is 'k'; 'k' with the same key gives (200 - 74 + 188) % 94 = 32, 'A'
        // again. Adding 188 keeps the dividend positive, since % in C++ would pass on a negative
        // sign.
        const quint8 k = scrambleKey(i);
        if (c >= kPrintableFirst && c < kPrintableFirst + kPrintableCount) {
            // A reflection inside the printable range is its own inverse and
            // never yields a blank or a control character.
            const int r = (int(k) - int(c - kPrintableFirst) + 2 * kPrintableCount) % kPrintableCount;
            out[i] = QChar(char16_t(kPrintableFirst + r));
        } else if (c >= kCjkFirst && c <= kCjkLast) {
            // Exclusive-or of the low four bits stays inside the block.
            out[i] = QChar(char16_t(c ^ (k & 0x0F)));
        }
    }
    return out;
}

namespace {
std::atomic<PasswordHashCost> g_hashCost{PasswordHashCost::Interactive};
}

void setPasswordHashCost(PasswordHashCost cost)
{
    g_hashCost.store(cost);
}

QString hashPassword(const QString& plain)
{
    ensureSodium();
    const QByteArray bytes = plain.toUtf8();
    // Read once, so that both limits belong to the same setting even if another thread changes it
    // meanwhile.
    const bool minimum = g_hashCost.load() == PasswordHashCost::Minimum;
    const unsigned long long opslimit = minimum ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE;
    const size_t memlimit = minimum ? crypto_pwhash_MEMLIMIT_MIN : crypto_pwhash_MEMLIMIT_INTERACTIVE;
    char out[crypto_pwhash_STRBYTES];
    // libsodium draws a new random salt for each call, so hashing the same password twice gives
    // different texts. Hashes can therefore be checked through verifyPassword but not by comparing
    // them with each other.
    if (crypto_pwhash_str(out, bytes.constData(), static_cast<unsigned long long>(bytes.size()), opslimit, memlimit)
        != 0) {
        throw std::runtime_error("out of memory while hashing a password");
    }
    return QString::fromLatin1(out);
}

bool isPasswordHash(const QString& stored)
{
    // The whole shape must match, so a plain password that merely begins with "$argon2" is still
    // treated as plain.
    static const QRegularExpression re(QStringLiteral(
        "^\\$argon2id?\\$v=\\d+\\$m=\\d+,t=\\d+,p=\\d+\\$[A-Za-z0-9+/]+\\$[A-Za-z0-9+/]+$"));
    return stored.startsWith(QLatin1String("$argon2")) && re.match(stored).hasMatch();
}

bool verifyPassword(const QString& typed, const QString& stored)
{
    if (!isPasswordHash(stored))
        return equalPlain(typed, stored);
    ensureSodium();
    const QByteArray hash = stored.toLatin1();
    const QByteArray bytes = typed.toUtf8();
    return crypto_pwhash_str_verify(hash.constData(), bytes.constData(),
                                    static_cast<unsigned long long>(bytes.size()))
           == 0;
}

bool checkEmployeePassword(db::Database& db, const QString& employeeCode, const QString& typed)
{
    db::Query q = db.query(QStringLiteral("select MM from BM_YG where BM=?"), {employeeCode});
    if (!q.next())
        return false;
    const QString stored = q.text(QStringLiteral("MM"));
    if (!verifyPassword(typed, stored))
        return false;
    // An empty value means "no password yet" and stays empty.
    if (!stored.isEmpty() && !isPasswordHash(stored)) {
        // The plain comparison was exact, so typed equals stored and its hash can take the place
        // of stored.
        upgradeStoredPassword(db, QStringLiteral("update BM_YG set MM=? where BM=? and MM=?"), typed,
                              {employeeCode, stored});
    }
    return true;
}

QString adminDefaultPassword(const IniFile& defaultIni)
{
    const QString s = defaultIni.readString(QStringLiteral("Public"), QStringLiteral("AdminDefaultPassword"));
    return s.isEmpty() ? kDefaultAdminPassword : s;
}

AdminPasswordMatch matchAdminPassword(db::Database& db, const IniFile& defaultIni, const QString& typed)
{
    const QString stored =
        db.scalar(QStringLiteral("select AdminPassword from GG_XTBL order by ID") + db.dialect().limit(1))
            .toString();
    // The setting goes through verifyPassword too, so it may hold a plain password or a hash. This
    // branch returns before the upgrade below.
    if (stored.isEmpty())
        return verifyPassword(typed, adminDefaultPassword(defaultIni)) ? AdminPasswordMatch::BuiltIn
                                                                       : AdminPasswordMatch::Wrong;
    if (!verifyPassword(typed, stored))
        return AdminPasswordMatch::Wrong;
    if (!isPasswordHash(stored)) {
        // The condition names no single row: each row that holds this plain value receives the
        // hash.
        upgradeStoredPassword(db, QStringLiteral("update GG_XTBL set AdminPassword=? where AdminPassword=?"), typed,
                              {stored});
    }
    return AdminPasswordMatch::Stored;
}

bool checkAdminPassword(db::Database& db, const IniFile& defaultIni, const QString& typed)
{
    return matchAdminPassword(db, defaultIni, typed) != AdminPasswordMatch::Wrong;
}

// An empty plain text is hashed too, so afterwards the column no longer reads as "no password
// yet".
void setEmployeePassword(db::Database& db, const QString& employeeCode, const QString& plain)
{
    const int n = db.exec(QStringLiteral("update BM_YG set MM=? where BM=?"), {hashPassword(plain), employeeCode});
    if (n == 0)
        throw db::DbError(QStringLiteral("员工[%1]不存在！").arg(employeeCode));
}

void setAdminPassword(db::Database& db, const QString& plain)
{
    const QString hash = hashPassword(plain);
    db::Transaction tr(db);
    // The update has no condition, so zero affected rows means an empty table. One transaction
    // covers the update and the insert.
    if (db.exec(QStringLiteral("update GG_XTBL set AdminPassword=?"), {hash}) == 0)
        db.insertRow(QStringLiteral("GG_XTBL"), {{QStringLiteral("AdminPassword"), hash}});
    tr.commit();
}

} // namespace lc
