/*
 * Sends text messages through one of two HTTP providers and fills the message templates for member
 * top-ups and purchases. Settings come from the ini file, with the password from the keyring where
 * it was stored there; they are turned into a GBK-encoded URL, and the reply is split into items
 * and judged by provider. Client serves the windows: it keeps a copy of the settings and waits for
 * each reply. SmsMemberMessages reads the settings anew for each message and sends without
 * waiting. Both take the password store from g_passwords, so setPasswordStore() has to run before
 * they load settings that rely on the keyring.
 */
#include "masterdata/Sms.h"

#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/Passwords.h"
#include "core/db/Database.h"
#include "platform/GbkCodec.h"
#include "platform/HttpClient.h"
#include "platform/IniFile.h"
#include "platform/Keyring.h"

#include <QFile>
#include <QPointer>
#include <QUrl>

namespace lc::sms {

namespace {

const QString Caption = QStringLiteral("提示：");
const QString Sorry = QStringLiteral("不好意思，");
const QString KeyringSet = QStringLiteral("SMS");
const QString AuthFailed = QStringLiteral("不好意思，验证失败!可能帐号或密码填写错误。");

// Null until setPasswordStore() is called; the settings functions accept null and then work
// without a keyring.
PasswordStore* g_passwords = nullptr;

// The request paths begin with a slash, so all trailing slashes of the configured base are cut to
// avoid doubled ones.
QString trimmedEndpoint(QString url)
{
    url = url.trimmed();
    while (url.endsWith(u'/'))
        url.chop(1);
    return url;
}

// Percent-encoding leaves plain ASCII, so the Latin-1 conversion changes nothing.
QString enc(const QString& value)
{
    return QString::fromLatin1(gbkFormEncode(value));
}

} // namespace

// --- settings ------------------------------------------------------------------

QString Settings::endpoint() const
{
    return trimmedEndpoint(providerType == 0 ? endpointA : endpointB);
}

// Type 0 gets the password as it stands, other types the upper-case hex MD5 of it. The digest is
// made on each call, so the settings have to hold the password itself and not its digest.
QString Settings::wirePassword() const
{
    return providerType == 0 ? password : md5HexUpper(password);
}

// Keeps the bare pointer and takes no ownership: the store has to outlive its use here, or be
// replaced by null first.
void setPasswordStore(PasswordStore* passwords)
{
    g_passwords = passwords;
}

PasswordStore* passwordStore()
{
    return g_passwords;
}

Settings loadSettings(const IniFile& ini, PasswordStore* passwords)
{
    Settings s;
    s.userId = ini.readString(Section, QStringLiteral("UserId"));
    s.userName = ini.readString(Section, QStringLiteral("UserName"));
    // The keyring entry is filed under the user id, so UserId must have been read by now. When the
    // flag is 1 but no keyring is available, the password stays empty; Pwd is not consulted, since
    // saveSettings() blanked it.
    if (ini.readInteger(Section, QStringLiteral("PwdInKeyring"), 0) == 1) {
        if (passwords && passwords->available())
            s.password = passwords->lookup(KeyringSet, s.userId).value_or(QString());
    } else {
        // saveSettings() writes Pwd with the same function, so the round trip relies on
        // scrambleText() undoing itself.
        s.password = scrambleText(ini.readString(Section, QStringLiteral("Pwd")));
    }
    // Taken as it stands in the file; sendToNumbers() turns down values other than 0 and 1.
    s.providerType = ini.readInteger(Section, QStringLiteral("ProviderType"), 0);
    s.content1 = ini.readString(Section, QStringLiteral("Content1")).trimmed();
    s.sendWay1 = ini.readInteger(Section, QStringLiteral("SendWay1"), 0);
    s.content2 = ini.readString(Section, QStringLiteral("Content2")).trimmed();
    s.sendWay2 = ini.readInteger(Section, QStringLiteral("SendWay2"), 0);
    s.endpointA = ini.readString(Section, QStringLiteral("SMSEndpointA"));
    s.endpointB = ini.readString(Section, QStringLiteral("SMSEndpointB"));
    // Held between 1 and 300 seconds: a setting of 0 becomes 1, 1000 becomes 300, and a missing
    // one gives 20.
    s.timeoutSeconds = qBound(1, ini.readInteger(Section, QStringLiteral("TimeoutSeconds"), 20), 300);
    return s;
}

// Writes the account, the templates and the send ways. The endpoints and the timeout are read by
// loadSettings() but not written here, so they stay as the ini file has them.
void saveSettings(IniFile& ini, PasswordStore* passwords, const Settings& s)
{
    ini.writeString(Section, QStringLiteral("UserId"), s.userId);
    ini.writeString(Section, QStringLiteral("UserName"), s.userName);
    // The keyring must have accepted the password before Pwd is blanked, or it would be lost. With
    // no store, an unavailable one or a failed write, the password goes to the ini file instead.
    if (passwords && passwords->available() && passwords->store(KeyringSet, s.userId, s.password)) {
        ini.writeString(Section, QStringLiteral("Pwd"), QString());
        // This flag tells loadSettings() which of the two places to read, so it has to change
        // together with Pwd.
        ini.writeInteger(Section, QStringLiteral("PwdInKeyring"), 1);
    } else {
        ini.writeString(Section, QStringLiteral("Pwd"), scrambleText(s.password));
        ini.writeInteger(Section, QStringLiteral("PwdInKeyring"), 0);
        // The scrambling hides the password from a glance only.
        QFile::setPermissions(ini.path(), QFile::ReadOwner | QFile::WriteOwner);
    }
    ini.writeInteger(Section, QStringLiteral("ProviderType"), s.providerType);
    ini.writeString(Section, QStringLiteral("Content1"), s.content1.trimmed());
    ini.writeInteger(Section, QStringLiteral("SendWay1"), s.sendWay1);
    ini.writeString(Section, QStringLiteral("Content2"), s.content2.trimmed());
    ini.writeInteger(Section, QStringLiteral("SendWay2"), s.sendWay2);
}

// The bracketed names have to match those in fillTemplate() letter for letter; a name unknown
// there stays in the message as typed.
QString defaultTopUpTemplate()
{
    return QStringLiteral("尊敬的[会员姓氏][会员称谓]，您本次成功充值[充值金额]元，本次充值时间是[业务时间]，"
                          "截止本次充值时间，您的充值余额为[充值余额]元。【[公司简称]】");
}

QString defaultConsumptionTemplate()
{
    return QStringLiteral("尊敬的[会员姓氏][会员称谓]，您尾号为[卡号尾号]的会员卡于[业务时间]在[公司简称]消费"
                          "[消费金额]元，预存余额为[充值余额]，本次积分为[本次积分]，剩余积分为[剩余积分]。");
}

// The names of both message kinds in one list. fillTemplate() fills the amount and points names by
// kind, so a name of the other kind is not replaced.
QStringList templateVariables()
{
    return {QStringLiteral("[会员姓名]"), QStringLiteral("[会员姓氏]"), QStringLiteral("[会员称谓]"),
            QStringLiteral("[会员卡号]"), QStringLiteral("[卡号尾号]"), QStringLiteral("[业务时间]"),
            QStringLiteral("[充值金额]"), QStringLiteral("[消费金额]"), QStringLiteral("[充值余额]"),
            QStringLiteral("[本次积分]"), QStringLiteral("[累计积分]"), QStringLiteral("[剩余积分]"),
            QStringLiteral("[公司简称]")};
}

// --- texts -----------------------------------------------------------------------

QStringList splitReply(const QString& reply, QChar separator)
{
    // Blanks end a bare item just as the separator does: with '|', the reply "100|ok 5" gives 100,
    // ok and 5. Two separators in a row give an empty item between them, and an empty reply gives
    // an empty list, so callers check the size or use value().
    QStringList items;
    const qsizetype n = reply.size();
    qsizetype i = 0;
    auto skipBlanks = [&] {
        while (i < n && reply.at(i) <= u' ')
            ++i;
    };
    skipBlanks();
    while (i < n) {
        QString item;
        // Inside quotes, blanks and separators belong to the item and a doubled quote stands for
        // one: "a""b" is read as a"b. A missing closing quote lets the item run to the end of the
        // reply.
        if (reply.at(i) == u'"') {
            ++i;
            while (i < n) {
                if (reply.at(i) == u'"') {
                    if (i + 1 < n && reply.at(i + 1) == u'"') {
                        item += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += reply.at(i++);
            }
        } else {
            while (i < n && reply.at(i) > u' ' && reply.at(i) != separator)
                item += reply.at(i++);
        }
        items << item;
        skipBlanks();
        if (i < n && reply.at(i) == separator) {
            ++i;
            // A separator at the very end announces one more, empty item; the loop stops here and
            // would not add it, so "a|" gives a and an empty text.
            if (i >= n)
                items << QString();
            skipBlanks();
        }
    }
    return items;
}

QString providerBCodeText(int code)
{
    static const char* const texts[] = {"验证失败", "短信不足", "操作失败", "非法字符", "内容过多",
                                        "号码过多", "频率过快", "号码内容空", "账号冻结", "禁止频繁单条发送",
                                        "系统暂定发送", "号码错误", "定时时间格式不对",
                                        "账号被锁，10分钟后登录"};
    // The bounds belong to the table: 101 is its first entry and 114 its fourteenth and last, so
    // 103 reads texts[2], 操作失败. A new text needs the upper bound raised with it.
    if (code < 101 || code > 114)
        return {};
    return QString::fromUtf8(texts[code - 101]);
}

// Accepts eleven plain digits with 1 in front and 3 to 9 in second place. The length is tested
// first so that at() stays within the text. Blanks are not trimmed here, so callers pass trimmed
// numbers.
bool isMobileNumber(const QString& number)
{
    if (number.size() != 11 || number.at(0) != u'1' || number.at(1) < u'3' || number.at(1) > u'9')
        return false;
    for (const QChar c : number)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

QString lengthReport(const QString& content)
{
    if (content.isEmpty())
        return {};
    // Characters as the carriers count them: a GBK byte of 0x80 or more
    // starts a two-byte character.
    const QByteArray bytes = toGbk(content);
    int n = 0;
    // The loop header steps one byte and one character; the extra step skips the second byte of a
    // pair. "短信ok" has six bytes and counts as four characters.
    for (qsizetype i = 0; i < bytes.size(); ++i, ++n)
        if (static_cast<unsigned char>(bytes.at(i)) >= 0x80)
            ++i;
    QString text = QStringLiteral("检查结果：当前短信内容一共包含%1个字").arg(n);
    // Both divisions round up: 65 characters make 2 messages at 64 each (128 / 64) but 1 at 70
    // each (134 / 70). At the limit of 280 they give 5 and 4; from 281 on the excess is reported
    // instead.
    if (n <= 280)
        text += QStringLiteral("。移动手机按%1条发送；电信和联通手机按%2条发送。").arg((n + 63) / 64).arg((n + 69) / 70);
    else
        text += QStringLiteral("\n\n，超出规定长度%1个字，需要精简。").arg(n - 280);
    text += QStringLiteral("\n\n计费标准：1.移动手机，短信内容最多280个字，每64个字1条，计费1次。"
                           "\n\n          2.电信和联通手机，短信内容最多280个字，每70个字1条，计费1次。");
    return text;
}

// No row for the code gives nullopt. The values go into Member by position, so this order must
// follow its fields. The mobile number is trimmed here because isMobileNumber() does not do it.
std::optional<Member> readMember(db::Database& db, const QString& code)
{
    db::Query q = db.query(QStringLiteral("select BM,MC,XB,SJ,CARD_YE,LJJF,SYJF from BM_WLDW where BM=?"), {code});
    if (!q.next())
        return std::nullopt;
    return Member{q.text(QStringLiteral("BM")),          q.text(QStringLiteral("MC")),
                  q.text(QStringLiteral("XB")),          q.text(QStringLiteral("SJ")).trimmed(),
                  q.decimal(QStringLiteral("CARD_YE")), q.decimal(QStringLiteral("LJJF")),
                  q.decimal(QStringLiteral("SYJF"))};
}

QString fillTemplate(const QString& text, MessageKind kind, const Member& m, const QString& cardNo,
                     const Decimal& amount, const Decimal& points, const QString& companyName,
                     const QDateTime& now)
{
    const bool topUp = kind == MessageKind::TopUp;
    // The form of address is 女士 for the sex 女 and 先生 for any other value, an empty one included.
    // The surname is the first two GBK bytes of the name, which is one Chinese character. A card
    // number shorter than four characters is used whole as its own tail.
    QList<QPair<QString, QString>> values{
        {QStringLiteral("[会员姓名]"), m.name},
        {QStringLiteral("[会员姓氏]"), leftByGbkBytes(m.name, 2)},
        {QStringLiteral("[会员称谓]"), m.sex == QStringLiteral("女") ? QStringLiteral("女士") : QStringLiteral("先生")},
        {QStringLiteral("[会员卡号]"), cardNo},
        {QStringLiteral("[卡号尾号]"), cardNo.right(4)},
        {QStringLiteral("[业务时间]"), now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))},
        {QStringLiteral("[充值余额]"), m.cardBalance.toString()},
        {QStringLiteral("[公司简称]"), companyName}};
    // The names that depend on the kind: a consumption name in a top-up template, or the reverse,
    // is not in the list and stays in the text.
    if (topUp) {
        values.append({QStringLiteral("[充值金额]"), amount.toString()});
    } else {
        values.append({QStringLiteral("[消费金额]"), amount.toString()});
        values.append({QStringLiteral("[本次积分]"), points.toString()});
        values.append({QStringLiteral("[累计积分]"), m.totalPoints.toString()});
        values.append({QStringLiteral("[剩余积分]"), m.remainingPoints.toString()});
    }
    QString out = text;
    for (const auto& [name, value] : values)
        out.replace(name, value);
    return out;
}

// Names the ini key that belongs to the chosen provider, so the user knows which line to fill in.
QString noEndpointMessage(int providerType)
{
    return QStringLiteral("还没有设置短信服务地址(Default.ini [SMS] %1)！")
        .arg(providerType == 0 ? QStringLiteral("SMSEndpointA") : QStringLiteral("SMSEndpointB"));
}

// --- the client ------------------------------------------------------------------

Client::Client(IniFile& defaultIni, Interaction& ui, HttpClient& http)
    : m_ini(defaultIni), m_ui(ui), m_http(http)
{
    reload();
}

// The client works on its own copy of the settings, so this has to be called after they are saved
// elsewhere. The timeout is kept in seconds and handed on in milliseconds: 20 becomes 20000.
void Client::reload()
{
    m_settings = loadSettings(m_ini, g_passwords);
    m_http.setTimeoutMs(m_settings.timeoutSeconds * 1000);
}

// Without a user id the settings window is opened once, if a callback for it is set, and the
// settings are read again to pick up what was entered. The result is false if the id is still
// empty.
bool Client::ensureAccount()
{
    if (m_settings.userId.isEmpty() && m_openSettings) {
        m_openSettings();
        reload();
    }
    return !m_settings.userId.isEmpty();
}

namespace {

// The path has to end with the key of the user id and its "=", because the id is appended
// directly. Values are GBK-encoded here while keys are taken as given, so an extra pair of cmd and
// send adds "&cmd=send".
QString accountUrlText(const Settings& settings, const QString& pathAndFirstKey,
                       const QList<QPair<QString, QString>>& extra)
{
    QString url = settings.endpoint() + pathAndFirstKey + enc(settings.userId);
    if (settings.providerType == 0)
        url += QStringLiteral("&USERNAME=") + enc(settings.userName) + QStringLiteral("&PASSWORD=");
    else
        url += QStringLiteral("&pwd=");
    url += enc(settings.wirePassword());
    for (const auto& [key, value] : extra)
        url += u'&' + key + u'=' + enc(value);
    return url;
}

} // namespace

QUrl accountUrl(const Settings& settings, const QString& pathAndFirstKey, const QList<QPair<QString, QString>>& extra)
{
    // The text is already percent-encoded from GBK bytes, so it is parsed as an encoded URL;
    // handing QUrl the plain text would have it encode the characters as UTF-8.
    return QUrl::fromEncoded(accountUrlText(settings, pathAndFirstKey, extra).toLatin1(), QUrl::StrictMode);
}

QUrl sendUrl(const Settings& settings, const QString& content, const QString& sendTime, const QStringList& batch)
{
    const bool a = settings.providerType == 0;
    QList<QPair<QString, QString>> extra{{a ? QStringLiteral("CONTENT") : QStringLiteral("content"), content}};
    // An empty time leaves the parameter out of the request altogether.
    if (!sendTime.isEmpty())
        extra.append({QStringLiteral("sendtime"), sendTime});
    // Each number encoded on its own; the list keeps its plain commas.
    QStringList numbers;
    for (const QString& n : batch)
        numbers << enc(n);
    // The numbers are appended by hand because the extra list would encode the commas between them
    // as part of one value.
    const QString url = accountUrlText(settings, a ? QStringLiteral("/?CORPID=") : QStringLiteral("/tx/?uid="), extra) +
                        (a ? QStringLiteral("&MOBILE=") : QStringLiteral("&mobile=")) + numbers.join(u',');
    return QUrl::fromEncoded(url.toLatin1(), QUrl::StrictMode);
}

// An empty result can mean a failed transfer or an empty answer. failureShown tells them apart: it
// is true when the user has already seen a message, so the caller need not show a second one.
QString Client::request(const QUrl& url, bool* failureShown)
{
    // Both methods carry the parameters in the URL; the POST has an empty form as its body.
    const HttpResult r = m_http.send(m_settings.providerType == 0 ? HttpMethod::Get : HttpMethod::PostEmptyForm, url);
    if (failureShown)
        *failureShown = !r.ok;
    if (!r.ok) {
        m_ui.message(Caption, QStringLiteral("提交数据失败！原因：") + r.failure, MsgIcon::Warning);
        return {};
    }
    return fromGbk(r.body).trimmed();
}

// nullopt means accepted; a value means refused, even when its text is empty, so callers must test
// the optional and not the text. For type 0 the first item 1 is success and the second item is
// otherwise the reason. For the other type 100 is success, "102|" gives 短信不足, and a reply that
// does not start with a number gives an empty text.
std::optional<QString> sendRefusal(int providerType, const QString& reply)
{
    const QStringList items = splitReply(reply, providerType == 0 ? u':' : u'|');
    if (providerType == 0) {
        if (items.value(0) == QStringLiteral("1"))
            return std::nullopt;
        return items.value(1);
    }
    bool number = false;
    const int code = items.value(0).toInt(&number);
    if (number && code == 100)
        return std::nullopt;
    return number ? providerBCodeText(code) : QString();
}

SendResult Client::sendToNumbers(const QStringList& numbers, const QString& content, const QString& sendTime,
                                 const Progress& progress, bool quiet)
{
    SendResult result;
    if (!ensureAccount()) {
        result.failure = QStringLiteral("没有短信帐户！");
        return result;
    }
    // The URL and reply code treats every type other than 0 as the second provider, so an unknown
    // type has to be stopped here.
    if (m_settings.providerType != 0 && m_settings.providerType != 1) {
        result.failure = QStringLiteral("短信供应商类别不对！");
        return result;
    }
    if (m_settings.endpoint().isEmpty()) {
        result.failure = noEndpointMessage(m_settings.providerType);
        m_ui.message(Caption, result.failure, MsgIcon::Warning);
        return result;
    }
    QStringList valid;
    for (const QString& n : numbers) {
        const QString number = n.trimmed();
        (isMobileNumber(number) ? valid : result.refused) << number;
    }
    if (!result.refused.isEmpty() && !quiet)
        m_ui.message(Caption, QStringLiteral("以下号码不是手机号码，不发送：\n") + result.refused.join(QStringLiteral("，")),
                     MsgIcon::Warning);
    // The provider type sets the batch size: 250 valid numbers go out as 100, 100 and 50 for type
    // 0, and as 200 and 50 for type 1. mid() shortens the last batch by itself.
    const int batchSize = m_settings.providerType == 0 ? 100 : 200;
    for (qsizetype start = 0; start < valid.size(); start += batchSize) {
        const QStringList batch = valid.mid(start, batchSize);
        bool shown = false;
        const QString reply = request(sendUrl(m_settings, content, sendTime, batch), &shown);
        if (reply.isEmpty()) {
            // An empty answer is no receipt: a failure, told as the
            // transport's are.
            result.failure = QStringLiteral("短信服务没有回答！");
            if (!shown)
                m_ui.message(Caption, QStringLiteral("提交数据失败！原因：") + result.failure, MsgIcon::Warning);
            return result;
        }
        // Stops at the first refused batch. Earlier batches are already out, so sent and batches
        // keep their counts beside the failure text.
        if (const auto refusal = sendRefusal(m_settings.providerType, reply)) {
            result.failure = Sorry + *refusal;
            m_ui.message(Caption, result.failure, MsgIcon::Warning);
            return result;
        }
        ++result.batches;
        result.sent += int(batch.size());
        if (!quiet)
            m_ui.message(Caption, QStringLiteral("恭喜你第%1次成功发送%2条短信！").arg(result.batches).arg(batch.size()));
        // The callback can cancel between batches. After the last batch its answer no longer
        // counts, since everything has been sent and the result is a success.
        if (progress && !progress(result.sent, int(valid.size())) && result.sent < valid.size()) {
            result.failure = QStringLiteral("发送已取消。");
            return result;
        }
    }
    // Also reached when no number was valid: ok is then true with sent at 0, and the dropped
    // numbers are in refused.
    result.ok = true;
    return result;
}

void Client::showSentCount()
{
    if (!ensureAccount())
        return;
    if (m_settings.providerType == 0) {
        m_ui.message(Caption, QStringLiteral("不好意思，暂不支持该功能!"));
        return;
    }
    const QString reply = request(accountUrl(m_settings, QStringLiteral("/mm/?uid="), {{QStringLiteral("cmd"), QStringLiteral("send")}}));
    const QStringList items = splitReply(reply, u'|');
    // The count is the third item, so shorter replies end here. A failed transfer gives an empty
    // list and also ends here, its message having been shown by request().
    if (items.size() <= 2)
        return;
    const QString code = items.at(0);
    if (code == QStringLiteral("100"))
        m_ui.message(Caption, QStringLiteral("到目前为止,您已发短信") + items.at(2) + QStringLiteral("条。"));
    else
        m_ui.message(Caption, code == QStringLiteral("101") ? AuthFailed : QString());
}

void Client::showBalance()
{
    if (!ensureAccount())
        return;
    if (m_settings.providerType == 0) {
        const QString reply = request(accountUrl(m_settings, QStringLiteral("/Balance.asp?CORPID=")));
        if (reply.isEmpty())
            return;
        // For type 0 a reply of two items carries a message in the second one, which is shown as
        // it is; otherwise the first item is taken as the number left, so "57" reports 57.
        const QStringList items = splitReply(reply, u':');
        if (items.size() == 2)
            m_ui.message(Caption, items.at(1) + QStringLiteral("。"));
        else
            m_ui.message(Caption, QStringLiteral("到目前为止,您还剩余短信") + items.value(0) + QStringLiteral("条。"));
        return;
    }
    const QStringList items = splitReply(request(accountUrl(m_settings, QStringLiteral("/mm/?uid="))), u'|');
    // Same reply layout as in showSentCount(): a status code first and the number in the third
    // item.
    if (items.size() < 3)
        return;
    const QString code = items.at(0);
    if (code == QStringLiteral("100"))
        m_ui.message(Caption, QStringLiteral("到目前为止,您还剩余短信") + items.at(2) + QStringLiteral("条。"));
    else
        m_ui.message(Caption, code == QStringLiteral("101") ? AuthFailed : QString());
}

void Client::changePassword()
{
    // Unlike the sending and query methods, this one does not open the settings window when there
    // is no account; it just ends.
    if (m_settings.userId.isEmpty())
        return;
    // Cancelling the input gives no value and ends here, before any request is made.
    const auto typed = m_ui.inputText(QStringLiteral("修改密码"), QStringLiteral("新密码："), {}, true);
    if (!typed)
        return;
    const bool a = m_settings.providerType == 0;
    const QString reply = request(a ? accountUrl(m_settings, QStringLiteral("/Upassword.asp?CORPID="), {{QStringLiteral("NEWPASSWORD"), *typed}})
                                    : accountUrl(m_settings, QStringLiteral("/pw/?uid="), {{QStringLiteral("newpwd"), *typed}}));
    if (a) {
        if (reply.isEmpty())
            return;
        // For type 0 the whole reply is the status, so it is compared without splitting; the other
        // type puts its code in the first of several items.
        if (reply == QStringLiteral("1"))
            m_ui.message(Caption, QStringLiteral("修改密码成功!"));
        else if (reply == QStringLiteral("-5"))
            m_ui.message(Caption, AuthFailed);
        else
            m_ui.message(Caption, QStringLiteral("请填写新密码!"));
        return;
    }
    if (reply.isEmpty())
        return;
    const QString code = splitReply(reply, u'|').value(0);
    if (code == QStringLiteral("100"))
        m_ui.message(Caption, QStringLiteral("修改密码成功!"));
    else if (code == QStringLiteral("101"))
        m_ui.message(Caption, AuthFailed);
    else if (code == QStringLiteral("103"))
        m_ui.message(Caption, QStringLiteral("请填写新密码!"));
    else
        m_ui.message(Caption, QString());
}

// --- the automatic member messages -------------------------------------------------

SmsMemberMessages::SmsMemberMessages(IniFile& defaultIni, Interaction& ui, const LoginState& state)
    : m_ini(defaultIni), m_ui(ui), m_state(state), m_http(std::make_unique<HttpClient>())
{
}

SmsMemberMessages::~SmsMemberMessages()
{
    // Withdraws the installed pointer so that it does not outlive the object, but only if it is
    // this one: another instance installed meanwhile stays in place.
    if (memberMessages() == this)
        installMemberMessages(nullptr);
}

void SmsMemberMessages::sendTopUp(db::Database& db, const QString& memberCode, const Decimal& amount)
{
    // A member may hold several cards, so the smallest number is taken. Without a card, min()
    // still returns a row holding null, which becomes an empty text, and send() then falls back to
    // the member code.
    QString card = db.scalar(QStringLiteral("select min(CARD) from HY_CARD where KHBM=?"), {memberCode}).toString();
    send(MessageKind::TopUp, db, memberCode, card, amount, Decimal());
}

void SmsMemberMessages::sendConsumption(db::Database& db, const QString& memberCode, const QString& cardNo,
                                        const Decimal& amount, const Decimal& points)
{
    send(MessageKind::Consumption, db, memberCode, cardNo, amount, points);
}

void SmsMemberMessages::send(MessageKind kind, db::Database& db, const QString& memberCode, const QString& cardNo,
                             const Decimal& amount, const Decimal& points)
{
    // Read for each message, so changed settings apply to the next one without a reload.
    const Settings s = loadSettings(m_ini, g_passwords);
    const bool topUp = kind == MessageKind::TopUp;
    const int way = topUp ? s.topUpWay() : s.consumptionWay();
    // Any other way means that no message is wanted for this kind of business.
    if (way != Direct && way != AskFirst)
        return;
    const auto member = readMember(db, memberCode);
    // Checked before the question below, so nobody is asked about a message that could not be
    // delivered. A member without a usable mobile number is passed over silently.
    if (!member || !isMobileNumber(member->mobile))
        return;
    if (way == AskFirst && !m_ui.ask(Caption, QStringLiteral("需要短信提示吗?"), false))
        return;
    // Told only once a message is really wanted, as here the member has a valid number and the
    // question, if any, was answered with yes.
    if (s.userId.isEmpty() || s.endpoint().isEmpty()) {
        m_ui.message(Caption, s.userId.isEmpty() ? QStringLiteral("发送短信失败！原因：没有短信帐户。")
                                                 : QStringLiteral("发送短信失败！原因：") + noEndpointMessage(s.providerType),
                     MsgIcon::Warning);
        return;
    }
    const QString text = fillTemplate(topUp ? s.content1 : s.content2, kind, *member,
                                      cardNo.isEmpty() ? member->code : cardNo, amount, points,
                                      m_state.companyName, QDateTime::currentDateTime());
    const QUrl url = sendUrl(s, text, QString(), {member->mobile});
    m_http->setTimeoutMs(s.timeoutSeconds * 1000);
    // The reply arrives after this method has returned, so the callback takes the pointer and the
    // provider type by value rather than the local settings. The Interaction object must still
    // exist when it runs.
    Interaction* ui = &m_ui;
    const int providerType = s.providerType;
    m_http->start(providerType == 0 ? HttpMethod::Get : HttpMethod::PostEmptyForm, url,
                  [ui, providerType](const HttpResult& r) {
                      // Starts with the transport's own failure text; for a completed request the
                      // reply is judged as in Client::sendToNumbers(). Sorry stands in front of a
                      // refusal, so even one without a reason is not empty and gets reported.
                      // Success shows nothing.
                      QString failure = r.failure;
                      if (r.ok) {
                          const QString reply = fromGbk(r.body).trimmed();
                          if (reply.isEmpty())
                              failure = QStringLiteral("短信服务没有回答");
                          else if (const auto refusal = sendRefusal(providerType, reply))
                              failure = Sorry + *refusal;
                      }
                      if (!failure.isEmpty())
                          ui->message(Caption, QStringLiteral("发送短信失败！原因：") + failure, MsgIcon::Warning);
                  });
}

// Sending returns before the provider has answered, so a caller about to shut down can use this to
// give outstanding messages up to waitMs milliseconds.
bool SmsMemberMessages::waitForPending(int waitMs)
{
    return m_http->waitForPending(waitMs);
}

} // namespace lc::sms
