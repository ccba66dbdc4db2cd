/*
 * Keeps the fixed asset register and carries it through to accounting vouchers. AssetCardEditor
 * loads one card, lets field hooks keep its derived amounts in step, saves it with its change
 * record and attachments, and builds a voucher from that change record. AssetDepreciation works by
 * period: generate() makes rows from the cards, open() and saveWorkload() take workloads, audit()
 * posts the rows back onto the cards, then makeVoucher() and settleVoucher() book them. Generating
 * leaves the cards alone and posting moves their accumulated figures, so an asset's periods must
 * be generated and audited in order.
 */
#include "books/FixedAssets.h"

#include "books/AccountLines.h"
#include "books/ClosedPeriod.h"
#include "books/Vouchers.h"
#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/MenuTree.h"
#include "core/db/Database.h"
#include "core/db/DbError.h"
#include "core/db/Transaction.h"

#include <algorithm>
#include <utility>

namespace lc::books {

namespace {

Decimal dec(const RecordRow& row, const char* field)
{
    return row.decimal(QString::fromLatin1(field));
}

// Trimmed, so that a field holding nothing but blanks counts as empty in the required-field
// checks.
QString txt(const RecordRow& row, const char* field)
{
    return row.text(QString::fromLatin1(field)).trimmed();
}

// Floors at zero: the room left above the residual can come out negative, and depreciation must
// not turn negative with it.
Decimal max0(const Decimal& d)
{
    return d < Decimal(0) ? Decimal(0) : d;
}

void warn(Interaction& ui, const QString& text)
{
    ui.message(kPromptCaption, text, MsgIcon::Warning);
}

// The menu right behind an action; the refusal is shown.
bool holdsRight(const LoginState& state, Interaction& ui, const char* item, const char* caption)
{
    if (menuRightHeld(state, QLatin1String(item)))
        return true;
    warn(ui, QStringLiteral("对不起，您没有[%1]的使用权限！").arg(QString::fromUtf8(caption)));
    return false;
}

// Midnight at the start of the day. Date columns are compared with this value, so day ranges are
// written as "from this midnight" up to "before the next one".
QDateTime dayStartOf(const QDate& d)
{
    return QDateTime(d, QTime(0, 0));
}

// The six account fields copied from a card to its change record.
const QStringList& accountFields()
{
    static const QStringList f{QStringLiteral("FASUBCODE"),     QStringLiteral("FASUBNAME"),
                               QStringLiteral("ACCDEPSUBCODE"), QStringLiteral("ACCDEPSUBNAME"),
                               QStringLiteral("DEPEXPSUBCODE"), QStringLiteral("DEPEXPSUBNAME")};
    return f;
}

// Puts an amount on the line of an account: the voucher's line of that
// account when there is one, else a new line after the last.
void bookLine(Voucher& v, AccountLines& accounts, const QString& summary, const QString& code, const QString& name,
              const Decimal& amount, bool debit)
{
    // Accounts match by exact code. Lines of other accounts are left as they are, so a voucher
    // that is booked again keeps what was added to it.
    auto it = std::find_if(v.lines.begin(), v.lines.end(), [&](const VoucherLine& l) { return l.account == code; });
    if (it == v.lines.end()) {
        VoucherLine l;
        for (const VoucherLine& o : v.lines)
            l.xh = std::max(l.xh, o.xh);
        ++l.xh;
        l.summary = summary;
        v.lines.append(l);
        // The append may move the list's storage, so the iterator is taken afresh instead of
        // reusing the old end.
        it = v.lines.end() - 1;
    }
    // The name from the record is set after place(), so it has the last word on fullName; an empty
    // one leaves the line's name as it is.
    accounts.place(*it, code);
    if (!name.isEmpty())
        it->fullName = name;
    // The amount replaces what the line held and the other side is emptied. Booking the same
    // record twice therefore gives the same line instead of a doubled amount, and a line carries
    // either a debit or a credit.
    it->debit = debit ? std::optional<Decimal>(amount) : std::nullopt;
    it->credit = debit ? std::nullopt : std::optional<Decimal>(amount);
}

} // namespace

// --- value lists -------------------------------------------------------------------------

namespace assets {
// These texts are stored in the DEPMODE and INSTATE columns and compared literally in code and in
// SQL parameters. Changing one would detach the rows already stored under the old text.
QString noDepreciation() { return QStringLiteral("不计提折旧"); }
QString straightLine() { return QStringLiteral("平均年限法"); }
QString workload() { return QStringLiteral("工作量法"); }
QString inRegister() { return QStringLiteral("在册"); }
QString retired() { return QStringLiteral("退役"); }

QStringList addModes()
{
    return {QStringLiteral("购入"),     QStringLiteral("自建"),     QStringLiteral("盘盈"),    QStringLiteral("接受投资"),
            QStringLiteral("接受捐赠"), QStringLiteral("融资租入"), QStringLiteral("其它方式")};
}
QStringList cutModes() { return {QStringLiteral("出售"), QStringLiteral("报废"), QStringLiteral("盘亏"), QStringLiteral("其它")}; }
QStringList depModes() { return {noDepreciation(), straightLine(), workload()}; }
QStringList useStates()
{
    return {QStringLiteral("使用中"), QStringLiteral("未使用"), QStringLiteral("不需用"), QStringLiteral("经营性租出")};
}
QStringList units() { return {QStringLiteral("台"), QStringLiteral("辆"), QStringLiteral("间")}; }
QStringList workUnits() { return {QStringLiteral("公里"), QString()}; }

QStringList departments(db::Database& db)
{
    QStringList out;
    auto q = db.query(QStringLiteral("select distinct MC from BM_CK where QY_FLAG=? and CC=0 order by MC"),
                      {QStringLiteral("T")});
    while (q.next())
        out << q.value(0).toString();
    return out;
}

// Pairs of type code and type name, in code order. The card stores the code, and save() looks the
// name up again.
QList<QPair<QString, QString>> categories(db::Database& db)
{
    QList<QPair<QString, QString>> out;
    auto q = db.query(QStringLiteral("select BM,MC from FA_Type where QY_FLAG=? order by BM"), {QStringLiteral("T")});
    while (q.next())
        out.append({q.value(0).toString(), q.value(1).toString()});
    return out;
}

// Four captions in a fixed order: life, rate, amount, and what was taken before entry. save() uses
// the first one, without its closing colon, to name a missing life. A method other than workload
// or straight line gives an empty list.
QStringList depCaptions(const QString& depMode)
{
    if (depMode == workload())
        return {QStringLiteral("从入账日期起预计使用工作量："), QStringLiteral("单位工作量折旧率："),
                QStringLiteral("单位工作量折旧额："), QStringLiteral("入账前已提折旧工作量：")};
    if (depMode == straightLine())
        return {QStringLiteral("从入账日期起预计使用期间数："), QStringLiteral("每期折旧率："),
                QStringLiteral("每期折旧额："), QStringLiteral("入账前已提折旧期间数：")};
    return {};
}
} // namespace assets

// Reverses assetModeText(). A text that is neither of the two tested here falls back to adding.
AssetMode assetModeFromText(const QString& modeText)
{
    if (modeText == QStringLiteral("减少"))
        return AssetMode::Cut;
    if (modeText == QStringLiteral("修改"))
        return AssetMode::Edit;
    return AssetMode::Add;
}

QString assetModeText(AssetMode mode)
{
    switch (mode) {
    case AssetMode::Cut:
        return QStringLiteral("减少");
    case AssetMode::Edit:
        return QStringLiteral("修改");
    case AssetMode::Add:
        break;
    }
    return QStringLiteral("增加");
}

// --- the card ------------------------------------------------------------------------------

AssetCardEditor::AssetCardEditor(db::Database& db, const LoginState& state, Interaction& ui, AssetMode mode)
    : m_db(db), m_state(state), m_ui(ui), m_mode(mode), m_card(std::make_unique<RecordSet>(&ui)),
      m_change(std::make_unique<RecordSet>(&ui)), m_attachments(std::make_unique<RecordSet>(&ui))
{
    m_card->setUpdateTable(QStringLiteral("FA_Info"), {QStringLiteral("CODE")});
    // The change type is part of the key, so one asset can hold an addition record and a
    // retirement record side by side.
    m_change->setUpdateTable(QStringLiteral("FA_Change"), {QStringLiteral("FACODE"), QStringLiteral("CHANGETYPE")});
    m_attachments->setUpdateTable(QStringLiteral("FA_Attachment"), {QStringLiteral("FACODE"), QStringLiteral("SN")});
    m_layout = initialLayout();
    hookCard();
    // Accessory equipment is kept on the addition side; a new row follows the
    // highest number so far.
    m_attachments->beforeInsert([this](RecordSet&, int) {
        return isLoaded() && m_side == Side::Addition ? Verdict::accept() : Verdict::refuse();
    });
    m_attachments->afterInsert([this](RecordSet& a, int row) {
        // The new row is left out of the search for the highest number. With rows 1, 2 and 4 the
        // next is 5; gaps left by deleted rows are not filled.
        qint64 sn = 0;
        for (int r = 0; r < a.rowCount(); ++r)
            if (r != row)
                sn = std::max(sn, a.row(r).integer(QStringLiteral("SN")));
        a.setValue(row, QStringLiteral("SN"), sn + 1);
        a.setValue(row, QStringLiteral("FACODE"), m_card->row(0).value(QStringLiteral("CODE")));
    });
}

AssetCardEditor::~AssetCardEditor() = default;

// The layout before a card is loaded. Edit gets the default because whether a card is edited as an
// addition or as a retirement is known only after load() has read its state.
AssetCardEditor::Layout AssetCardEditor::initialLayout() const
{
    switch (m_mode) {
    case AssetMode::Add:
        return {true, false, 7};
    case AssetMode::Cut:
        return {true, true, 7};
    case AssetMode::Edit:
        break;
    }
    return {};
}

// Fields that feed the depreciation figures or the booked accounts. hookCard() compares
// upper-cased field names with this list, so entries must be in upper case. It includes the four
// fields whose change leads to recompute(), so a locked card is not recalculated through them.
const QStringList& AssetCardEditor::valuationFields()
{
    static const QStringList f{QStringLiteral("ADDMODE"),       QStringLiteral("INDATE"),        QStringLiteral("FASUBCODE"),
                               QStringLiteral("FASUBNAME"),     QStringLiteral("ACCDEPSUBCODE"), QStringLiteral("ACCDEPSUBNAME"),
                               QStringLiteral("DEPEXPSUBCODE"), QStringLiteral("DEPEXPSUBNAME"),
                               QStringLiteral("ORGVALUE"),      QStringLiteral("LASTDEPVALUE"),  QStringLiteral("LASTDEPPERID"),
                               QStringLiteral("DEPMODE"),       QStringLiteral("LIFESPAN"),      QStringLiteral("NETVALUE"),
                               QStringLiteral("WORKUNIT")};
    return f;
}

// Tells whether depreciation has been posted since the card was entered. With 1000 taken before
// entry, an accumulated 1000 leaves the valuation open and 1200 locks it; taking the audits back
// brings the two together again and reopens it.
bool AssetCardEditor::valuationLocked() const
{
    if (!isLoaded())
        return false;
    const RecordRow r = m_card->row(0);
    // The original values are compared, not the edited ones, so typing a higher entry figure into
    // LASTDEPVALUE does not lift the lock.
    const QVariant acc = r.originalValue(QStringLiteral("ACCDEPVALUE"));
    const QVariant last = r.originalValue(QStringLiteral("LASTDEPVALUE"));
    return !acc.isNull() && Decimal::fromVariant(acc) > Decimal::fromVariant(last);
}

// Two kinds of hook: the before hook refuses edits according to m_side, and the after hooks carry
// an edit on to the fields derived from it. With m_side at None neither refusal applies, which
// lets load() fill in the defaults of a new card.
void AssetCardEditor::hookCard()
{
    RecordSet& c = *m_card;
    // A retiring card takes only its retirement date and way; a card with
    // depreciation accrued after entry keeps its valuation.
    c.beforeChange({}, [this](RecordSet&, const FieldChange& ch) {
        // INSTATE is let through along with the two fields the user fills in, because save() sets
        // it to retired while the card is on the retirement side.
        const QString f = ch.fieldName.toUpper();
        if (m_side == Side::Retirement && f != QStringLiteral("CUTDATE") && f != QStringLiteral("CUTMODE")
            && f != QStringLiteral("INSTATE"))
            return Verdict::refuse(QStringLiteral("该固定资产正在减少或已退役，只能填写[减少日期]和[减少方式]！"));
        // Just the listed fields are refused. ACCDEPVALUE, ACCDEPPERID and REMAINDERVALUE are not
        // among them, so save() can still write them on a locked card.
        if (m_side == Side::Addition && valuationLocked() && valuationFields().contains(f))
            return Verdict::refuse(QStringLiteral("该固定资产已计提折旧，不能修改折旧信息！"));
        return Verdict::accept();
    });
    c.afterChange({QStringLiteral("ORGVALUE")}, [this](RecordSet& s, const FieldChange& ch) {
        // REMAINDERVALUE has to be set before recompute(), which takes it as the base of the
        // per-period amount.
        s.setDecimal(ch.row, QStringLiteral("REMAINDERVALUE"),
                     dec(s.row(ch.row), "ORGVALUE") - dec(s.row(ch.row), "ACCDEPVALUE"));
        recompute();
    });
    c.afterChange({QStringLiteral("LIFESPAN"), QStringLiteral("NETVALUE")},
                  [this](RecordSet&, const FieldChange&) { recompute(); });
    c.afterChange({QStringLiteral("LASTDEPVALUE")}, [this](RecordSet& s, const FieldChange& ch) {
        // Order matters here: the accumulated value starts again from the entry figure, the
        // remainder is then taken from it, and recompute() reads that remainder.
        s.setValue(ch.row, QStringLiteral("ACCDEPVALUE"), s.row(ch.row).value(QStringLiteral("LASTDEPVALUE")));
        s.setDecimal(ch.row, QStringLiteral("REMAINDERVALUE"),
                     dec(s.row(ch.row), "ORGVALUE") - dec(s.row(ch.row), "ACCDEPVALUE"));
        recompute();
    });
    // No recompute() is needed: the per-period figures come from the remaining value and the life
    // counted from entry, not from the periods used up before it.
    c.afterChange({QStringLiteral("LASTDEPPERID")}, [](RecordSet& s, const FieldChange& ch) {
        s.setValue(ch.row, QStringLiteral("ACCDEPPERID"), s.row(ch.row).value(QStringLiteral("LASTDEPPERID")));
    });
    // Remembered so that load() can offer the same type on the next new card.
    c.afterChange({QStringLiteral("TYPECODE")}, [this](RecordSet& s, const FieldChange& ch) {
        m_lastTypeCode = s.row(ch.row).text(QStringLiteral("TYPECODE"));
    });
}

// The per-period figures from the net value less the residual, and the
// residual rate.
void AssetCardEditor::recompute()
{
    // The base is what is still to be written off from entry on, so LIFESPAN has to count from
    // entry too. With a remainder of 10000, a residual of 400 and a life of 48, the base is 9600,
    // PERVALUE is 200 and PERRATE is 2.08 percent; with an original value of 10000, NETRATE is 4
    // percent.
    if (!isLoaded())
        return;
    RecordSet& c = *m_card;
    const RecordRow r = c.row(0);
    const Decimal base = dec(r, "REMAINDERVALUE") - dec(r, "NETVALUE");
    const Decimal life = dec(r, "LIFESPAN");
    // Both conditions keep the divisions below meaningful: a life of zero and a base of zero would
    // each end up as a divisor.
    if (life > Decimal(0) && base > Decimal(0)) {
        const Decimal per = Decimal::divide(base, life, 2);
        c.setDecimal(0, QStringLiteral("PERVALUE"), per);
        c.setDecimal(0, QStringLiteral("PERRATE"), Decimal::divide(per * Decimal(100), base, 2));
    } else {
        // Emptied rather than left standing, so figures from an earlier life or residual do not
        // stay on the card.
        c.setValue(0, QStringLiteral("PERVALUE"), QVariant());
        c.setValue(0, QStringLiteral("PERRATE"), QVariant());
    }
    const Decimal org = dec(r, "ORGVALUE");
    // The residual rate is measured against the original value, not the remainder. With an
    // original value of zero the old rate stays, as there is nothing to divide by.
    if (!org.isZero())
        c.setDecimal(0, QStringLiteral("NETRATE"), Decimal::divide(dec(r, "NETVALUE") * Decimal(100), org, 2));
}

// The side is cleared first, so the hooks that depend on it are already off while the record sets
// close.
void AssetCardEditor::unload()
{
    m_side = Side::None;
    m_card->close();
    m_change->close();
    m_attachments->close();
}

void AssetCardEditor::openCard(const QString& code)
{
    m_side = Side::None; // hooks off while the rows are read
    m_card->open(m_db, QStringLiteral("select * from FA_Info where Code=?"), {code});
}

// Reads the card and decides from the mode and the stored state which side applies. Add needs an
// unused code, Cut and Edit need an existing one, and Cut also refuses a card that already has a
// way of retirement. On a refusal or a database error the editor is left unloaded.
bool AssetCardEditor::load(const QString& code)
{
    unload();
    if (code.trimmed().isEmpty())
        return false;
    try {
        openCard(code);
        const QDateTime today = dayStartOf(m_state.serverToday);
        const bool exists = m_card->rowCount() > 0;
        m_layout = {};
        if (!exists) {
            if (m_mode != AssetMode::Add) {
                unload();
                warn(m_ui, QStringLiteral("该[固定资产编号]不存在！"));
                return false;
            }
            m_card->appendRow();
            // Copied first, because setting TYPECODE on the new row concerns the same hook that
            // writes m_lastTypeCode.
            const QString type = m_lastTypeCode;
            m_card->setValue(0, QStringLiteral("CODE"), code);
            m_card->setValue(0, QStringLiteral("TYPECODE"), type);
            m_card->setValue(0, QStringLiteral("ADDMODE"), QStringLiteral("购入"));
            m_card->setValue(0, QStringLiteral("USESTATE"), QStringLiteral("使用中"));
            m_card->setValue(0, QStringLiteral("INSTATE"), assets::inRegister());
            m_card->setValue(0, QStringLiteral("DEPMODE"), assets::straightLine());
            m_card->setValue(0, QStringLiteral("INDATE"), today);
            m_card->setValue(0, QStringLiteral("USEDATE"), today);
            // The side is set after the defaults, so the refusals in hookCard() start with the
            // user's own edits.
            m_side = Side::Addition;
        } else {
            const RecordRow r = m_card->row(0);
            if (m_mode == AssetMode::Add) {
                unload();
                warn(m_ui, QStringLiteral("该[固定资产编号]已存在！"));
                return false;
            }
            if (m_mode == AssetMode::Cut) {
                if (!txt(r, "CUTMODE").isEmpty()) {
                    unload();
                    warn(m_ui, QStringLiteral("该[固定资产编号]已退役！"));
                    return false;
                }
                // Set before CUTDATE is written; that field is one of those the retirement side
                // accepts.
                m_side = Side::Retirement;
                m_card->setValue(0, QStringLiteral("CUTDATE"), today);
            } else if (txt(r, "INSTATE") != assets::inRegister()) {
                // A card that is no longer in the register is edited as a retirement, which leaves
                // its valuation and descriptive fields closed.
                m_side = Side::Retirement;
                m_layout = {true, true, 7};
            } else {
                // The side has to be set before valuationLocked() is asked, since that answers
                // false for a card that is not loaded.
                m_side = Side::Addition;
                m_layout = {true, false, 7};
                if (valuationLocked())
                    m_layout = {true, true, 9};
            }
        }
        // CHANGETYPE holds the kind and the way together, such as 增加:购入, so the record is found by
        // its prefix and a percent sign. Editing an addition looks for the addition record, the
        // other cases for a retirement record.
        const bool additionRecord = m_mode == AssetMode::Edit && m_side == Side::Addition;
        m_change->open(m_db, QStringLiteral("select * from FA_Change where FaCode=? and ChangeType like ?"),
                       {code, QString((additionRecord ? QStringLiteral("增加") : QStringLiteral("减少")) + u'%')});
        // With no record yet, an empty row is added here and filled in by save(), so the later
        // code can work on row 0.
        if (m_change->rowCount() == 0)
            m_change->appendRow();
        m_attachments->open(m_db, QStringLiteral("select * from FA_Attachment where FaCode=? order by SN"), {code});
        // The accessory equipment under its own captions; the asset code is the card's.
        static const std::pair<const char*, const char*> kAttachmentLabels[] = {
            {"SN", "序号"},   {"NAME", "设备名称"}, {"SPECS", "型号规格"}, {"UNIT", "单位"},
            {"AMOUNT", "数量"}, {"MONEYS", "金额"},   {"REMARK", "备注"}};
        // Labels are set for the columns the result has, so a table lacking one of them does not
        // stop the load.
        for (const auto& [field, label] : kAttachmentLabels) {
            if (m_attachments->fieldIndex(QLatin1String(field)) >= 0)
                m_attachments->setLabel(QLatin1String(field), QString::fromUtf8(label));
        }
        if (m_attachments->fieldIndex(QStringLiteral("FACODE")) >= 0)
            m_attachments->setVisible(QStringLiteral("FACODE"), false);
    } catch (const db::DbError& e) {
        // A failure halfway would leave a card without its change record or attachments, so the
        // whole editor is emptied.
        unload();
        warn(m_ui, e.message());
        return false;
    }
    return true;
}

// Each mode has its own menu right. save() and remove() ask for it, and makeVoucher() is covered
// because it saves first.
bool AssetCardEditor::holdsModeRight()
{
    switch (m_mode) {
    case AssetMode::Cut:
        return holdsRight(m_state, m_ui, "FA_Cut", "固定资产减少");
    case AssetMode::Edit:
        return holdsRight(m_state, m_ui, "FA_Edit", "固定资产修改");
    case AssetMode::Add:
        break;
    }
    return holdsRight(m_state, m_ui, "FA_Add", "固定资产增加");
}

// Checks the required fields of the side in hand, completes the derived ones, rebuilds the change
// record from the card and writes the three tables together. It stops at the first missing field
// and keeps that field's name in m_failedField. The edits stay in the record sets when it returns
// false.
bool AssetCardEditor::save(bool silent)
{
    m_failedField.clear();
    if (!isLoaded() || !holdsModeRight())
        return false;
    RecordSet& c = *m_card;
    RecordSet& ch = *m_change;
    if (ch.rowCount() == 0)
        ch.appendRow();
    // Returns false so that a check can end save() in one statement. The field name is kept for
    // the caller and the caption goes into the warning.
    auto fail = [&](const QString& field, const QString& what) {
        m_failedField = field;
        warn(m_ui, QStringLiteral("还没有填写[%1]呢！").arg(what));
        return false;
    };
    // The card is read at the moment of the call, so values set earlier in save() are the ones
    // copied.
    auto copy = [&](const QString& from, const QString& to) { ch.setValue(0, to, c.row(0).value(from)); };
    if (m_side == Side::Addition) {
        const QString type = txt(c.row(0), "TYPECODE");
        // The type name is stored on the card as text and refreshed from the type table at each
        // save. An unknown code gives an empty name.
        if (!type.isEmpty())
            c.setValue(0, QStringLiteral("TYPENAME"),
                       m_db.scalar(QStringLiteral("select MC from FA_Type where BM=?"), {type}).toString());
        const RecordRow r = c.row(0);
        if (type.isEmpty())
            return fail(QStringLiteral("TYPECODE"), QStringLiteral("资产类别"));
        if (txt(r, "ADDMODE").isEmpty())
            return fail(QStringLiteral("ADDMODE"), QStringLiteral("增加方式"));
        if (txt(r, "USESTATE").isEmpty())
            return fail(QStringLiteral("USESTATE"), QStringLiteral("使用情况"));
        if (txt(r, "USEDEPT").isEmpty())
            return fail(QStringLiteral("USEDEPT"), QStringLiteral("使用部门"));
        if (txt(r, "FASUBCODE").isEmpty())
            return fail(QStringLiteral("FASUBCODE"), QStringLiteral("固定资产科目"));
        // A card without depreciation needs neither the two depreciation accounts nor a value and
        // a life.
        if (txt(r, "DEPMODE") != assets::noDepreciation()) {
            if (txt(r, "ACCDEPSUBCODE").isEmpty())
                return fail(QStringLiteral("ACCDEPSUBCODE"), QStringLiteral("固累计折旧科目"));
            if (txt(r, "DEPEXPSUBCODE").isEmpty())
                return fail(QStringLiteral("DEPEXPSUBCODE"), QStringLiteral("折旧费用科目"));
            if (dec(r, "ORGVALUE").isZero())
                return fail(QStringLiteral("ORGVALUE"), QStringLiteral("原值"));
            if (dec(r, "LIFESPAN").isZero()) {
                // The caption is worded for periods or for workload, depending on the method;
                // chop(1) takes off its closing colon so it fits between the brackets of the
                // warning.
                QString caption = assets::depCaptions(txt(r, "DEPMODE")).value(0);
                caption.chop(1);
                return fail(QStringLiteral("LIFESPAN"), caption);
            }
        }
        // Accumulated figures start at the entry figures, so the audits add
        // to and take from exact values.
        if (r.isNull(QStringLiteral("ACCDEPPERID")))
            c.setDecimal(0, QStringLiteral("ACCDEPPERID"), dec(r, "LASTDEPPERID"));
        if (r.isNull(QStringLiteral("ACCDEPVALUE")))
            c.setDecimal(0, QStringLiteral("ACCDEPVALUE"), dec(r, "LASTDEPVALUE"));
        // Worked out again on each save. With an original value of 10000 and 2000 taken before
        // entry, a new card gets 2000 accumulated and 8000 remaining.
        c.setDecimal(0, QStringLiteral("REMAINDERVALUE"), dec(r, "ORGVALUE") - dec(r, "ACCDEPVALUE"));
        ch.setValue(0, QStringLiteral("CHANGEDATE"), r.value(QStringLiteral("INDATE")));
        ch.setValue(0, QStringLiteral("CHANGETYPE"), QString(QStringLiteral("增加:") + txt(r, "ADDMODE")));
        for (const char* f : {"USESTATE", "USEDEPT", "DEPMODE", "LIFESPAN", "NETVALUE"})
            copy(QString::fromLatin1(f), QString::fromLatin1(f));
        copy(QStringLiteral("ORGVALUE"), QStringLiteral("ORGVALUEDEDIT"));
        // This takes the depreciation from before entry, not the accumulated figure. Despite the
        // column's name it is the credit side: makeVoucher() books it there, and the change list
        // labels it so.
        ch.setDecimal(0, QStringLiteral("ACCDEPDEDIT"), dec(r, "LASTDEPVALUE"));
    } else if (m_side == Side::Retirement) {
        if (c.row(0).isNull(QStringLiteral("CUTDATE")))
            c.setValue(0, QStringLiteral("CUTDATE"), dayStartOf(m_state.serverToday));
        c.setValue(0, QStringLiteral("INSTATE"), assets::retired());
        const RecordRow r = c.row(0);
        if (txt(r, "CUTMODE").isEmpty())
            return fail(QStringLiteral("CUTMODE"), QStringLiteral("减少方式"));
        ch.setValue(0, QStringLiteral("CHANGEDATE"), r.value(QStringLiteral("CUTDATE")));
        ch.setValue(0, QStringLiteral("CHANGETYPE"), QString(QStringLiteral("减少:") + txt(r, "CUTMODE")));
        copy(QStringLiteral("ORGVALUE"), QStringLiteral("ORGVALUECREDIT"));
        // A retirement takes the whole accumulated depreciation, including what was there before
        // entry, because the contra account is cleared in full.
        ch.setDecimal(0, QStringLiteral("ACCDEPCREDIT"), dec(r, "ACCDEPVALUE"));
    } else {
        return false;
    }
    copy(QStringLiteral("CODE"), QStringLiteral("FACODE"));
    copy(QStringLiteral("NAME"), QStringLiteral("FANAME"));
    for (const char* f : {"SPECS", "FACTORY", "UNIT", "TYPECODE", "TYPENAME", "LOCAT", "REMARK"})
        copy(QString::fromLatin1(f), QString::fromLatin1(f));
    // The accounts are copied too, since makeVoucher() takes them from the change record and not
    // from the card.
    for (const QString& f : accountFields())
        copy(f, f);
    try {
        // One transaction for the three tables, so a card cannot be stored without the change
        // record that explains it.
        db::Transaction t(m_db);
        c.writeChanges();
        ch.writeChanges();
        m_attachments->writeChanges();
        t.commit();
    } catch (const db::DbError& e) {
        warn(m_ui, QStringLiteral("保存失败！原因：") + e.message());
        return false;
    } catch (const RecordSetError& e) {
        warn(m_ui, QStringLiteral("保存失败！原因：") + e.message());
        return false;
    }
    // Changes are accepted after the commit. Accepted earlier, a failed write would leave edits
    // that no longer count as pending and would be missed by the next save.
    c.acceptChanges();
    ch.acceptChanges();
    m_attachments->acceptChanges();
    if (!silent)
        m_ui.message(kPromptCaption, QStringLiteral("保存成功！"));
    return true;
}

// Saves first, so the voucher rests on stored figures. An addition of 10000 with 2000 already
// taken gives 10000 debit on the asset account and 2000 credit on the depreciation account; its
// retirement swaps the sides. Returns the voucher number, or an empty string on failure.
QString AssetCardEditor::makeVoucher()
{
    if (!save(true))
        return {};
    RecordSet& ch = *m_change;
    const RecordRow card = m_card->row(0);
    const RecordRow rec = ch.row(0);
    // An addition books the gross value to the debit and the depreciation
    // taken before entry to the credit of the contra account; a retirement
    // the other way round.
    const bool addition = m_side == Side::Addition;
    const Decimal gross = addition ? dec(rec, "ORGVALUEDEDIT") : dec(rec, "ORGVALUECREDIT");
    const Decimal depreciation = addition ? dec(rec, "ACCDEPDEDIT") : dec(rec, "ACCDEPCREDIT");
    const QDate date = card.dateTime(addition ? QStringLiteral("INDATE") : QStringLiteral("CUTDATE")).date();
    const QString summary = QStringLiteral("固定资产") + assetModeText(m_mode) + u':' + txt(card, "ADDMODE");
    // Kept to undo the in-memory number if the transaction fails; otherwise the record would point
    // to a voucher that was not written.
    const QVariant oldNumber = rec.value(QStringLiteral("VOUCHERNUMBER"));
    const QVariant oldWord = rec.value(QStringLiteral("VOUCHERWORD"));
    QString number = txt(rec, "VOUCHERNUMBER");
    try {
        db::Transaction t(m_db);
        // A record that already has a number keeps it, so a second call updates the same voucher
        // instead of making another.
        if (number.isEmpty()) {
            VoucherNumbers numbers(m_db, m_state.serverToday, m_state.operatorCode, VoucherNumbers::Source::AssetChange);
            // The comma runs refresh() before next(), so the number is drawn after the refresh.
            number = (numbers.refresh(), numbers.next());
            ch.setValue(0, QStringLiteral("VOUCHERNUMBER"), number);
            ch.setValue(0, QStringLiteral("VOUCHERWORD"), QStringLiteral("记"));
        }
        VoucherStore store(m_db);
        Voucher v;
        // A stored voucher is taken over with its lines, and bookLine() then changes just the
        // lines of the accounts concerned. The header fields below are set for a new voucher only.
        if (auto stored = store.load(number)) {
            v = *stored;
        } else {
            v.id = number;
            v.word = QStringLiteral("记帐");
            v.attachments = 1;
            v.maker = v.auditor = m_state.operatorName;
            v.source = QStringLiteral("SG");
            v.number = number;
        }
        // An audited voucher is not touched; its number is still returned.
        if (!v.audited) {
            // The session's period, and the set's as it is now (held until
            // the commit).
            QString refusal = ClosedPeriod(m_state).refusal(date, QStringLiteral("保存"));
            if (refusal.isEmpty())
                refusal = ClosedPeriod::ofSet(m_db).refusal(date, QStringLiteral("保存"));
            // Thrown rather than returned, so a refusal takes the same way out as a database error
            // and the old number is put back.
            if (!refusal.isEmpty())
                throw db::DbError(refusal);
            v.date = date;
            AccountLines accounts(m_db);
            bookLine(v, accounts, summary, txt(rec, "FASUBCODE"), txt(rec, "FASUBNAME"), gross, addition);
            // Without earlier depreciation there is no second line. When there is one, it goes to
            // the side opposite the gross value.
            if (!depreciation.isZero())
                bookLine(v, accounts, summary, txt(rec, "ACCDEPSUBCODE"), txt(rec, "ACCDEPSUBNAME"), depreciation,
                         !addition);
            store.write(v);
        }
        // Written in the voucher's transaction, so the number on the change record and the voucher
        // itself are stored together or not at all.
        ch.writeChanges();
        t.commit();
    } catch (const db::DbError& e) {
        ch.setValue(0, QStringLiteral("VOUCHERNUMBER"), oldNumber);
        ch.setValue(0, QStringLiteral("VOUCHERWORD"), oldWord);
        warn(m_ui, QStringLiteral("生成记账凭证失败！原因：") + e.message());
        return {};
    }
    ch.acceptChanges();
    return number;
}

// Outside Cut mode this deletes the asset with its change records and attachments. In Cut mode it
// takes the retirement back and keeps the card.
bool AssetCardEditor::remove()
{
    if (!isLoaded() || !holdsModeRight())
        return false;
    const QString code = txt(m_card->row(0), "CODE");
    const QString number = m_change->rowCount() ? txt(m_change->row(0), "VOUCHERNUMBER") : QString();
    try {
        // What counts is whether the voucher still exists. A number left on the record after its
        // voucher was deleted does not block the removal.
        if (!number.isEmpty() && m_db.scalar(QStringLiteral("select 1 from JZPZ_ZB where ID=?"), {number}).isValid()) {
            warn(m_ui, QStringLiteral("该固定资产已生成记账凭证，不能删除！"));
            return false;
        }
        const RecordRow r = m_card->row(0);
        if (m_mode != AssetMode::Cut) {
            // Accumulated above the entry figure means audited periods have been posted, so their
            // depreciation rows still rest on this card.
            if (dec(r, "LASTDEPVALUE") < dec(r, "ACCDEPVALUE")) {
                warn(m_ui, QStringLiteral("该固定资产已计提折旧，不能删除！"));
                return false;
            }
            if (!m_ui.ask(kPromptCaption, QStringLiteral("您确信要删除该固定资产吗?")))
                return false;
            db::Transaction t(m_db);
            m_db.exec(QStringLiteral("delete from FA_Info where Code=?"), {code});
            m_db.exec(QStringLiteral("delete from FA_Change where FaCode=?"), {code});
            m_db.exec(QStringLiteral("delete from FA_Attachment where FaCode=?"), {code});
            t.commit();
            unload();
        } else {
            if (!m_ui.ask(kPromptCaption, QStringLiteral("您确信要删除该固定资产的减少记录吗?")))
                return false;
            db::Transaction t(m_db);
            // CutMode has to be emptied for the load() below to succeed, as Cut mode refuses a
            // card that has one.
            m_db.exec(QStringLiteral("update FA_Info set CutMode=null, InState=? where Code=?"),
                      {assets::inRegister(), code});
            m_db.exec(QStringLiteral("delete from FA_Change where FaCode=? and ChangeType like ?"),
                      {code, QStringLiteral("减少%")});
            t.commit();
            load(code);
        }
    } catch (const db::DbError& e) {
        warn(m_ui, QStringLiteral("删除失败！原因：") + e.message());
        return false;
    }
    m_ui.message(kPromptCaption, QStringLiteral("删除成功！"));
    return true;
}

// --- depreciation ---------------------------------------------------------------------------

AssetDepreciation::AssetDepreciation(db::Database& db, const LoginState& state, Interaction& ui)
    : m_db(db), m_state(state), m_ui(ui)
{
}

// Builds the six-digit key used across FA_Depreciation: year 2024 and month 3 give 202403. The
// fixed width makes text order the same as time order, and both the SQL and generate() compare
// periods as text. Bad input gives a warning and no value.
std::optional<QString> AssetDepreciation::period(const QString& yearText, const QString& monthText)
{
    if (yearText.trimmed().isEmpty()) {
        warn(m_ui, QStringLiteral("请输入年度！"));
        return std::nullopt;
    }
    if (monthText.trimmed().isEmpty()) {
        warn(m_ui, QStringLiteral("请输入月份！"));
        return std::nullopt;
    }
    bool yearOk = false, monthOk = false;
    const int year = yearText.trimmed().toInt(&yearOk);
    const int month = monthText.trimmed().toInt(&monthOk);
    if (!yearOk || year < 1900 || year > 9999) {
        warn(m_ui, QStringLiteral("请输入年度！"));
        return std::nullopt;
    }
    if (!monthOk || month < 1 || month > 12) {
        warn(m_ui, QStringLiteral("月份只能是1到12！"));
        return std::nullopt;
    }
    return QStringLiteral("%1%2").arg(year, 4, 10, QLatin1Char('0')).arg(month, 2, 10, QLatin1Char('0'));
}

bool AssetDepreciation::depreciationRight()
{
    return holdsRight(m_state, m_ui, "FA_Depreciation", "固定资产折旧");
}

bool AssetDepreciation::generated(const QString& period)
{
    return m_db.scalar(QStringLiteral("select count(*) from FA_Depreciation where Period=?"), {period}).toInt() > 0;
}

// One audited row is enough to treat the period as audited, since postPeriod() insists on turning
// the rows of a period together.
bool AssetDepreciation::periodAudited(const QString& period)
{
    return m_db.scalar(QStringLiteral("select count(*) from FA_Depreciation where Period=? and Audit=?"),
                       {period, QStringLiteral("T")})
               .toInt()
        > 0;
}

// settleVoucher() writes one number to the whole period, so max() just picks it out. Without a
// number the result is an empty string.
QString AssetDepreciation::periodVoucher(const QString& period)
{
    return m_db
        .scalar(QStringLiteral("select max(VoucherNumber) from FA_Depreciation where Period=?"), {period})
        .toString()
        .trimmed();
}

// Fills the grid for a period, optionally limited to workload assets. The hook on CURWORK uses
// this object, so it must live as long as the record set can still be edited.
void AssetDepreciation::open(RecordSet& rows, const QString& period, bool workloadOnly)
{
    // The property marks the record set as prepared. Without it, opening another period in the
    // same set would add the hooks a second time.
    if (!rows.property("assetHooks").toBool()) {
        rows.setProperty("assetHooks", true);
        rows.setUpdateTable(QStringLiteral("FA_Depreciation"), {QStringLiteral("PERIOD"), QStringLiteral("FACODE")},
                            {QStringLiteral("AUDIT")});
        rows.beforeChange({QStringLiteral("CURWORK"), QStringLiteral("USEDEPT")},
                          [](RecordSet& s, const FieldChange& ch) {
                              if (s.row(ch.row).text(QStringLiteral("AUDIT")) == QStringLiteral("T"))
                                  return Verdict::refuse(QStringLiteral("本期固定资产折旧记录已审核，不能修改！"));
                              if (ch.is(QStringLiteral("CURWORK")) && Decimal::fromVariant(ch.newValue) < Decimal(0))
                                  return Verdict::refuse(QStringLiteral("本期工作量不能小于0！"));
                              return Verdict::accept();
                          });
        rows.afterChange({QStringLiteral("CURWORK")}, [this](RecordSet& s, const FieldChange& ch) {
            const RecordRow r = s.row(ch.row);
            const Decimal cur = dec(r, "CURWORK");
            const Decimal last = dec(r, "LASTWORK");
            const Decimal lastDep = dec(r, "LASTDEPVALUE");
            const Decimal org = dec(r, "ORGVALUE");
            // What may still be written off before the value reaches the residual.
            const Decimal room = max0(org - lastDep - dec(r, "NETVALUE"));
            Decimal dep = (dec(r, "PERVALUE") * cur).rounded(2);
            // The workload that completes the life takes what is left above
            // the residual; no workload goes below it.
            const Decimal since = last + cur - m_lastPeriods.value(txt(r, "FACODE"));
            if (since >= dec(r, "LIFESPAN") || dep > room)
                dep = room;
            s.setDecimal(ch.row, QStringLiteral("ACCDEPPERID"), last + cur);
            s.setDecimal(ch.row, QStringLiteral("CURDEPVALUE"), dep);
            // Totals are set from the opening figures, not added to the current ones, so a
            // workload can be corrected repeatedly without piling up.
            s.setDecimal(ch.row, QStringLiteral("ACCDEPVALUE"), lastDep + dep);
            s.setDecimal(ch.row, QStringLiteral("REMAINDERVALUE"), org - lastDep - dep);
        });
        // Rows come and go with the period, never one by one in the grid.
        rows.beforeInsert([](RecordSet&, int) { return Verdict::refuse(); });
        rows.beforeDelete([](RecordSet&, int) { return Verdict::refuse(); });
    }
    const QString sql = QStringLiteral("select * from FA_Depreciation where Period=?")
        + (workloadOnly ? QStringLiteral(" and DepMode=?") : QString()) + QStringLiteral(" order by UseDept,FaCode");
    db::Params params{period};
    if (workloadOnly)
        params << assets::workload();
    rows.open(m_db, sql, params);
    if (workloadOnly) {
        // The units used before entry are kept on the card and not on the depreciation row, so
        // they are fetched separately for the CURWORK hook. This happens only when the grid is
        // opened for workloads.
        auto q = m_db.query(QStringLiteral("select Code,LastDepPerid from FA_Info where Code in "
                                           "(select FaCode from FA_Depreciation where Period=? and DepMode=?)"),
                            {period, assets::workload()});
        while (q.next())
            m_lastPeriods.insert(q.text(QStringLiteral("Code")), q.decimal(QStringLiteral("LastDepPerid"), 2));
    }
}

bool AssetDepreciation::saveWorkload(RecordSet& rows, bool silent)
{
    if (!holdsRight(m_state, m_ui, "FA_InputWork", "月工作量输入"))
        return false;
    return rows.save(silent);
}

// Makes one row for each depreciable card. Straight-line rows come out complete; the others wait
// for their workload. The cards stay unchanged until audit(). allEntered selects the right that is
// asked for and also takes in cards entered during or after the period.
bool AssetDepreciation::generate(const QString& period, bool allEntered)
{
    if (!(allEntered ? holdsRight(m_state, m_ui, "FA_InputWork", "月工作量输入") : depreciationRight()))
        return false;
    if (generated(period)) {
        warn(m_ui, QStringLiteral("本期折旧已经生成，不能再生成！"));
        return false;
    }
    const QDate first(period.left(4).toInt(), period.mid(4, 2).toInt(), 1);
    if (!first.isValid())
        return false;
    // Depreciable cards in the register whose life since entry is not used up.
    QString where = QStringLiteral(" where DepMode<>? and InState=? and coalesce(LifeSpan,0)>0 and "
                                   "coalesce(AccDepPerid,LastDepPerid,0)-coalesce(LastDepPerid,0)<LifeSpan");
    // Parameters follow the question marks in the condition. The same condition serves two queries
    // below, so a new mark in it needs its parameter here, ahead of the periods that the first
    // query adds.
    db::Params params{assets::noDepreciation(), assets::inRegister()};
    if (!allEntered) {
        where += QStringLiteral(" and InDate<?");
        // Depreciation starts in the month after entry: a card dated 15 March is left out of
        // 202403 and taken into 202404.
        params << dayStartOf(first);
    }
    try {
        db::Transaction t(m_db);
        // An asset's periods go in order: every earlier period audited, no
        // later one generated.
        auto order = m_db.query(QStringLiteral("select Period,Audit from FA_Depreciation where FaCode in "
                                               "(select Code from FA_Info")
                                    + where + QStringLiteral(") and (Period<? or Period>?) order by Period"),
                                params + db::Params{period, period});
        while (order.next()) {
            const QString other = order.text(QStringLiteral("Period"));
            if (other > period) {
                warn(m_ui, QStringLiteral("%1期的固定资产折旧已经生成，不能再生成以前期间的折旧！").arg(other));
                return false;
            }
            if (order.text(QStringLiteral("Audit")) != QStringLiteral("T")) {
                warn(m_ui, QStringLiteral("%1期的固定资产折旧记录还没有审核，不能生成本期折旧！").arg(other));
                return false;
            }
        }
        // These columns bear the same name in both tables and are copied unread. Values are
        // inserted by position, so the row built below must keep the order of the columns list:
        // the keys, these, the amounts, then the computed ones.
        static const QStringList copied{QStringLiteral("Specs"),  QStringLiteral("Factory"),   QStringLiteral("Unit"),
                                        QStringLiteral("TypeCode"), QStringLiteral("TypeName"), QStringLiteral("UseDept"),
                                        QStringLiteral("UseState"), QStringLiteral("Locat"),    QStringLiteral("Remark"),
                                        QStringLiteral("DepMode"),  QStringLiteral("WorkUnit"),
                                        QStringLiteral("AccDepSubCode"), QStringLiteral("AccDepSubName"),
                                        QStringLiteral("DepExpSubCode"), QStringLiteral("DepExpSubName")};
        static const QStringList amounts{QStringLiteral("OrgValue"), QStringLiteral("LifeSpan"), QStringLiteral("PerRate"),
                                         QStringLiteral("PerValue"), QStringLiteral("NetValue")};
        QStringList columns{QStringLiteral("Period"), QStringLiteral("FaCode"), QStringLiteral("FaName")};
        columns << copied << amounts
                << QStringList{QStringLiteral("CurWork"),     QStringLiteral("LastWork"),     QStringLiteral("AccDepPerid"),
                               QStringLiteral("CurDepValue"), QStringLiteral("LastDepValue"), QStringLiteral("AccDepValue"),
                               QStringLiteral("RemainderValue"), QStringLiteral("AddDate"),   QStringLiteral("Audit")};
        db::RowInserter insert(m_db, QStringLiteral("FA_Depreciation"), columns);
        auto q = m_db.query(QStringLiteral("select * from FA_Info") + where + QStringLiteral(" order by Code"), params);
        // Every row is made before the first is written: PostgreSQL drops the
        // rest of a result once another statement runs on the connection.
        QList<QVariantList> made;
        while (q.next()) {
            QVariantList v{period, q.text(QStringLiteral("Code")), q.text(QStringLiteral("Name"))};
            for (const QString& c : copied)
                v << q.value(c);
            for (const QString& c : amounts)
                v << q.value(c);
            const Decimal lastP = q.decimal(QStringLiteral("LastDepPerid"), 2);
            // A card without accumulated figures starts from its entry figures, as in save() and
            // postPeriod().
            const Decimal accP = q.isNull(QStringLiteral("AccDepPerid")) ? lastP : q.decimal(QStringLiteral("AccDepPerid"), 2);
            const Decimal accV = q.isNull(QStringLiteral("AccDepValue")) ? q.decimal(QStringLiteral("LastDepValue"), 2)
                                                                         : q.decimal(QStringLiteral("AccDepValue"), 2);
            const Decimal org = q.decimal(QStringLiteral("OrgValue"), 2);
            if (q.text(QStringLiteral("DepMode")) == assets::straightLine()) {
                // The period that completes the life takes what is left
                // above the residual, so the rounding of the amount per
                // period never stays on the card.
                const Decimal room = max0(org - accV - q.decimal(QStringLiteral("NetValue"), 2));
                Decimal cur = q.decimal(QStringLiteral("PerValue"), 2);
                // With a value of 10000, a residual of 500, a life of 3 and 3166.67 per period,
                // two periods make 6333.34. The third completes the life and takes 3166.66, which
                // lands exactly on the residual.
                if (accP - lastP + Decimal(1) >= q.decimal(QStringLiteral("LifeSpan"), 2) || cur > room)
                    cur = room;
                // A straight-line row counts as one unit of work, because postPeriod() adds
                // CurWork to the periods used on the card.
                v << QVariant::fromValue(Decimal(1)) << QVariant() << QVariant::fromValue(accP + Decimal(1))
                  << QVariant::fromValue(cur) << QVariant() << QVariant::fromValue(accV + cur)
                  << QVariant::fromValue(org - accV - cur);
            } else {
                // For the other methods the opening count and value are stored as LastWork and
                // LastDepValue, and the results stay empty. The CURWORK hook in open() fills them
                // in, or audit() does when no workload was entered.
                v << QVariant() << QVariant::fromValue(accP) << QVariant() << QVariant() << QVariant::fromValue(accV)
                  << QVariant() << QVariant();
            }
            v << dayStartOf(m_state.serverToday) << QStringLiteral("F");
            made.append(v);
        }
        for (const QVariantList& v : made)
            insert.insert(v);
        t.commit();
    } catch (const db::DbError& e) {
        warn(m_ui, e.message());
        return false;
    }
    return true;
}

// No card needs correcting here, since rows reach the cards through auditing and audited periods
// are refused.
bool AssetDepreciation::removePeriod(const QString& period)
{
    if (!depreciationRight())
        return false;
    if (periodAudited(period)) {
        warn(m_ui, QStringLiteral("本期固定资产折旧记录已审核，不能删除！"));
        return false;
    }
    if (!m_ui.ask(kPromptCaption, QStringLiteral("您确信要删除本期固定资产折旧记录吗?")))
        return false;
    // The audit state is tested again in the statement, so rows audited while the question was on
    // screen are not deleted.
    m_db.exec(QStringLiteral("delete from FA_Depreciation where Period=? and (Audit is null or Audit<>?)"),
              {period, QStringLiteral("T")});
    return true;
}

// The audited flag comes from the caller's view of the row and may be out of date, so the delete
// repeats the test on the stored row.
bool AssetDepreciation::removeRow(const QString& period, const QString& faCode, bool audited)
{
    if (!depreciationRight())
        return false;
    if (audited) {
        warn(m_ui, QStringLiteral("当前行固定资产折旧记录已审核，不能删除！"));
        return false;
    }
    if (!m_ui.ask(kPromptCaption, QStringLiteral("您确信要删除当前行固定资产折旧记录吗?")))
        return false;
    m_db.exec(QStringLiteral("delete from FA_Depreciation where Period=? and FaCode=? and (Audit is null or Audit<>?)"),
              {period, faCode, QStringLiteral("T")});
    return true;
}

namespace {

// Adds (sign 1) or takes back (sign -1) a period's rows on their cards, the
// net value following from each card; then turns the rows' state, which must
// hit every row (two stations never post one period twice).
void postPeriod(db::Database& db, const QString& period, int sign, const QString& auditor)
{
    struct Posting {
        QString code;
        Decimal periods, value, org;
    };
    // The new figures are collected before the first update, for the same reason as in generate():
    // the open result may not outlive another statement.
    QList<Posting> postings;
    auto q = db.query(QStringLiteral("select d.FaCode,d.CurWork,d.CurDepValue,i.AccDepPerid,i.LastDepPerid,"
                                     "i.AccDepValue,i.LastDepValue,i.OrgValue from FA_Depreciation d "
                                     "join FA_Info i on i.Code=d.FaCode where d.Period=?"),
                      {period});
    while (q.next()) {
        const Decimal p = q.isNull(QStringLiteral("AccDepPerid")) ? q.decimal(QStringLiteral("LastDepPerid"), 2)
                                                                  : q.decimal(QStringLiteral("AccDepPerid"), 2);
        const Decimal v = q.isNull(QStringLiteral("AccDepValue")) ? q.decimal(QStringLiteral("LastDepValue"), 2)
                                                                  : q.decimal(QStringLiteral("AccDepValue"), 2);
        const Decimal s(sign);
        // With 2000 accumulated, 200 for the period and a value of 10000, sign 1 gives 2200 and a
        // remainder of 7800. Sign -1 leads from there back to 2000 and 8000.
        postings.append({q.text(QStringLiteral("FaCode")), p + s * q.decimal(QStringLiteral("CurWork"), 2),
                         v + s * q.decimal(QStringLiteral("CurDepValue"), 2), q.decimal(QStringLiteral("OrgValue"), 2)});
    }
    for (const Posting& p : postings)
        db.exec(QStringLiteral("update FA_Info set AccDepPerid=?,AccDepValue=?,RemainderValue=? where Code=?"),
                {QVariant::fromValue(p.periods), QVariant::fromValue(p.value), QVariant::fromValue(p.org - p.value),
                 p.code});
    const int rows = db.scalar(QStringLiteral("select count(*) from FA_Depreciation where Period=?"), {period}).toInt();
    const int turned = sign > 0
        ? db.exec(QStringLiteral("update FA_Depreciation set Audit=?,AuditMan=? where Period=? and "
                                 "(Audit is null or Audit<>?)"),
                  {QStringLiteral("T"), auditor, period, QStringLiteral("T")})
        : db.exec(QStringLiteral("update FA_Depreciation set Audit=?,AuditMan=null where Period=? and Audit=?"),
                  {QStringLiteral("F"), period, QStringLiteral("T")});
    // If 12 rows exist and 11 were turned, another station has changed one in the meantime. The
    // throw keeps the caller from reaching its commit, so this function must run inside a
    // transaction.
    if (turned != rows)
        throw db::DbError(QStringLiteral("本期固定资产折旧记录已被其他站点修改，请重新打开！"));
}

} // namespace

// Posts a period onto the cards after a confirmation. A period without rows is turned down without
// a message.
bool AssetDepreciation::audit(const QString& period)
{
    if (!depreciationRight())
        return false;
    if (!generated(period))
        return false;
    if (periodAudited(period)) {
        warn(m_ui, QStringLiteral("本期固定资产折旧记录已审核，不能重复审核！"));
        return false;
    }
    if (!m_ui.ask(kPromptCaption, QStringLiteral("您确信要审核通过本期的固定资产折旧记录吗?")))
        return false;
    try {
        db::Transaction t(m_db);
        // A workload left empty counts as none.
        m_db.exec(QStringLiteral("update FA_Depreciation set CurWork=0,CurDepValue=0,AccDepPerid=LastWork,"
                                 "AccDepValue=LastDepValue,RemainderValue=OrgValue-LastDepValue "
                                 "where Period=? and CurWork is null"),
                  {period});
        postPeriod(m_db, period, 1, m_state.operatorName);
        t.commit();
    } catch (const db::DbError& e) {
        warn(m_ui, QStringLiteral("审核失败！原因：") + e.message());
        return false;
    }
    return true;
}

// Takes a period back off the cards. Refused while its voucher exists, or while a later period
// exists for one of its assets, because that later period was computed from the figures this one
// posted.
bool AssetDepreciation::unaudit(const QString& period)
{
    if (!depreciationRight())
        return false;
    if (!periodAudited(period)) {
        warn(m_ui, QStringLiteral("本期固定资产折旧记录还没有审核，不能取消审核！"));
        return false;
    }
    const QString number = periodVoucher(period);
    if (!number.isEmpty() && m_db.scalar(QStringLiteral("select 1 from JZPZ_ZB where ID=?"), {number}).isValid()) {
        warn(m_ui, QStringLiteral("本期固定资产折旧记录已经生成凭证，不能取消审核！"));
        return false;
    }
    // min() names the earliest period in the way. It gives null when there is none, which is why
    // an empty result lets the reversal go on.
    const QVariant later = m_db.scalar(QStringLiteral("select min(Period) from FA_Depreciation where Period>? and FaCode in "
                                                      "(select FaCode from FA_Depreciation where Period=?)"),
                                       {period, period});
    if (!later.isNull() && !later.toString().isEmpty()) {
        warn(m_ui, QStringLiteral("%1期的固定资产折旧已经生成，不能取消审核本期！").arg(later.toString()));
        return false;
    }
    if (!m_ui.ask(kPromptCaption, QStringLiteral("您确信要取消审核本期的固定资产折旧记录吗?")))
        return false;
    try {
        db::Transaction t(m_db);
        postPeriod(m_db, period, -1, {});
        t.commit();
    } catch (const db::DbError& e) {
        warn(m_ui, QStringLiteral("取消审核失败！原因：") + e.message());
        return false;
    }
    return true;
}

// Builds the voucher of an audited period and returns its number, or an empty string. The number
// is not written to the depreciation rows here; settleVoucher() does that once the voucher's state
// is known. The voucher carries today's date, not one in the depreciated period.
QString AssetDepreciation::makeVoucher(const QString& period)
{
    if (!depreciationRight())
        return {};
    if (!periodAudited(period)) {
        warn(m_ui, QStringLiteral("本期固定资产折旧记录还没有审核，不能生成凭证！"));
        return {};
    }
    const QString old = periodVoucher(period);
    if (!old.isEmpty() && m_db.scalar(QStringLiteral("select 1 from JZPZ_ZB where ID=?"), {old}).isValid()) {
        warn(m_ui, QStringLiteral("本期固定资产折旧记录已生成凭证，不能重复生成凭证！"));
        return {};
    }
    const QDate today = m_state.serverToday;
    try {
        // Checked against the session first, before a transaction is opened, and again inside it
        // against the set's current state.
        QString refusal = ClosedPeriod(m_state).refusal(today, QStringLiteral("保存"));
        if (!refusal.isEmpty())
            throw db::DbError(refusal);
        db::Transaction t(m_db);
        refusal = ClosedPeriod::ofSet(m_db).refusal(today, QStringLiteral("保存"));
        if (!refusal.isEmpty())
            throw db::DbError(refusal);
        VoucherNumbers numbers(m_db, today, m_state.operatorCode, VoucherNumbers::Source::Depreciation);
        const QString number = (numbers.refresh(), numbers.next());
        Voucher v;
        v.id = v.number = number;
        v.date = today;
        v.word = QStringLiteral("记帐");
        v.maker = v.auditor = m_state.operatorName;
        v.source = QStringLiteral("SG");
        struct Row {
            QString expense, expenseName, contra, contraName;
            Decimal amount;
        };
        QList<Row> rows;
        auto q = m_db.query(QStringLiteral("select DepExpSubCode,DepExpSubName,AccDepSubCode,AccDepSubName,CurDepValue "
                                           "from FA_Depreciation where Period=? order by UseDept,FaCode"),
                            {period});
        while (q.next()) {
            const Decimal amount = q.decimal(QStringLiteral("CurDepValue"), 2);
            if (!amount.isZero()) // a line carries an amount
                rows.append({q.text(QStringLiteral("DepExpSubCode")), q.text(QStringLiteral("DepExpSubName")),
                             q.text(QStringLiteral("AccDepSubCode")), q.text(QStringLiteral("AccDepSubName")), amount});
        }
        if (rows.isEmpty())
            throw db::DbError(QStringLiteral("本期没有折旧额！"));
        AccountLines accounts(m_db);
        const QString summary = QStringLiteral("计提固定资产折旧");
        for (int pass = 0; pass < 2; ++pass) {
            for (const Row& r : rows) {
                VoucherLine l;
                // Lines are numbered by position and not merged by account, so each asset keeps
                // its own pair of lines.
                l.xh = int(v.lines.size()) + 1;
                l.summary = summary;
                accounts.place(l, pass == 0 ? r.expense : r.contra);
                const QString name = pass == 0 ? r.expenseName : r.contraName;
                if (!name.isEmpty())
                    l.fullName = name;
                (pass == 0 ? l.debit : l.credit) = r.amount;
                v.lines.append(l);
            }
        }
        VoucherStore(m_db).write(v);
        t.commit();
        return number;
    } catch (const db::DbError& e) {
        warn(m_ui, QStringLiteral("生成记账凭证失败！原因：") + e.message());
    }
    return {};
}

// Second step after makeVoucher(). If the voucher's SH is T, its number is put on the rows of the
// period, which then blocks unaudit() and a second voucher. Otherwise the voucher is removed and
// the period stays open for a new one.
void AssetDepreciation::settleVoucher(const QString& period, const QString& number)
{
    if (number.isEmpty())
        return;
    try {
        if (m_db.scalar(QStringLiteral("select SH from JZPZ_ZB where ID=?"), {number}).toString() == QStringLiteral("T"))
            m_db.exec(QStringLiteral("update FA_Depreciation set VoucherWord=?,VoucherNumber=? where Period=?"),
                      {QStringLiteral("记"), number, period});
        else
            VoucherStore(m_db).remove(number);
    } catch (const db::DbError& e) {
        warn(m_ui, e.message());
    }
}

// --- lists -------------------------------------------------------------------------------------

const QList<AssetListColumn>& assetChangeColumns()
{
    // The two depreciation columns are labelled by the side they are booked on, which is the
    // reverse of what their field names suggest.
    static const QList<AssetListColumn> c{
        {"ChangeDate", "变动日期"},           {"ChangeType", "变动方式"},
        {"VoucherWord", "记账凭证字"},        {"VoucherNumber", "记账凭证号"},
        {"FaCode", "资产编号"},               {"FaName", "资产名称"},
        {"Specs", "型号规格"},                {"Factory", "生产厂家"},
        {"Remark", "备注"},                   {"OrgValueDedit", "原值|借方"},
        {"OrgValueCredit", "原值|贷方"},      {"AccDepDedit", "累计折旧|贷方(入账前)"},
        {"AccDepCredit", "累计折旧|借方(减少时)"}, {"LifeSpan", "预计使用期间或工作量"},
        {"NetValue", "预计净残值"},           {"DepMode", "变动后|折旧类型"},
        {"UseState", "变动后|使用状态"},      {"UseDept", "变动后|使用部门", false},
        {"Locat", "变动后|存放位置"},         {"FaSubCode", "变动后|固定资产科目编码"},
        {"FaSubName", "变动后|固定资产科目名称"}, {"AccDepSubCode", "变动后|累计折旧科目编码"},
        {"AccDepSubName", "变动后|累计折旧科目名称"}, {"DepExpSubCode", "变动后|折旧费用科目编码"},
        {"DepExpSubName", "变动后|折旧费用科目名称"}};
    return c;
}

const QList<AssetListColumn>& assetListColumns()
{
    static const QList<AssetListColumn> c{
        {"InState", "在册状态"},       {"TypeName", "资产类别"},     {"Code", "资产编号"},
        {"Name", "资产名称"},          {"Specs", "型号规格"},        {"Factory", "生产厂家"},
        {"ProductionDate", "生产日期"}, {"Uses", "用途"},            {"Locat", "存放位置"},
        {"UseState", "使用状态"},      {"UseDept", "使用部门", false}, {"Remark", "备注"},
        {"AddMode", "增加方式"},       {"DepMode", "折旧类型"},      {"OrgValue", "原值"},
        {"AccDepValue", "累计折旧"},   {"RemainderValue", "净值"},   {"NetRate", "净残值率"},
        {"NetValue", "净残值"},        {"LifeSpan", "预计使用期间或工作量"}, {"WorkUnit", "工作量计量单位"},
        {"LastDepPerid", "入账前已折旧期间或工作量"}, {"LastDepValue", "入账前已计提折旧"},
        {"AccDepPerid", "累计折旧期间或工作量"}, {"PerRate", "每期或单位工作量折旧率"},
        {"PerValue", "每期或单位工作量折旧额"}, {"FaSubCode", "固定资产科目编码"},
        {"FaSubName", "固定资产科目名称"}, {"AccDepSubCode", "累计折旧科目编码"},
        {"AccDepSubName", "累计折旧科目名称"}, {"DepExpSubCode", "折旧费用科目编码"},
        {"DepExpSubName", "折旧费用科目名称"}};
    return c;
}

// Lists change records of a date range with both end days included. An empty type code or a
// percent sign means no limit on the type; other codes must match exactly.
void openAssetChanges(db::Database& db, RecordSet& rows, const QDate& from, const QDate& to, const QString& typeCode,
                      bool unbookedOnly)
{
    QString sql = QStringLiteral("select * from FA_Change where ChangeDate>=? and ChangeDate<?");
    // The upper bound is the midnight after the last day and is itself excluded. For 1 to 31 March
    // the range ends before 1 April 00:00, so a record made at some hour of the 31st is still
    // found.
    db::Params params{dayStartOf(from), dayStartOf(to.addDays(1))};
    if (!typeCode.isEmpty() && typeCode != QStringLiteral("%")) {
        sql += QStringLiteral(" and TypeCode=?");
        params << typeCode;
    }
    // An unbooked record may hold an empty text or null in the number, so both are tested.
    if (unbookedOnly)
        sql += QStringLiteral(" and (VoucherNumber='' or VoucherNumber is null)");
    rows.open(db, sql + QStringLiteral(" order by ChangeDate,FaCode"), params);
}

// Builds the condition from the filters that are set. Empty values and the catch-all choices add
// nothing, so with no filter the whole register is listed.
void openAssetList(db::Database& db, RecordSet& rows, const QString& typeCode, const QString& useState,
                   const QString& useDept, bool inRegister, bool retired)
{
    QStringList conditions;
    db::Params params;
    const QString all = QStringLiteral("全部");
    if (!typeCode.isEmpty() && typeCode != QStringLiteral("%")) {
        conditions << QStringLiteral("TypeCode=?");
        params << typeCode;
    }
    if (!useState.isEmpty() && useState != all) {
        conditions << QStringLiteral("UseState=?");
        params << useState;
    }
    if (!useDept.isEmpty() && useDept != all) {
        conditions << QStringLiteral("UseDept=?");
        params << useDept;
    }
    // The state is limited when exactly one of the two flags is set. Both set and both clear give
    // the same result: cards of either state.
    if (inRegister != retired) {
        conditions << QStringLiteral("InState=?");
        params << (inRegister ? assets::inRegister() : assets::retired());
    }
    const QString where = conditions.isEmpty() ? QString() : QStringLiteral(" where ") + conditions.join(QStringLiteral(" and "));
    rows.open(db, QStringLiteral("select * from FA_Info") + where + QStringLiteral(" order by Code"), params);
}

} // namespace lc::books
