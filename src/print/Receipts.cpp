/*
 * Turns a receipt format and a bill's rows into printer bytes, and sends those bytes or a cash
 * drawer command to a device. Formats are read and written through one shared table of areas. For
 * printing, receiptBytes walks the areas and lets ReceiptExpander replace the placeholders of each
 * template line, first from two static tables, then from a chain of special names that may query
 * the database. The bytes are complete before printReceipt opens a port, so a bad format or failed
 * look-up sends nothing. Inner errors travel as exceptions and become messages in printReceipt and
 * sendDrawerCommand.
 */
#include "print/Receipts.h"
#include "core/db/DbError.h"

#include "core/AmountInWords.h"
#include "core/Decimal.h"
#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/RecordSet.h"
#include "core/db/Database.h"
#include "platform/GbkCodec.h"
#include "platform/IniFile.h"
#include "platform/SafeWrite.h"
#include "platform/SerialLink.h"
#include "platform/UsbDrawer.h"
#include "platform/IoFailure.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>

#include <cstdio>

namespace lc {

namespace {

const QString kReceiptSection = QStringLiteral("Public");

struct Area {
    const char* section;
    const char* prefix;
};
// The order is tied to areaLines: index 0 is the title, 1 the data, 2 the footer. Changing it in
// one place alone would store lines under the wrong section.
constexpr Area kAreas[] = {{"Title", "T"}, {"Data", "D"}, {"Footer", "F"}};

// Maps an index of kAreas to its list, so one loop can handle the three areas. An index other than
// 0 or 1 gives the footer, so callers stay within 0..2.
QStringList& areaLines(ReceiptFormat& f, int area)
{
    return area == 0 ? f.title : area == 1 ? f.data : f.footer;
}
const QStringList& areaLines(const ReceiptFormat& f, int area)
{
    return area == 0 ? f.title : area == 1 ? f.data : f.footer;
}

// Ini values lose surrounding blanks; a line that has some, or that is
// itself wrapped in double quotes, is stored inside one more pair.
QString quotedLine(const QString& line)
{
    // front() and back() need a non-empty string, hence the isEmpty test before them.
    const bool blanks = !line.isEmpty() && (line.front().isSpace() || line.back().isSpace());
    // The size test keeps a line that is one lone quote character from counting as both its
    // opening and closing quote. A line "AB" that includes its quotes is stored as ""AB"".
    const bool quoted = line.size() >= 2 && line.startsWith(QLatin1Char('"')) && line.endsWith(QLatin1Char('"'));
    return blanks || quoted ? QLatin1Char('"') + line + QLatin1Char('"') : line;
}
// The inverse of quotedLine: it takes off one outer pair and no more, so a line with quotes of its
// own gets them back.
QString unquotedLine(const QString& value)
{
    if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
        return value.mid(1, value.size() - 2);
    return value;
}

// The outer handlers of printReceipt and sendDrawerCommand both get their text here, whatever type
// of exception arrives.
QString errorText(const std::exception& e)
{
    return db::failureText(e);
}

// --- placeholder names -------------------------------------------------------------

enum class Source { Header, Line };
// Two is fixed, while Qty and Price are resolved from the login state at each expansion. The
// static table can therefore serve expanders with different settings.
enum class Decimals { Two, Qty, Price };

// Tells which row a text placeholder reads, the bill's header or the line being printed, and from
// which column.
struct TextName {
    Source source;
    const char* column;
};
struct NumberName {
    Source source;
    const char* column;
    Decimals decimals;
};

// Keys are lower case because value() lowers a placeholder's name before the look-up; a key with a
// capital would not be found. The columns point at string literals, which live as long as the
// table.
const QHash<QString, TextName>& textNames()
{
    // Built on the first call and shared afterwards. The language guarantees that a local static
    // is initialized once, even when several threads arrive together.
    static const QHash<QString, TextName> names = [] {
        QHash<QString, TextName> h;
        for (const char* c : {"ID", "JBRBM", "JBRMC", "DWBM", "DWMC", "CKMC", "RQ", "JBR", "GBR"})
            h.insert(QString::fromLatin1(c).toLower(), {Source::Header, c});
        // Here the placeholder and the column differ: jsfs prints the header's JSFSMC, while
        // jsfs_jb below prints MC of the line row.
        h.insert(QStringLiteral("jsfs"), {Source::Header, "JSFSMC"});
        for (const char* c : {"SPBM", "SPHH", "SPMC", "PPMC", "TZMC", "YSBM", "YSMC", "CMBM", "CMMC", "CMFB", "JLDW"})
            h.insert(QString::fromLatin1(c).toLower(), {Source::Line, c});
        h.insert(QStringLiteral("jsfs_jb"), {Source::Line, "MC"});
        return h;
    }();
    return names;
}

// value() asks textNames first, so a name entered in both tables would be treated as text and lose
// its number format.
const QHash<QString, NumberName>& numberNames()
{
    static const QHash<QString, NumberName> names = [] {
        QHash<QString, NumberName> h;
        h.insert(QStringLiteral("sl"), {Source::Line, "SL", Decimals::Qty});
        h.insert(QStringLiteral("yj"), {Source::Line, "YJ", Decimals::Price});
        h.insert(QStringLiteral("dj"), {Source::Line, "DJ", Decimals::Price});
        h.insert(QStringLiteral("dj_lsj"), {Source::Line, "DJ_LSJ", Decimals::Price});
        for (const char* c : {"ZK", "SE", "JE", "HJ"})
            h.insert(QString::fromLatin1(c).toLower(), {Source::Line, c, Decimals::Two});
        h.insert(QStringLiteral("zke"), {Source::Line, "ZKJE", Decimals::Two});
        for (const char* c : {"ZHJ", "TJE", "YJS", "XJS", "WJS", "ZZK", "YHE", "SK", "ZL", "BCJF", "CSJE", "QXJE", "YYJE",
                              "BBYE"})
            h.insert(QString::fromLatin1(c).toLower(), {Source::Header, c, Decimals::Two});
        // Pairs of placeholder and header column for names that differ from their column: kdsl
        // reads SL1, bbsk reads XJ1.
        const std::pair<const char*, const char*> shift[] = {
            {"kdsl", "SL1"},    {"tdsl", "SL2"},    {"czsl", "SL3"},    {"bbsk", "XJ1"},    {"bbtk", "XJ2"},
            {"bbcz", "XJ3"},    {"yjs_jb", "YJS1"}, {"ejs_jb", "EJS1"}, {"wjs_jb", "WJS1"}, {"tje_jb", "TJE1"},
            {"zzk_jb", "ZZK1"}};
        for (const auto& [name, column] : shift)
            h.insert(QString::fromLatin1(name), {Source::Header, column, Decimals::Two});
        h.insert(QStringLiteral("jsje_jb"), {Source::Line, "YE", Decimals::Two});
        return h;
    }();
    return names;
}

// A value of the row: empty (or 0) for an invalid row, a thrown
// RecordSetError for a field the row lacks.
QString rowText(const RecordRow& row, const char* column)
{
    return row.isValid() ? row.text(QString::fromLatin1(column)) : QString();
}
Decimal rowDecimal(const RecordRow& row, const char* column)
{
    return row.isValid() ? row.decimal(QString::fromLatin1(column)) : Decimal();
}

// One placeholder found in a line: [begin, end) in the line and its text
// between the separators.
struct Placeholder {
    qsizetype begin;
    qsizetype end;
    QString body;
};

// Finds the first complete placeholder at or after from. With brackets as separators, A[sl,6]B
// gives begin 1, end 7 and the body sl,6. An unclosed left separator gives nullopt, so the callers
// copy the rest of the line as plain text.
std::optional<Placeholder> nextPlaceholder(const QString& line, qsizetype from, const QString& left,
                                           const QString& right)
{
    const qsizetype l = line.indexOf(left, from);
    if (l < 0)
        return std::nullopt;
    // Starting behind the left separator lets both separators be the same character, such as %,
    // without matching one occurrence twice.
    const qsizetype r = line.indexOf(right, l + left.size());
    if (r < 0)
        return std::nullopt;
    return Placeholder{l, r + right.size(), line.mid(l + left.size(), r - l - left.size())};
}

// Splits "name,width" (trimmed); width 0 without a comma.
std::pair<QString, int> nameAndWidth(const QString& body)
{
    // The first comma splits the body: "sl, 6" gives sl and 6. What follows is taken whole as the
    // width, so "sl,6,2" is refused for the width "6,2".
    const QString t = body.trimmed();
    const qsizetype comma = t.indexOf(QLatin1Char(','));
    if (comma < 0)
        return {t, 0};
    const QString name = t.left(comma).trimmed();
    const QString widthText = t.mid(comma + 1).trimmed();
    bool ok = false;
    const int width = widthText.toInt(&ok);
    if (!ok)
        throw ReceiptError(QStringLiteral("打印变量[%1]的宽度[%2]不是合法的整数！").arg(name, widthText));
    // A negative width passes here: padText refuses it when printing, and previewReceiptLine
    // raises it to 0.
    return {name, width};
}

// The tail of the text that takes at most maxBytes GBK bytes, never half a
// double-byte character.
QString rightByGbkBytes(const QString& text, int maxBytes)
{
    // Walks back from the end and adds up byte widths until the next character would not fit.
    // 1234.50 cut to 5 bytes gives 34.50. When a two-byte character does not fit the last free
    // byte, the result is one byte short and padText fills the gap.
    int used = 0;
    qsizetype i = text.size();
    while (i > 0) {
        // A surrogate pair is one character in two QChars, so both are taken together; half a pair
        // cannot be encoded.
        const qsizetype step = (text[i - 1].isLowSurrogate() && i >= 2 && text[i - 2].isHighSurrogate()) ? 2 : 1;
        const int width = text[i - 1].unicode() < 0x80 ? 1 : gbkLength(text.mid(i - step, step));
        if (used + width > maxBytes)
            break;
        used += width;
        i -= step;
    }
    return text.mid(i);
}

// A blank-line count as the printer reads it: not a number is 0; the number
// of empty lines is the count + 1, none for a negative count.
int blankLines(const QString& count, const char* key)
{
    // Worked values: 0 gives 1 line, 2 gives 3, -1 gives none. Empty text is not a number and
    // gives 1.
    bool ok = false;
    const int n = count.trimmed().toInt(&ok);
    if (!ok)
        return 1;
    // Tested before 1 is added, so a huge typed count can neither overflow nor fill the receipt
    // with empty lines.
    if (n > kMaxReceiptBlankLines)
        throw ReceiptError(QStringLiteral("小票格式的%1[%2]超出允许范围[0 - %3]！")
                               .arg(QString::fromUtf8(key), count.trimmed())
                               .arg(kMaxReceiptBlankLines));
    return n < 0 ? 0 : n + 1;
}

const QByteArray kLineEnd("\r\n", 2);

// Both failures of the COM branch begin with this text: no device for the channel, and a failed
// transfer.
QString openFailed(const QString& port)
{
    return QStringLiteral("未能打开") + port + QStringLiteral("端口！");
}

// Runs the drawer command as a program: only an absolute path to an
// executable file, started without a shell and without arguments.
void runDrawerProgram(const QString& command)
{
    const QString program = command.trimmed();
    // An empty channel with no command set also ends up here, so the message speaks of the port as
    // well as the command.
    if (program.isEmpty())
        throw DeviceError(QStringLiteral("没有设置钱箱的端口或指令。"));
    const QFileInfo info(program);
    // What a relative path points to would depend on the working directory of the process.
    if (!info.isAbsolute())
        throw DeviceError(QStringLiteral("钱箱指令[%1]不是程序的完整路径。").arg(program));
    if (!info.isFile() || !info.isExecutable())
        throw DeviceError(QStringLiteral("找不到可以运行的程序[%1]。").arg(program));
    // The program runs on by itself, so success means that it was started, not that it did its
    // work. Passing program and arguments separately keeps a path with blanks in one piece.
    if (!QProcess::startDetached(program, {}))
        throw DeviceError(QStringLiteral("无法启动程序[%1]。").arg(program));
}

} // namespace

// --- format files -----------------------------------------------------------------------

const QStringList& receiptPorts()
{
    // kDriverPort at the end is the value that printReceipt compares the port with to send a raw
    // print job instead of writing to an LPT port.
    static const QStringList ports{QStringLiteral("LPT1"), QStringLiteral("LPT2"), QStringLiteral("LPT3"), kDriverPort};
    return ports;
}

ReceiptFormat readReceiptFormat(const QString& path)
{
    ReceiptFormat f;
    try {
        const IniFile ini(path);
        f.port = ini.readString(kReceiptSection, QStringLiteral("XPPort"), QStringLiteral("LPT1"));
        f.printer = ini.readString(kReceiptSection, QStringLiteral("XPPrinter"));
        // The counts stay text here and are judged by blankLines at print time, so a badly typed
        // count does not keep the format from loading.
        f.blankBefore = ini.readString(kReceiptSection, QStringLiteral("KH_BT"), QStringLiteral("0"));
        f.blankAfter = ini.readString(kReceiptSection, QStringLiteral("KH_BW"), QStringLiteral("0"));
        f.cutPaper = ini.readBool(kReceiptSection, QStringLiteral("QZ_Auto"), false);
        for (int a = 0; a < 3; ++a) {
            const QString section = QString::fromLatin1(kAreas[a].section);
            // The cap stops a huge Count from looping over keys that do not exist. A negative
            // Count leaves the area empty because the loop does not run.
            const int count = std::min(ini.readInteger(section, QStringLiteral("Count"), 0), kMaxReceiptAreaLines);
            QStringList& lines = areaLines(f, a);
            for (int i = 0; i < count; ++i)
                lines << unquotedLine(ini.readString(section, QString::fromLatin1(kAreas[a].prefix) + QString::number(i)));
        }
    } catch (const IniFileError&) {
        // Returns a fresh object because f may be half filled when the exception arrives.
        return ReceiptFormat{};
    }
    return f;
}

void writeReceiptFormat(const QString& path, const ReceiptFormat& format)
{
    // Written into a copy beside the file, then moved over it in one step.
    try {
        PendingFile pending(path);
        // The old contents are copied first so that sections other than the four rewritten below
        // survive the save. The copy has to be made before IniFile opens the temporary path.
        if (QFileInfo::exists(path)) {
            QFile old(path);
            if (!old.open(QIODevice::ReadOnly))
                throw IniFileError(QStringLiteral("无法读取文件[%1]：%2").arg(path, fileFailureText(old)).toStdString());
            pending.write(old.readAll());
        }
        IniFile ini(pending.temporaryPath());
        ini.eraseSection(kReceiptSection);
        ini.writeString(kReceiptSection, QStringLiteral("XPPort"), format.port);
        ini.writeString(kReceiptSection, QStringLiteral("KH_BT"), format.blankBefore);
        ini.writeString(kReceiptSection, QStringLiteral("KH_BW"), format.blankAfter);
        ini.writeBool(kReceiptSection, QStringLiteral("QZ_Auto"), format.cutPaper);
        for (int a = 0; a < 3; ++a) {
            const QString section = QString::fromLatin1(kAreas[a].section);
            const QStringList& lines = areaLines(format, a);
            // Erasing removes keys beyond the new Count: a title that shrinks from 10 lines to 4
            // would otherwise keep T4 to T9 in the file.
            ini.eraseSection(section);
            ini.writeInteger(section, QStringLiteral("Count"), int(lines.size()));
            for (int i = 0; i < lines.size(); ++i)
                ini.writeString(section, QString::fromLatin1(kAreas[a].prefix) + QString::number(i), quotedLine(lines[i]));
        }
        // Changes to ini must come before this step, which puts the pending copy in place of the
        // old file.
        pending.commit();
    } catch (const SafeWriteError& e) {
        // Gives callers one exception type to catch; an IniFileError thrown above passes through
        // unchanged.
        throw IniFileError(e.what());
    }
}

// --- lines ----------------------------------------------------------------------------------

QString padText(const QString& text, int width, bool leftAligned)
{
    if (width < 0)
        throw ReceiptError(QStringLiteral("打印变量的宽度[%1]不能小于0！").arg(width));
    if (width == 0)
        return text;
    // The fill is computed from the kept text, not from the original: two Chinese characters at
    // width 3 leave one character of two bytes and one blank.
    if (leftAligned) {
        QString kept = leftByGbkBytes(text, width);
        return kept + QString(width - gbkLength(kept), QLatin1Char(' '));
    }
    // Keeping the end holds the decimals in their column: 12.50 at width 8 gets three blanks in
    // front.
    const QString kept = rightByGbkBytes(text, width);
    return QString(width - gbkLength(kept), QLatin1Char(' ')) + kept;
}

// Holds a reference to the login state and a database pointer it does not own, so both must
// outlive the expander. The time is fixed here, so repeated now placeholders on a receipt agree.
ReceiptExpander::ReceiptExpander(const LoginState& state, db::Database* db, const QDateTime& now)
    : m_state(state), m_db(db), m_now(now)
{
}

// Fetches one value for a placeholder. No database or a null result gives empty text, which
// padText then widens to blanks, so the columns behind it keep their place.
QString ReceiptExpander::lookup(const QString& sql, const QVariantList& params, bool numeric) const
{
    if (!m_db)
        return {};
    const QVariant v = m_db->scalar(sql, params);
    if (v.isNull())
        return {};
    // Numbers arrive as exact text on both kinds: shown in their shortest form.
    return numeric ? Decimal::fromVariant(v).toString() : v.toString();
}

// Resolves one name through the text table, the number table and then the special names; the first
// match wins. leftAligned is an output that tells padText which end to keep and which side to
// fill.
QString ReceiptExpander::value(const QString& name, const RecordRow& header, const RecordRow& line,
                               bool& leftAligned) const
{
    // The number table and zk_add_tj switch this to false. Look-up results keep it, so a number
    // such as ljjf is left-aligned and is cut at its end.
    leftAligned = true;
    const QString key = name.toLower();
    if (const auto t = textNames().constFind(key); t != textNames().cend())
        return rowText(t->source == Source::Header ? header : line, t->column);
    if (const auto n = numberNames().constFind(key); n != numberNames().cend()) {
        leftAligned = false;
        const int decimals = n->decimals == Decimals::Qty     ? m_state.qtyDecimals
                             : n->decimals == Decimals::Price ? m_state.priceDecimals
                                                              : 2;
        return formatNumberText(12, decimals, false, rowDecimal(n->source == Source::Header ? header : line, n->column));
    }
    // A computed value without a column of its own: ZZK 5.00 and TJE 2.50 give 7.50.
    if (key == QLatin1String("zk_add_tj")) {
        leftAligned = false;
        return formatNumberText(12, 2, false, rowDecimal(header, "ZZK") + rowDecimal(header, "TJE"));
    }
    if (key == QLatin1String("czybm"))
        return m_state.operatorCode;
    if (key == QLatin1String("czymc"))
        return m_state.operatorName;
    if (key == QLatin1String("now"))
        return m_now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (key == QLatin1String("jqh"))
        return m_state.hostName;

    // Look-ups by the partner of the bill or the goods of the line.
    const auto partner = [&] { return QVariantList{rowText(header, "DWBM")}; };
    // Being lambdas, these read the row when a look-up asks for the value, so a missing SPBM field
    // throws for the names that need it and not for others.
    const auto goods = [&] { return QVariantList{rowText(line, "SPBM")}; };
    if (key == QLatin1String("ljjf"))
        return lookup(QStringLiteral("select LJJF from BM_WLDW where BM=?"), partner(), true);
    if (key == QLatin1String("syjf"))
        return lookup(QStringLiteral("select SYJF from BM_WLDW where BM=?"), partner(), true);
    if (key == QLatin1String("txm"))
        return lookup(QStringLiteral("select TM from BM_SP where BM=?"), goods());
    if (key == QLatin1String("hwbh"))
        return lookup(QStringLiteral("select HWBH from BM_SP where BM=?"), goods());
    if (key == QLatin1String("kcsl")) {
        if (!m_db)
            return {};
        // In SQL a sum over no rows is null, so goods without a matching stock row print empty
        // text, not 0.
        const QVariant sum = m_db->scalar(QStringLiteral("select sum(KCSL) from KC_KCDTB where CKBM=? and SPBM=?"),
                                          {rowText(header, "CKBM"), rowText(line, "SPBM")});
        // A sum may come back as a binary double on SQLite: back to the column's 4 places.
        return sum.isNull() ? QString() : Decimal::fromVariant(sum).rounded(4).toString();
    }
    if (key == QLatin1String("dwlb"))
        return lookup(QStringLiteral("select L.MC from BM_WLDW W,BM_DWLB L where W.LB=L.BM and W.BM=?"), partner());
    if (key == QLatin1String("hyjb"))
        return lookup(QStringLiteral("select J.MC from BM_WLDW W,BM_HYJB J where W.HYJB=J.BM and W.BM=?"), partner());
    // Comes before the query, so a card set through setMemberCard is printed even without a
    // database.
    if (key == QLatin1String("hykh") && !m_memberCard.isEmpty())
        return m_memberCard;
    if (key == QLatin1String("hykh"))
        return lookup(QStringLiteral("select CARD from HY_CARD where KHBM=?"), partner());
    if (key == QLatin1String("qz_all"))
        return lookup(QStringLiteral("select WLYE from BM_WLDW where BM=?"), partner(), true);
    // WLYE less the WJS of the header: 150 and 30 give 120.
    if (key == QLatin1String("qz_prior")) {
        const QVariant wlye =
            m_db ? m_db->scalar(QStringLiteral("select WLYE from BM_WLDW where BM=?"), partner()) : QVariant();
        return (Decimal::fromVariant(wlye) - rowDecimal(header, "WJS")).toString();
    }
    // Returns the name as it was typed, not the lowered key, so a misspelt placeholder can be
    // recognized on paper.
    return name;
}

QString ReceiptExpander::expandReceiptLine(const RecordRow& header, const RecordRow& line, const QString& templ) const
{
    // Two empty separators would match at each position without moving forward, and the loop below
    // would not end; the brackets take their place.
    const QString& left = m_state.receiptSepLeft.isEmpty() ? QStringLiteral("[") : m_state.receiptSepLeft;
    const QString& right = m_state.receiptSepRight.isEmpty() ? QStringLiteral("]") : m_state.receiptSepRight;
    QString out;
    qsizetype pos = 0;
    while (const auto p = nextPlaceholder(templ, pos, left, right)) {
        // Copies the plain text since the previous placeholder. pos counts in templ, not in out,
        // which is what keeps inserted values out of the search.
        out += QStringView(templ).mid(pos, p->begin - pos);
        const auto [name, width] = nameAndWidth(p->body);
        bool leftAligned = true;
        const QString v = value(name, header, line, leftAligned);
        out += padText(v, width, leftAligned);
        pos = p->end;
    }
    out += QStringView(templ).mid(pos);
    return out;
}

// Runs the same scan as expandReceiptLine, but needs no bill and no database because the name
// stands in for the value.
QString previewReceiptLine(const QString& templ, const QString& sepLeft, const QString& sepRight)
{
    const QString left = sepLeft.isEmpty() ? QStringLiteral("[") : sepLeft;
    const QString right = sepRight.isEmpty() ? QStringLiteral("]") : sepRight;
    QString out;
    qsizetype pos = 0;
    while (const auto p = nextPlaceholder(templ, pos, left, right)) {
        out += QStringView(templ).mid(pos, p->begin - pos);
        try {
            const auto [name, width] = nameAndWidth(p->body);
            out += padText(name, std::max(width, 0), numberNames().contains(name.toLower()) ? false : true);
        } catch (const ReceiptError&) {
            // A width that is not an integer shows the placeholder as typed, separators included,
            // and the scan goes on. One typing error therefore does not blank the whole line.
            out += QStringView(templ).mid(p->begin, p->end - p->begin);
        }
        pos = p->end;
    }
    out += QStringView(templ).mid(pos);
    return out;
}

QByteArray receiptBytes(const ReceiptFormat& format, const RecordSet& header, RecordSet& lines,
                        const ReceiptExpander& expander)
{
    // A format can also be built in memory without the cap in readReceiptFormat, so the limit is
    // enforced again before output.
    for (int a = 0; a < 3; ++a) {
        if (areaLines(format, a).size() > kMaxReceiptAreaLines)
            throw ReceiptError(QStringLiteral("小票格式的行数超出允许范围！"));
    }
    QByteArray out("\x1C\x26", 2);
    const auto emptyLines = [&](int n) {
        for (int i = 0; i < n; ++i)
            out += kLineEnd;
    };
    // Serves all three areas: the header row stays the same and the caller chooses the line row.
    // The text becomes GBK after expansion, so inserted values are converted along with the
    // template's own text.
    const auto write = [&](const QStringList& templates, const RecordRow& line) {
        for (const QString& t : templates)
            out += toGbk(expander.expandReceiptLine(header.current(), line, t)) + kLineEnd;
    };
    // Both counts are evaluated before the title is written, so a bad count for the end of the
    // receipt throws before look-ups run.
    const int before = blankLines(format.blankBefore, "表头空行");
    const int after = blankLines(format.blankAfter, "表尾空行");

    emptyLines(before);
    write(format.title, lines.current());
    // The whole data area is repeated for each row: 3 template lines and 4 rows give 12 printed
    // lines.
    for (int r = 0; r < lines.rowCount(); ++r)
        write(format.data, lines.row(r));
    // The title used whichever row was current on entry; from here the footer reads the first row.
    lines.first();
    write(format.footer, lines.current());
    emptyLines(after);
    if (format.cutPaper)
        out += QByteArray("\x1B\x69", 2);
    out += QByteArray("\x1C\x2E", 2);
    return out;
}

bool printReceipt(const ReceiptFormat& format, const RecordSet& header, RecordSet& lines, const LoginState& state,
                  db::Database* db, Interaction& ui, const QString& memberCard)
{
    const QString failed = QStringLiteral("打印失败！原因：");
    try {
        // No time is passed, so the now placeholder shows the moment of printing.
        ReceiptExpander expander(state, db);
        expander.setMemberCard(memberCard);
        const QByteArray bytes = receiptBytes(format, header, lines, expander);
        const QString port = format.port.trimmed();
        if (port == kDriverPort) // the format's printer, else the station's, else the default one
            sendRawPrintJob(state.portDevices,
                            format.printer.trimmed().isEmpty() ? state.portDevices.printer : format.printer, bytes);
        else
            writeToPrinterPort(state.portDevices, port, bytes);
    } catch (const std::exception& e) {
        ui.message(kShortPromptCaption, failed + errorText(e), MsgIcon::Warning);
        return false;
    }
    return true;
}

// --- cash drawer ---------------------------------------------------------------------------------

QByteArray drawerCommandBytes(const QString& drawerCommand)
{
    // Runs parallel to lengths. Some commands contain a zero byte, so their length cannot be
    // measured: row 2 would seem to end after two bytes.
    static const char* const commands[] = {
        "\x1B\x70\x07",         "\x1B\x70\x00\x11\x08", "\x1B\x70\x00\x05\xFF", "\x1B\x70\x00\x32\xC8",
        "\x1B\x70\x00\x3C\xFF", "\x1B\x70\x00\x3C\xF0", "\x1B\x70\x00\x64\x96"};
    static const int lengths[] = {3, 5, 5, 5, 5, 5, 5};
    int number = 4;
    const QString head = drawerCommand.left(2);
    // Plain digits are required because toInt would also accept a sign or a leading blank, as in
    // +3.
    const bool digits = !head.isEmpty()
                        && std::all_of(head.begin(), head.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    if (digits) {
        const int n = head.toInt();
        // 5 and 05 both pick row 5. 12 is out of range and leaves row 4, which also keeps the
        // index below within the table.
        if (n >= 1 && n <= 7)
            number = n;
    }
    return QByteArray(commands[number - 1], lengths[number - 1]);
}

// Gathers the drawer's values into a struct of its own, so sendDrawerCommand needs no access to
// the login state.
DrawerSettings drawerSettings(const LoginState& state)
{
    return DrawerSettings{state.drawerChannel, state.drawerBaud, state.drawerCommand, state.portDevices};
}

// The channel tests run in order and the first that fits wins; a channel that fits none, an empty
// one included, reaches the program call at the end. The two USB failures return their own
// wording, while exceptions get the general prefix in the last handler.
std::optional<QString> sendDrawerCommand(const DrawerSettings& settings)
{
    const QByteArray command = drawerCommandBytes(settings.command);
    const QString channel = settings.channel.trimmed();
    try {
        if (channel.contains(QLatin1String("LPT"), Qt::CaseInsensitive)) {
            writeToPrinterPort(settings.devices, channel, command);
            return std::nullopt;
        }
        if (channel.contains(QLatin1String("USB"), Qt::CaseInsensitive)) {
            // A device that is a serial port is driven at the baud rate
            // (an unusable rate is refused by the serial link).
            const auto port = makeUsbDrawerPort(settings.devices, settings.baud.trimmed().toInt());
            if (!port->load()) {
                QString text = QStringLiteral("打开端口读写接口(PortApi.dll)失败！");
                if (!port->errorString().isEmpty())
                    text += QLatin1Char('\n') + port->errorString();
                return text;
            }
            port->getUsbPort();
            if (!port->isConnect(channel))
                return QStringLiteral("打印机联机失败！");
            port->sendData(channel, command);
            return std::nullopt;
        }
        if (channel == kDriverPort) {
            sendRawPrintJob(settings.devices, settings.devices.printer, command);
            return std::nullopt;
        }
        if (channel.contains(QLatin1String("COM"), Qt::CaseInsensitive)) {
            const auto device = comDevice(settings.devices, channel);
            if (!device)
                throw DeviceError(openFailed(channel));
            bool ok = false;
            const int baud = settings.baud.trimmed().toInt(&ok);
            // Checked here and not left to the serial link as in the USB branch, so the message
            // can quote the value as typed.
            if (!ok || baud <= 0)
                throw DeviceError(QStringLiteral("波特率[%1]不是合法的整数！").arg(settings.baud.trimmed()));
            // This inner handler puts the name of the port before the link's own message; the
            // outer one then adds the general prefix.
            try {
                SerialLink::send(*device, baud, command);
            } catch (const DeviceError& e) {
                throw DeviceError(openFailed(channel) + QLatin1Char('\n') + e.message());
            }
            return std::nullopt;
        }
        // Here the command setting is a path, and the bytes looked up at the top play no part.
        runDrawerProgram(settings.command);
        return std::nullopt;
    } catch (const std::exception& e) {
        return QStringLiteral("弹出钱箱失败！原因：") + errorText(e);
    }
}

bool openCashDrawer(const DrawerSettings& settings, Interaction& ui)
{
    const auto failure = sendDrawerCommand(settings);
    if (failure)
        ui.message(kShortPromptCaption, *failure, MsgIcon::Warning);
    return !failure;
}

} // namespace lc
