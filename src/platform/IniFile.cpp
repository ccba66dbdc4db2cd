/*
 * Keeps a settings file as a list of classified lines, so that a change touches one line and
 * leaves its neighbours as they were. The lookups and the writes call refresh(), which compares a
 * stat stamp, rereads the file if needed and hands new bytes to adopt() for decoding and parsing.
 * A write then edits a copy of the line list and passes it to commit(), which replaces the file
 * first and the members afterwards. The cached lines, bytes, stamp and check time describe one
 * state of the file, so code that changes one of them has to update the others.
 */
#include "platform/IniFile.h"

#include "platform/GbkCodec.h"
#include "platform/SafeWrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>

namespace lc {

namespace {

// File systems keep modification times in steps (a few milliseconds on
// Linux, two seconds on FAT). A file modified less than this long before we
// read it may change again without its time, size or inode changing, so
// until then a read compares the bytes as well.
constexpr qint64 kRacyWindowNs = 3'000'000'000;

// Wall-clock time, because refresh() compares it with the file's modification time; a steady clock
// would count from another zero.
qint64 nowNs()
{
    using namespace std::chrono;
    return duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
}

bool sameName(const QString& a, const QString& b)
{
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

QString pathError(const QString& path, const QString& what)
{
    return QStringLiteral("设置文件%1：%2").arg(QDir::toNativeSeparators(path), what);
}

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// Decimal or hex ("0x"/"$" prefix, optional sign before it). Hex up to
// 0xFFFFFFFF is a 32-bit pattern, the way such settings are stored.
bool parseInteger(const QString& raw, int& out)
{
    const QString s = raw.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == u'-' || s[i] == u'+')) {
        negative = s[i] == u'-';
        ++i;
    }
    bool hex = false;
    // mid() past the end gives an empty string, so this test needs no bounds check of its own.
    if (s.mid(i, 2).compare(QLatin1String("0x"), Qt::CaseInsensitive) == 0) {
        hex = true;
        i += 2;
    } else if (i < s.size() && s[i] == u'$') {
        hex = true;
        ++i;
    }
    // Empty text, a lone sign and a prefix without digits ("-", "0x") are no numbers, so the
    // caller falls back on its default.
    if (i == s.size())
        return false;
    quint64 magnitude = 0;
    for (; i < s.size(); ++i) {
        const int d = hex ? hexDigit(s[i]) : (s[i] >= u'0' && s[i] <= u'9' ? s[i].unicode() - '0' : -1);
        if (d < 0)
            return false;
        magnitude = magnitude * (hex ? 16 : 10) + static_cast<quint64>(d);
        // Checked after each digit, so the value is at most 0xFFFFFFFF before the next
        // multiplication and the 64-bit product cannot wrap, however long the text is.
        if (magnitude > 0xFFFFFFFFull)
            return false;
    }
    // Unsigned hex is a bit pattern: "$FFFFFFFF" gives 4294967295 and is stored as -1. With a
    // minus sign it is a magnitude instead: "-0x1F" gives -31.
    if (hex && !negative) {
        out = static_cast<int>(static_cast<quint32>(magnitude));
        return true;
    }
    // Negated in 64 bits, so that "-2147483648" passes the range check below while "2147483648"
    // fails it.
    const qint64 value = negative ? -static_cast<qint64>(magnitude) : static_cast<qint64>(magnitude);
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return false;
    out = static_cast<int>(value);
    return true;
}

}  // namespace

IniFile::IniFile(const QString& path)
    : m_path(path)
{
}

// Classifies one line without its line end. The text is kept untrimmed for writing back; only the
// name and value are trimmed. The order of the tests matters: ";a=b" is a comment and "[a=b]" a
// section, although both contain '='.
IniFile::Line IniFile::parseLine(const QString& text)
{
    Line line;
    line.text = text;
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        line.kind = LineKind::Blank;
    } else if (t.startsWith(u';') || t.startsWith(u'#')) {
        line.kind = LineKind::Comment;
    } else if (t.startsWith(u'[')) {
        line.kind = LineKind::Section;
        // Text after the first ']' is ignored for the name, and a missing ']' is tolerated:
        // "[Port] x" and "[Port" both name the section "Port".
        const qsizetype close = t.indexOf(u']');
        line.name = (close < 0 ? t.mid(1) : t.mid(1, close - 1)).trimmed();
    } else if (const qsizetype eq = t.indexOf(u'='); eq > 0) {
        // The first '=' splits the line, so "a=b=c" is key "a" with value "b=c". A line that
        // starts with '=' has no name and ends up as Other.
        line.kind = LineKind::Key;
        line.name = t.left(eq).trimmed();
        line.value = t.mid(eq + 1).trimmed();
        if (line.name.isEmpty())
            line.kind = LineKind::Other;
    } else {
        line.kind = LineKind::Other;
    }
    return line;
}

IniFile::DiskStamp IniFile::statFile(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        // A missing file or folder is a normal state, returned as a stamp with exists false, and
        // reads as an empty file. Other errors throw, so that an unreadable file is not mistaken
        // for an empty one and then overwritten.
        if (errno == ENOENT || errno == ENOTDIR)
            return {};
        qWarning("lanchuan: %s: %s", qUtf8Printable(path), std::strerror(errno));
        throw IniFileError(pathError(path, QStringLiteral("无法读取")).toStdString());
    }
    DiskStamp s;
    s.exists = true;
    s.size = st.st_size;
    // The stamp holds more than size and modification time: the change time moves even when a
    // program sets the modification time back, and the inode differs when another file is renamed
    // over this one.
    s.mtimeNs = qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    s.ctimeNs = qint64(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
    s.inode = st.st_ino;
    return s;
}

// Brings the cached lines up to date with the disk. It is const because the lookups need it, which
// is why the cache members are mutable. When it throws, the old cache stays in place.
void IniFile::refresh() const
{
    const qint64 checkTime = nowNs();
    const DiskStamp stamp = statFile(m_path);
    if (m_loaded && stamp == m_stamp) {
        // Measured from the last check, not from now. For a file modified at 10 s and last checked
        // at 12 s, 10 >= 12 - 3 holds and the bytes are read again; once a check at 14 s is
        // recorded, 10 >= 11 fails and the stamp alone decides.
        const bool racy = stamp.exists && stamp.mtimeNs >= m_checkedAtNs - kRacyWindowNs;
        if (!racy)
            return;
    }
    QByteArray raw;
    // This stamp was taken before the read. If the file changes during the read, the next stat
    // differs from it and causes a reload; a stamp taken afterwards could hide the change.
    DiskStamp loaded = stamp;
    if (stamp.exists) {
        QFile file(m_path);
        const bool opened = file.open(QIODevice::ReadOnly);
        if (opened)
            raw = file.readAll();
        if (!opened || file.error() != QFileDevice::NoError) {
            // A second stat tells a file deleted since the first one, which counts as missing,
            // from one that exists but cannot be read.
            loaded = statFile(m_path);
            if (loaded.exists) {
                qWarning("lanchuan: %s: %s", qUtf8Printable(m_path), qUtf8Printable(file.errorString()));
                throw IniFileError(pathError(m_path, QStringLiteral("无法读取")).toStdString());
            }
            raw.clear();  // removed meanwhile: reads as missing
        }
    }
    if (!m_loaded || raw != m_raw)
        adopt(raw, loaded);
    // Recorded even when the bytes were the same, so that a mere touch of the file does not cause
    // a reread on each later call.
    m_stamp = loaded;
    m_checkedAtNs = checkTime;
}

void IniFile::adopt(const QByteArray& raw, const DiskStamp& stamp) const
{
    QByteArray body = raw;
    if (body.startsWith("\xEF\xBB\xBF"))
        body.remove(0, 3);
    // Stateless makes a multi-byte sequence cut off at the end count as an error; otherwise the
    // decoder would hold it back for a next block and the GBK fallback would not be tried.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(body);
    if (utf8.hasError())
        text = fromGbk(body);  // written by an older station

    // The first line end decides for the whole file, since commit() puts m_eol after each line. A
    // file without line breaks, or a new one, gets "\n".
    const qsizetype firstNewline = text.indexOf(u'\n');
    m_eol = firstNewline > 0 && text[firstNewline - 1] == u'\r' ? QStringLiteral("\r\n") : QStringLiteral("\n");

    // Empty text splits into one empty string, which is dropped below, so an empty or missing file
    // has no lines at all.
    QStringList texts = text.split(u'\n');
    if (!texts.isEmpty() && texts.last().isEmpty())
        texts.removeLast();  // the line end of the last line
    m_lines.clear();
    m_lines.reserve(texts.size());
    for (QString& t : texts) {
        if (t.endsWith(u'\r'))
            t.chop(1);
        m_lines.append(parseLine(t));
    }
    // The undecoded bytes, including any BOM, because refresh() compares them with what it reads
    // from disk.
    m_raw = raw;
    m_stamp = stamp;
    m_loaded = true;
}

// Writes the given lines as the whole file, creating its folder if needed. The members change only
// after the write has succeeded, so a failed write leaves the cache matching the old file.
void IniFile::commit(const QList<Line>& lines)
{
    QString text;
    for (const Line& line : lines)
        text += line.text + m_eol;
    const QByteArray bytes = text.toUtf8();

    const QString dir = QFileInfo(m_path).absolutePath();
    if (!QDir().mkpath(dir))
        throw IniFileError(pathError(m_path, QStringLiteral("无法创建文件夹") + QDir::toNativeSeparators(dir)).toStdString());
    // Taken before the write, so the new file's modification time falls within the racy window and
    // the next refresh() compares bytes. A change by another program between the write and the
    // stat below is noticed that way.
    const qint64 writeTime = nowNs();
    try {
        writeFileSafely(m_path, bytes);
    } catch (const SafeWriteError& e) {
        throw IniFileError(pathError(m_path, QStringLiteral("无法写入：") + e.reason()).toStdString());
    }

    m_lines = lines;
    m_raw = bytes;
    m_stamp = statFile(m_path);
    m_checkedAtNs = writeTime;
    m_loaded = true;
}

void IniFile::checkSection(const QString& section) const
{
    if (section.isEmpty())
        throw IniFileError(pathError(m_path, QStringLiteral("节名为空")).toStdString());
    // Such a name would not read back as written: "[a]b]" parses as section "a", and a line break
    // would split the header.
    if (section.contains(u']') || section.contains(u'\n') || section.contains(u'\r'))
        throw IniFileError(pathError(m_path, QStringLiteral("节名“%1”不能保存").arg(section)).toStdString());
}

void IniFile::checkKey(const QString& key) const
{
    if (key.isEmpty())
        throw IniFileError(pathError(m_path, QStringLiteral("键名为空")).toStdString());
    // Each of these would be parsed as something else: key "a=b" with value "c" would come back as
    // key "a" with value "b=c", and a leading ';' would turn the line into a comment.
    if (key.contains(u'=') || key.contains(u'\n') || key.contains(u'\r') || key.startsWith(u';') || key.startsWith(u'#')
        || key.startsWith(u'['))
        throw IniFileError(pathError(m_path, QStringLiteral("键名“%1”不能保存").arg(key)).toStdString());
}

// Returns the index of the first match or -1. The scan goes on past the end of a section, so a key
// in a second section of the same name is found too. The names must already be trimmed; the lines
// are a parameter so that writeString() can search its copy.
qsizetype IniFile::findKey(const QList<Line>& lines, const QString& section, const QString& key) const
{
    bool inSection = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        if (line.kind == LineKind::Section)
            inSection = sameName(line.name, section);
        else if (inSection && line.kind == LineKind::Key && sameName(line.name, key))
            return i;
    }
    return -1;
}

QString IniFile::readString(const QString& section, const QString& key, const QString& def) const
{
    refresh();
    const qsizetype i = findKey(m_lines, section.trimmed(), key.trimmed());
    return i < 0 ? def : m_lines[i].value;
}

int IniFile::readInteger(const QString& section, const QString& key, int def) const
{
    int value = 0;
    // A missing key reads as an empty string, which is no number, so it gives def just as "key="
    // or "key=abc" does.
    return parseInteger(readString(section, key), value) ? value : def;
}

bool IniFile::readBool(const QString& section, const QString& key, bool def) const
{
    const QString s = readString(section, key);
    int value = 0;
    if (parseInteger(s, value))
        return value != 0;
    if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    return def;
}

bool IniFile::sectionExists(const QString& section) const
{
    refresh();
    const QString s = section.trimmed();
    for (const Line& line : m_lines)
        if (line.kind == LineKind::Section && sameName(line.name, s))
            return true;
    return false;
}

bool IniFile::valueExists(const QString& section, const QString& key) const
{
    refresh();
    return findKey(m_lines, section.trimmed(), key.trimmed()) >= 0;
}

QStringList IniFile::sections() const
{
    refresh();
    QStringList result;
    // A repeated section is listed once, in the spelling of its first header.
    for (const Line& line : m_lines)
        if (line.kind == LineKind::Section && !result.contains(line.name, Qt::CaseInsensitive))
            result.append(line.name);
    return result;
}

QStringList IniFile::keys(const QString& section) const
{
    QStringList result;
    for (const auto& [key, value] : sectionValues(section))
        result.append(key);
    return result;
}

QList<QPair<QString, QString>> IniFile::sectionValues(const QString& section) const
{
    refresh();
    const QString s = section.trimmed();
    QList<QPair<QString, QString>> result;
    QStringList seen;
    bool inSection = false;
    for (const Line& line : m_lines) {
        if (line.kind == LineKind::Section) {
            inSection = sameName(line.name, s);
        } else if (inSection && line.kind == LineKind::Key && !seen.contains(line.name, Qt::CaseInsensitive)) {
            seen.append(line.name);
            result.append({line.name, line.value});
        }
    }
    return result;
}

void IniFile::writeString(const QString& section, const QString& key, const QString& value)
{
    const QString s = section.trimmed();
    const QString k = key.trimmed();
    // The checks use the trimmed names, as " ;x" would be stored as ";x", and come before
    // refresh(), so a bad name throws without touching the disk.
    checkSection(s);
    checkKey(k);
    if (value.contains(u'\n') || value.contains(u'\r'))
        throw IniFileError(pathError(m_path, QStringLiteral("[%1] %2的值含有换行符").arg(s, k)).toStdString());
    refresh();

    QList<Line> lines = m_lines;
    if (const qsizetype i = findKey(lines, s, k); i >= 0) {
        // Keep the key as written and any spacing around '='.
        Line& line = lines[i];
        qsizetype valueStart = line.text.indexOf(u'=') + 1;
        // Skips the blanks after '=': with "Name = old" and the value "new" the line becomes "Name
        // = new".
        while (valueStart < line.text.size() && (line.text[valueStart] == u' ' || line.text[valueStart] == u'\t'))
            ++valueStart;
        line.text = line.text.left(valueStart) + value;
        // Trimmed to match what parseLine() would give for this line after a reload.
        line.value = value.trimmed();
    } else {
        qsizetype header = -1;
        for (qsizetype j = 0; j < lines.size() && header < 0; ++j)
            if (lines[j].kind == LineKind::Section && sameName(lines[j].name, s))
                header = j;
        const Line newKey = parseLine(k + u'=' + value);
        if (header >= 0) {
            // A new key goes after the last non-blank line of the section's first occurrence. With
            // the header at 3, keys at 4 and 5, a blank at 6 and the next header at 7, end goes
            // from 7 back to 6, and the blank line still separates the sections.
            qsizetype end = header + 1;
            while (end < lines.size() && lines[end].kind != LineKind::Section)
                ++end;
            while (end - 1 > header && lines[end - 1].kind == LineKind::Blank)
                --end;
            lines.insert(end, newKey);
        } else {
            // A new section is set off by one blank line, unless the file is empty or already ends
            // with one.
            if (!lines.isEmpty() && lines.last().kind != LineKind::Blank)
                lines.append(parseLine(QString()));
            lines.append(parseLine(u'[' + s + u']'));
            lines.append(newKey);
        }
    }
    commit(lines);
}

void IniFile::writeInteger(const QString& section, const QString& key, int value)
{
    writeString(section, key, QString::number(value));
}

void IniFile::writeBool(const QString& section, const QString& key, bool value)
{
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

// Removes each occurrence of the section, with the comments and blank lines up to the next header.
// When there is none, nothing is written, so a missing file is not created.
void IniFile::eraseSection(const QString& section)
{
    const QString s = section.trimmed();
    refresh();
    QList<Line> lines;
    bool inSection = false;
    bool found = false;
    for (const Line& line : m_lines) {
        if (line.kind == LineKind::Section) {
            inSection = sameName(line.name, s);
            found = found || inSection;
        }
        if (!inSection)
            lines.append(line);
    }
    if (found)
        commit(lines);
}

void IniFile::deleteKey(const QString& section, const QString& key)
{
    const QString s = section.trimmed();
    const QString k = key.trimmed();
    refresh();
    QList<Line> lines;
    bool inSection = false;
    bool found = false;
    for (const Line& line : m_lines) {
        if (line.kind == LineKind::Section)
            inSection = sameName(line.name, s);
        // Drops the duplicates as well; if only the first went, the next one would become the
        // key's value.
        if (inSection && line.kind == LineKind::Key && sameName(line.name, k)) {
            found = true;
            continue;
        }
        lines.append(line);
    }
    if (found)
        commit(lines);
}

}  // namespace lc
