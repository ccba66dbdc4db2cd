/*
 * Keeps the settings of an account set and of the workstation in memory while they are edited, and
 * switches the set between enabled and not enabled. One column table drives three steps: reading
 * the GG_XTBL row into a map, converting each edited value, and writing the row back. Two record
 * sets carry the rows of GG_TB_XS and GG_KM beside it, and StationOptions carries the ini values.
 * load() has to come before editing and save(), because it fills the map, remembers which row to
 * update and opens the record sets. Enabling works on the GG_XTBL row directly and copies the
 * stored period into the shared LoginState after the commit.
 */
#include "accountset/AccountSetOptions.h"
#include "core/db/DbError.h"

#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/Pickers.h"
#include "masterdata/GoodsLookups.h"
#include "core/RecordSet.h"
#include "core/Rights.h"
#include "core/Settings.h"
#include "core/db/Database.h"
#include "core/db/Transaction.h"
#include "platform/IniFile.h"
#include "print/Receipts.h"

#include <QHash>
#include <QRegularExpression>

namespace lc::accountset {

namespace {

// Ini section names shared by StationOptions::read and write; a value written under one section is
// only found again if both use the same one.
const QString kPublic = QStringLiteral("Public");
const QString kPos = QStringLiteral("POS");

// Numbering starts at 1, so comPorts(8) gives COM1 to COM8; a count of 0 gives an empty list.
QStringList comPorts(int count)
{
    QStringList list;
    for (int i = 1; i <= count; ++i)
        list << QStringLiteral("COM%1").arg(i);
    return list;
}

// Only the first character after trimming counts: "T", "yes" and "1" are true, while "F", "0" and
// blank text are false. The emptiness test must stay first, because at(0) needs at least one
// character.
bool flagText(const QString& t)
{
    const QString v = t.trimmed();
    return !v.isEmpty() && QStringLiteral("TtYy1").contains(v.at(0));
}

// The account-set columns the window edits, looked up by name.
const OptionColumn* findColumn(const QString& name)
{
    // The match ignores case, but the entry found carries the spelling of the table. Callers use
    // that spelling as the key into m_values, so "allow_fkc" and "ALLOW_FKC" reach the same value.
    for (const OptionColumn& c : optionColumns())
        if (c.name.compare(name, Qt::CaseInsensitive) == 0)
            return &c;
    // A null result means the column is not one of the edited ones; value() and setValue() both
    // test for it.
    return nullptr;
}

} // namespace

// --- station options ---------------------------------------------------------------------

StationOptions StationOptions::read(const IniFile& ini, const LoginState& s)
{
    // Each value falls back to a default when the ini file lacks its key. For the input method,
    // settlement, drawer, display and card reader the default is what LoginState holds at that
    // moment, so the result depends on the state passed in as well as on the file.
    StationOptions o;
    o.amountPrecision = ini.readInteger(kPublic, QStringLiteral("JD"), 2);
    // An out-of-range precision goes back to 2 instead of to the nearest limit: both -1 and 5
    // become 2, while 0 and 1 are kept.
    if (o.amountPrecision < 0 || o.amountPrecision > 2)
        o.amountPrecision = 2;
    o.pictureStorage = ini.readInteger(kPublic, QStringLiteral("FS"), 0);
    o.barcodeLibrary = ini.readString(kPublic, QStringLiteral("CodeBarStorage"), QStringLiteral("DB_Codebar.mdb"));
    o.inputMethod = ini.readString(kPublic, QStringLiteral("SRF"), s.inputImeName);
    o.settlement = ini.readString(kPublic, QStringLiteral("JSFS"), s.defaultSettlement);
    o.drawerChannel = ini.readString(kPublic, QStringLiteral("QXFS"), s.drawerChannel);
    o.drawerBaud = ini.readString(kPublic, QStringLiteral("QXBTL"), s.drawerBaud);
    o.drawerCommand = ini.readString(kPublic, QStringLiteral("QXSTR"), s.drawerCommand);
    o.displayType = ini.readString(kPublic, QStringLiteral("GXType"), s.displayType);
    o.displayPort = ini.readString(kPublic, QStringLiteral("GXPort"), s.displayPort);
    o.cardReaderType = ini.readString(kPublic, QStringLiteral("CardType"), s.cardReaderType);
    o.cardReaderPort = ini.readString(kPublic, QStringLiteral("CardPort"), s.cardReaderPort);
    o.autoSerialInput = ini.readBool(kPublic, QStringLiteral("Input_Auto"), false);
    // The one POS switch that is on when the key is absent; the other four start off.
    o.posAutoNumber = ini.readBool(kPos, QStringLiteral("DH"), true);
    o.posAutoDrawer = ini.readBool(kPos, QStringLiteral("QX"), false);
    o.posAutoPrint = ini.readBool(kPos, QStringLiteral("DY"), false);
    o.posMergeSame = ini.readBool(kPos, QStringLiteral("LJ"), false);
    o.posSalesmanRequired = ini.readBool(kPos, QStringLiteral("BX"), false);
    return o;
}

// Mirrors read() key by key. A new option needs the same section, key and type in both, otherwise
// the saved value is not the one read back. Defaults taken from LoginState are written out too, so
// after a save they stand in the ini file as explicit values.
void StationOptions::write(IniFile& ini) const
{
    ini.writeInteger(kPublic, QStringLiteral("JD"), amountPrecision);
    ini.writeInteger(kPublic, QStringLiteral("FS"), pictureStorage);
    ini.writeString(kPublic, QStringLiteral("CodeBarStorage"), barcodeLibrary);
    ini.writeString(kPublic, QStringLiteral("SRF"), inputMethod);
    ini.writeString(kPublic, QStringLiteral("JSFS"), settlement);
    ini.writeString(kPublic, QStringLiteral("QXFS"), drawerChannel);
    ini.writeString(kPublic, QStringLiteral("QXBTL"), drawerBaud);
    ini.writeString(kPublic, QStringLiteral("QXSTR"), drawerCommand);
    ini.writeString(kPublic, QStringLiteral("GXType"), displayType);
    ini.writeString(kPublic, QStringLiteral("GXPort"), displayPort);
    ini.writeString(kPublic, QStringLiteral("CardType"), cardReaderType);
    ini.writeString(kPublic, QStringLiteral("CardPort"), cardReaderPort);
    ini.writeBool(kPublic, QStringLiteral("Input_Auto"), autoSerialInput);
    ini.writeBool(kPos, QStringLiteral("DH"), posAutoNumber);
    ini.writeBool(kPos, QStringLiteral("QX"), posAutoDrawer);
    ini.writeBool(kPos, QStringLiteral("DY"), posAutoPrint);
    ini.writeBool(kPos, QStringLiteral("LJ"), posMergeSame);
    ini.writeBool(kPos, QStringLiteral("BX"), posSalesmanRequired);
}

QStringList drawerChannels()
{
    return {QStringLiteral("LPT1"), QStringLiteral("LPT2"), QStringLiteral("LPT3"), QStringLiteral("COM1"),
            QStringLiteral("COM2"), QStringLiteral("COM3"), QStringLiteral("COM4"), QStringLiteral("COM5"),
            QStringLiteral("COM6"), QStringLiteral("USB1"), QStringLiteral("USB2"), QStringLiteral("USB3"),
            QStringLiteral("指令"), QStringLiteral("驱动")};
}

QStringList drawerBauds()
{
    return {QStringLiteral("1800"), QStringLiteral("4800"), QStringLiteral("9600"), QStringLiteral("19200")};
}

// Each entry is a two-digit number, a colon and an expression kept as plain text; nothing is
// evaluated here.
QStringList drawerCommands()
{
    return {QStringLiteral("01:chr(27)+'p'+chr(7)"),
            QStringLiteral("02:Chr(27)+'p'+Chr(0)+Chr(17)+Chr(8)"),
            QStringLiteral("03:Chr(27)+'p'+Chr(0)+Chr(5)+Chr(255)"),
            QStringLiteral("04:Chr(27)+'p'+Chr(0)+Chr(50)+Chr(200)"),
            QStringLiteral("05:Chr(27)+'p'+Chr(0)+Chr(60)+Chr(255)"),
            QStringLiteral("06:Chr(27)+'p'+Chr(0)+Chr(60)+Chr(240)"),
            QStringLiteral("07:Chr(27)+'p'+Chr(0)+Chr(100)+Chr(150)")};
}

QStringList displayTypes()
{
    return {QStringLiteral("HK-VC110"), QStringLiteral("VT-LED8CV"), QStringLiteral("DIY PD-LED8"),
            QStringLiteral("LANPOS IC-851")};
}

QStringList displayPorts()
{
    return comPorts(8);
}

QStringList cardReaderTypes()
{
    return {QStringLiteral("HCE300"),   QStringLiteral("YLE300"),   QStringLiteral("YLE4442"), QStringLiteral("JBC2900"),
            QStringLiteral("DKQ-116D"), QStringLiteral("DKQ-A16D"), QStringLiteral("URF-R330")};
}

// Nine entries: COM1 to COM8 from comPorts, then USB at the end.
QStringList cardReaderPorts()
{
    return comPorts(8) << QStringLiteral("USB");
}

QStringList stockCountPriceColumns()
{
    return {QStringLiteral("成本价"), QStringLiteral("批发价"), QStringLiteral("零售价"),
            QStringLiteral("会员价"), QStringLiteral("售价一"), QStringLiteral("售价二"),
            QStringLiteral("售价三"), QStringLiteral("售价四"), QStringLiteral("售价五")};
}

// --- decimal ranges ------------------------------------------------------------------------

QString rangeCaptions(db::Database& db, const QString& range)
{
    // Codes are trimmed and put in upper case so they can serve as hash keys against upper(MC)
    // from the dictionary. For example "sl, ,Dj" becomes SL and DJ; the blank piece is dropped.
    QStringList codes;
    for (const QString& c : range.split(u',', Qt::SkipEmptyParts))
        if (!c.trimmed().isEmpty())
            codes << c.trimmed().toUpper();
    // Without this return the query below would be built with an empty "in ()" list.
    if (codes.isEmpty())
        return {};
    // The caption of a column is the first words of its remark in the
    // dictionary ("数量", "成本均价 = ..." -> "成本均价").
    QHash<QString, QString> captions;
    // One placeholder is collected per code, in step with its parameter: two codes give "?,?" and
    // two values. The codes themselves stay out of the SQL text.
    QStringList marks;
    db::Params params;
    for (const QString& c : std::as_const(codes)) {
        marks << QStringLiteral("?");
        params << c;
    }
    // The same column name can occur in several tables of the dictionary. The fixed order by table
    // and position makes the choice of its caption repeatable, since the loop below keeps the
    // first usable one.
    db::Query q = db.query(QStringLiteral("select MC,SM from GG_TB_MX where upper(MC) in (%1) order by TableName,XH")
                               .arg(marks.join(u',')),
                           params);
    // The caption ends at the first blank, opening bracket, colon, comma, semicolon or equals
    // sign, in half or full width. Being static, the pattern is built once.
    static const QRegularExpression end(QStringLiteral("[\\s(（:：,，;；=]"));
    while (q.next()) {
        const QString code = q.text(QStringLiteral("MC")).toUpper();
        QString caption = q.text(QStringLiteral("SM")).trimmed();
        const qsizetype cut = caption.indexOf(end);
        if (cut >= 0)
            caption.truncate(cut);
        // A remark that is empty or starts with a separator yields no caption and does not occupy
        // the code's place, so a later table can still supply one.
        if (!caption.isEmpty() && !captions.contains(code))
            captions.insert(code, caption);
    }
    QStringList shown;
    bool more = false;
    // Walks the codes in the order of the range, not of the query, so the text follows the order
    // in FW. Two codes with the same caption show it once; a code without a caption only sets the
    // marker for the ending.
    for (const QString& c : std::as_const(codes)) {
        const QString caption = captions.value(c);
        if (caption.isEmpty())
            more = true;
        else if (!shown.contains(caption))
            shown << caption;
    }
    // With captions 数量 and 单价 and a third code unknown, the result is "数量、单价 等". If no code has a
    // caption, the text is just "其它字段".
    QString text = shown.join(QStringLiteral("、"));
    if (more)
        text += shown.isEmpty() ? QStringLiteral("其它字段") : QStringLiteral(" 等");
    return text;
}

// --- the columns ---------------------------------------------------------------------------

const QList<OptionColumn>& optionColumns()
{
    using K = OptionKind;
    // The single list behind load(), setValue() and save(): an entry added here is read from
    // GG_XTBL and written back to it, so a column of that name must exist in the table. The kind
    // decides how the value is converted and stored, and the caption appears in the message of a
    // refused value. The list is static, so the pointers findColumn hands out stay valid.
    static const QList<OptionColumn> columns = {
        {QStringLiteral("DWMC"), K::Text, QStringLiteral("全称")},
        {QStringLiteral("DWJC"), K::Text, QStringLiteral("简称")},
        {QStringLiteral("DZ"), K::Text, QStringLiteral("地址")},
        {QStringLiteral("DH"), K::Text, QStringLiteral("电话")},
        {QStringLiteral("DEFAULT_GHS"), K::Text, QStringLiteral("供货商")},
        {QStringLiteral("DEFAULT_KH"), K::Text, QStringLiteral("客户")},
        {QStringLiteral("RT"), K::Decimal, QStringLiteral("税率(%)")},
        {QStringLiteral("JF"), K::Decimal, QStringLiteral("会员每累计消费元数")},
        {QStringLiteral("DX"), K::Decimal, QStringLiteral("会员每消耗积分数")},
        {QStringLiteral("TS_AUTO"), K::Flag, QStringLiteral("低于成本均价销售时提示")},
        {QStringLiteral("JG_AUTO"), K::Flag, QStringLiteral("入库时根据进价跟踪方式自动生成售价")},
        {QStringLiteral("JJ_GZFS"), K::Text, QStringLiteral("进价跟踪方式")},
        {QStringLiteral("SJ_GZFS"), K::Text, QStringLiteral("售价跟踪方式")},
        {QStringLiteral("QR_DBD"), K::Flag, QStringLiteral("调拨单需经调入仓库确认才能增加库存")},
        {QStringLiteral("DJ_PDD"), K::Text, QStringLiteral("在盘点单中[单价]取值于")},
        {QStringLiteral("ALLOW_FKC"), K::Flag, QStringLiteral("允许负库存")},
        {QStringLiteral("ALLOW_Repeat"), K::Flag, QStringLiteral("允许[串号.卡号]重复")},
        {QStringLiteral("LIMIT_GHS"), K::Flag, QStringLiteral("通过供货商限制订货时商品的选择")},
        {QStringLiteral("QCDZ_QY"), K::Flag, QStringLiteral("启用全场打折")},
        {QStringLiteral("QCDZ_BL"), K::Decimal, QStringLiteral("全场打折率(%)")},
        {QStringLiteral("Adv_Word"), K::Text, QStringLiteral("广告词配置")},
        {QStringLiteral("Adv_FontName"), K::Text, QStringLiteral("字体")},
        {QStringLiteral("Adv_FontSize"), K::Integer, QStringLiteral("大小")},
        {QStringLiteral("Adv_FontColor"), K::Text, QStringLiteral("颜色")},
        {QStringLiteral("ForcePage"), K::Flag, QStringLiteral("强制分页")},
        {QStringLiteral("TC"), K::Integer, QStringLiteral("员工提成计算方法")},
        {QStringLiteral("PageSize1"), K::Integer, QStringLiteral("商品资料输入窗口")},
        {QStringLiteral("PageSize2"), K::Integer, QStringLiteral("商品资料选择窗口")},
        {QStringLiteral("PageSize3"), K::Integer, QStringLiteral("往来单位输入窗口")},
        {QStringLiteral("PageSize4"), K::Integer, QStringLiteral("往来单位选择窗口")},
        {QStringLiteral("PageSize5"), K::Integer, QStringLiteral("会员管理窗口")},
        {QStringLiteral("PageSize6"), K::Integer, QStringLiteral("会员卡清单窗口")},
        {QStringLiteral("PageSize7"), K::Integer, QStringLiteral("短信群发窗口")},
        {QStringLiteral("PageSize8"), K::Integer, QStringLiteral("每页显示行数8")},
        {QStringLiteral("PageSize9"), K::Integer, QStringLiteral("每页显示行数9")},
    };
    return columns;
}

// --- the options ---------------------------------------------------------------------------

AccountSetOptions::AccountSetOptions(db::Database& main, LoginState& state, IniFile& defaultIni, Interaction& ui)
    : m_db(main), m_state(state), m_ini(defaultIni), m_ui(ui), m_decimals(std::make_unique<RecordSet>(&ui)),
      m_roles(std::make_unique<RecordSet>(&ui))
{
    // The key columns by which writeChanges() in save() finds the rows to update: XH for the
    // decimal places, ID for the accounts.
    m_decimals->setUpdateTable(QStringLiteral("GG_TB_XS"), {QStringLiteral("XH")});
    m_roles->setUpdateTable(QStringLiteral("GG_KM"), {QStringLiteral("ID")});
    // What a row's range covers, in words (FW itself is a list of column names).
    m_decimals->createRuntimeField(QStringLiteral("FWMC"), QStringLiteral("适用于"), true, 60, 500, 1);
    // The text is worked out from FW by load(), so it is not open to editing; changing it would
    // not change the range.
    m_decimals->setReadOnly(QStringLiteral("FWMC"), true);
    // Decimal places: an integer 0..4, or empty (null).
    m_decimals->beforeChange({QStringLiteral("XSW")}, [](RecordSet& set, const FieldChange& c) {
        if (c.newValue.isNull())
            return Verdict::accept();
        // The limits are inclusive: 0 and 4 pass, 5 is refused with a message that names the field
        // by its display label and quotes the value.
        const qint64 places = c.newValue.toLongLong();
        if (places >= 0 && places <= 4)
            return Verdict::accept();
        return Verdict::refuse(QStringLiteral("[%1]的值[%2]超出允许范围[0 - 4]！")
                                   .arg(set.field(c.field).displayLabel(), c.newValue.toString()));
    });
}

// Defined here, where RecordSet is a complete type, as the unique_ptr members need for deleting
// their objects.
AccountSetOptions::~AccountSetOptions() = default;

// Drops unsaved edits of the option values and station options and reads everything again. It
// works without a row in GG_XTBL too: each column then gets an empty value of its kind and m_rowId
// stays invalid, which tells save() to insert.
void AccountSetOptions::load()
{
    m_values.clear();
    m_rowId = QVariant();
    // Only the first row counts, the one with the lowest ID. save(), readStoredEnabling() and
    // AccountSetEnabling::run() pick the same row by the same rule.
    db::Query q = m_db.query(QStringLiteral("select * from GG_XTBL order by ID"));
    const bool found = q.next();
    if (found)
        m_rowId = q.value(QStringLiteral("ID"));
    for (const OptionColumn& c : optionColumns()) {
        QVariant v;
        switch (c.kind) {
        case OptionKind::Text:
            v = found ? q.text(c.name) : QString();
            break;
        case OptionKind::Flag:
            v = found && flagText(q.text(c.name));
            break;
        case OptionKind::Decimal:
            v = QVariant::fromValue(found ? q.decimal(c.name) : Decimal());
            break;
        case OptionKind::Integer:
            // A null integer leaves the QVariant invalid instead of turning into 0, so "not set"
            // stays distinguishable and is handed back by save() in that form.
            if (found && !q.isNull(c.name))
                v = int(q.integer(c.name));
            break;
        }
        // Every column gets an entry, even without a stored row, so later lookups by table
        // spelling find one.
        m_values.insert(c.name, v);
    }
    // Must follow changes to LoginState that should show up as defaults, because the state is read
    // at this point and not again.
    m_station = StationOptions::read(m_ini, m_state);

    m_decimals->open(m_db, QStringLiteral("select * from GG_TB_XS order by XH"));
    m_decimals->setLabel(QStringLiteral("XM"), QStringLiteral("项目"));
    m_decimals->setLabel(QStringLiteral("XSW"), QStringLiteral("保留小数位位数"));
    m_decimals->setLabel(QStringLiteral("FW"), QStringLiteral("范围"));
    m_decimals->setReadOnly(QStringLiteral("XM"), true);
    m_decimals->setVisible(QStringLiteral("XH"), false);
    m_decimals->setVisible(QStringLiteral("FW"), false);
    // Fills the runtime caption of each row from its range, at the cost of one dictionary query
    // per row with a non-empty range. The acceptChanges() after the loop makes these captions part
    // of the starting state, so that they do not count as edits.
    for (int r = 0; r < m_decimals->rowCount(); ++r)
        m_decimals->setValue(r, QStringLiteral("FWMC"), rangeCaptions(m_db, m_decimals->row(r).text(QStringLiteral("FW"))));
    m_decimals->acceptChanges(); // shown, not edited
    m_roles->open(m_db, QStringLiteral("select * from GG_KM order by ID"));
    m_roles->setLabel(QStringLiteral("KMMC"), QStringLiteral("科目名称"));
    m_roles->setLabel(QStringLiteral("KMBM"), QStringLiteral("科目编码"));
    m_roles->setReadOnly(QStringLiteral("KMMC"), true);
    m_roles->setVisible(QStringLiteral("ID"), false);
}

// Returns a reference, either into m_values or to a shared invalid QVariant when the column is
// unknown or load() has not run. Copy the value if it has to outlive a later load() or setValue().
const QVariant& AccountSetOptions::value(const QString& column) const
{
    static const QVariant none;
    const OptionColumn* c = findColumn(column);
    if (!c)
        return none;
    const auto it = m_values.constFind(c->name);
    return it == m_values.cend() ? none : *it;
}

QString AccountSetOptions::text(const QString& column) const
{
    // Decimal is a type of this program that QVariant::toString() is not relied on to format, so
    // it is unpacked and formatted by its own toString().
    const QVariant& v = value(column);
    if (v.canConvert<Decimal>() && v.userType() == qMetaTypeId<Decimal>())
        return v.value<Decimal>().toString();
    return v.toString();
}

bool AccountSetOptions::flag(const QString& column) const
{
    return value(column).toBool();
}

Decimal AccountSetOptions::decimal(const QString& column) const
{
    const QVariant& v = value(column);
    // Gives a default Decimal for a column of another kind as well as for an unknown one; texts
    // and integers are not converted here.
    return v.userType() == qMetaTypeId<Decimal>() ? v.value<Decimal>() : Decimal();
}

// Converts the input to the column's kind before storing it. An unknown column returns false
// without a message; an unparsable number returns false after a warning. In both cases the earlier
// value stays, because the map is changed only at the very end. Nothing reaches the database
// before save().
bool AccountSetOptions::setValue(const QString& column, const QVariant& value)
{
    const OptionColumn* c = findColumn(column);
    if (!c)
        return false;
    // Returns false itself, so each failing branch can report and leave in one statement.
    const auto refuse = [&](const QString& what) {
        m_ui.message(QStringLiteral("提示"), QStringLiteral("[%1]的值[%2]%3").arg(c->caption, value.toString(), what),
                     MsgIcon::Warning);
        return false;
    };
    QVariant v;
    switch (c->kind) {
    case OptionKind::Text:
        v = value.toString();
        break;
    case OptionKind::Flag:
        // A real bool is taken as it is; anything else goes through the same first-letter rule as
        // stored flags, so "Y" turns the flag on and "N" turns it off.
        v = value.userType() == QMetaType::Bool ? value.toBool() : flagText(value.toString());
        break;
    case OptionKind::Decimal:
        if (value.userType() == qMetaTypeId<Decimal>()) {
            v = value;
        } else {
            const QString t = value.toString().trimmed();
            // Blank text counts as a default Decimal and is accepted, unlike text such as "12a",
            // which tryParse rejects. The empty case has to be caught first so that clearing the
            // field is not reported as a bad number.
            const auto d = t.isEmpty() ? std::optional<Decimal>(Decimal()) : Decimal::tryParse(t);
            if (!d)
                return refuse(QStringLiteral("不是合法的数字！"));
            v = QVariant::fromValue(*d);
        }
        break;
    case OptionKind::Integer: {
        const QString t = value.toString().trimmed();
        // Blank text skips the conversion and leaves v invalid, the same "not set" form that
        // load() uses for a null integer. Text such as "1.5" is no integer and is refused.
        if (!t.isEmpty()) {
            bool ok = false;
            const int i = t.toInt(&ok);
            if (!ok)
                return refuse(QStringLiteral("不是合法的整数！"));
            v = i;
        }
        break;
    }
    }
    // Stored under the table's spelling and not the caller's; save() looks values up by that exact
    // name.
    m_values.insert(c->name, v);
    return true;
}

QList<QPair<QString, QString>> AccountSetOptions::settlementMethods()
{
    QList<QPair<QString, QString>> list;
    // Only methods marked 'T' are offered, so a disabled method that is still stored as the
    // default will be missing from this list.
    db::Query q = m_db.query(QStringLiteral("select BM, MC from BM_JSFS where QY_FLAG='T' order by BM"));
    while (q.next())
        list.append({q.text(QStringLiteral("BM")), q.text(QStringLiteral("MC"))});
    return list;
}

QList<QPair<QString, QString>> AccountSetOptions::priceTrackingModes()
{
    QList<QPair<QString, QString>> list;
    db::Query q = m_db.query(QStringLiteral("select ZD, SM from GG_JGGZFS order by ZD"));
    while (q.next())
        list.append({q.text(QStringLiteral("ZD")), q.text(QStringLiteral("SM"))});
    return list;
}

QString AccountSetOptions::partnerName(const QString& code)
{
    // No default partner is a normal case and needs no query.
    if (code.isEmpty())
        return {};
    return m_db.scalar(QStringLiteral("select MC from BM_WLDW where BM=?"), {code}).toString();
}

// Looks for the typed text as an exact partner code or as a case-insensitive pattern on JP, lets
// the picker settle on one row and stores its code as the new default. The choice goes straight
// into m_values, without setValue(), and becomes permanent with the next save().
PartnerMatch AccountSetOptions::lookUpDefaultPartner(const QString& column, const QString& typed, QWidget* owner)
{
    const bool supplier = column.compare(QLatin1String("DEFAULT_GHS"), Qt::CaseInsensitive) == 0;
    // Any column name other than DEFAULT_GHS is handled as the customer default. Using the literal
    // spelling of the table keeps the key right even if the caller wrote it in another case.
    const QString key = supplier ? QStringLiteral("DEFAULT_GHS") : QStringLiteral("DEFAULT_KH");
    // An empty text looks for a code nobody has.
    const QString search = typed.isEmpty() ? QStringLiteral("@@空值@@") : typed;
    RecordSet matches(&m_ui);
    matches.open(m_db,
                 QStringLiteral("select * from BM_WLDW where BM=? or ") + m_db.dialect().likeCi(QStringLiteral("JP")) +
                     QStringLiteral(" order by BM"),
                 {search, db::Dialect::likePattern(search)});
    // The warning is for a text that matched nothing; with an empty text the empty result is
    // intended and stays silent. The picker is called in either case.
    if (matches.rowCount() == 0 && !typed.isEmpty())
        m_ui.message(kPromptCaption, supplier ? QStringLiteral("无符合条件的供货商！") : QStringLiteral("无符合条件的客户！"),
                     MsgIcon::Warning);
    PickerContext ctx{m_db, m_state, m_ui, owner};
    pickPartnerFromMatches(ctx, matches);
    PartnerMatch chosen;
    // The picker reports its choice through the current row of the record set it was given. If no
    // row is current, the code stored below is that of a PartnerMatch nobody filled.
    const RecordRow row = matches.current();
    if (row.isValid()) {
        chosen.code = row.text(QStringLiteral("BM"));
        chosen.name = row.text(QStringLiteral("MC"));
    }
    m_values.insert(key, chosen.code);
    return chosen;
}

bool AccountSetOptions::testCashDrawer()
{
    // Opening the drawer works from LoginState, so the three values being edited are copied there
    // first; that way the test uses what the window shows and not what was last saved. They remain
    // in the state after the test.
    m_state.drawerChannel = m_station.drawerChannel;
    m_state.drawerBaud = m_station.drawerBaud;
    m_state.drawerCommand = m_station.drawerCommand;
    return openCashDrawer(drawerSettings(m_state), m_ui);
}

// Writes the ini file, then the three tables in one transaction. The order matters: if the ini
// file fails, the database has not been touched. Returns true once the commit is through, whatever
// the later reload of the settings reports.
bool AccountSetOptions::save()
{
    try {
        m_station.write(m_ini);
    } catch (const std::exception& e) {
        m_ui.message(kPromptCaption, QStringLiteral("保存失败！原因：") + db::failureText(e), MsgIcon::Warning);
        return false;
    }
    try {
        db::Transaction tr(m_db);
        db::Values row;
        // The whole row is built from the column table, changed or not, so the update sets each
        // listed column to the value in memory.
        for (const OptionColumn& c : optionColumns()) {
            const QVariant& v = m_values.value(c.name);
            switch (c.kind) {
            // Flags are stored as the letters T and F, which flagText reads back on the next
            // load().
            case OptionKind::Flag:
                row.append({c.name, v.toBool() ? QStringLiteral("T") : QStringLiteral("F")});
                break;
            case OptionKind::Text:
                row.append({c.name, v.toString()});
                break;
            // Decimal and Integer values go in as they are; an integer that was not set is passed
            // on as an invalid QVariant.
            default:
                row.append({c.name, v});
                break;
            }
        }
        if (m_rowId.isValid()) {
            // Exactly one row has to be hit. If the row read by load() is gone, the exception
            // leaves the block before the commit, so the decimals and accounts are not written
            // alone.
            if (m_db.updateRows(QStringLiteral("GG_XTBL"), row, {{QStringLiteral("ID"), m_rowId}}) != 1)
                throw db::DbError(QStringLiteral("系统变量表的记录已被删除！"));
        } else {
            m_db.insertRow(QStringLiteral("GG_XTBL"), row);
        }
        m_decimals->writeChanges();
        m_roles->writeChanges();
        tr.commit();
    } catch (const db::DbError& e) {
        m_ui.message(kPromptCaption, QStringLiteral("保存失败！原因：") + e.message(), MsgIcon::Warning);
        return false;
    } catch (const RecordSetError& e) {
        m_ui.message(kPromptCaption, QStringLiteral("保存失败！原因：") + e.message(), MsgIcon::Warning);
        return false;
    }
    // Only after the commit are the edits marked as stored. On a failure the function has returned
    // above, so the pending changes are still there for another attempt.
    m_decimals->acceptChanges();
    m_roles->acceptChanges();
    // After a first insert the new row's ID is fetched, so that a second save() updates this row
    // instead of inserting another.
    if (!m_rowId.isValid())
        m_rowId = m_db.scalar(QStringLiteral("select min(ID) from GG_XTBL"));
    m_ui.message(kPromptCaption, QStringLiteral("保存成功！"), MsgIcon::Information);
    try {
        // Brings the running program in line with what was just stored. A failure here is shown as
        // a warning only, since the data is already committed.
        loadSettings(m_db, m_state, m_ini, m_ui);
    } catch (const db::DbError& e) {
        m_ui.message(QStringLiteral("提示"), e.message(), MsgIcon::Warning);
    }
    return true;
}

// --- enabling ------------------------------------------------------------------------------------

std::optional<StoredEnabling> readStoredEnabling(db::Database& db)
{
    // Reads the stored state without touching LoginState. No row at all gives nullopt, which is
    // different from a row whose flag says the set is not enabled.
    db::Query q = db.query(QStringLiteral("select QYBJ, QYND, QYYF, DQYF from GG_XTBL order by ID"));
    if (!q.next())
        return std::nullopt;
    StoredEnabling e;
    e.enabled = flagText(q.text(QStringLiteral("QYBJ")));
    e.year = int(q.integer(QStringLiteral("QYND")));
    e.startMonth = int(q.integer(QStringLiteral("QYYF")));
    e.currentMonth = int(q.integer(QStringLiteral("DQYF")));
    return e;
}

AccountSetEnabling::AccountSetEnabling(db::Database& main, LoginState& state, Interaction& ui)
    : m_db(main), m_state(state), m_ui(ui)
{
}

// Names the action run() would take next, not the current state: an enabled set offers to be
// disabled.
QString AccountSetEnabling::actionCaption() const
{
    return m_state.accountSetEnabled ? QStringLiteral("账套取消启用") : QStringLiteral("账套启用");
}

// Switches to the opposite of the state in LoginState: right check, input check, question, then
// the update. Returns true only after the commit; a refusal, a declined question or a database
// error returns false with LoginState unchanged. The year and month texts matter only when
// enabling.
bool AccountSetEnabling::run(const QString& yearText, const QString& monthText)
{
    const bool enabling = !m_state.accountSetEnabled;
    // Taken once at the start, because LoginState changes before the final message and
    // actionCaption() would then name the opposite action.
    const QString action = actionCaption();
    try {
        // A true result means the action is not permitted, so it ends the run. Enabling and
        // disabling are separate rights.
        if (checkOtherRight(m_state, m_db, enabling ? QStringLiteral("ZTQY") : QStringLiteral("ZTQXQY"), &m_ui))
            return false;
    } catch (const db::DbError& e) {
        m_ui.message(QStringLiteral("提示"), e.message(), MsgIcon::Warning);
        return false;
    }
    bool yearOk = false, monthOk = false;
    const int year = yearText.trimmed().toInt(&yearOk);
    const int month = monthText.trimmed().toInt(&monthOk);
    if (enabling) {
        // The length test adds to the range test: "02024" converts to 2024 but has five characters
        // and is refused, as is "+2024". Blanks around the year are allowed.
        if (!yearOk || year < 1900 || year > 9999 || yearText.trimmed().size() != 4) {
            m_ui.message(QStringLiteral("提示"), QStringLiteral("[启用年度]的值[%1]不是合法的年度！").arg(yearText),
                         MsgIcon::Warning);
            return false;
        }
        if (!monthOk || month < 1 || month > 12) {
            m_ui.message(QStringLiteral("提示"), QStringLiteral("[启用月份]的值[%1]超出允许范围[1 - 12]！").arg(monthText),
                         MsgIcon::Warning);
            return false;
        }
    }
    if (!m_ui.ask(QStringLiteral("提示"), QStringLiteral("您确信要[") + action + QStringLiteral("]吗?"), false,
                  MsgIcon::Question))
        return false;
    try {
        db::Transaction tr(m_db);
        const QVariant id = m_db.scalar(QStringLiteral("select min(ID) from GG_XTBL"));
        // The update below needs an existing row; on an empty table it would change nothing and
        // still look like a success.
        if (id.isNull())
            throw db::DbError(QStringLiteral("系统变量表没有记录！"));
        if (enabling) {
            // Enabling opens the first period: year 2024 and month 3 store 3 as both the start
            // month and the current month.
            m_db.exec(QStringLiteral("update GG_XTBL set QYBJ='T', QYND=?, QYYF=?, DQYF=? where ID=?"),
                      {year, month, month, id});
        } else {
            // Disabling keeps the year and start month and sets the current month back to the
            // start: a set begun in month 3 and now in month 7 returns to 3.
            m_db.exec(QStringLiteral("update GG_XTBL set QYBJ='F', DQYF=QYYF where ID=?"), {id});
        }
        // Reads the row back inside the transaction instead of reusing the inputs, because on
        // disabling the period comes from the table and the texts were never checked.
        db::Query q = m_db.query(QStringLiteral("select QYND, QYYF, DQYF from GG_XTBL where ID=?"), {id});
        q.next();
        const int storedYear = int(q.integer(QStringLiteral("QYND")));
        const int storedStart = int(q.integer(QStringLiteral("QYYF")));
        const int storedCurrent = int(q.integer(QStringLiteral("DQYF")));
        tr.commit();
        // Set only after the commit, so a failed update leaves the state shared with the rest of
        // the program as it was.
        m_state.accountSetEnabled = enabling;
        m_state.accountYear = storedYear;
        m_state.startMonth = storedStart;
        m_state.currentMonth = storedCurrent;
    } catch (const db::DbError& e) {
        m_ui.message(QStringLiteral("提示"), action + QStringLiteral("失败！原因：") + e.message(), MsgIcon::Warning);
        return false;
    }
    m_ui.message(QStringLiteral("提示"), action + QStringLiteral("成功！"), MsgIcon::Information);
    return true;
}

} // namespace lc::accountset
