/*
 * Fills the login state from two sources, the station's ini file and the account set's database,
 * in one pass that either completes or changes nothing in the caller's state. Station values come
 * first, then the system-variables row, then the operator's own default customer, which overrides
 * the general one, then the decimal counts and two rights flags. All of them are written to a copy
 * that replaces the caller's state at the very end. The version stamp is judged while the system
 * row is read, and a refusal there stops the load before anything is written to the database.
 */
#include "core/Settings.h"

#include "core/GridLayouts.h"
#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/Rights.h"
#include "core/db/Database.h"
#include "platform/IniFile.h"

namespace lc {

namespace {

const QString kSettingsSection = QStringLiteral("Public");

// The station's values of Default.ini, section Public.
void readStationSettings(const IniFile& ini, LoginState& s)
{
    s.inputImeName = ini.readString(kSettingsSection, QStringLiteral("SRF"));
    s.defaultSettlement = ini.readString(kSettingsSection, QStringLiteral("JSFS"));
    s.pictureStorage = ini.readInteger(kSettingsSection, QStringLiteral("FS"), 0);
    s.drawerChannel = ini.readString(kSettingsSection, QStringLiteral("QXFS"));
    s.drawerBaud = ini.readString(kSettingsSection, QStringLiteral("QXBTL"), QStringLiteral("9600"));
    s.drawerCommand = ini.readString(kSettingsSection, QStringLiteral("QXSTR"));
    s.displayType = ini.readString(kSettingsSection, QStringLiteral("GXType"));
    // The ini value that stands for having no customer display is turned into an empty type, so
    // "none" has a single form in the state.
    if (s.displayType == QStringLiteral("无顾显"))
        s.displayType.clear();
    s.displayPort = ini.readString(kSettingsSection, QStringLiteral("GXPort"));
    s.cardReaderType = ini.readString(kSettingsSection, QStringLiteral("CardType"));
    s.cardReaderPort = ini.readString(kSettingsSection, QStringLiteral("CardPort"));
    // 0 yuan, 1 jiao, 2 fen; anything else is not an amount precision.
    const int jd = ini.readInteger(kSettingsSection, QStringLiteral("JD"), 2);
    // Out-of-range values fall back to 2 rather than to the nearest limit: JD=1 gives 1, while
    // JD=-1 and JD=5 both give 2.
    s.amountDecimals = (jd >= 0 && jd <= 2) ? jd : 2;
    s.receiptSepLeft = ini.readString(kSettingsSection, QStringLiteral("SeparatorL"));
    // Tested after reading instead of passed as a default, so a key that is present but blank also
    // gets the bracket.
    if (s.receiptSepLeft.isEmpty())
        s.receiptSepLeft = QStringLiteral("[");
    s.receiptSepRight = ini.readString(kSettingsSection, QStringLiteral("SeparatorR"));
    if (s.receiptSepRight.isEmpty())
        s.receiptSepRight = QStringLiteral("]");
    s.autoSerialInput = ini.readBool(kSettingsSection, QStringLiteral("Input_Auto"), false);
    s.allowBeep = ini.readBool(kSettingsSection, QStringLiteral("Allow_Beep"), false);
    s.portDevices = readPortDevices(ini);
}

// A T/F flag column; null or empty is false.
bool flag(const db::Query& q, const QString& column)
{
    const QString t = q.text(column).trimmed();
    // Only the first character after trimming decides: "T", "yes" and "1" are true, "F", "0" and
    // "N" are false.
    return !t.isEmpty() && QStringLiteral("TtYy1").contains(t.at(0));
}

int integer(const db::Query& q, const QString& column)
{
    return int(q.integer(column));
}

// An account set that names no price rule gets "DJ", so neither rule in the state is empty after
// the system row was read.
QString ruleOrDefault(const QString& rule)
{
    return rule.isEmpty() ? QStringLiteral("DJ") : rule;
}

// A select * returns whatever columns the table has, so a column that may be absent is looked up
// here before its value is read.
bool hasColumn(const db::Query& q, const QString& column)
{
    return q.record().indexOf(column) >= 0;
}

// Writes the default front-desk banner into the row when its text is still
// empty (a station that got there first keeps its text).
void writeDefaultBanner(db::Database& main, const QVariant& rowId)
{
    main.exec(QStringLiteral("update GG_XTBL set Adv_Word=?, Adv_FontName=?, Adv_FontSize=?, Adv_FontColor=? "
                             "where ID=? and (Adv_Word is null or Adv_Word='')"),
              {QStringLiteral("质量第一.信誉至上.用心服务.顾客满意!"), QStringLiteral("华文新魏"), 18,
               QStringLiteral("clGreen"), rowId});
}

// Only Refused makes loadSettings fail; Missing lets it go on with the station values and the
// rights flags.
enum class RowResult { Missing, Read, Refused };

// The options of the system-variables row. `bannerRowId` gets the row's key
// when its banner text is empty.
RowResult readSystemVariables(db::Database& main, LoginState& s, Interaction& ui, QVariant& bannerRowId)
{
    // Only the first row is used; ordering by ID makes every station pick the same one should the
    // table hold several.
    db::Query q = main.query(QStringLiteral("select * from GG_XTBL order by ID"));
    if (!q.next())
        return RowResult::Missing;

    s.companyName = q.text(QStringLiteral("DWMC"));
    s.companyShortName = q.text(QStringLiteral("DWJC"));
    s.companyAddress = q.text(QStringLiteral("DZ"));
    s.companyPhone = q.text(QStringLiteral("DH"));

    // The company fields are already filled by now, which does no harm: `s` is the copy that
    // loadSettings drops on a refusal.
    if (versionStampIsNewer(q.text(QStringLiteral("SoftVersion")))) {
        ui.message(QStringLiteral("升级提示"),
                   QStringLiteral("当前软件版本过低！\n为了保证数据的一致性，请您升级到最新版本。"),
                   MsgIcon::Warning);
        return RowResult::Refused;
    }

    s.defaultSupplier = q.text(QStringLiteral("DEFAULT_GHS"));
    s.defaultCustomer = q.text(QStringLiteral("DEFAULT_KH"));
    s.allowNegativeStock = flag(q, QStringLiteral("ALLOW_FKC"));
    s.allowRepeatSerial = flag(q, QStringLiteral("ALLOW_Repeat"));
    s.limitGoodsBySupplier = flag(q, QStringLiteral("LIMIT_GHS"));
    s.warnBelowCost = flag(q, QStringLiteral("TS_Auto"));
    s.autoSalePrices = flag(q, QStringLiteral("JG_Auto"));
    s.confirmTransferIn = flag(q, QStringLiteral("QR_DBD"));
    s.purchasePriceRule = ruleOrDefault(q.text(QStringLiteral("JJ_GZFS")));
    s.salePriceRule = ruleOrDefault(q.text(QStringLiteral("SJ_GZFS")));
    s.defaultTaxRate = q.decimal(QStringLiteral("RT"));
    s.pointsPerYuan = q.decimal(QStringLiteral("DX"));
    const Decimal jf = q.decimal(QStringLiteral("JF"));
    // A zero JF becomes 1, so amountPerPoint is not zero once the row has been read.
    s.amountPerPoint = jf.isZero() ? Decimal(1) : jf;
    // 100 stands unless the discount is both switched on and positive: flag T with rate 85 gives
    // 85, flag T with rate 0 or flag F with rate 85 gives 100.
    s.storeDiscountRate = Decimal(100);
    if (flag(q, QStringLiteral("QCDZ_QY"))) {
        const Decimal rate = q.decimal(QStringLiteral("QCDZ_BL"));
        if (rate > Decimal(0))
            s.storeDiscountRate = rate;
    }
    s.forcePaging = flag(q, QStringLiteral("ForcePage"));
    // The columns count from 1 and the array from 0, so PageSize1 goes to pageSizes[0]; enlarging
    // the array needs a matching column for each new entry.
    for (int i = 0; i < int(s.pageSizes.size()); ++i)
        s.pageSizes[size_t(i)] = integer(q, QStringLiteral("PageSize%1").arg(i + 1));

    // Only the key is noted here. The update waits until this function has returned and its open
    // query is gone.
    if (q.text(QStringLiteral("Adv_Word")).isEmpty())
        bannerRowId = q.integer(QStringLiteral("ID"));

    // Older account sets lack the accounting-period columns: their values
    // then stay as they are.
    if (hasColumn(q, QStringLiteral("QYBJ")))
        s.accountSetEnabled = flag(q, QStringLiteral("QYBJ"));
    if (hasColumn(q, QStringLiteral("QYND")))
        s.accountYear = integer(q, QStringLiteral("QYND"));
    if (hasColumn(q, QStringLiteral("QYYF")))
        s.startMonth = integer(q, QStringLiteral("QYYF"));
    if (hasColumn(q, QStringLiteral("DQYF")))
        s.currentMonth = integer(q, QStringLiteral("DQYF"));
    return RowResult::Read;
}

void readEmployeeDefaults(db::Database& main, LoginState& s)
{
    // Must run after readSystemVariables, which sets defaultCustomer from the general default; the
    // other order would lose the operator's own customer. No matching employee, or an empty value,
    // keeps the general one.
    db::Query q = main.query(QStringLiteral("select MRKH from BM_YG where BM=%1").arg(main.dialect().textParam()),
                             {s.operatorCode});
    if (q.next()) {
        const QString customer = q.text(QStringLiteral("MRKH"));
        if (!customer.isEmpty())
            s.defaultCustomer = customer;
    }
}

// The decimals of the quantity, price, discount and points groups: those a
// grid shows the group's field with (DecimalFormats), so what is computed is
// what is shown.
void readDecimalGroups(db::Database& main, LoginState& s)
{
    const DecimalFormats formats = DecimalFormats::load(main);
    s.qtyDecimals = formats.decimalsOf(QStringLiteral("SL"));
    s.priceDecimals = formats.decimalsOf(QStringLiteral("DJ"));
    s.discountDecimals = formats.decimalsOf(QStringLiteral("ZK"));
    s.pointsDecimals = formats.decimalsOf(QStringLiteral("BCJF"));
}

} // namespace

bool versionStampIsNewer(const QString& stamp)
{
    const QString s = stamp.trimmed();
    if (!s.contains(QLatin1String("Ver")))
        return false;
    // Characters are compared from the left, not as numbers, so "Ver24.0401" is newer than
    // "Ver24.0312" because '4' follows '3' at the first difference. An equal stamp is not newer.
    return QByteArray(kProgramVersion) < s.toUtf8();
}

bool loadSettings(db::Database& main, LoginState& state, const IniFile& defaultIni, Interaction& ui)
{
    // Work on a copy: a refusal or an error leaves the state as it was.
    LoginState next = state;
    readStationSettings(defaultIni, next);
    QVariant bannerRowId;
    // The row result decides the rest: the employee and decimal reads are skipped when there is no
    // system row, and the default banner is written only if the row was found with an empty text.
    const RowResult row = readSystemVariables(main, next, ui, bannerRowId);
    if (row == RowResult::Refused)
        return false;
    if (row == RowResult::Read) {
        readEmployeeDefaults(main, next);
        readDecimalGroups(main, next);
        if (bannerRowId.isValid())
            writeDefaultBanner(main, bannerRowId);
    }
    next.hideCost = checkOtherRight(next, QStringLiteral("SEE_CB"), nullptr);
    next.noBillDateChange = checkOtherRight(next, QStringLiteral("ChangeBillRQ"), nullptr);
    // The single point where the caller's state changes. It has to stay behind the last call that
    // can throw or refuse.
    state = std::move(next);
    return true;
}

PortDevices readPortDevices(const IniFile& ini)
{
    const QString section = QStringLiteral("Devices");
    PortDevices d;
    // Each entry's initial value is passed as its own default, so a missing key keeps it; index 0
    // reads LPT1. The sizes of the arrays in PortDevices set how many keys are read.
    for (int i = 0; i < int(d.lpt.size()); ++i)
        d.lpt[i] = ini.readString(section, QStringLiteral("LPT%1").arg(i + 1), d.lpt[i]);
    for (int i = 0; i < int(d.com.size()); ++i)
        d.com[i] = ini.readString(section, QStringLiteral("COM%1").arg(i + 1), d.com[i]);
    d.printer = ini.readString(section, QStringLiteral("Printer"));
    d.lpProgram = ini.readString(section, QStringLiteral("LpProgram"), d.lpProgram);
    for (int i = 0; i < int(d.usb.size()); ++i)
        d.usb[i] = ini.readString(section, QStringLiteral("USB%1").arg(i + 1), d.usb[i]);
    d.usbLibrary = ini.readString(section, QStringLiteral("PortApi"));
    return d;
}

} // namespace lc
