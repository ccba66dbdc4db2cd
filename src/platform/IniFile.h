#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <stdexcept>

namespace lc {

// A settings file could not be read or written; the message names the path.
class IniFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A station settings file (Default.ini, PrintFormat.ini) with the semantics of
// the classic Windows profile functions:
// - section and key names compare case-insensitively (and ignore surrounding
//   spaces); values are trimmed of surrounding spaces; "key=" is an empty
//   value; the first of duplicate keys wins; a section that appears twice is
//   read as one, its first occurrence winning;
// - lines starting with ';' or '#' are comments; a line without '=' is kept
//   but is no key; keys above the first section belong to no section;
// - every write goes to disk at once, atomically, and keeps the case, order,
//   comments, blank lines and line ends of the rest of the file;
// - files are written as UTF-8 without BOM; a file that is not valid UTF-8 is
//   read as GBK and becomes UTF-8 on the next write;
// - every read first checks whether the file changed on disk and reloads it,
//   so two objects on the same path see each other's writes.
// An object is not safe for use from several threads at once.
class IniFile {
public:
    explicit IniFile(const QString& path);
    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;

    const QString& path() const { return m_path; }

    QString readString(const QString& section, const QString& key, const QString& def = {}) const;
    // Decimal, or hex as "0x1F" / "$1F" (up to 8 hex digits, taken as a 32-bit
    // pattern, so "$FFFFFFFF" is -1); def when missing or not such a number.
    int readInteger(const QString& section, const QString& key, int def) const;
    // An integer (0 false, others true) or "true"/"false" in any case; def
    // when missing or anything else.
    bool readBool(const QString& section, const QString& key, bool def) const;

    bool sectionExists(const QString& section) const;
    bool valueExists(const QString& section, const QString& key) const;
    QStringList sections() const;
    QStringList keys(const QString& section) const;
    QList<QPair<QString, QString>> sectionValues(const QString& section) const;

    // The writes throw IniFileError when the file cannot be written or when a
    // name or value cannot be stored in the format (an empty name, a line
    // break, '=' in a key, ']' in a section name, a key starting with ';',
    // '#' or '[').
    void writeString(const QString& section, const QString& key, const QString& value);
    void writeInteger(const QString& section, const QString& key, int value);
    void writeBool(const QString& section, const QString& key, bool value);  // "1" / "0"
    void eraseSection(const QString& section);
    void deleteKey(const QString& section, const QString& key);

private:
    enum class LineKind { Blank, Comment, Section, Key, Other };
    struct Line {
        QString text;  // as in the file, without the line end
        LineKind kind = LineKind::Other;
        QString name;   // section or key name
        QString value;  // trimmed value of a key
    };
    struct DiskStamp {
        bool exists = false;
        qint64 size = 0;
        qint64 mtimeNs = 0;
        qint64 ctimeNs = 0;
        quint64 inode = 0;
        bool operator==(const DiskStamp&) const = default;
    };

    static Line parseLine(const QString& text);
    static DiskStamp statFile(const QString& path);
    void refresh() const;
    void adopt(const QByteArray& raw, const DiskStamp& stamp) const;
    void commit(const QList<Line>& lines);
    void checkSection(const QString& section) const;
    void checkKey(const QString& key) const;
    qsizetype findKey(const QList<Line>& lines, const QString& section, const QString& key) const;

    QString m_path;
    mutable QList<Line> m_lines;
    mutable QByteArray m_raw;  // the bytes the lines came from
    mutable QString m_eol = QStringLiteral("\n");
    mutable DiskStamp m_stamp;
    mutable qint64 m_checkedAtNs = 0;  // when m_raw was last known to match the file
    mutable bool m_loaded = false;
};

}  // namespace lc
