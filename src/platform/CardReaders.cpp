/*
 * Reads and writes member cards through vendor libraries loaded at run time, with one backend per
 * kind of device. makeCardReader picks the backend from the settings, and nothing is loaded until
 * open(), which binds the entry points through VendorLibrary and then starts the device. Except
 * for the keyboard wedge, which has no library, read() and write() call those bound pointers and
 * so need an open() that succeeded. close() ends the session but leaves the library loaded.
 * Destroying a reader does not close its device, so the caller has to call close(). Failures
 * travel back as a CardOutcome.
 */
#include "platform/CardReaders.h"

#include "platform/GbkCodec.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <cstdint>

namespace lc {

namespace {

// Holds the folder in a function-local static, which is built at first use and so does not depend
// on the initialisation order of other globals. Empty means that no folder was set;
// cardLibraryFolder() then falls back to the program's folder.
QString& libraryFolder()
{
    static QString folder;
    return folder;
}

QString openFailedMessage()
{
    return QStringLiteral("打开读卡器失败,请检查设备！");
}

QString readFailedMessage()
{
    return QStringLiteral("读取会员卡号失败！");
}

// One library per model, loaded once per run (a failed load is tried again
// at the next use, so a library put in place later is found).
class VendorLibrary {
public:
    explicit VendorLibrary(const QString& relativePath) : m_relative(relativePath) {}

    // The library's file name as the message names it.
    QString displayName() const
    {
#ifdef Q_OS_WIN
        return QFileInfo(m_relative).fileName() + QStringLiteral(".dll");
#else
        return QStringLiteral("lib") + QFileInfo(m_relative).fileName() + QStringLiteral(".so");
#endif
    }

    // Loads the library and binds every name; the failure's message otherwise.
    CardOutcome load(std::initializer_list<const char*> names)
    {
        // The full path is the key of the shared table, so changing the folder between two opens
        // loads a second library under a new key and leaves the first one loaded.
        const QString path = QDir(cardLibraryFolder()).filePath(m_relative);
        // A reference into the table: assigning lib below stores the new object there for later
        // readers too.
        QLibrary*& lib = loaded()[path];
        // A failed QLibrary stays in the table and is replaced here on the next call. Deleting a
        // null pointer does nothing, so the first use needs no special case.
        if (!lib || !lib->isLoaded()) {
            delete lib;
            lib = new QLibrary(path);
            if (!lib->load())
                return CardOutcome::failed(QStringLiteral("打开读卡器接口(%1)失败！").arg(displayName()));
        }
        // Bindings from an earlier open() are dropped first, so the table holds only names
        // resolved by this call.
        m_functions.clear();
        for (const char* name : names) {
            QFunctionPointer f = lib->resolve(name);
            // One missing entry point fails the whole load, so a backend that got past load() can
            // call each name it listed without a null check.
            if (!f)
                return CardOutcome::failed(QStringLiteral("打开读卡器接口(%1)失败！").arg(displayName()));
            m_functions.insert(QByteArray(name), f);
        }
        return {};
    }

    // Fn must match the vendor's C signature exactly, because the cast is unchecked. A name that
    // was not passed to a successful load() gives a null pointer, so an entry point newly used in
    // a backend must also be added to its load list.
    template <typename Fn>
    Fn fn(const char* name) const
    {
        return reinterpret_cast<Fn>(m_functions.value(QByteArray(name)));
    }

private:
    // Shared by all VendorLibrary objects, so two readers of the same model use one loaded
    // library. The pointers in it are kept until the process ends.
    static QHash<QString, QLibrary*>& loaded()
    {
        static QHash<QString, QLibrary*> libraries;
        return libraries;
    }
    QString m_relative;
    QHash<QByteArray, QFunctionPointer> m_functions;
};

// A card that holds digits only, at most `width` of them.
QString digitsRefusal(const QString& cardNo, int width)
{
    const bool digits = std::all_of(cardNo.begin(), cardNo.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    // all_of is true for an empty range, so an empty number has to be refused separately.
    if (digits && !cardNo.isEmpty() && cardNo.size() <= width)
        return {};
    return QStringLiteral("卡号[%1]不能写入该卡：该卡只能写入%2位以内的数字卡号！").arg(cardNo).arg(width);
}

// Turns a fixed-size device buffer into text. It stops at the first zero byte or at length, so a
// buffer that is filled completely needs no terminator. Surrounding blanks are removed, which is
// why a number with outer blanks would not read back unchanged.
QString bufferText(const char* buffer, int length)
{
    int n = 0;
    while (n < length && buffer[n] != '\0')
        ++n;
    return fromGbk(QByteArray(buffer, n)).trimmed();
}

// --- magnetic-stripe readers -------------------------------------------------------

class MagneticReader : public CardReader {
public:
    // The model name gives both the prefix of the entry points and the library name: "HCE300"
    // leads to "HCE300_Open" in "HCE300_Api".
    explicit MagneticReader(const QString& model) : m_prefix(model.toLatin1() + '_'), m_lib(model + QStringLiteral("_Api")) {}

    CardOutcome open(QString& port) override
    {
        // The order matters: call() addresses these functions by position, 0 for Open up to 6 for
        // SetShowDialog. A new name belongs at the end, and in the load list below.
        const QList<QByteArray> names = {"Open", "Close", "Read", "Write", "SetTrack2Density", "SetRecordFormat",
                                         "SetShowDialog"};
        // The complete names are kept in a member because call() looks them up again after open()
        // has returned. Clearing first keeps the positions right when the reader is opened a
        // second time.
        m_full.clear();
        for (const QByteArray& n : names)
            m_full << m_prefix + n;
        CardOutcome loaded = m_lib.load({m_full[0].constData(), m_full[1].constData(), m_full[2].constData(),
                                         m_full[3].constData(), m_full[4].constData(), m_full[5].constData(),
                                         m_full[6].constData()});
        if (!loaded.ok)
            return loaded;
        // The port must be a plain number here; toInt() gives 0 for text such as "COM3".
        if (call<int (*)(int)>(0)(port.toInt()) != 0)
            return CardOutcome::failed(openFailedMessage());
        call<int (*)(int)>(4)(0);
        call<int (*)(int)>(5)(0);
        call<int (*)(int)>(6)(1);
        // Set only once the device has been opened, so close() makes no vendor call after a failed
        // open().
        m_open = true;
        return {};
    }
    CardOutcome read(QString& cardNo) override
    {
        char buffer[256] = {};
        // The first 2 is the position of Read in the name list, the second is the track number.
        if (call<int (*)(int, char*)>(2)(2, buffer) != 0)
            return CardOutcome::failed(readFailedMessage());
        cardNo = bufferText(buffer, sizeof buffer);
        return {};
    }
    // Track 2 holds 37 digits.
    QString cannotHold(const QString& cardNo) const override { return digitsRefusal(cardNo, 37); }
    CardOutcome write(const QString& cardNo, const QString&) override
    {
        // Checked before the vendor call, so a refused number leaves the card as it was.
        if (const QString refusal = cannotHold(cardNo); !refusal.isEmpty())
            return CardOutcome::failed(refusal);
        const QByteArray text = toGbk(cardNo);
        return call<int (*)(int, const char*)>(3)(2, text.constData()) == 0 ? CardOutcome{} : CardOutcome::failed(QStringLiteral("写卡失败！"));
    }
    void close() override
    {
        if (m_open)
            call<int (*)()>(1)();
        // Cleared so that a second close() does nothing.
        m_open = false;
    }

private:
    // Looks up the function at position i of the list built in open(). Before the first open()
    // that list is empty and no position is valid.
    template <typename Fn>
    Fn call(int i) const
    {
        return m_lib.fn<Fn>(m_full[i].constData());
    }
    QByteArray m_prefix;
    VendorLibrary m_lib;
    QList<QByteArray> m_full;
    bool m_open = false;
};

// --- SLE4442 contact cards ---------------------------------------------------------

class Sle4442Reader : public CardReader {
public:
    explicit Sle4442Reader(const QString& code) : m_code(code), m_lib(QStringLiteral("MWIC_32")) {}

    CardOutcome open(QString& port) override
    {
        CardOutcome loaded = m_lib.load({"auto_init", "ic_exit", "get_status", "chk_4442", "asc_hex", "csc_4442",
                                         "srd_4442", "swr_4442", "dv_beep"});
        if (!loaded.ok)
            return loaded;
        // The library counts ports from 0 while the settings count from 1: port 3 is passed as 2.
        m_handle = m_lib.fn<long (*)(int, long)>("auto_init")(port.toInt() - 1, 9600);
        if (m_handle <= 0) {
            // Zero stands for "not open" in this class, so an error code must not stay in
            // m_handle, where it could be taken for a session.
            m_handle = 0;
            return CardOutcome::failed(openFailedMessage());
        }
        return {};
    }
    CardOutcome read(QString& cardNo) override
    {
        // The card is checked and unlocked again for each read and write, because it may have been
        // exchanged since the last one.
        CardOutcome ready = unlock();
        if (!ready.ok)
            return ready;
        unsigned char buffer[64] = {};
        // The number lies in bytes 32 to 46 of the card.
        if (m_lib.fn<int (*)(long, int, int, unsigned char*)>("srd_4442")(m_handle, 32, kReadBytes, buffer) != 0)
            return CardOutcome::failed(readFailedMessage());
        m_lib.fn<int (*)(long, int)>("dv_beep")(m_handle, 20);
        cardNo = bufferText(reinterpret_cast<const char*>(buffer), kReadBytes);
        return {};
    }
    // Written 21 bytes, read 15: a longer number would come back cut. The
    // read also trims blanks.
    QString cannotHold(const QString& cardNo) const override
    {
        const QByteArray bytes = toGbk(cardNo);
        // Each condition matches something the read does: it takes 15 bytes, trims blanks and
        // stops at a zero byte. Seven Chinese characters make 14 bytes and fit; eight make 16 and
        // are refused.
        if (!cardNo.isEmpty() && bytes.size() <= kReadBytes && cardNo.trimmed() == cardNo && !bytes.contains('\0'))
            return {};
        return QStringLiteral("卡号[%1]不能写入该卡：该卡只能写入%2个字符以内的卡号（一个汉字占两个字符）！")
            .arg(cardNo)
            .arg(kReadBytes);
    }
    CardOutcome write(const QString& cardNo, const QString&) override
    {
        if (const QString refusal = cannotHold(cardNo); !refusal.isEmpty())
            return CardOutcome::failed(refusal);
        CardOutcome ready = unlock();
        if (!ready.ok)
            return ready;
        // The field is always written at its full 21 bytes, so no tail of a longer earlier number
        // survives. "12345" becomes five characters and 16 zero bytes, and the read ends at the
        // first zero. cannotHold() has already limited the text to 15 bytes, so left() cuts
        // nothing.
        QByteArray data = toGbk(cardNo).left(21);
        data.append(QByteArray(21 - data.size(), '\0'));
        if (m_lib.fn<int (*)(long, int, int, unsigned char*)>("swr_4442")(
                m_handle, 32, 21, reinterpret_cast<unsigned char*>(data.data()))
            != 0)
            return CardOutcome::failed(QStringLiteral("写卡失败！"));
        m_lib.fn<int (*)(long, int)>("dv_beep")(m_handle, 20);
        return {};
    }
    void close() override
    {
        if (m_handle > 0)
            m_lib.fn<int (*)(long)>("ic_exit")(m_handle);
        m_handle = 0;
    }

private:
    static constexpr int kReadBytes = 15;
    // A card of the right type, unlocked with the security code.
    CardOutcome unlock()
    {
        short status = 0;
        if (m_lib.fn<int (*)(long, short*)>("get_status")(m_handle, &status) != 0)
            return CardOutcome::failed(QStringLiteral("读卡器无卡！"));
        if (m_lib.fn<int (*)(long)>("chk_4442")(m_handle) != 0)
            return CardOutcome::failed(QStringLiteral("IC卡类型不正确!"));
        // The code is kept as hexadecimal text: six digits, two per byte, fill the three bytes
        // that csc_4442 gets.
        const QByteArray ascii = m_code.toLatin1().left(6);
        unsigned char code[3] = {};
        m_lib.fn<int (*)(const unsigned char*, unsigned char*, int)>("asc_hex")(
            reinterpret_cast<const unsigned char*>(ascii.constData()), code, 3);
        if (m_lib.fn<int (*)(long, int, unsigned char*)>("csc_4442")(m_handle, 3, code) != 0)
            return CardOutcome::failed(QStringLiteral("密码错误！"));
        return {};
    }
    QString m_code;
    VendorLibrary m_lib;
    long m_handle = 0;
};

// --- Mifare cards ------------------------------------------------------------------

class MifareReader : public CardReader {
public:
    explicit MifareReader(const QString& key) : m_key(key), m_lib(QStringLiteral("mwrf32")) {}

    // The port argument is ignored and left unchanged; the device is opened on port 0.
    CardOutcome open(QString&) override
    {
        CardOutcome loaded = m_lib.load({"rf_init", "rf_exit", "rf_get_status", "rf_load_key_hex", "rf_card",
                                         "rf_authentication", "rf_read_hex", "rf_write_hex", "rf_beep"});
        if (!loaded.ok)
            return loaded;
        m_handle = m_lib.fn<long (*)(int, long)>("rf_init")(0, 9600);
        if (m_handle <= 0) {
            m_handle = 0;
            return CardOutcome::failed(openFailedMessage());
        }
        return {};
    }
    CardOutcome read(QString& cardNo) override
    {
        // Only reading asks for the hardware version first; writing goes straight to the key and
        // the card.
        CardOutcome ready = authenticate(true);
        if (!ready.ok)
            return ready;
        char buffer[64] = {};
        if (m_lib.fn<int (*)(long, int, char*)>("rf_read_hex")(m_handle, 4, buffer) != 0)
            return CardOutcome::failed(readFailedMessage());
        m_lib.fn<int (*)(long, int)>("rf_beep")(m_handle, 20);
        // qstrnlen keeps the length within the buffer even if no terminator was written.
        // mifareNumber() then removes the padding.
        cardNo = mifareNumber(QByteArray(buffer, int(qstrnlen(buffer, sizeof buffer))));
        return {};
    }
    // Block 4 holds 32 hexadecimal characters and the number ends at the
    // first "F": digits only, at most 32.
    QString cannotHold(const QString& cardNo) const override { return digitsRefusal(cardNo, 32); }
    CardOutcome write(const QString& cardNo, const QString&) override
    {
        if (const QString refusal = cannotHold(cardNo); !refusal.isEmpty())
            return CardOutcome::failed(refusal);
        CardOutcome ready = authenticate(false);
        if (!ready.ok)
            return ready;
        // The block is written whole, with the number padded to 32 characters, so nothing of an
        // older number remains behind it.
        QByteArray data = mifareBlock(cardNo);
        if (m_lib.fn<int (*)(long, int, char*)>("rf_write_hex")(m_handle, 4, data.data()) != 0)
            return CardOutcome::failed(QStringLiteral("写卡失败！"));
        m_lib.fn<int (*)(long, int)>("rf_beep")(m_handle, 20);
        return {};
    }
    void close() override
    {
        if (m_handle > 0)
            m_lib.fn<int (*)(long)>("rf_exit")(m_handle);
        m_handle = 0;
    }

private:
    // The steps build on each other: the key is loaded into the reader, the card is selected, then
    // sector 1 is authenticated with that key. On a Mifare Classic card sector 1 starts at block
    // 4, the block that read() and write() use, so another block outside 4 to 7 would need another
    // sector here.
    CardOutcome authenticate(bool checkVersion)
    {
        unsigned char version[64] = {};
        if (checkVersion && m_lib.fn<int (*)(long, unsigned char*)>("rf_get_status")(m_handle, version) != 0)
            return CardOutcome::failed(QStringLiteral("获取硬件版本号失败！"));
        // A local copy, because the vendor function takes a non-const pointer.
        QByteArray key = m_key.toLatin1().left(12);
        if (m_lib.fn<int (*)(long, int, int, char*)>("rf_load_key_hex")(m_handle, 0, 1, key.data()) != 0)
            return CardOutcome::failed(QStringLiteral("加载密码失败！"));
        unsigned long serial = 0;
        if (m_lib.fn<int (*)(long, int, unsigned long*)>("rf_card")(m_handle, 1, &serial) != 0)
            return CardOutcome::failed(QStringLiteral("获取IC卡系列号失败！"));
        if (m_lib.fn<int (*)(long, int, int)>("rf_authentication")(m_handle, 0, 1) != 0)
            return CardOutcome::failed(QStringLiteral("验证IC卡密码失败！"));
        return {};
    }
    QString m_key;
    VendorLibrary m_lib;
    long m_handle = 0;
};

// --- resident ID-card readers ------------------------------------------------------

class IdCardReader : public CardReader {
public:
    explicit IdCardReader(bool a16d)
        : m_a16d(a16d)
        , m_lib(a16d ? QStringLiteral("DKQ-A16D/SynIDCardAPI") : QStringLiteral("DKQ-116D/Syn_IDCardRead"))
    {
    }

    CardOutcome open(QString& port) override
    {
        // The two models share the first five entry points, and the rest differ. Calls to the
        // others must stay behind a check of m_a16d, as the name is not bound for the other model.
        CardOutcome loaded =
            m_a16d ? m_lib.load({"Syn_OpenPort", "Syn_ClosePort", "Syn_StartFindIDCard", "Syn_SelectIDCard",
                                 "Syn_ReadMsg", "Syn_FindReader", "Syn_SetSexType", "Syn_SetNationType",
                                 "Syn_SetBornType", "Syn_SetUserLifeBType", "Syn_SetUserLifeEType",
                                 "Syn_SetMaxRFByte"})
                   : m_lib.load({"Syn_OpenPort", "Syn_ClosePort", "Syn_StartFindIDCard", "Syn_SelectIDCard",
                                 "Syn_ReadMsg", "Syn_SendSound"});
        if (!loaded.ok)
            return loaded;
        if (m_a16d) {
            const int found = m_lib.fn<int (*)()>("Syn_FindReader")();
            if (found == 0)
                return CardOutcome::failed(QStringLiteral("没有找到读卡器,请检查设备！"));
            // The A16D finds its own port, and the caller's port is overwritten with it, so the
            // caller can see or keep the value.
            port = QString::number(found);
        }
        // Remembered because the later calls and close() take the port number instead of a handle.
        m_port = port.toInt();
        if (m_lib.fn<int (*)(int)>("Syn_OpenPort")(m_port) != 0)
            return CardOutcome::failed(openFailedMessage());
        m_open = true;
        return {};
    }
    CardOutcome read(QString& cardNo) override
    {
        // These settings are sent again before each read of an A16D; the other library has none of
        // them bound.
        if (m_a16d) {
            m_lib.fn<int (*)(int)>("Syn_SetSexType")(1);
            m_lib.fn<int (*)(int)>("Syn_SetNationType")(1);
            m_lib.fn<int (*)(int)>("Syn_SetBornType")(2);
            m_lib.fn<int (*)(int)>("Syn_SetUserLifeBType")(3);
            m_lib.fn<int (*)(int, int)>("Syn_SetUserLifeEType")(4, 1);
            m_lib.fn<int (*)(int, unsigned char, int)>("Syn_SetMaxRFByte")(m_port, 80, 0);
        }
        unsigned char buffer[64] = {};
        unsigned char record[256] = {};
        // The results of finding and selecting the card are not examined: the result of
        // Syn_ReadMsg decides whether the read succeeded.
        m_lib.fn<int (*)(int, unsigned char*, int)>("Syn_StartFindIDCard")(m_port, buffer, 0);
        m_lib.fn<int (*)(int, unsigned char*, int)>("Syn_SelectIDCard")(m_port, buffer, 0);
        if (m_lib.fn<int (*)(int, int, unsigned char*)>("Syn_ReadMsg")(m_port, 0, record) != 0)
            return CardOutcome::failed(QStringLiteral("读取会员身份证失败！"));
        // The ID number: 18 characters of UTF-16 (38 bytes with the end) at 148.
        cardNo = QString::fromUtf16(reinterpret_cast<const char16_t*>(record + 148), 19)
                     .section(QChar(u'\0'), 0, 0)
                     .trimmed();
        if (!m_a16d)
            m_lib.fn<int (*)(int)>("Syn_SendSound")(0);
        return {};
    }
    CardOutcome write(const QString&, const QString&) override { return CardOutcome::failed(QStringLiteral("写卡失败！")); }
    void close() override
    {
        if (m_open)
            m_lib.fn<int (*)(int)>("Syn_ClosePort")(m_port);
        m_open = false;
    }

private:
    bool m_a16d;
    VendorLibrary m_lib;
    int m_port = 0;
    bool m_open = false;
};

// --- the card time clock -----------------------------------------------------------

class CardClock : public CardReader {
public:
    explicit CardClock(const QString& code) : m_code(code), m_lib(QStringLiteral("JBC2900")) {}

    CardOutcome open(QString& port) override
    {
        CardOutcome loaded = m_lib.load({"Open_ComX", "Close_ComX", "SearchAR", "SetMode", "StorageMode",
                                         "ReadRamOne", "ClearRam", "WriteCardIDRegister"});
        if (!loaded.ok)
            return loaded;
        // The settings hold a bare number and this library wants the device name, so "3" becomes
        // "COM3".
        const QByteArray name = "COM" + port.toLatin1();
        if (m_lib.fn<int (*)(const char*, int)>("Open_ComX")(name.constData(), 9600) != 0)
            return CardOutcome::failed(openFailedMessage());
        // Set before the search, so close() still releases the port when no clock answers.
        m_open = true;
        // Tries the clock numbers 0 to 10 and keeps the first that answers; the later calls
        // address that clock.
        for (int n = 0; n <= 10; ++n)
            if (m_lib.fn<int (*)(int)>("SearchAR")(n) == 0) {
                m_clock = n;
                return {};
            }
        return CardOutcome::failed(QStringLiteral("搜索卡钟失败,请检查设备！"));
    }
    CardOutcome read(QString& cardNo) override
    {
        m_lib.fn<int (*)(int, int)>("StorageMode")(m_clock, 0);
        char record[256] = {};
        if (m_lib.fn<int (*)(int, char*)>("ReadRamOne")(m_clock, record) != 0)
            return CardOutcome::failed(QStringLiteral("读取记录失败,请检查设备！"));
        // The record is cleared only after it has been copied into the local buffer. If clearing
        // fails, the read fails too and cardNo stays unchanged.
        if (m_lib.fn<int (*)(int)>("ClearRam")(m_clock) != 0)
            return CardOutcome::failed(QStringLiteral("清除卡钟数据失败,请检查设备！"));
        // Positions count from 0, so mid(19, 6) takes the 20th to 25th characters. A record of 19
        // characters or fewer gives an empty number.
        cardNo = QString::fromLatin1(record, int(qstrnlen(record, sizeof record))).mid(19, 6);
        return {};
    }
    // The only backend that uses memberCode: the clock registers the card together with the member
    // and the code from the settings.
    CardOutcome write(const QString& cardNo, const QString& memberCode) override
    {
        m_lib.fn<int (*)(int, int)>("SetMode")(m_clock, 1);
        const QByteArray card = toGbk(cardNo), member = toGbk(memberCode), code = m_code.toLatin1();
        const int rc = m_lib.fn<int (*)(int, const char*, const char*, const char*, const char*, int)>(
            "WriteCardIDRegister")(m_clock, card.constData(), member.constData(), code.constData(), "D", 1);
        return rc == 0 ? CardOutcome{} : CardOutcome::failed(QStringLiteral("写卡失败！"));
    }
    void close() override
    {
        if (m_open)
            m_lib.fn<int (*)()>("Close_ComX")();
        m_open = false;
    }

private:
    QString m_code;
    VendorLibrary m_lib;
    int m_clock = 0;
    bool m_open = false;
};

// --- keyboard wedge ----------------------------------------------------------------

class WedgeReader : public CardReader {
public:
    CardOutcome open(QString&) override { return {}; }
    // The number arrives as typing in the focused input, not through here.
    CardOutcome read(QString& cardNo) override
    {
        cardNo.clear();
        return {};
    }
    CardOutcome write(const QString&, const QString&) override { return CardOutcome::failed(QStringLiteral("写卡失败！")); }
    void close() override {}
};

} // namespace

// Takes effect at the next open(); readers that are already open keep their bound functions.
void setCardLibraryFolder(const QString& folder)
{
    libraryFolder() = folder;
}

QString cardLibraryFolder()
{
    return libraryFolder().isEmpty() ? QCoreApplication::applicationDirPath() : libraryFolder();
}

std::unique_ptr<CardReader> makeCardReader(const CardReaderSettings& s)
{
    // Spaces and letter case in the setting do not matter: " hce300 " selects HCE300. The
    // normalised text is also what MagneticReader builds its names from.
    const QString type = s.type.trimmed().toUpper();
    if (type == QLatin1String("HCE300") || type == QLatin1String("YLE300"))
        return std::make_unique<MagneticReader>(type);
    if (type == QLatin1String("YLE4442"))
        return std::make_unique<Sle4442Reader>(s.securityCode);
    if (type == QLatin1String("URF-R330"))
        return std::make_unique<MifareReader>(s.sectorKey);
    if (type == QLatin1String("DKQ-116D") || type == QLatin1String("DKQ-A16D"))
        return std::make_unique<IdCardReader>(type == QLatin1String("DKQ-A16D"));
    if (type == QLatin1String("JBC2900"))
        return std::make_unique<CardClock>(s.clockCode);
    if (type == QLatin1String("WEDGE"))
        return std::make_unique<WedgeReader>();
    // Callers must test for null before using the result.
    return nullptr;
}

// Both marks must be present: ";123?" gives "123", while ";123" comes back unchanged and ";?"
// gives an empty text.
QString swipedCardNumber(const QString& text)
{
    if (text.size() >= 2 && text.startsWith(QLatin1Char(';')) && text.endsWith(QLatin1Char('?')))
        return text.mid(1, text.size() - 2);
    return text;
}

QByteArray mifareBlock(const QString& cardNo)
{
    // Pads first and cuts afterwards, so the result has 32 characters for any length: "123" is
    // followed by 29 "f", and a full 32-digit number gets no padding.
    return QByteArray(cardNo.toLatin1().left(32) + QByteArray(32, 'f')).left(32);
}

QString mifareNumber(const QByteArray& block)
{
    int end = 0;
    // A 32-digit number leaves no room for an "F", so the end of the block also ends the number.
    while (end < block.size() && block[end] != 'F' && block[end] != 'f')
        ++end;
    return QString::fromLatin1(block.left(end));
}

} // namespace lc
