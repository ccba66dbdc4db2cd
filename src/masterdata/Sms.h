#pragma once
// The SMS service client: the shop's account at one of two HTTP SMS
// providers (kind A: GET, replies split at ':'; kind B: POST of an empty
// form, replies split at '|', the password sent as its MD5 digest), sending a
// text to mobile numbers in batches, the sent count, the balance, the
// password change at the provider, the length check, and the two automatic
// member messages (top-up, consumption) made from templates.
//
// Default.ini [SMS] keys: UserId, UserName, Pwd (the password scrambled; kept
// empty when the keyring holds it, PwdInKeyring=1), ProviderType (0 A, 1 B),
// Content1/SendWay1 (top-up), Content2/SendWay2 (consumption), the service
// addresses SMSEndpointA and SMSEndpointB (http:// or https://, no default:
// nothing is sent until a station sets its provider's address) and
// TimeoutSeconds (one request, default 20).
//
// Every value put into a request is percent-encoded over its GBK bytes, so a
// password or a number cannot change the request; the request's URL (which
// holds the password) is never shown: failures name their kind and host.

#include "core/Decimal.h"
#include "engines/MemberMessages.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace lc {

class HttpClient;
class IniFile;
class Interaction;
class PasswordStore;
struct LoginState;
namespace db {
class Database;
}

namespace sms {

inline const QString Section = QStringLiteral("SMS");

// Send ways as stored: 0 "从不发送", 1 "直接发送", 2 "确认后发送".
enum SendWay { Never = 0, Direct = 1, AskFirst = 2 };

struct Settings {
    QString userId;   // 企业ID号
    QString userName; // 账号 (provider A only)
    QString password; // as typed; never logged or shown
    int providerType = 0;
    QString content1; // top-up template (trimmed)
    int sendWay1 = Never;
    QString content2; // consumption template (trimmed)
    int sendWay2 = Never;
    QString endpointA;
    QString endpointB;
    int timeoutSeconds = 20;

    // The chosen provider's address without a trailing '/'.
    QString endpoint() const;
    // The password as the provider expects it: provider B its MD5 digest
    // (32 upper-case hexadecimal digits).
    QString wirePassword() const;
    // The send way in effect: Never when the template is empty.
    int topUpWay() const { return content1.isEmpty() ? int(Never) : sendWay1; }
    int consumptionWay() const { return content2.isEmpty() ? int(Never) : sendWay2; }
};

// Where the account's password is kept: the keyring when `passwords` is
// given and available (the login name "sms:" + UserId), else Default.ini,
// scrambled, with the file made readable by its owner only.
Settings loadSettings(const IniFile& defaultIni, PasswordStore* passwords);
void saveSettings(IniFile& defaultIni, PasswordStore* passwords, const Settings& settings);

// The keyring the station keeps the SMS password in (none: Default.ini).
void setPasswordStore(PasswordStore* passwords);
PasswordStore* passwordStore();

QString defaultTopUpTemplate();
QString defaultConsumptionTemplate();
// "[会员姓名]" ... "[公司简称]" in the order the settings window lists them.
QStringList templateVariables();

// The items of a provider's reply: split at `separator` and at blanks
// outside double quotes.
QStringList splitReply(const QString& reply, QChar separator);
// Provider B's text of a refusal code ("短信不足" for 102); empty for others.
QString providerBCodeText(int code);

// 11 decimal digits starting 13..19.
bool isMobileNumber(const QString& number);

// The length check's report; empty for an empty text.
QString lengthReport(const QString& content);

// The member a message is about.
struct Member {
    QString code; // BM
    QString name; // MC
    QString sex;  // XB
    QString mobile; // SJ
    Decimal cardBalance;     // CARD_YE
    Decimal totalPoints;     // LJJF
    Decimal remainingPoints; // SYJF
};
std::optional<Member> readMember(db::Database& db, const QString& code);

enum class MessageKind { TopUp, Consumption };
// The template with the variables this kind fills replaced (all
// occurrences); the others stay as they are.
QString fillTemplate(const QString& text, MessageKind kind, const Member& member, const QString& cardNo,
                     const Decimal& amount, const Decimal& points, const QString& companyName,
                     const QDateTime& now);

// What a send did.
struct SendResult {
    bool ok = false;       // every batch accepted
    int batches = 0;       // batches accepted
    int sent = 0;          // numbers in them
    QStringList refused;   // numbers that are no mobile numbers, never sent
    QString failure;       // the message shown when not ok
};

// The request of a send of one batch, and of the account requests:
// pathAndFirstKey is "/Balance.asp?CORPID=", "/mm/?uid=" and the like; the
// account, the password and every extra value are percent-encoded.
QUrl sendUrl(const Settings& settings, const QString& content, const QString& sendTime, const QStringList& batch);
QUrl accountUrl(const Settings& settings, const QString& pathAndFirstKey,
                const QList<QPair<QString, QString>>& extra = {});
// The verdict on a send reply: nullopt when accepted, else the text shown
// after "不好意思，".
std::optional<QString> sendRefusal(int providerType, const QString& reply);

// The provider's address is not set.
QString noEndpointMessage(int providerType);

class Client {
public:
    Client(IniFile& defaultIni, Interaction& ui, HttpClient& http);

    Settings& settings() { return m_settings; }
    void reload();

    // After each accepted batch: (numbers sent so far, all numbers); false
    // stops before the next batch.
    using Progress = std::function<bool(int, int)>;
    // Sends in batches of 100 (A) or 200 (B), in order; shows
    // "恭喜你第N次成功发送M条短信！" after each accepted batch unless quiet.
    // A refusal, a failure or an empty reply ends the sending with its
    // reason shown (what was accepted stays sent); a batch goes out at most
    // once, also when the provider hangs up without an answer. Numbers that are no mobile numbers are listed
    // once, before sending, and left out.
    SendResult sendToNumbers(const QStringList& numbers, const QString& content, const QString& sendTime,
                             const Progress& progress = {}, bool quiet = false);

    void showSentCount();
    void showBalance();
    void changePassword();

    // Opens the account settings when no account id is set; returns after
    // they are stored (the window layer gives it).
    void setSettingsOpener(std::function<void()> opener) { m_openSettings = std::move(opener); }

private:
    bool ensureAccount();
    // The provider's answer, trimmed; empty after a failure, which is shown
    // (`failureShown` tells an empty answer from it).
    QString request(const QUrl& url, bool* failureShown = nullptr);

    IniFile& m_ini;
    Interaction& m_ui;
    HttpClient& m_http;
    Settings m_settings;
    std::function<void()> m_openSettings;
};

// The member messages through the SMS account: the text and the question
// (send way 2) come at once; the request goes out without waiting, so a slow
// provider never holds the till. A failure is reported afterwards.
class SmsMemberMessages final : public MemberMessages {
public:
    SmsMemberMessages(IniFile& defaultIni, Interaction& ui, const LoginState& state);
    ~SmsMemberMessages() override;
    void sendTopUp(db::Database& db, const QString& memberCode, const Decimal& amount) override;
    void sendConsumption(db::Database& db, const QString& memberCode, const QString& cardNo,
                         const Decimal& amount, const Decimal& points) override;
    // For tests and for closing down: waits for the messages under way.
    bool waitForPending(int waitMs);

private:
    void send(MessageKind kind, db::Database& db, const QString& memberCode, const QString& cardNo,
              const Decimal& amount, const Decimal& points);

    IniFile& m_ini;
    Interaction& m_ui;
    const LoginState& m_state;
    std::unique_ptr<HttpClient> m_http;
};

} // namespace sms
} // namespace lc
