#include "frontdesk/PosSale.h"

#include "bills/BillGuards.h"
#include "bills/LineEntry.h"
#include "bills/SalePricing.h"
#include "bills/SettlementLines.h"
#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/MemberCards.h"
#include "core/MemberMessages.h"
#include "core/Pickers.h"
#include "core/Receipts.h"
#include "core/RecordSet.h"
#include "core/Rights.h"
#include "core/db/Database.h"
#include "core/db/Dialect.h"
#include "platform/ColorText.h"
#include "platform/IniFile.h"

#include <QObject>

namespace lc::frontdesk {

using namespace lc::bills;

namespace {

const QString kCaption = QStringLiteral("提示：");
const QString kPos = QStringLiteral("POS");
const QString kWindow = QStringLiteral("XSD_POS");

Decimal dec(const QVariant& v)
{
    return v.isNull() ? Decimal() : Decimal::fromVariant(v);
}

// The stored-value payment at most the amount due, before the transaction
// and again inside it.
BillGuard cardAboveDueGuard()
{
    return [](db::Database&, const LoginState&, const BillDocument& doc) -> QString {
        if (dec(doc.value(QStringLiteral("J2"))) > dec(doc.value(QStringLiteral("YJS"))))
            return PosSale::cardAboveDueMessage();
        return {};
    };
}

BillDescriptor makePosSale()
{
    BillDescriptor d = salesIssueBill();
    d.kind = kWindow;
    d.caption = QStringLiteral("前台销售");
    d.printKind = kWindow;
    // Customer, store (declared), then the salesperson and the method.
    d.requiredHeader = {{QStringLiteral("JBRBM"), missingFieldMessage(QStringLiteral("营业员"))},
                        {QStringLiteral("JSFSBM"), missingFieldMessage(QStringLiteral("结算方式"))}};
    d.approvalAction = QStringLiteral("落单");
    // Dated by the server's clock at every save (hold, print, settle).
    d.checks.prepend(posDateAtSave(QStringLiteral("SKQX"), QStringLiteral("SKQZ")));
    d.quietApproval = true;
    d.approvalGuards = {cardAboveDueGuard()};
    // The member card is checked by the sale before the approval (also a card
    // taken by hot key 408); the prices are asked here.
    d.approvalQuestions = {salePriceQuestion(QStringLiteral("当前行商品的售价低于成本均价，您确信要落单吗？"))};
    // The consumption SMS is sent by the sale after the commit, with the card
    // number taken.
    d.afterCommit.clear();
    d.voucherButton = false;
    d.settlementHistoryButton = false;
    using W = BillHotKey::When;
    d.hotKeys = {{101, W::Always, QStringLiteral("focusNumber")},
                 {421, W::Always, QStringLiteral("printFormat")},
                 {490, W::Always, QStringLiteral("lockScreen")},
                 {491, W::Always, QStringLiteral("openDrawer")},
                 {701, W::Always, QStringLiteral("prior")},
                 {702, W::Always, QStringLiteral("next")},
                 {406, W::Open, QStringLiteral("goodsPicture")},
                 {407, W::Open, QStringLiteral("goodsSearch")},
                 {111, W::OpenNotApproved, QStringLiteral("focusWarehouse")},
                 {121, W::OpenNotApproved, QStringLiteral("focusPartner")},
                 {162, W::OpenNotApproved, QStringLiteral("focusSalesperson")},
                 {163, W::OpenNotApproved, QStringLiteral("focusScan")},
                 {171, W::OpenNotApproved, QStringLiteral("focusSaleType")},
                 {311, W::OpenNotApproved, QStringLiteral("focusReduction")},
                 {312, W::OpenNotApproved, QStringLiteral("focusReceived")},
                 {341, W::OpenNotApproved, QStringLiteral("focusSettlement")},
                 {352, W::OpenNotApproved, QStringLiteral("focusRemark")},
                 {361, W::OpenNotApproved, QStringLiteral("focusLines")},
                 {401, W::OpenNotApproved, QStringLiteral("pickPartner")},
                 {402, W::OpenNotApproved, QStringLiteral("pickGoods")},
                 {403, W::OpenNotApproved, QStringLiteral("pickColour")},
                 {405, W::OpenNotApproved, QStringLiteral("inputSerial")},
                 {408, W::OpenNotApproved, QStringLiteral("memberCard")},
                 {409, W::OpenNotApproved, QStringLiteral("billDiscount")},
                 {410, W::OpenNotApproved, QStringLiteral("stockDistribution")},
                 {430, W::OpenNotApproved, QStringLiteral("managerSignOff")},
                 {600, W::OpenNotApproved, QStringLiteral("settleExact")},
                 {601, W::OpenNotApproved, QStringLiteral("settle")},
                 {602, W::OpenNotApproved, QStringLiteral("hold")},
                 {603, W::OpenNotApproved, QStringLiteral("take")},
                 {604, W::OpenNotApproved, QStringLiteral("print")},
                 {801, W::OpenNotApproved, QStringLiteral("deleteLine")}};
    return d;
}

// "+3": the number after the plus, at most 12 characters.
std::optional<Decimal> plusNumber(const QString& text)
{
    if (!text.startsWith(u'+') || text.size() > 13)
        return std::nullopt;
    return Decimal::tryParse(QStringView(text).mid(1));
}

// "12.5": a number with a point, at most 12 characters.
std::optional<Decimal> decimalNumber(const QString& text)
{
    if (!text.contains(u'.') || text.size() > 12)
        return std::nullopt;
    return Decimal::tryParse(text);
}

} // namespace

const BillDescriptor& posSaleBill()
{
    static const BillDescriptor d = makePosSale();
    return d;
}

QString PosSale::arrearsRefusal()
{
    return QStringLiteral("有欠款，不能销售！");
}
QString PosSale::arrearsQuestion()
{
    return QStringLiteral("有欠款，您确信要落单吗？");
}
QString PosSale::cardAboveDueMessage()
{
    return QStringLiteral("[储值卡]结算金额不能大于[应收]金额！");
}

// --- options ------------------------------------------------------------------

PosOptions PosOptions::read(const IniFile& ini)
{
    PosOptions o;
    o.autoNumber = ini.readBool(kPos, QStringLiteral("DH"), true);
    o.drawerAfterSettle = ini.readBool(kPos, QStringLiteral("QX"), false);
    o.printAfterSettle = ini.readBool(kPos, QStringLiteral("DY"), false);
    o.salespersonRequired = ini.readBool(kPos, QStringLiteral("BX"), false);
    o.saleType = ini.readString(kWindow, QStringLiteral("LX"), QStringLiteral("零售"));
    o.sound = ini.readBool(kWindow, QStringLiteral("Sound"), true);
    o.searchFast = ini.readBool(kWindow, QStringLiteral("SearchFast"), false);
    return o;
}

void PosOptions::write(IniFile& ini) const
{
    ini.writeString(kWindow, QStringLiteral("LX"), saleType);
    ini.writeBool(kWindow, QStringLiteral("Sound"), sound);
    ini.writeBool(kWindow, QStringLiteral("SearchFast"), searchFast);
}

// --- the sale -------------------------------------------------------------------

PosSale::PosSale(BillController& controller, PosOptions options, PosDevices devices)
    : m_controller(&controller), m_options(std::move(options)), m_devices(std::move(devices))
{
    init();
}

PosSale::PosSale(db::Database& db, LoginState& state, Interaction& ui, PosOptions options, PosDevices devices)
    : m_own(std::make_unique<BillController>(db, state, ui, posSaleBill())), m_controller(m_own.get()),
      m_options(std::move(options)), m_devices(std::move(devices))
{
    init();
}

PosSale::~PosSale() = default;

void PosSale::init()
{
    m_sales = std::make_unique<SalesBill>(*m_controller);
    m_rights = readPosRights(m_controller->state());
    if (!m_rights.wholesale)
        m_options.saleType = QStringLiteral("零售");
    m_sales->setSaleType(m_options.saleType);
    BillController& c = *m_controller;
    m_customer = std::make_unique<HeaderPartner>(PickerContext{c.database(), c.state(), c.interaction()}, document());
    try {
        m_sales->pricing().loadPromotions(QDateTime::currentDateTime());
    } catch (const std::exception&) {
        // no promotions: prices as listed
    }
    // The amount due on the customer display whenever it changes.
    RecordSet& header = document().header();
    // The store the cashier changes to is the station's store for the rest
    // of the run: later bills (and other windows) start in it.
    QObject::connect(&header, &RecordSet::valueChanged, &header, [this](int, int field) {
        const QString& name = document().header().field(field).name;
        if (name.compare(QLatin1String("YJS"), Qt::CaseInsensitive) == 0) {
            showDue();
        } else if (name.compare(QLatin1String("CKBM"), Qt::CaseInsensitive) == 0 && editable()) {
            const QString store = document().text(QStringLiteral("CKBM")).trimmed();
            if (!store.isEmpty())
                m_controller->state().defaultWarehouse = store;
        }
    });
}

LineEntry& PosSale::lineEntry()
{
    if (m_entry)
        return *m_entry;
    if (!m_ownEntry) {
        BillController& c = *m_controller;
        m_ownEntry = std::make_unique<LineEntry>(c.database(), c.state(), c.interaction(), document());
    }
    m_ownEntry->setInitialsSearch(!m_options.searchFast);
    return *m_ownEntry;
}

bool PosSale::editable() const
{
    const BillDocument& doc = m_controller->document();
    return doc.isOpen() && !doc.isApproved();
}

PosBanner readPosBanner(db::Database& db, const QString& companyName)
{
    PosBanner b;
    try {
        db::Query q = db.query(
            QStringLiteral("select Adv_Word, Adv_FontName, Adv_FontSize, Adv_FontColor, MSG from GG_XTBL order by ID"));
        QString word;
        if (q.next()) {
            word = q.value(0).toString().trimmed();
            b.fontName = q.value(1).toString().trimmed();
            b.fontSize = qMax(0, q.value(2).toInt());
            b.color = colorFromText(q.value(3).toString());
            b.message = q.value(4).toString();
        }
        b.title = QStringLiteral(" - ") + (word.isEmpty() ? companyName : word);
    } catch (const std::exception&) {
        return {};
    }
    return b;
}

bool PosSale::startNext()
{
    setCardNo({});
    if (!m_options.autoNumber) {
        m_controller->numberChanged(QString());
        return false;
    }
    if (!m_controller->newBill())
        return false;
    BillDocument& doc = document();
    LoginState& s = m_controller->state();
    doc.setValue(QStringLiteral("LX"), m_sales->saleType());
    doc.setValue(QStringLiteral("ZDR"), s.operatorName);
    if (!m_options.salespersonRequired) {
        if (m_deptName.isEmpty())
            m_deptName = posDepartmentName(*m_controller);
        doc.setValue(QStringLiteral("JBRBM"), s.operatorCode);
        doc.setValue(QStringLiteral("JBRMC"), s.operatorName);
        doc.setValue(QStringLiteral("BMBM"), s.operatorDept);
        doc.setValue(QStringLiteral("BMMC"), m_deptName);
    }
    if (!s.defaultCustomer.isEmpty())
        enterCustomer(s.defaultCustomer, false);
    doc.lines().setCurrentRow(0);
    showDue();
    return true;
}

bool PosSale::openNumber(const QString& number)
{
    setCardNo({});
    m_controller->numberChanged(number);
    if (!m_controller->numberLeft())
        return false;
    BillDocument& doc = document();
    if (doc.isNew()) {
        doc.setValue(QStringLiteral("LX"), m_sales->saleType());
        LoginState& s = m_controller->state();
        if (!m_options.salespersonRequired) {
            doc.setValue(QStringLiteral("JBRBM"), s.operatorCode);
            doc.setValue(QStringLiteral("JBRMC"), s.operatorName);
            doc.setValue(QStringLiteral("BMBM"), s.operatorDept);
        }
        if (!s.defaultCustomer.isEmpty())
            enterCustomer(s.defaultCustomer, false);
    } else {
        storedBillLoaded();
    }
    return true;
}

void PosSale::storedBillLoaded()
{
    m_customer->refresh();
    try {
        m_sales->pricing().loadCustomerTerms();
    } catch (const std::exception&) {
        // the bill's stored prices stand
    }
}

bool PosSale::step(BillDirection direction)
{
    const QString before = m_controller->billNumber();
    m_controller->step(direction);
    BillDocument& doc = document();
    if (m_controller->billNumber() == before && doc.isOpen())
        return false;
    setCardNo({});
    if (doc.isOpen() && !doc.isNew())
        storedBillLoaded();
    return doc.isOpen();
}

QString PosSale::cardNo() const
{
    return bills::takenMemberCard(m_controller->document());
}

void PosSale::setCardNo(const QString& card)
{
    if (bills::SalePricing* pricing = document().salePricing())
        pricing->setTakenCard(card);
}

// --- scan box ---------------------------------------------------------------------

PosFocus PosSale::scan(const QString& input, bool* taken)
{
    bool used = false;
    const auto done = [&](PosFocus focus) {
        if (taken)
            *taken = used;
        return focus;
    };
    const QString text = input.trimmed();
    const PosFocus onward = m_options.salespersonRequired ? PosFocus::Salesperson : PosFocus::Received;
    if (text.isEmpty()) {
        used = true;
        return done(onward);
    }
    if (!editable())
        return done(PosFocus::Stay);
    BillDocument& doc = document();
    RecordSet& lines = doc.lines();
    const int row = lines.currentRow();
    if (const auto qty = plusNumber(text)) {
        if (row >= 0)
            used = lines.setText(row, QStringLiteral("SL"), qty->toString());
        return done(PosFocus::Stay);
    }
    if (m_rights.prices) {
        if (const auto price = decimalNumber(text)) {
            if (row >= 0)
                used = lines.setText(row, QStringLiteral("DJ"), price->toString());
            return done(PosFocus::Stay);
        }
    }
    if (text.size() <= 2) {
        try {
            for (const SettlementMethod& m : settlementMethods(m_controller->database(), {})) {
                if (m.code.compare(text, Qt::CaseInsensitive) != 0)
                    continue;
                used = chooseMethod(m.code);
                if (!used)
                    return done(PosFocus::Stay);
                if (m_options.salespersonRequired)
                    return done(PosFocus::Salesperson);
                return done(m.type == MethodType::SeveralAccounts ? PosFocus::Allocation : PosFocus::Received);
            }
        } catch (const db::DbError&) {
            // no method list: read as goods
        }
    }
    used = m_sales->scan(text, &lineEntry());
    return done(PosFocus::Stay);
}

// --- customer -------------------------------------------------------------------

PartnerOutcome PosSale::enterCustomer(const QString& text, bool typed)
{
    if (!editable() || text.trimmed().isEmpty())
        return PartnerOutcome::Nothing;
    setCardNo({});
    return posEnterCustomer(*m_customer, document(), text, typed);
}

PartnerOutcome PosSale::chooseCustomer()
{
    if (!editable())
        return PartnerOutcome::Nothing;
    BillController& c = *m_controller;
    QString code, name;
    if (!choosePartner(PickerContext{c.database(), c.state(), c.interaction()}, code, name, QStringLiteral("KH"))
        || code.isEmpty())
        return PartnerOutcome::Cancelled;
    return enterCustomer(code, false);
}

bool PosSale::takeMemberCard()
{
    if (!editable())
        return false;
    QString member, card;
    if (!posChooseMemberCard(*m_controller, member, card))
        return false;
    if (enterCustomer(member, false) != PartnerOutcome::Taken)
        return false;
    setCardNo(card);
    return true;
}

QList<std::pair<QString, QString>> PosSale::customerBalances() const
{
    QList<std::pair<QString, QString>> out;
    const RecordSet& p = m_customer->partner();
    const bool has = p.isOpen() && p.rowCount() > 0 && !m_controller->document().text(QStringLiteral("DWBM")).isEmpty();
    const std::pair<const char*, const char*> fields[] = {
        {"YUSYE", "预收余额"}, {"YINSYE", "应收余额"}, {"YINFYE", "应付余额"}, {"LJJF", "累计积分"}, {"SYJF", "剩余积分"}};
    for (const auto& [field, caption] : fields) {
        QString text;
        if (has && p.fieldIndex(QLatin1String(field)) >= 0) {
            const Decimal v = p.row(0).decimal(QLatin1String(field));
            if (!v.isZero())
                text = v.toString(2);
        }
        out.append({QString::fromUtf8(caption), text});
    }
    return out;
}

// --- salesperson ----------------------------------------------------------------

bool PosSale::enterSalesperson(const QString& input)
{
    return m_rights.changeSalesperson && posEnterSalesperson(*m_controller, input);
}

bool PosSale::chooseSalesperson()
{
    return m_rights.changeSalesperson && posChooseSalesperson(*m_controller);
}

// --- lines ------------------------------------------------------------------------

bool PosSale::deleteLine(int row)
{
    if (!editable())
        return false;
    RecordSet& lines = document().lines();
    if (row < 0 || row >= lines.rowCount())
        return false;
    const bool hasGoods = !lines.row(row).text(QStringLiteral("SPBM")).isEmpty();
    if (hasGoods && !m_rights.deleteGoods)
        return false;
    SalePricing& engine = m_sales->pricing();
    if (hasGoods && document().recalcAllowed()) {
        const QString goods = lines.row(row).text(QStringLiteral("SPBM"));
        engine.deleteGifts(row);
        // The gift lines may have come before it: find the line again.
        row = -1;
        for (int r = 0; r < lines.rowCount() && row < 0; ++r)
            if (lines.row(r).text(QStringLiteral("SPBM")) == goods && lines.row(r).text(QStringLiteral("ZP")) != u'T')
                row = r;
        if (row < 0)
            return false;
    }
    if (!lines.deleteRow(row))
        return false;
    engine.calculate();
    m_controller->recalcTotals();
    if (lines.rowCount() == 0)
        lines.appendRow();
    return true;
}

// --- money --------------------------------------------------------------------------

bool PosSale::chooseMethod(const QString& code)
{
    if (!editable())
        return false;
    // The settlement hooks rebuild the lines and cap SK for a method other than cash.
    document().setValue(QStringLiteral("JSFSBM"), code);
    return document().text(QStringLiteral("JSFSBM")) == code;
}

int PosSale::methodType() const
{
    const QString code = m_controller->document().text(QStringLiteral("JSFSBM"));
    if (code.isEmpty())
        return -1;
    try {
        const auto m = settlementMethod(m_controller->database(), code);
        return m ? m->type : -1;
    } catch (const db::DbError&) {
        return -1;
    }
}

bool PosSale::setReceived(const QString& text)
{
    if (!editable())
        return false;
    // The received amount's own hook refuses what the method does not allow.
    return document().header().setText(0, QStringLiteral("SK"), text);
}

void PosSale::showDue()
{
    if (m_devices.display && document().isOpen())
        m_devices.display(2, dec(document().value(QStringLiteral("YJS"))));
}

void PosSale::receivedEntered()
{
    if (!document().isOpen())
        return;
    BillDocument& doc = document();
    const Decimal due = dec(doc.value(QStringLiteral("YJS")));
    if (editable() && dec(doc.value(QStringLiteral("SK"))).isZero())
        doc.setValue(QStringLiteral("SK"), QVariant::fromValue(due));
    if (m_options.sound && m_devices.speak)
        m_devices.speak(QStringLiteral("总计"), due);
}

void PosSale::receivedTyped()
{
    if (m_devices.display && document().isOpen())
        m_devices.display(3, dec(document().value(QStringLiteral("SK"))));
}

void PosSale::receivedLeft()
{
    if (!document().isOpen())
        return;
    const Decimal received = dec(document().value(QStringLiteral("SK")));
    const Decimal change = dec(document().value(QStringLiteral("ZL")));
    if (m_devices.display)
        m_devices.display(4, change);
    if (m_options.sound && m_devices.speak) {
        if (!received.isZero())
            m_devices.speak(QStringLiteral("收款"), received);
        if (!change.isZero())
            m_devices.speak(QStringLiteral("找零"), change);
    }
}

// --- settle ----------------------------------------------------------------------

bool PosSale::settle(bool exactPayment)
{
    if (!editable())
        return false;
    BillController& c = *m_controller;
    BillDocument& doc = document();
    Interaction& ui = c.interaction();
    if (exactPayment)
        doc.setValue(QStringLiteral("SK"), doc.value(QStringLiteral("YJS")));
    if (checkBillRight(c.state(), kWindow, BillAction::OK, &ui))
        return false;
    if (!c.save(SaveReason::Approval, true))
        return false;
    posFollowSavedDay(c);
    if (dec(doc.value(QStringLiteral("WJS"))) > Decimal()) {
        if (!m_rights.arrears) {
            ui.message(kCaption, arrearsRefusal(), MsgIcon::Warning);
            return false;
        }
        if (!ui.ask(QStringLiteral("提示"), arrearsQuestion(), false))
            return false;
    }
    if (dec(doc.value(QStringLiteral("J2"))) > dec(doc.value(QStringLiteral("YJS")))) {
        ui.message(kCaption, cardAboveDueMessage(), MsgIcon::Warning);
        return false;
    }
    try {
        if (!posMemberCardUsable(*m_controller, cardNo()))
            return false;
    } catch (const db::DbError& e) {
        ui.message(kCaption, QStringLiteral("落单失败！原因：") + e.message(), MsgIcon::Warning);
        return false;
    }
    // One transaction: the stamp on the unapproved bill (a bill settled at
    // another station is refused), stock out, receivable, member.
    if (!c.approve())
        return false;
    afterSettle();
    return true;
}

void PosSale::afterSettle()
{
    BillController& c = *m_controller;
    BillDocument& doc = document();
    Interaction& ui = c.interaction();
    m_previous = {dec(doc.value(QStringLiteral("YJS"))), dec(doc.value(QStringLiteral("SK"))),
                  dec(doc.value(QStringLiteral("ZL")))};
    // The member's consumption message: started, never waited for.
    const QString member = doc.text(QStringLiteral("DWBM"));
    if (MemberMessages* messages = memberMessages(); messages && !member.isEmpty()) {
        try {
            if (c.database().scalar(QStringLiteral("select DWLX from BM_WLDW where BM=?"), {member}).toInt() == 3)
                messages->sendConsumption(c.database(), member, cardNo(), dec(doc.value(QStringLiteral("ZJE"))),
                                          dec(doc.value(QStringLiteral("BCJF"))));
        } catch (const std::exception& e) {
            ui.message(kCaption, QStringLiteral("发送短信失败！原因：") + QString::fromUtf8(e.what()), MsgIcon::Warning);
        }
    }
    if (m_options.drawerAfterSettle)
        openDrawer();
    if (m_options.printAfterSettle && m_devices.print) {
        try {
            m_devices.print(doc); // a printer fault is told by the printer; the sale stands
        } catch (const std::exception& e) {
            ui.message(kCaption, QStringLiteral("打印失败！原因：") + QString::fromUtf8(e.what()), MsgIcon::Warning);
        }
    }
    if (m_devices.display)
        m_devices.display(5, Decimal());
    startNext();
}

void PosSale::openDrawer()
{
    if (m_devices.openDrawer) {
        m_devices.openDrawer();
        return;
    }
    openCashDrawer(drawerSettings(m_controller->state()), m_controller->interaction());
}

bool PosSale::hold()
{
    if (!editable())
        return false;
    if (!m_controller->save(SaveReason::User, true))
        return false;
    posFollowSavedDay(*m_controller);
    startNext();
    return true;
}

bool PosSale::take(const QString& number)
{
    if (number.trimmed().isEmpty())
        return false;
    // The bill shown before is dropped without a question.
    if (!openNumber(number.trimmed()))
        return false;
    BillDocument& doc = document();
    const QString me = m_controller->state().operatorName;
    if (!doc.isApproved() && doc.text(QStringLiteral("ZDR")) != me)
        doc.setValue(QStringLiteral("ZDR"), me);
    return true;
}

bool PosSale::print()
{
    BillController& c = *m_controller;
    BillDocument& doc = document();
    Interaction& ui = c.interaction();
    if (!doc.isOpen())
        return false;
    if (checkBillRight(c.state(), kWindow, BillAction::Print, &ui))
        return false;
    if (!doc.isApproved()) {
        if (checkOtherRight(c.state(), c.database(), QStringLiteral("POS_PrePrint"), &ui))
            return false;
        if (!c.save(SaveReason::Print, true))
            return false;
        posFollowSavedDay(c);
    }
    if (!m_devices.print || !m_devices.print(doc))
        return false;
    ui.message(kCaption, QStringLiteral("打印完成！"));
    return true;
}

} // namespace lc::frontdesk
