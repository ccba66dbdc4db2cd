#include "core/db/DbError.h"

#include <QtGlobal>
#include <QRegularExpression>

#include <algorithm>
#include <new>

namespace lc::db {

namespace {

bool mentionsAny(const QString& text, std::initializer_list<const char*> words)
{
    for (const char* w : words)
        if (text.contains(QLatin1String(w), Qt::CaseInsensitive))
            return true;
    return false;
}

QString memoryText()
{
    return QStringLiteral("内存不足，本次操作没有完成。请关闭其他程序、释放内存后再试。");
}

// The program's words for `text`; empty when it is none of the failures.
QString wordsFor(const QString& text, const QString& code)
{
    // A text in the program's own words (or a server's translated ones)
    // stays. Only the message itself tells: the detail, hint and context the
    // server adds may quote the row, which holds the program's texts.
    qsizetype messageEnd = text.size();
    for (const char* part : {"\nDETAIL:", "\nHINT:", "\nCONTEXT:"}) {
        const qsizetype at = text.indexOf(QLatin1String(part));
        if (at >= 0)
            messageEnd = std::min(messageEnd, at);
    }
    for (const QChar c : QStringView(text).left(messageEnd))
        if (c.unicode() >= 0x3000)
            return {};
    if (mentionsAny(text, {"could not connect to server", "connection to server on socket", "connection to server at",
                           "Connection refused", "could not translate host name", "No route to host",
                           "timeout expired", "the database system is starting up",
                           "the database system is shutting down", "the database system is in recovery mode"})
        || code == QLatin1String("57P03") || code == QLatin1String("08001") || code == QLatin1String("08006"))
        return QStringLiteral("无法连接数据库服务器：服务器没有运行，或者网络不通。"
                              "请确认数据库服务器已经启动、网络连接正常后再试。");
    if (mentionsAny(text, {"server closed the connection", "terminating connection", "no connection to the server",
                           "could not receive data from server", "could not send data to server",
                           "connection has been closed unexpectedly", "SSL SYSCALL error"})
        || code == QLatin1String("57P01") || code == QLatin1String("57P02"))
        return QStringLiteral("与数据库服务器的连接已经断开：服务器可能已停止，或者网络中断。"
                              "请确认数据库服务器正常运行后再试。");
    if (mentionsAny(text, {"database or disk is full", "No space left on device", "could not extend file"})
        || code == QLatin1String("53100"))
        return QStringLiteral("磁盘空间已满，数据库无法写入，本次操作没有完成。请清理磁盘、腾出空间后再试。");
    if (mentionsAny(text, {"disk I/O error", "Input/output error", "could not read block", "could not write block",
                           "could not write to file"})
        || code == QLatin1String("58030"))
        return QStringLiteral("读写磁盘出错，本次操作没有完成（磁盘可能已满或已损坏）。请检查磁盘后再试。");
    if (mentionsAny(text, {"out of memory", "std::bad_alloc"}) || code == QLatin1String("53200"))
        return memoryText();
    // Another station held what this one waited for past the wait allowed:
    // SQLite's busy timeout (SQLITE_BUSY and its extended codes),
    // PostgreSQL's lock timeout.
    if (mentionsAny(text, {"database is locked"}) || code == QLatin1String("5") || code == QLatin1String("261")
        || code == QLatin1String("517") || code == QLatin1String("773") || code == QLatin1String("55P03"))
        return QStringLiteral("其他站点正在处理相同的数据，请稍后再试！");
    if (mentionsAny(text, {"attempt to write a readonly database"}))
        return QStringLiteral("数据库文件是只读的，无法写入。请检查数据库文件及其文件夹的权限。");
    if (text.contains(QLatin1String("CHECK constraint failed"), Qt::CaseInsensitive)
        || text.contains(QLatin1String("violates check constraint"), Qt::CaseInsensitive)
        || code == QLatin1String("23514")) {
        // The length checks SQLite's tables carry for their varchar columns.
        static const QRegularExpression length(QStringLiteral("length\\((\\w+)\\)\\s*<=\\s*(\\d+)"));
        const QRegularExpressionMatch m = length.match(text);
        if (m.hasMatch())
            return QStringLiteral("[%1]的长度超过了%2个字符！").arg(m.captured(1), m.captured(2));
        // A named check: its name, for whoever looks into it.
        static const QRegularExpression named(
            QStringLiteral("(?:check constraint \"|CHECK constraint failed: )([A-Za-z_][A-Za-z0-9_]*)"));
        const QRegularExpressionMatch n = named.match(text);
        return QStringLiteral("数据不符合数据库的检查条件%1，没有保存。请检查输入的内容。")
            .arg(n.hasMatch() ? u'[' + n.captured(1) + u']' : QString());
    }
    if (text.contains(QLatin1String("value too long for type"), Qt::CaseInsensitive)) {
        static const QRegularExpression width(QStringLiteral("\\((\\d+)\\)"));
        const QRegularExpressionMatch m = width.match(text);
        return m.hasMatch() ? QStringLiteral("文本的长度超过了%1个字符！").arg(m.captured(1))
                            : QStringLiteral("文本的长度超出允许范围！");
    }
    if (text.contains(QLatin1String("numeric field overflow"), Qt::CaseInsensitive)
        || mentionsAny(text, {"integer out of range", "bigint out of range", "smallint out of range"}))
        return QStringLiteral("数值超出允许范围！");
    return {};
}

} // namespace

QString systemFailureText(const QString& text, const QString& code, const QString& sql)
{
    const QString words = wordsFor(text, code);
    if (words.isEmpty())
        return text;
    qWarning("lanchuan: database failure [%s]: %s (%s)", qUtf8Printable(code), qUtf8Printable(text), qUtf8Printable(sql));
    return words;
}

QString failureText(const std::exception& e)
{
    if (const auto* d = dynamic_cast<const DbError*>(&e))
        return d->message();
    // Memory run out, or a container asked for more than it can ever hold.
    if (dynamic_cast<const std::bad_alloc*>(&e) || dynamic_cast<const std::length_error*>(&e)) {
        qWarning("lanchuan: %s", e.what());
        return memoryText();
    }
    // A file or device failing under the program (std::system_error,
    // std::ios_base::failure: a full disk, a disk that cannot be written)
    // reads as the same failure met by a database.
    return systemFailureText(QString::fromUtf8(e.what()));
}

} // namespace lc::db
