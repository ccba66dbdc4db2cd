#pragma once
// The member-card readers, one backend per model behind one interface. Each
// backend loads its vendor library at run time (QLibrary, once per run) and
// binds the entry points it calls, with C linkage:
//
//   magnetic-stripe readers "HCE300" / "YLE300" (HCE300_Api / YLE300_Api),
//   prefix P = HCE300_ or YLE300_; the number is track 2:
//     int P##Open(int port);  int P##Close(void);
//     int P##SetTrack2Density(int);  int P##SetRecordFormat(int);  int P##SetShowDialog(int);
//     int P##Read(int track, char* buffer);         // buffer >= 256, zero-terminated
//     int P##Write(int track, const char* text);
//   SLE4442 contact reader "YLE4442" (MWIC_32); number at byte 32:
//     long auto_init(int port, long baud);           // > 0: handle
//     int  ic_exit(long h);  int get_status(long h, short* status);  int chk_4442(long h);
//     int  asc_hex(const unsigned char* asc, unsigned char* hex, int hexLength);
//     int  csc_4442(long h, int length, unsigned char* code);
//     int  srd_4442(long h, int offset, int length, unsigned char* buffer);
//     int  swr_4442(long h, int offset, int length, unsigned char* data);
//     int  dv_beep(long h, int ms);
//   Mifare reader "URF-R330" (mwrf32); number in block 4 as hexadecimal text:
//     long rf_init(int port, long baud);  int rf_exit(long h);
//     int  rf_get_status(long h, unsigned char* version);
//     int  rf_load_key_hex(long h, int mode, int sector, char* key12);
//     int  rf_card(long h, int mode, unsigned long* serial);
//     int  rf_authentication(long h, int mode, int sector);
//     int  rf_read_hex(long h, int block, char* buffer33);
//     int  rf_write_hex(long h, int block, char* data32);
//     int  rf_beep(long h, int ms);
//   resident ID-card readers "DKQ-116D" (DKQ-116D/Syn_IDCardRead) and
//   "DKQ-A16D" (DKQ-A16D/SynIDCardAPI); read only, the ID number is the
//   38 bytes at offset 148 of the record (UTF-16LE, trimmed):
//     int Syn_OpenPort(int port);  int Syn_ClosePort(int port);
//     int Syn_StartFindIDCard(int port, unsigned char* buffer, int ifOpen);
//     int Syn_SelectIDCard(int port, unsigned char* buffer, int ifOpen);
//     int Syn_ReadMsg(int port, int ifOpen, unsigned char* record256);
//     int Syn_SendSound(int);                        (116D)
//     int Syn_FindReader(void);                      (A16D: the port, 0 none)
//     int Syn_SetSexType(int), Syn_SetNationType(int), Syn_SetBornType(int),
//         Syn_SetUserLifeBType(int), Syn_SetUserLifeEType(int, int);
//     int Syn_SetMaxRFByte(int port, unsigned char bytes, int ifOpen);   (A16D)
//   card time clock "JBC2900" (JBC2900); read: characters 20..25 of a record:
//     int Open_ComX(const char* port, int baud);  int Close_ComX(void);
//     int SearchAR(int clock);  int SetMode(int clock, int mode);  int StorageMode(int clock, int mode);
//     int ReadRamOne(int clock, char* record256);  int ClearRam(int clock);
//     int WriteCardIDRegister(int clock, const char* card, const char* member, const char* code,
//                             const char* kind, int count);
//   keyboard wedge "WEDGE": no library; the reader types the number into the
//   focused input (swiped magnetic text ";number?" is cut by
//   swipedCardNumber), so reading and writing through the reader do nothing.
//
// The SLE4442 security code and the Mifare sector key are the cards' factory
// values unless the station's settings give others.

#include <QLibrary>
#include <QString>

#include <memory>

namespace lc {

// What a step reports: success, or a failure with the message to show
// (empty: a failure without a message, such as no port configured).
struct CardOutcome {
    bool ok = true;
    QString message;
    static CardOutcome failed(const QString& text = {}) { return {false, text}; }
};

struct CardReaderSettings {
    QString type;                                    // Public/CardType
    QString port;                                    // Public/CardPort, "COM3" or "3"
    QString securityCode = QStringLiteral("FFFFFF"); // SLE4442, 6 hexadecimal digits
    QString sectorKey = QStringLiteral("FFFFFFFFFFFF"); // Mifare key A of sector 1, 12 digits
    QString clockCode = QStringLiteral("000000");    // the six digits written with a card into the clock
};

class CardReader {
public:
    virtual ~CardReader() = default;
    // Opens the device on the port (a number); `port` may be changed (the
    // reader found elsewhere).
    virtual CardOutcome open(QString& port) = 0;
    virtual CardOutcome read(QString& cardNo) = 0;
    // Writes the number; a number the card cannot hold so that it reads
    // back unchanged (cannotHold) is refused before the card is touched.
    virtual CardOutcome write(const QString& cardNo, const QString& memberCode) = 0;
    virtual void close() = 0;
    // Why this model's card cannot hold the number (it would read back as
    // another one); empty when it can:
    //   magnetic track 2 and Mifare: digits only, at most 37 and 32;
    //   SLE4442: at most 15 bytes (the read takes 15).
    virtual QString cannotHold(const QString& cardNo) const
    {
        Q_UNUSED(cardNo);
        return {};
    }
};

// The folder the vendor libraries are looked for in (the program's folder
// unless set; tests point it at their fakes).
void setCardLibraryFolder(const QString& folder);
QString cardLibraryFolder();

// The backend of a model; nullptr for an unknown one.
std::unique_ptr<CardReader> makeCardReader(const CardReaderSettings& settings);

// The card number in a text typed or swiped: ";" + number + "?" (track 2 of a
// magnetic card) gives the number, anything else is taken as it is.
QString swipedCardNumber(const QString& text);

// The number as stored in a Mifare block (32 hexadecimal characters padded
// with "f") and back (cut before the first "F", either case). Only numbers
// of at most 32 digits come back as they went (see CardReader::cannotHold).
QByteArray mifareBlock(const QString& cardNo);
QString mifareNumber(const QByteArray& block);

} // namespace lc
