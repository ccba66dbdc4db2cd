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

// "[file]" in the words of a database file; empty when the file is not known.
QString fileMention(const QString& file)
{
    return file.isEmpty() ? QString() : u'[' + file + u']';
}

// The table a statement writes ("insert into BM_SP(...)" -> "BM_SP").
QString writtenTable(const QString& sql)
{
    static const QRegularExpression written(
        QStringLiteral("^\\s*(?:insert\\s+into|update|delete\\s+from)\\s+\"?([A-Za-z_][A-Za-z0-9_]*)"),
        QRegularExpression::CaseInsensitiveOption);
    return written.match(sql).captured(1);
}

// A row refused by a unique key, naming the table and the key: SQLite's
// "UNIQUE constraint failed: BM_SP.BM, BM_SP.CK", PostgreSQL's "duplicate
// key value violates unique constraint ..." with "DETAIL: Key (bm)=(001)".
QString duplicateKeyWords(const QString& text, const QString& sql)
{
    QString table;
    QStringList keys;
    QString value;
    static const QRegularExpression sqlite(QStringLiteral("UNIQUE constraint failed: ([^\\n]+?)(?: Unable to| \\(|$)"),
                                           QRegularExpression::MultilineOption);
    static const QRegularExpression pg(QStringLiteral("Key \\((.+)\\)=\\((.*)\\) already exists"));
    if (const QRegularExpressionMatch m = sqlite.match(text); m.hasMatch()) {
        for (const QString& part : m.captured(1).split(u',', Qt::SkipEmptyParts)) {
            const QString column = part.trimmed();
            const qsizetype dot = column.indexOf(u'.');
            if (dot > 0 && table.isEmpty())
                table = column.left(dot);
            keys << column.mid(dot + 1);
        }
    } else if (const QRegularExpressionMatch k = pg.match(text); k.hasMatch()) {
        // PostgreSQL folds the program's upper-case names to lower case.
        for (const QString& part : k.captured(1).split(u',', Qt::SkipEmptyParts))
            keys << part.trimmed().toUpper();
        value = k.captured(2);
    }
    if (table.isEmpty())
        table = writtenTable(sql);
    const QString key = keys.isEmpty() ? QStringLiteral("关键字") : keys.join(u',');
    QString words = table.isEmpty() ? QStringLiteral("已经有") : QStringLiteral("表[%1]中已经有").arg(table);
    words += value.isEmpty() ? QStringLiteral("[%1]相同的记录").arg(key)
                             : QStringLiteral("[%1]为[%2]的记录").arg(key, value);
    return words + QStringLiteral("，同一个[%1]不能出现两次，没有保存。请检查重复的记录。").arg(key);
}

// The program's words for `text`; empty when it is none of the failures.
QString wordsFor(const QString& text, const QString& code, const QString& sql, const QString& file)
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
    // The server answered and refused the login: named in its own words
    // before the rule of a server not reached (libpq says "connection to
    // server ... failed" for both).
    {
        static const QRegularExpression noDatabase(QStringLiteral("database \"([^\"]+)\" does not exist"));
        const QRegularExpressionMatch m = noDatabase.match(text);
        if (m.hasMatch() || code == QLatin1String("3D000"))
            return QStringLiteral("数据库服务器上没有数据库%1。请检查账套设置中的数据库名称。")
                .arg(m.hasMatch() ? u'[' + m.captured(1) + u']' : QString());
    }
    if (mentionsAny(text, {"password authentication failed", "no password supplied", "no pg_hba.conf entry",
                           "authentication failed for user"})
        || code == QLatin1String("28P01") || code == QLatin1String("28000"))
        return QStringLiteral("数据库服务器拒绝了登录：用户名或密码不正确，或者不允许从本机登录。"
                              "请检查账套设置中的数据库用户和密码。");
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
        return QStringLiteral("数据库文件%1是只读的，无法写入。请检查数据库文件及其文件夹的权限。").arg(fileMention(file));
    // A database file that is none, is damaged, or cannot be opened (SQLite).
    if (mentionsAny(text, {"file is not a database", "file is encrypted or is not a database"}))
        return QStringLiteral("文件%1不是数据库文件（或者已经损坏），无法打开。请选择正确的文件。").arg(fileMention(file));
    if (mentionsAny(text, {"database disk image is malformed", "malformed database schema"}))
        return QStringLiteral("数据库文件%1已经损坏，无法读取。请用备份恢复数据后再试。").arg(fileMention(file));
    if (mentionsAny(text, {"unable to open database file"}))
        return QStringLiteral("无法打开数据库文件%1：文件或它所在的文件夹不能读写（可能在只读的磁盘上），"
                              "或者文件已被移走。请检查文件及其文件夹的权限后再试。")
            .arg(fileMention(file));
    // A table the database lacks: SQLite's "no such table: X", PostgreSQL's
    // "relation \"x\" does not exist".
    {
        static const QRegularExpression missing(
            QStringLiteral("(?:no such table: (?:main\\.)?([A-Za-z0-9_]+)|relation \"([^\"]+)\" does not exist)"));
        const QRegularExpressionMatch m = missing.match(text);
        if (m.hasMatch() || code == QLatin1String("42P01")) {
            const QString table = m.captured(1).isEmpty() ? m.captured(2).toUpper() : m.captured(1);
            const QString lacked = table.isEmpty() ? QStringLiteral("要用的表") : QStringLiteral("表[%1]").arg(table);
            return (file.isEmpty() ? QStringLiteral("数据库中没有") : QStringLiteral("数据库文件[%1]中没有").arg(file)) + lacked
                + QStringLiteral("：它不是本程序的数据库，或者数据库不完整（可能需要升级）。");
        }
    }
    if (text.contains(QLatin1String("UNIQUE constraint failed"), Qt::CaseInsensitive)
        || text.contains(QLatin1String("duplicate key value"), Qt::CaseInsensitive) || code == QLatin1String("23505"))
        return duplicateKeyWords(text, sql);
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

QString systemFailureText(const QString& text, const QString& code, const QString& sql, const QString& file)
{
    const QString words = wordsFor(text, code, sql, file);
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
