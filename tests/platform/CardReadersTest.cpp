// Each card-reader backend against a fake vendor library loaded through the
// real QLibrary path: open, read, write, close and the failures with their
// messages; the keyboard wedge and the swiped text.
#include "platform/CardReaders.h"

#include <QDir>
#include <QLibrary>

#include <gtest/gtest.h>

using namespace lc;

namespace {

// The fake library the reader loaded (the same handle), steered by the test.
struct Fake {
    // Loads the library from the folder the readers use, so both share one copy and its state.
    // That state outlives a test, hence the reset: return codes and recorded calls of an earlier
    // test would otherwise still count.
    explicit Fake(const char* relative)
        : lib(QDir(QStringLiteral(LANCHUAN_FAKE_CARDLIBS)).filePath(QLatin1String(relative)))
    {
        EXPECT_TRUE(lib.load()) << lib.errorString().toStdString();
        reinterpret_cast<void (*)()>(lib.resolve("fake_reset"))();
    }
    // Makes the named vendor function return the given value from now on, until it is changed
    // again or the library is reset.
    void rc(const char* fn, int value) { reinterpret_cast<void (*)(const char*, int)>(lib.resolve("fake_rc"))(fn, value); }
    void set(const char* key, const char* value)
    {
        reinterpret_cast<void (*)(const char*, const char*)>(lib.resolve("fake_set"))(key, value);
    }
    // Reads back what the library was given. The entry "calls" holds the names of the functions
    // called, which is how a test proves that one was called or was not.
    QString get(const char* key)
    {
        return QString::fromLatin1(reinterpret_cast<const char* (*)(const char*)>(lib.resolve("fake_get"))(key));
    }
    QLibrary lib;
};

// Runs each reader model through open, read or write, and close, and compares the card number and
// the message the user would get. The reader comes from makeCardReader by its type name and loads
// its library from the folder set in SetUp. A Fake on the same library sets return codes and shows
// what arrived there. It has to be created before the reader is used, because creating it resets
// the library.
class CardReadersTest : public ::testing::Test {
protected:
    void SetUp() override { setCardLibraryFolder(QStringLiteral(LANCHUAN_FAKE_CARDLIBS)); }
    // The folder is a global setting, and one test points it to a place that does not exist, so it
    // is put back after each.
    void TearDown() override { setCardLibraryFolder({}); }

    // A function that returns a value cannot use the fatal assertions, so an unknown type is
    // reported here and the null pointer is still returned.
    static std::unique_ptr<CardReader> reader(const char* type)
    {
        CardReaderSettings s;
        s.type = QLatin1String(type);
        auto r = makeCardReader(s);
        EXPECT_NE(r, nullptr) << type;
        return r;
    }
    // open, read, close as ReadCardNo does
    static CardOutcome readOnce(CardReader& r, QString& port, QString& number)
    {
        CardOutcome o = r.open(port);
        if (o.ok)
            o = r.read(number);
        // Closes after a failed open or read too, so every reader has to accept a close at that
        // point.
        r.close();
        return o;
    }
    // The port is taken by value: a port changed by open is used for this write but not handed
    // back, unlike in readOnce.
    static CardOutcome writeOnce(CardReader& r, QString port, const QString& number, const QString& member = {})
    {
        CardOutcome o = r.open(port);
        if (o.ok)
            o = r.write(number, member);
        r.close();
        return o;
    }
};

TEST_F(CardReadersTest, MagneticReadersWriteAndReadTrackTwo)
{
    for (const char* type : {"HCE300", "YLE300"}) {
        SCOPED_TRACE(type);
        // Library and functions carry the type name in front, as in HCE300_Api and HCE300_Read, so
        // one loop serves both models.
        Fake fake(QByteArray(QByteArray(type) + "_Api").constData());
        auto r = reader(type);
        EXPECT_TRUE(writeOnce(*r, QStringLiteral("3"), QStringLiteral("8800123")).ok);
        EXPECT_EQ(fake.get("port"), QStringLiteral("3"));
        QString port = QStringLiteral("3"), number;
        EXPECT_TRUE(readOnce(*r, port, number).ok);
        EXPECT_EQ(number, QStringLiteral("8800123"));
        EXPECT_TRUE(fake.get("calls").contains(QLatin1String(type) + QStringLiteral("_Close")));

        // The value 1 stands for a failure here. The read goes on failing when the open is made to
        // fail as well, and the message must then be that of the open, which comes first.
        fake.rc(QByteArray(QByteArray(type) + "_Read").constData(), 1);
        const CardOutcome failed = readOnce(*r, port, number = QString());
        EXPECT_EQ(failed.message, QStringLiteral("读取会员卡号失败！"));
        fake.rc(QByteArray(QByteArray(type) + "_Open").constData(), 1);
        EXPECT_EQ(readOnce(*r, port, number).message, QStringLiteral("打开读卡器失败,请检查设备！"));
    }
}

TEST_F(CardReadersTest, Sle4442ChecksCardTypeAndCodeAndKeepsTheNumberAtByte32)
{
    Fake fake("MWIC_32");
    auto r = reader("YLE4442");
    EXPECT_TRUE(writeOnce(*r, QStringLiteral("2"), QStringLiteral("VIP0001")).ok);
    EXPECT_EQ(fake.get("port"), QStringLiteral("1")); // port number - 1
    EXPECT_EQ(fake.get("code"), QStringLiteral("FFFFFF"));
    QString port = QStringLiteral("2"), number;
    EXPECT_TRUE(readOnce(*r, port, number).ok);
    EXPECT_EQ(number, QStringLiteral("VIP0001"));
    EXPECT_TRUE(fake.get("calls").contains(QStringLiteral("ic_exit")));

    struct Case {
        const char* fn;
        const char* message;
    };
    // Each function fails alone and is set back to 0 afterwards; a failure left standing could
    // hide the message of the next case.
    for (const Case& c : {Case{"get_status", "读卡器无卡！"}, Case{"chk_4442", "IC卡类型不正确!"},
                          Case{"csc_4442", "密码错误！"}, Case{"auto_init", "打开读卡器失败,请检查设备！"}}) {
        fake.rc(c.fn, 1);
        number = QStringLiteral("x");
        EXPECT_EQ(readOnce(*r, port, number).message, QString::fromUtf8(c.message));
        fake.rc(c.fn, 0);
    }
}

TEST_F(CardReadersTest, MifareNumbersComeBackUnchanged)
{
    Fake fake("mwrf32");
    auto r = reader("URF-R330");
    EXPECT_TRUE(writeOnce(*r, {}, QStringLiteral("12345")).ok);
    // The digits are filled up with F to the 32 places of the block, and reading stops at the
    // first F.
    EXPECT_EQ(fake.get("block4"), QStringLiteral("12345FFFFFFFFFFFFFFFFFFFFFFFFFFF"));
    EXPECT_EQ(fake.get("key"), QStringLiteral("FFFFFFFFFFFF"));
    QString port, number;
    EXPECT_TRUE(readOnce(*r, port, number).ok);
    EXPECT_EQ(number, QStringLiteral("12345"));
    // A number of 32 digits leaves no room for an F, so reading must also end at the end of the
    // block.
    const QString full(32, u'9');
    EXPECT_TRUE(writeOnce(*r, {}, full).ok);
    EXPECT_TRUE(readOnce(*r, port, number).ok);
    EXPECT_EQ(number, full);

    fake.rc("rf_authentication", 1);
    EXPECT_EQ(readOnce(*r, port, number).message, QStringLiteral("验证IC卡密码失败！"));
    EXPECT_EQ(writeOnce(*r, {}, QStringLiteral("1")).message, QStringLiteral("验证IC卡密码失败！"));
}

// A number the card cannot hold would read back as another one ("12F45"
// from a Mifare card as "12"): it is refused and the card keeps what it had.
TEST_F(CardReadersTest, NumbersTheCardCannotHoldAreRefusedUnwritten)
{
    struct Case {
        const char* type;
        const char* library;
        const char* writer; // the library's write function
        QString number;
    };
    // Each number breaks one limit. F ends a Mifare number, and a letter in lower case is refused
    // too; 33 digits are one more than fit. The 4442 card counts bytes, so eight Chinese
    // characters of two bytes each are 16 and one too many. Track 2 takes no letters, and 38
    // digits exceed its 37.
    const Case cases[] = {
        {"URF-R330", "mwrf32", "rf_write_hex", QStringLiteral("12F45")},
        {"URF-R330", "mwrf32", "rf_write_hex", QStringLiteral("12a45")},
        {"URF-R330", "mwrf32", "rf_write_hex", QString(33, u'1')},
        {"YLE4442", "MWIC_32", "swr_4442", QStringLiteral("VIP000100020003X")}, // 16 bytes, 15 are read
        {"YLE4442", "MWIC_32", "swr_4442", QStringLiteral("会员卡号一二三四")},       // 16 bytes in GBK
        {"HCE300", "HCE300_Api", "HCE300_Write", QStringLiteral("VIP0001")},    // track 2 holds digits
        {"YLE300", "YLE300_Api", "YLE300_Write", QString(38, u'1')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.number.toStdString());
        // A new Fake per case empties the list of calls, so the check at the end sees only this
        // write.
        Fake fake(c.library);
        auto r = reader(c.type);
        const CardOutcome o = writeOnce(*r, QStringLiteral("1"), c.number);
        EXPECT_FALSE(o.ok);
        EXPECT_TRUE(o.message.startsWith(QStringLiteral("卡号[") + c.number + QStringLiteral("]不能写入该卡：")))
            << o.message.toStdString();
        EXPECT_FALSE(fake.get("calls").contains(QLatin1String(c.writer))) << fake.get("calls").toStdString();
    }
    // What each card holds in full is written.
    Fake sle("MWIC_32");
    // These are exactly 15 characters, the longest number the card takes.
    EXPECT_TRUE(writeOnce(*reader("YLE4442"), QStringLiteral("1"), QStringLiteral("VIP000100020003")).ok);
    Fake magnetic("HCE300_Api");
    EXPECT_TRUE(writeOnce(*reader("HCE300"), QStringLiteral("1"), QString(37, u'8')).ok);
    EXPECT_EQ(magnetic.get("track2"), QString(37, u'8'));
}

TEST_F(CardReadersTest, IdCardReadersReadTheNumberAndCannotWrite)
{
    {
        // This library lies in a subfolder of its own. The block ends the first reader before the
        // second one is set up.
        Fake fake("DKQ-116D/Syn_IDCardRead");
        fake.set("id", "44030119900101123X");
        auto r = reader("DKQ-116D");
        QString port = QStringLiteral("4"), number;
        EXPECT_TRUE(readOnce(*r, port, number).ok);
        EXPECT_EQ(number, QStringLiteral("44030119900101123X"));
        EXPECT_EQ(fake.get("port"), QStringLiteral("4"));
        // A reader of identity cards opens normally and refuses only the write itself.
        EXPECT_EQ(writeOnce(*r, port, number).message, QStringLiteral("写卡失败！"));
        fake.rc("Syn_ReadMsg", 1);
        EXPECT_EQ(readOnce(*r, port, number).message, QStringLiteral("读取会员身份证失败！"));
    }
    Fake fake("DKQ-A16D/SynIDCardAPI");
    fake.set("id", "110101200001011234");
    // This model searches for its reader. The port goes in as 1 and comes back changed, so the
    // caller can keep it for the next time.
    auto r = reader("DKQ-A16D");
    QString port = QStringLiteral("1"), number;
    EXPECT_TRUE(readOnce(*r, port, number).ok);
    EXPECT_EQ(port, QStringLiteral("1001")); // the reader found on another port is used there
    EXPECT_EQ(number, QStringLiteral("110101200001011234"));
    // Here 0 is the failure: the function returns the port it found, and 0 means none.
    fake.rc("Syn_FindReader", 0);
    EXPECT_EQ(readOnce(*r, port, number).message, QStringLiteral("没有找到读卡器,请检查设备！"));
}

TEST_F(CardReadersTest, CardClockFindsItsNumberReadsARecordAndWritesTheRegister)
{
    Fake fake("JBC2900");
    // Nineteen digits come first, so the card number starts at character 20, and the XYZ after
    // character 25 must be cut off.
    fake.set("record", "0123456789012345678ABC123XYZ");
    auto r = reader("JBC2900");
    QString port = QStringLiteral("5"), number;
    EXPECT_TRUE(readOnce(*r, port, number).ok);
    // The plain port number is turned into the name of the serial port.
    EXPECT_EQ(fake.get("port"), QStringLiteral("COM5"));
    EXPECT_EQ(fake.get("clock"), QStringLiteral("2"));
    EXPECT_EQ(number, QStringLiteral("ABC123")); // characters 20..25
    // This is the one write that passes a member; both values must reach the register.
    EXPECT_TRUE(writeOnce(*r, port, QStringLiteral("K9"), QStringLiteral("M1")).ok);
    EXPECT_EQ(fake.get("register"), QStringLiteral("K9/M1"));
    fake.rc("SearchAR", 1);
    EXPECT_EQ(readOnce(*r, port, number).message, QStringLiteral("搜索卡钟失败,请检查设备！"));
}

TEST_F(CardReadersTest, MissingLibraryUnknownModelWedgeAndSwipedText)
{
    // With no library to load, the open must fail with a message that names the file, and that
    // name differs by platform.
    setCardLibraryFolder(QDir::tempPath() + QStringLiteral("/no-such-folder"));
    auto r = reader("HCE300");
    QString port = QStringLiteral("1"), number;
#ifdef Q_OS_WIN
    EXPECT_EQ(readOnce(*r, port, number).message, QStringLiteral("打开读卡器接口(HCE300_Api.dll)失败！"));
#else
    EXPECT_EQ(readOnce(*r, port, number).message, QStringLiteral("打开读卡器接口(libHCE300_Api.so)失败！"));
#endif
    CardReaderSettings unknown;
    // Calls makeCardReader directly, since reader() would report the null pointer as a failure.
    unknown.type = QStringLiteral("XYZ");
    EXPECT_EQ(makeCardReader(unknown), nullptr);

    // The wedge needs no library: it works although the folder is still missing. Its read succeeds
    // but must clear the old number, so that a former card is not taken for the new one.
    auto wedge = reader("WEDGE");
    number = QStringLiteral("old");
    EXPECT_TRUE(readOnce(*wedge, port, number).ok);
    EXPECT_TRUE(number.isEmpty());

    // The marks are removed only as a pair. Without the closing question mark the text stays as it
    // is, the semicolon included.
    EXPECT_EQ(swipedCardNumber(QStringLiteral(";8800123?")), QStringLiteral("8800123"));
    EXPECT_EQ(swipedCardNumber(QStringLiteral(";8800123")), QStringLiteral(";8800123"));
    EXPECT_EQ(swipedCardNumber(QStringLiteral("8800123")), QStringLiteral("8800123"));
}

} // namespace
