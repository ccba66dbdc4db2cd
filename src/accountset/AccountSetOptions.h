#pragma once

#include "core/Decimal.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace lc {

class IniFile;
class Interaction;
class RecordSet;
struct LoginState;

namespace db {
class Database;
}

namespace accountset {

// --- the station's options (Default.ini) ------------------------------------------------

// What the options window keeps in Default.ini for this station. Read with
// the defaults the window shows; written by save().
struct StationOptions {
    int amountPrecision = 2;   // Public/JD: 0 yuan, 1 jiao, 2 fen (the default the settings load uses)
    int pictureStorage = 0;    // Public/FS: 0 in the database, 1 as files
    QString barcodeLibrary;    // Public/CodeBarStorage, default "DB_Codebar.mdb"
    QString inputMethod;       // Public/SRF
    QString settlement;        // Public/JSFS (BM_JSFS.BM)
    QString drawerChannel;     // Public/QXFS
    QString drawerBaud;        // Public/QXBTL
    QString drawerCommand;     // Public/QXSTR
    QString displayType;       // Public/GXType
    QString displayPort;       // Public/GXPort
    QString cardReaderType;    // Public/CardType
    QString cardReaderPort;    // Public/CardPort
    bool autoSerialInput = false; // Public/Input_Auto
    bool posAutoNumber = true;    // POS/DH
    bool posAutoDrawer = false;   // POS/QX
    bool posAutoPrint = false;    // POS/DY
    bool posMergeSame = false;    // POS/LJ
    bool posSalesmanRequired = false; // POS/BX

    // The keys of the file; where a key is missing, the loaded login-state
    // value (devices, input method, settlement) or the fixed default.
    static StationOptions read(const IniFile& ini, const LoginState& state);
    // Writes every key. Throws IniFileError when the file cannot be written.
    void write(IniFile& ini) const;
};

// The fixed choices of the station controls.
QStringList drawerChannels();
QStringList drawerBauds();
QStringList drawerCommands();
QStringList displayTypes();
QStringList displayPorts();
QStringList cardReaderTypes();
QStringList cardReaderPorts();
QStringList stockCountPriceColumns(); // GG_XTBL.DJ_PDD

// --- decimal places (GG_TB_XS) ----------------------------------------------------------

// A row's range (",SL,KCSL,") in words, from the dictionary's column remarks:
// "数量、库存数量", with " 等" when some columns have no caption there.
// Database errors throw db::DbError.
QString rangeCaptions(db::Database& db, const QString& range);

// --- the system-variables row (GG_XTBL) ----------------------------------------------------

enum class OptionKind { Text, Flag, Decimal, Integer };

// One column of GG_XTBL the options window edits.
struct OptionColumn {
    QString name;
    OptionKind kind;
    QString caption; // for messages
};

// The columns of GG_XTBL the options window edits, in window order. The
// enabling state (QYBJ, QYND, QYYF, DQYF) belongs to the enabling window;
// AdminPassword, SoftVersion, MSG and LXR to other windows.
const QList<OptionColumn>& optionColumns();

// A partner found by a typed code or pinyin part.
struct PartnerMatch {
    QString code;
    QString name;
};

// The options of the open account set and of this station, as the options
// window edits them. Nothing is written before save().
//
// Values of GG_XTBL are held by column name: text as QString, flags as bool,
// numbers as Decimal, integers as int (a null integer as an invalid
// QVariant). The decimal places (GG_TB_XS) and account roles (GG_KM) are record
// sets whose rows are fixed: only XSW, FW and KMBM are editable.
class AccountSetOptions {
public:
    AccountSetOptions(db::Database& main, LoginState& state, IniFile& defaultIni, Interaction& ui);
    ~AccountSetOptions();

    // Reads GG_XTBL (its first row; none: empty values and a row is added at
    // save), GG_TB_XS, GG_KM and the station keys. Throws db::DbError.
    void load();

    const QVariant& value(const QString& column) const;
    QString text(const QString& column) const;
    bool flag(const QString& column) const;
    Decimal decimal(const QString& column) const;
    // Stores a value of the column's kind (text for any kind is converted;
    // a bad number is refused with "[caption]的值[text]不是合法的数字！").
    bool setValue(const QString& column, const QVariant& value);

    StationOptions& station() { return m_station; }
    const StationOptions& station() const { return m_station; }

    RecordSet& decimalPlaces() { return *m_decimals; } // GG_TB_XS
    RecordSet& accountRoles() { return *m_roles; }     // GG_KM

    // The active settlement methods (code, name) and the price-tracking
    // modes of GG_JGGZFS (ZD, SM).
    QList<QPair<QString, QString>> settlementMethods();
    QList<QPair<QString, QString>> priceTrackingModes();

    // The default supplier or customer typed as `typed` (a code, or part of
    // the pinyin initials): several matches are offered by the picker
    // service's match list (pickPartnerFromMatches, `owner` its parent);
    // none shows "无符合条件的供货商！" / "无符合条件的客户！" (not for empty
    // text). The column (DEFAULT_GHS or DEFAULT_KH) gets the chosen code, or
    // is cleared. Returns the match (empty when none).
    PartnerMatch lookUpDefaultPartner(const QString& column, const QString& typed, QWidget* owner = nullptr);
    // The name of a partner code (empty when unknown).
    QString partnerName(const QString& code);

    // Writes the station keys, then GG_XTBL, GG_TB_XS and GG_KM in one
    // transaction; "保存成功！" or "保存失败！原因：" + the error (the
    // station keys stay written). Then loads the settings again into the
    // login state. Returns whether the tables were saved.
    bool save();

    // "测试钱箱": the login state's drawer values become the station's
    // current choices (before any save), then the drawer is opened.
    bool testCashDrawer();

private:
    db::Database& m_db;
    LoginState& m_state;
    IniFile& m_ini;
    Interaction& m_ui;
    QVariant m_rowId;
    QHash<QString, QVariant> m_values;
    StationOptions m_station;
    std::unique_ptr<RecordSet> m_decimals;
    std::unique_ptr<RecordSet> m_roles;
};

// --- enabling ---------------------------------------------------------------------------

// The enabling state as GG_XTBL stores it (its first row by ID): QYBJ as a
// flag (T, Y or 1), QYND, QYYF and DQYF (0 when null); nothing when the
// table has no row. Throws db::DbError.
struct StoredEnabling {
    bool enabled = false;
    int year = 0;
    int startMonth = 0;
    int currentMonth = 0;
};
std::optional<StoredEnabling> readStoredEnabling(db::Database& db);

// The enabling of the account set ("账套启用" / "账套取消启用"): needs the
// other right ZTQY, resp. ZTQXQY; asks "您确信要[" + action + "]吗?"; in one
// transaction sets QYBJ, QYND, QYYF and DQYF := QYYF; then the login state's
// AccountSetEnabled, AccountYear, StartMonth and CurrentMonth. Shows
// action + "成功！" or action + "失败！原因：" + error.
class AccountSetEnabling {
public:
    AccountSetEnabling(db::Database& main, LoginState& state, Interaction& ui);

    // The caption of the action button for the current state.
    QString actionCaption() const;
    // Enables with the year and month typed (validated when enabling:
    // a year of 4 digits, a month 1..12), or cancels the enabling (the
    // stored year and month stay). Returns whether the state changed.
    bool run(const QString& yearText, const QString& monthText);

private:
    db::Database& m_db;
    LoginState& m_state;
    Interaction& m_ui;
};

} // namespace accountset
} // namespace lc
