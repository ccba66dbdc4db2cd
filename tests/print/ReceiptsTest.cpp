// Text receipts and the cash drawer, compared byte by byte: the framing and
// blank lines, placeholders padded and cut in GBK bytes, one left-to-right
// expansion pass, the look-ups on both databases, the printer ports, and
// every drawer channel (a pseudo-terminal pair from socat for the serial one,
// a fake port library for USB, a fake lp for the printer driver).
#include "print/Receipts.h"

#include "core/LoginState.h"
#include "core/RecordSet.h"
#include "platform/GbkCodec.h"
#include "platform/IniFile.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSerialPort>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

using namespace lc;
using lc::test::field;
using lc::test::ScriptedInteraction;

using lc::test::dec;

namespace {

// Builds expected output from UTF-8 literals, converting each part to GBK. Line breaks pass
// through unchanged because GBK keeps ASCII as it is.
QByteArray bytes(std::initializer_list<const char*> parts)
{
    QByteArray out;
    for (const char* p : parts)
        out += toGbk(QString::fromUtf8(p));
    return out;
}

// A file that can't be opened gives a marker text, so a failed comparison tells a missing file
// from an empty one.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Polls every 20 ms and tests the condition before the clock, so a condition that already holds
// succeeds even with ms at 0. The limit is checked between calls; a slow condition can overrun it.
bool waitFor(const std::function<bool()>& done, int ms = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QThread::msleep(20);
    }
    return true;
}

// An ASSERT leaves only this helper, not the calling test, and it needs a void return type. The
// file is closed before it gets its execute bit, so the script is complete on disk by the time it
// can be run.
void writeScript(const QString& path, const QByteArray& body)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("#!/bin/sh\n" + body);
    f.close();
    f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
}

// A receipt is built in this order: start mark, blank lines, title, data, footer, blank lines, the
// optional cut, end mark. The expected byte strings below are put together from these constants in
// that order.
const QByteArray kStart("\x1C\x26", 2);
const QByteArray kEnd("\x1C\x2E", 2);
const QByteArray kCut("\x1B\x69", 2);
const QByteArray kCrLf("\r\n", 2);

// A bill header and its lines in memory, the login state and a device file
// for LPT1.
class ReceiptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        for (const char* f : {"ID", "DWBM", "DWMC", "CKBM", "JSFSMC"})
            header.defineField(field(QString::fromLatin1(f), FieldType::Text));
        for (const char* f : {"YJS", "ZZK", "TJE", "WJS"})
            header.defineField(field(QString::fromLatin1(f), FieldType::Decimal, {}, 2));
        header.openEmpty();
        header.appendRow();
        setHeader("ID", QStringLiteral("XS0101240312-0001"));
        setHeader("DWBM", QStringLiteral("H0001"));
        for (const char* f : {"SPBM", "SPMC"})
            lines.defineField(field(QString::fromLatin1(f), FieldType::Text));
        // The lines store four decimals, more than the receipt prints. The printed digits come
        // from qtyDecimals and priceDecimals in the login state, so a quantity of 2 prints as 2
        // and an amount of 30 as 30.00.
        for (const char* f : {"SL", "DJ", "JE"})
            lines.defineField(field(QString::fromLatin1(f), FieldType::Decimal, {}, 4));
        // The lines start without rows. Tests that print data add their own, and the framing test
        // relies on a receipt working with none.
        lines.openEmpty();

        state.operatorCode = QStringLiteral("001");
        state.operatorName = QStringLiteral("张三");
        state.hostName = QStringLiteral("POS-1");
        state.qtyDecimals = 0;
        state.priceDecimals = 2;
        lptFile = dir.filePath(QStringLiteral("lp0"));
        // Creates an empty file to act as the LPT1 device. The other two entries stay empty, which
        // means the port isn't mapped, and printing to LPT2 has to fail.
        QFile f(lptFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        state.portDevices.lpt = {lptFile, QString(), QString()};
    }
    void setHeader(const char* f, const QVariant& v) { ASSERT_TRUE(header.setValue(0, QString::fromLatin1(f), v)); }
    // Leaves SPBM and DJ unset, because the tests using this fixture print just the name, the
    // quantity and the amount.
    void addLine(const QString& spmc, const char* sl, const char* je)
    {
        const int r = lines.appendRow();
        lines.setValue(r, QStringLiteral("SPMC"), spmc);
        lines.setValue(r, QStringLiteral("SL"), QVariant::fromValue(dec(sl)));
        lines.setValue(r, QStringLiteral("JE"), QVariant::fromValue(dec(je)));
    }
    // Builds a new expander for each call, so a change to the login state, such as other
    // separators, takes effect at once. The clock is fixed to make [now] predictable, and without
    // a database the values come from memory alone.
    QString expand(const QString& templ)
    {
        const ReceiptExpander e(state, nullptr, QDateTime(QDate(2024, 3, 12), QTime(9, 5, 7)));
        return e.expandReceiptLine(header.current(), lines.current(), templ);
    }
    // No time is passed here, unlike in expand(), so formats compared byte by byte through this
    // helper should not contain [now].
    QByteArray receipt(const ReceiptFormat& f)
    {
        return receiptBytes(f, header, lines, ReceiptExpander(state, nullptr));
    }

    QTemporaryDir dir;
    // Declared before the two record sets because they hold its address. It is therefore built
    // first and destroyed after them.
    ScriptedInteraction ui;
    RecordSet header{&ui};
    RecordSet lines{&ui};
    LoginState state;
    QString lptFile;
};

TEST_F(ReceiptTest, FramingAndBlankLines)
{
    ReceiptFormat f;
    f.title = {QStringLiteral("ABC")};
    // With the default count of 0 there is still one blank line on each side: start mark, CRLF,
    // ABC and its CRLF, CRLF, end mark.
    EXPECT_EQ(receipt(f), kStart + kCrLf + "ABC" + kCrLf + kCrLf + kEnd);
    f.cutPaper = true;
    EXPECT_EQ(receipt(f), kStart + kCrLf + "ABC" + kCrLf + kCrLf + kCut + kEnd);

    // Blank lines: count + 1; not a number counts 0; negative writes none.
    struct Case {
        const char* count;
        int empties;
    } const cases[] = {{"0", 1}, {"2", 3}, {"x", 1}, {"", 1}, {"-1", 0}, {"99", 100}};
    f.cutPaper = false;
    // A single empty title line prints as a bare CRLF. That is the one in the middle of the
    // expected bytes, between the two runs of blank lines.
    f.title = {QString()};
    for (const Case& c : cases) {
        f.blankBefore = f.blankAfter = QString::fromLatin1(c.count);
        const QByteArray empties = kCrLf.repeated(c.empties);
        EXPECT_EQ(receipt(f), kStart + empties + kCrLf + empties + kEnd) << c.count;
    }
    // 99 is the largest count accepted and gives 100 blank lines. 100 is refused with an exception
    // and not cut down to the limit.
    f.blankAfter = QStringLiteral("100");
    EXPECT_THROW(receipt(f), ReceiptError);
}

TEST_F(ReceiptTest, PlaceholdersPadAndCutInGbkBytes)
{
    // ZZK stays unset, so [zk_add_tj] prints TJE alone, 3.50 in a width of 8 with four blanks in
    // front.
    setHeader("YJS", QVariant::fromValue(dec("12.5")));
    setHeader("TJE", QVariant::fromValue(dec("3.5")));
    setHeader("JSFSMC", QStringLiteral("现金"));
    addLine(QStringLiteral("ABCDEFGH"), "2", "1234.56");
    // Numbers are padded on the left and texts on the right, so 12.50 in a width of 10 gets five
    // blanks before it. Cutting follows the same side: a text loses its end and a number its
    // beginning. A width of 0 means no padding and no cut.
    struct Case {
        const char* templ;
        const char* line;
    } const cases[] = {
        {"[yjs,10]", "     12.50"},
        {"[zzk,10]", "          "}, // 0 prints nothing
        {"[spmc,6]|", "ABCDEF|"},
        {"[je,4]", "4.56"},           // right-aligned: the end stays
        {"[je]", "1234.56"},
        {"[sl,3]", "  2"},            // quantity decimals 0
        {"[id]", "XS0101240312-0001"},
        {"[xyz,5]|", "xyz  |"},       // unknown: the name itself
        {"[ SPMC , 3 ]", "ABC"},      // names in any case, blanks ignored
        {"[jsfs,6]|", "现金  |"},
        {"合计[zk_add_tj,8]", "合计    3.50"},
        {"[czybm]-[czymc]@[jqh]", "001-张三@POS-1"},
        {"[now]", "2024-03-12 09:05:07"},
        {"x] [id,2] [", "x] XS ["},  // a right separator before, a left one without its pair
        {"[spmc,0]", "ABCDEFGH"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(expand(QString::fromUtf8(c.templ)), QString::fromUtf8(c.line)) << c.templ;
    EXPECT_THROW(expand(QStringLiteral("[je,x]")), ReceiptError);
    EXPECT_THROW(expand(QStringLiteral("[je,-2]")), ReceiptError);
    // A known placeholder whose column is absent raises the record set's own error. An unknown
    // name is different: it prints itself and raises nothing.
    EXPECT_THROW(expand(QStringLiteral("[dj_lsj]")), RecordSetError); // the lines have no DJ_LSJ
}

TEST_F(ReceiptTest, ChineseCharactersAreNeverSplit)
{
    // Widths count GBK bytes, two for each Chinese character. For AB手机 in 5, right-aligned, the
    // text has 6 bytes, so A is dropped and the rest fits exactly. Where a cut would fall inside a
    // character, the whole character goes and a blank fills the odd byte, on the right for
    // left-aligned text and on the left otherwise.
    struct Case {
        const char* text;
        int width;
        bool left;
        QByteArray gbk;
    } const cases[] = {
        {"手机壳", 5, true, QByteArray("\xCA\xD6\xBB\xFA ", 5)},    // 手机 + blank for half of 壳
        {"手机壳", 6, true, QByteArray("\xCA\xD6\xBB\xFA\xBF\xC7", 6)},
        {"A手机", 3, false, QByteArray(" \xBB\xFA", 3)},             // the end 机 stays, 手 cannot half-fit
        {"AB手机", 5, false, QByteArray("B\xCA\xD6\xBB\xFA", 5)},
        {"手", 1, true, QByteArray(" ")},
    };
    for (const Case& c : cases) {
        const QString padded = padText(QString::fromUtf8(c.text), c.width, c.left);
        EXPECT_EQ(toGbk(padded), c.gbk) << c.text << " " << c.width;
        // The padded text has to fill the width exactly in GBK bytes, otherwise the columns that
        // follow on the same line would shift.
        EXPECT_EQ(gbkLength(padded), c.width) << c.text << " " << c.width;
    }
    EXPECT_EQ(padText(QStringLiteral("手机"), 0, true), QStringLiteral("手机"));
}

TEST_F(ReceiptTest, SubstitutedValuesAreNeverExpandedAgain)
{
    setHeader("DWMC", QStringLiteral("[spmc][id]"));
    addLine(QStringLiteral("[dwmc]{id}"), "1", "1");
    // Both values look like templates themselves. They must come out unchanged, which holds
    // because the expansion moves on past the text it has just inserted.
    EXPECT_EQ(expand(QStringLiteral("[dwmc]/[spmc]")), QStringLiteral("[spmc][id]/[dwmc]{id}"));

    // Other separators: square brackets are plain text; longer separators work too.
    state.receiptSepLeft = QStringLiteral("{");
    state.receiptSepRight = QStringLiteral("}");
    EXPECT_EQ(expand(QStringLiteral("[{id,4}] {spmc} [x]")), QStringLiteral("[XS01] [dwmc]{id} [x]"));
    state.receiptSepLeft = QStringLiteral("<<");
    state.receiptSepRight = QStringLiteral(">>");
    // The first >> closes the placeholder, so the third > is left over as plain text after 001.
    EXPECT_EQ(expand(QStringLiteral("<<id,2>> <<czybm>>>")), QStringLiteral("XS 001>"));
}

TEST_F(ReceiptTest, DataLinesPrintOncePerRow)
{
    addLine(QStringLiteral("手机壳"), "2", "30");
    addLine(QStringLiteral("Cable"), "1", "9.5");
    // The title is expanded before the data loop moves the current row, so it shows Cable, the
    // second line, while the footer shows the first line.
    lines.setCurrentRow(1);
    ReceiptFormat f;
    f.title = {QStringLiteral("[spmc]")}; // the current row
    // The whole data block repeats for each row, so its empty second template leaves a blank line
    // after each item. In the first template 手机壳 fills its 6 bytes, the quantity takes 3 and the
    // amount 30.00 is padded to 8.
    f.data = {QStringLiteral("[spmc,6][sl,3][je,8]"), QString()};
    f.footer = {QStringLiteral("[spmc]")}; // the first row again
    EXPECT_EQ(receipt(f), kStart + kCrLf + bytes({"Cable\r\n", "手机壳  2   30.00\r\n", "\r\n", "Cable   1    9.50\r\n",
                                                  "\r\n", "手机壳\r\n"})
                              + kCrLf + kEnd);
    // Printing leaves the lines on their first row and does not return to row 1, where the caller
    // had them.
    EXPECT_EQ(lines.currentRow(), 0);
}

TEST_F(ReceiptTest, PrintReceiptWritesThePortOrShowsWhyNot)
{
    addLine(QStringLiteral("手机"), "1", "5");
    ReceiptFormat f;
    f.data = {QStringLiteral("[spmc,4]")};
    ASSERT_TRUE(printReceipt(f, header, lines, state, nullptr, ui));
    const QByteArray once = kStart + kCrLf + bytes({"手机\r\n"}) + kCrLf + kEnd;
    EXPECT_EQ(readAll(lptFile), once);
    EXPECT_TRUE(ui.shown().isEmpty());

    // A bad width: nothing reaches the printer.
    f.data = {QStringLiteral("[spmc,4]"), QStringLiteral("[je,abc]")};
    // The first template is valid and the second is not, yet the device file still holds just the
    // earlier receipt. The whole receipt must therefore be expanded before the port is written, so
    // that no half receipt comes out.
    EXPECT_FALSE(printReceipt(f, header, lines, state, nullptr, ui));
    EXPECT_EQ(ui.lastText(), QStringLiteral("打印失败！原因：打印变量[je]的宽度[abc]不是合法的整数！"));
    EXPECT_EQ(readAll(lptFile), once);

    f.data = {QStringLiteral("x")};
    // LPT2 has no device mapped, and the other two are not port names. A path given as the port is
    // not opened as a file but reported like an unmapped port.
    for (const char* port : {"LPT2", "PRN", "/etc/passwd"}) {
        f.port = QString::fromUtf8(port);
        EXPECT_FALSE(printReceipt(f, header, lines, state, nullptr, ui));
        EXPECT_EQ(ui.lastText(), QStringLiteral("打印失败！原因：未能打开%1端口！").arg(f.port));
    }
    EXPECT_EQ(ui.shown().last().caption, QStringLiteral("提示"));

    // "驱动": a raw job to the format's printer.
    state.portDevices.lpProgram = dir.filePath(QStringLiteral("lp"));
    // The script saves its arguments in one file and its standard input in another, so the command
    // line and the job data can be checked separately.
    writeScript(state.portDevices.lpProgram, "echo \"$@\" > '" + dir.filePath(QStringLiteral("args")).toUtf8() + "'\ncat > '"
                                                 + dir.filePath(QStringLiteral("job")).toUtf8() + "'\n");
    f.port = QStringLiteral("驱动");
    f.printer = QStringLiteral("Receipt");
    ASSERT_TRUE(printReceipt(f, header, lines, state, nullptr, ui));
    EXPECT_EQ(readAll(dir.filePath(QStringLiteral("job"))), kStart + kCrLf + "x" + kCrLf + kCrLf + kEnd);
    // Nothing follows the closing --, so lp gets no file name and reads the job from standard
    // input. The option "-o raw" asks for the bytes to be passed on without filtering.
    EXPECT_EQ(readAll(dir.filePath(QStringLiteral("args"))), QByteArray("-s -o raw -d Receipt --\n"));
    f.printer.clear(); // the designer drops XPPrinter: the station's printer
    state.portDevices.printer = QStringLiteral("Station");
    ASSERT_TRUE(printReceipt(f, header, lines, state, nullptr, ui));
    EXPECT_EQ(readAll(dir.filePath(QStringLiteral("args"))), QByteArray("-s -o raw -d Station --\n"));
}

// --- format files ---------------------------------------------------------------

TEST(ReceiptFormatFile, ReadsWithDefaultsAndSavesWhole)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pos.jcf"));
    // Missing file: the defaults.
    const ReceiptFormat empty = readReceiptFormat(path);
    EXPECT_EQ(empty.port, QStringLiteral("LPT1"));
    EXPECT_EQ(empty.blankBefore, QStringLiteral("0"));
    EXPECT_TRUE(empty.title.isEmpty() && empty.data.isEmpty() && empty.footer.isEmpty());

    {
        IniFile ini(path);
        ini.writeString(QStringLiteral("Public"), QStringLiteral("XPPort"), QStringLiteral("驱动"));
        ini.writeString(QStringLiteral("Public"), QStringLiteral("XPPrinter"), QStringLiteral("Receipt"));
        ini.writeString(QStringLiteral("Public"), QStringLiteral("QZ_Auto"), QStringLiteral("1"));
        // Count decides how many lines are read, not the keys present. T1 is left out and must
        // come back as an empty line, so that T2 keeps its place.
        ini.writeString(QStringLiteral("Title"), QStringLiteral("Count"), QStringLiteral("3"));
        ini.writeString(QStringLiteral("Title"), QStringLiteral("T0"), QStringLiteral("A"));
        ini.writeString(QStringLiteral("Title"), QStringLiteral("T2"), QStringLiteral("C"));
        // Without a Count the section has no lines, even though D0 exists.
        ini.writeString(QStringLiteral("Data"), QStringLiteral("D0"), QStringLiteral("no count"));
    }
    ReceiptFormat f = readReceiptFormat(path);
    EXPECT_EQ(f.port, QStringLiteral("驱动"));
    EXPECT_EQ(f.printer, QStringLiteral("Receipt"));
    EXPECT_TRUE(f.cutPaper);
    EXPECT_EQ(f.title, QStringList({QStringLiteral("A"), QString(), QStringLiteral("C")}));
    EXPECT_TRUE(f.data.isEmpty());

    // Lines keep their blanks (and their own quotes) through a save.
    f.title = {QStringLiteral("   欢迎光临   "), QStringLiteral("\"quoted\""), QStringLiteral("[id]")};
    f.footer = {};
    writeReceiptFormat(path, f);
    const ReceiptFormat back = readReceiptFormat(path);
    EXPECT_EQ(back.title, f.title);
    EXPECT_TRUE(back.printer.isEmpty()); // the designer does not keep XPPrinter
    const IniFile ini(path);
    EXPECT_EQ(ini.readString(QStringLiteral("Data"), QStringLiteral("Count")), QStringLiteral("0"));
    // The section holds Count and one key for each of the three lines, with nothing else in it.
    EXPECT_EQ(ini.keys(QStringLiteral("Title")),
              QStringList({QStringLiteral("Count"), QStringLiteral("T0"), QStringLiteral("T1"), QStringLiteral("T2")}));
    // The temporary file next to the format file must be gone once the save has finished.
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".saving")));
}

// --- look-ups on the account set ------------------------------------------------------

class ReceiptLookupTest : public lc::test::AccountSetTest {};

TEST_P(ReceiptLookupTest, PartnerGoodsAndStockValues)
{
    auto& d = db();
    d.insertRow(QStringLiteral("BM_DWLB"), {{QStringLiteral("BM"), QStringLiteral("301")}, {QStringLiteral("MC"), QStringLiteral("金卡会员")}});
    d.insertRow(QStringLiteral("BM_HYJB"), {{QStringLiteral("BM"), QStringLiteral("02")}, {QStringLiteral("MC"), QStringLiteral("银卡")}});
    // LB 301 and HYJB 02 lead to the names in the two tables filled above. WLYE 300.25 less the
    // bill's WJS 50.25 gives the prior debt of 250.
    d.insertRow(QStringLiteral("BM_WLDW"), {{QStringLiteral("BM"), QStringLiteral("H0001")},
                                            {QStringLiteral("MC"), QStringLiteral("李四")},
                                            {QStringLiteral("LB"), QStringLiteral("301")},
                                            {QStringLiteral("HYJB"), QStringLiteral("02")},
                                            {QStringLiteral("LJJF"), QVariant::fromValue(dec("120.5"))},
                                            {QStringLiteral("SYJF"), QVariant::fromValue(dec("80"))},
                                            {QStringLiteral("WLYE"), QVariant::fromValue(dec("300.25"))}});
    d.insertRow(QStringLiteral("HY_CARD"), {{QStringLiteral("CARD"), QStringLiteral("C-778")}, {QStringLiteral("KHBM"), QStringLiteral("H0001")}});
    d.insertRow(QStringLiteral("BM_SP"), {{QStringLiteral("BM"), QStringLiteral("S01")},
                                          {QStringLiteral("TM"), QStringLiteral("6901234567890")},
                                          {QStringLiteral("HWBH"), QStringLiteral("A-3")}});
    // Two stock rows for the same goods, one with an empty YSBM. [kcsl] must add them up to 6.5.
    for (const auto& [ys, sl] : {std::pair{"", "2.5"}, std::pair{"01", "4"}})
        d.insertRow(QStringLiteral("KC_KCDTB"), {{QStringLiteral("CKBM"), QStringLiteral("01")},
                                                 {QStringLiteral("SPBM"), QStringLiteral("S01")},
                                                 {QStringLiteral("YSBM"), QString::fromLatin1(ys)},
                                                 {QStringLiteral("CHKH"), QStringLiteral("")},
                                                 {QStringLiteral("KCSL"), QVariant::fromValue(dec(sl))}});

    ScriptedInteraction ui;
    RecordSet header(&ui), lines(&ui);
    for (const char* f : {"DWBM", "CKBM"})
        header.defineField(field(QString::fromLatin1(f), FieldType::Text));
    header.defineField(field(QStringLiteral("WJS"), FieldType::Decimal, {}, 2));
    header.openEmpty();
    header.appendRow();
    header.setValue(0, QStringLiteral("DWBM"), QStringLiteral("H0001"));
    header.setValue(0, QStringLiteral("CKBM"), QStringLiteral("01"));
    header.setValue(0, QStringLiteral("WJS"), QVariant::fromValue(dec("50.25")));
    lines.defineField(field(QStringLiteral("SPBM"), FieldType::Text));
    lines.openEmpty();
    lines.setValue(lines.appendRow(), QStringLiteral("SPBM"), QStringLiteral("S01"));

    LoginState state;
    ReceiptExpander e(state, &d);
    // Reads the current rows anew on each call, so a later change to the header is seen by the
    // same expander.
    const auto expand = [&](const char* t) {
        return e.expandReceiptLine(header.current(), lines.current(), QString::fromUtf8(t));
    };
    EXPECT_EQ(expand("[ljjf]|[syjf]|[qz_all]|[qz_prior]"), QStringLiteral("120.5|80|300.25|250"));
    EXPECT_EQ(expand("[txm]|[hwbh]|[kcsl]"), QStringLiteral("6901234567890|A-3|6.5"));
    EXPECT_EQ(expand("[dwlb]|[hyjb]|[hykh,6]|"), QStringLiteral("金卡会员|银卡|C-778 |"));
    // The card the sale was made with prints instead of the one looked up.
    e.setMemberCard(QStringLiteral("C-901"));
    EXPECT_EQ(expand("[hykh,6]|"), QStringLiteral("C-901 |"));
    // An empty card number goes back to looking the card up in the database.
    e.setMemberCard({});

    // A partner without a row: empty texts, the prior debt is 0 - WJS.
    header.setValue(0, QStringLiteral("DWBM"), QStringLiteral("NOBODY"));
    // The partner's totals print as nothing when its row is absent, while the prior debt is still
    // calculated and comes out negative.
    EXPECT_EQ(expand("[ljjf]|[qz_all]|[qz_prior]|[dwlb]"), QStringLiteral("||-50.25|"));
}

LC_INSTANTIATE_DB_TESTS(ReceiptLookupTest);

// --- the cash drawer -------------------------------------------------------------------

TEST(DrawerCommand, FirstTwoCharactersPickTheCommand)
{
    // Text after the two characters is not evaluated: 07:Chr(27)+'p' gives the five bytes of
    // command 07, not the two it spells out. A single 7 counts as 07, and settings that match no
    // command get the bytes of 04. The byte arrays state their length because a zero byte would
    // otherwise end them early.
    struct Case {
        const char* setting;
        QByteArray bytes;
    } const cases[] = {
        {"01:chr(27)+'p'+chr(7)", QByteArray("\x1B\x70\x07", 3)},
        {"02", QByteArray("\x1B\x70\x00\x11\x08", 5)},
        {"03", QByteArray("\x1B\x70\x00\x05\xFF", 5)},
        {"04", QByteArray("\x1B\x70\x00\x32\xC8", 5)},
        {"05", QByteArray("\x1B\x70\x00\x3C\xFF", 5)},
        {"06", QByteArray("\x1B\x70\x00\x3C\xF0", 5)},
        {"07:Chr(27)+'p'", QByteArray("\x1B\x70\x00\x64\x96", 5)},
        {"7", QByteArray("\x1B\x70\x00\x64\x96", 5)},
        {"7a", QByteArray("\x1B\x70\x00\x32\xC8", 5)},
        {"a1", QByteArray("\x1B\x70\x00\x32\xC8", 5)},
        {"08", QByteArray("\x1B\x70\x00\x32\xC8", 5)},
        {"00", QByteArray("\x1B\x70\x00\x32\xC8", 5)},
        {"-1", QByteArray("\x1B\x70\x00\x32\xC8", 5)},
        {"", QByteArray("\x1B\x70\x00\x32\xC8", 5)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(drawerCommandBytes(QString::fromUtf8(c.setting)), c.bytes) << c.setting;
}

class DrawerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Sets just the path. The file doesn't exist until a test creates it.
        s.devices.lpt[0] = dir.filePath(QStringLiteral("lp0"));
        s.command = QStringLiteral("07");
    }
    QTemporaryDir dir;
    DrawerSettings s;
    ScriptedInteraction ui;
    const QByteArray seven{"\x1B\x70\x00\x64\x96", 5};
};

TEST_F(DrawerTest, PrinterPortAndDriverChannels)
{
    // Opening the temporary QFile for writing creates an empty file, and it is closed again at the
    // end of the statement, before the drawer code opens the same path.
    QFile(s.devices.lpt[0]).open(QIODevice::WriteOnly);
    s.channel = QStringLiteral("LPT1");
    EXPECT_TRUE(openCashDrawer(s, ui));
    EXPECT_EQ(readAll(s.devices.lpt[0]), seven);

    s.channel = QStringLiteral("LPT2");
    EXPECT_FALSE(openCashDrawer(s, ui));
    EXPECT_EQ(ui.lastText(), QStringLiteral("弹出钱箱失败！原因：未能打开LPT2端口！"));

    s.channel = QStringLiteral("驱动");
    s.devices.printer = QStringLiteral("Drawer");
    s.devices.lpProgram = dir.filePath(QStringLiteral("lp"));
    writeScript(s.devices.lpProgram, "echo \"$@\" > '" + dir.filePath(QStringLiteral("args")).toUtf8() + "'\ncat > '"
                                         + dir.filePath(QStringLiteral("job")).toUtf8() + "'\n");
    EXPECT_TRUE(openCashDrawer(s, ui));
    EXPECT_EQ(readAll(dir.filePath(QStringLiteral("job"))), seven);
    EXPECT_EQ(readAll(dir.filePath(QStringLiteral("args"))), QByteArray("-s -o raw -d Drawer --\n"));
}

TEST_F(DrawerTest, SerialChannelOverAPseudoTerminalPair)
{
    const QString socat = QStandardPaths::findExecutable(QStringLiteral("socat"));
    if (socat.isEmpty())
        GTEST_SKIP() << "socat is not installed (scripts/setup installs it)";
    const QString a = dir.filePath(QStringLiteral("ttyA"));
    const QString b = dir.filePath(QStringLiteral("ttyB"));
    QProcess pair;
    // socat joins two pseudo-terminals and links them under the two paths: the drawer code writes
    // to the first and the test reads from the second. If an ASSERT ends the test early, the
    // QProcess destructor kills socat.
    pair.start(socat, {QStringLiteral("pty,raw,echo=0,link=") + a, QStringLiteral("pty,raw,echo=0,link=") + b});
    ASSERT_TRUE(pair.waitForStarted());
    // waitForStarted() only covers the start of the process. The links appear a little later and
    // must exist before a port is opened.
    ASSERT_TRUE(waitFor([&] { return QFile::exists(a) && QFile::exists(b); }));

    QSerialPort far;
    far.setPortName(b);
    ASSERT_TRUE(far.open(QIODevice::ReadOnly)) << far.errorString().toStdString();

    s.channel = QStringLiteral("COM2");
    s.baud = QStringLiteral("19200");
    // The array counts from 0, so COM2 is entry 1 and COM3 below is entry 2.
    s.devices.com[1] = a;
    ASSERT_TRUE(openCashDrawer(s, ui)) << ui.lastText().toStdString();
    QByteArray got;
    // No event loop runs here, so waitForReadyRead() has to drive the port. Bytes may arrive in
    // several pieces and are collected until all five are there.
    ASSERT_TRUE(waitFor([&] {
        far.waitForReadyRead(50);
        got += far.readAll();
        return got.size() >= seven.size();
    }));
    EXPECT_EQ(got, seven);

    // A bad baud rate, an unmapped port and a port name outside the list.
    s.baud = QStringLiteral("fast");
    EXPECT_FALSE(openCashDrawer(s, ui));
    EXPECT_EQ(ui.lastText(), QStringLiteral("弹出钱箱失败！原因：波特率[fast]不是合法的整数！"));
    s.baud = QStringLiteral("9600");
    s.devices.com[2] = dir.filePath(QStringLiteral("no-such-tty"));
    s.channel = QStringLiteral("COM3");
    EXPECT_FALSE(openCashDrawer(s, ui));
    // Compares the beginning only, since further text may follow the fixed part when a mapped
    // device can't be opened. For COM12 the message is compared whole.
    EXPECT_TRUE(ui.lastText().startsWith(QStringLiteral("弹出钱箱失败！原因：未能打开COM3端口！")));
    s.channel = QStringLiteral("COM12");
    EXPECT_FALSE(openCashDrawer(s, ui));
    EXPECT_EQ(ui.lastText(), QStringLiteral("弹出钱箱失败！原因：未能打开COM12端口！"));

    far.close();
    pair.terminate();
    pair.waitForFinished(3000);
}

TEST_F(DrawerTest, UsbChannelThroughThePortLibrary)
{
    const QString log = dir.filePath(QStringLiteral("portapi.log"));
    // The port library writes its calls to the file named in this variable, so it has to be set
    // before the first drawer call.
    qputenv("LANCHUAN_FAKE_PORTAPI_LOG", QFile::encodeName(log));
    s.channel = QStringLiteral("USB1");
    s.devices.usbLibrary = QStringLiteral(LANCHUAN_FAKE_PORTAPI);
    EXPECT_TRUE(openCashDrawer(s, ui));
    // The log shows the order of the calls: the ports are asked for, then USB1 is connected, then
    // the data goes out. The hex text is the five bytes of command 07.
    EXPECT_EQ(readAll(log), QByteArray("GetUSBPort\nIsConnect USB1\nSendData USB1 1b70006496\n"));
    EXPECT_TRUE(ui.shown().isEmpty());

    qputenv("LANCHUAN_FAKE_PORTAPI_OFFLINE", "1");
    EXPECT_FALSE(openCashDrawer(s, ui));
    // Environment variables belong to the whole process, so this is removed at once to keep later
    // USB calls from running offline.
    qunsetenv("LANCHUAN_FAKE_PORTAPI_OFFLINE");
    EXPECT_EQ(ui.lastText(), QStringLiteral("打印机联机失败！"));

    s.devices.usbLibrary = dir.filePath(QStringLiteral("libNoSuch.so"));
    EXPECT_FALSE(openCashDrawer(s, ui));
    EXPECT_TRUE(ui.lastText().startsWith(QStringLiteral("打开端口读写接口(PortApi.dll)失败！")));
    EXPECT_EQ(ui.shown().last().caption, QStringLiteral("提示"));
    qunsetenv("LANCHUAN_FAKE_PORTAPI_LOG");
}

TEST_F(DrawerTest, CommandChannelRunsOnlyAnAbsoluteProgram)
{
    const QString marker = dir.filePath(QStringLiteral("ran"));
    const QString program = dir.filePath(QStringLiteral("open-drawer"));
    // The program leaves a file behind when it runs, which shows whether it was started.
    writeScript(program, "touch '" + marker.toUtf8() + "'\n");
    s.channel = QStringLiteral("指令");

    // The setting is taken as one complete path and is not split at blanks, so a valid program
    // followed by --now is looked up under that whole name and not found. A directory is refused
    // too, although its path is absolute.
    struct Case {
        QString command;
        QString error;
    } const cases[] = {
        {QStringLiteral("04:Chr(27)"), QStringLiteral("钱箱指令[04:Chr(27)]不是程序的完整路径。")},
        {QStringLiteral("touch /tmp/x"), QStringLiteral("钱箱指令[touch /tmp/x]不是程序的完整路径。")},
        {program + QStringLiteral(" --now"), QStringLiteral("找不到可以运行的程序[%1 --now]。").arg(program)},
        {dir.path(), QStringLiteral("找不到可以运行的程序[%1]。").arg(dir.path())},
        {QString(), QStringLiteral("没有设置钱箱的端口或指令。")},
    };
    for (const Case& c : cases) {
        s.command = c.command;
        EXPECT_FALSE(openCashDrawer(s, ui)) << c.command.toStdString();
        EXPECT_EQ(ui.lastText(), QStringLiteral("弹出钱箱失败！原因：") + c.error);
    }
    // One of the refused commands contained the real program's path, so the absent file shows that
    // it was not started with its argument cut off.
    EXPECT_FALSE(QFile::exists(marker));

    s.command = program;
    EXPECT_TRUE(openCashDrawer(s, ui));
    // Waits for the file, because the test doesn't count on the program having finished when
    // openCashDrawer returns.
    EXPECT_TRUE(waitFor([&] { return QFile::exists(marker); }));
}

} // namespace
