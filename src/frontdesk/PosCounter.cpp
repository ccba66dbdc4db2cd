/*
 * Runs a counter that handles one bill at a time, as a sale or as a return, on top of a bill
 * controller. A rule set chosen by direction feeds the bill descriptor, the station options and
 * the counter's own branches, so both directions share one body of code. A bill that is new, typed
 * or stepped to is opened through the controller, then gets defaults or has its customer terms
 * reloaded. Edits go to the bill document, whose change signal drives the customer display.
 * Posting saves, lets the direction confirm, checks the member card, approves and then moves to
 * the next bill.
 */
#include "frontdesk/PosCounter.h"
#include "core/db/DbError.h"

#include "bills/SalePricing.h"
#include "bills/SettlementLines.h"
#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/Pickers.h"
#include "core/RecordSet.h"
#include "core/Rights.h"
#include "core/db/Database.h"
#include "platform/IniFile.h"
#include "print/Receipts.h"

#include <QObject>

namespace lc::frontdesk {

using namespace lc::bills;

namespace {

const QString kPos = QStringLiteral("POS");

// A null field counts as zero, so an amount not filled in yet can be compared and displayed
// without a special case.
Decimal dec(const QVariant& v)
{
    return v.isNull() ? Decimal() : Decimal::fromVariant(v);
}

// The return sets only its names and fields. Its flags keep the struct's false and prePrintRight
// stays empty, so init() loads no promotions for it and print() asks it for no extra right.
PosCounterRules makeRules(PosDirection direction)
{
    PosCounterRules r;
    r.direction = direction;
    if (direction == PosDirection::Sale) {
        r.window = QStringLiteral("XSD_POS");
        r.caption = QStringLiteral("前台销售");
        r.paidField = QStringLiteral("SK");
        r.termField = QStringLiteral("SKQX");
        r.dueField = QStringLiteral("SKQZ");
        r.promotions = true;
        r.deletesGifts = true;
        r.salespersonNeedsRight = true;
        r.salespersonOptional = true;
        r.prePrintRight = QStringLiteral("POS_PrePrint");
    } else {
        r.window = QStringLiteral("XTD_POS");
        r.caption = QStringLiteral("前台退货");
        r.paidField = QStringLiteral("XJS");
        r.termField = QStringLiteral("FKQX");
        r.dueField = QStringLiteral("FKQZ");
    }
    return r;
}

// The counter's hot keys: the directions each command exists in.
struct PosHotKey {
    int command;
    BillHotKey::When when;
    const char* action;
    bool sale;
    bool ret;
};

using W = BillHotKey::When;
// makePosBill keeps a row when the flag of its direction is true. One command can therefore have
// two rows with different actions: 361 is focusLines on a sale and focusGoodsColumn on a return,
// and the two rows never share a direction.
constexpr PosHotKey kHotKeys[] = {
    {101, W::Always, "focusNumber", true, true},
    {421, W::Always, "printFormat", true, true},
    {490, W::Always, "lockScreen", true, false},
    {491, W::Always, "openDrawer", true, true},
    {701, W::Always, "prior", true, true},
    {702, W::Always, "next", true, true},
    {406, W::Open, "goodsPicture", true, true},
    {407, W::Open, "goodsSearch", true, true},
    {111, W::OpenNotApproved, "focusWarehouse", true, true},
    {121, W::OpenNotApproved, "focusPartner", true, true},
    {162, W::OpenNotApproved, "focusSalesperson", true, true},
    {163, W::OpenNotApproved, "focusScan", true, false},
    {171, W::OpenNotApproved, "focusSaleType", true, true},
    {311, W::OpenNotApproved, "focusReduction", true, true},
    {312, W::OpenNotApproved, "focusReceived", true, false},
    {322, W::OpenNotApproved, "focusPaidNow", false, true},
    {341, W::OpenNotApproved, "focusSettlement", true, true},
    {352, W::OpenNotApproved, "focusRemark", true, true},
    {361, W::OpenNotApproved, "focusLines", true, false},
    {361, W::OpenNotApproved, "focusGoodsColumn", false, true},
    {401, W::OpenNotApproved, "pickPartner", true, true},
    {402, W::OpenNotApproved, "pickGoods", true, true},
    {403, W::OpenNotApproved, "pickColour", true, true},
    {405, W::OpenNotApproved, "inputSerial", true, true},
    {408, W::OpenNotApproved, "memberCard", true, true},
    {409, W::OpenNotApproved, "billDiscount", true, true},
    {410, W::OpenNotApproved, "stockDistribution", true, false},
    {430, W::OpenNotApproved, "managerSignOff", true, false},
    {600, W::OpenNotApproved, "settleExact", true, false},
    {601, W::OpenNotApproved, "settle", true, false},
    {602, W::OpenNotApproved, "hold", true, false},
    {603, W::OpenNotApproved, "take", true, false},
    {604, W::OpenNotApproved, "print", true, false},
    {801, W::OpenNotApproved, "deleteLine", true, true},
};

} // namespace

// Both rule sets are built on the first call and live until the program ends, which lets
// PosCounter hold its rules as a reference instead of a copy.
const PosCounterRules& posCounterRules(PosDirection direction)
{
    static const PosCounterRules sale = makeRules(PosDirection::Sale);
    static const PosCounterRules ret = makeRules(PosDirection::Return);
    return direction == PosDirection::Sale ? sale : ret;
}

BillDescriptor makePosBill(PosDirection direction, const BillDescriptor& base)
{
    const PosCounterRules& rules = posCounterRules(direction);
    // The copy keeps whatever base sets that is not replaced below. The required fields and the
    // hot keys are replaced whole, while the checks of base stay and run behind the date check put
    // in front of them.
    BillDescriptor d = base;
    d.kind = rules.window;
    d.caption = rules.caption;
    d.printKind = rules.window;
    d.summaryKind = rules.window; // "前台销售[goods]", "前台退货[goods]"
    // Customer, store (declared), then the salesperson and the method.
    d.requiredHeader = {{QStringLiteral("JBRBM"), missingFieldMessage(QStringLiteral("营业员"))},
                        {QStringLiteral("JSFSBM"), missingFieldMessage(QStringLiteral("结算方式"))}};
    // Dated by the server's clock at every save (hold, print, posting).
    d.checks.prepend(posDateAtSave(rules.termField, rules.dueField));
    d.voucherButton = false;
    d.settlementHistoryButton = false;
    d.hotKeys.clear();
    for (const PosHotKey& k : kHotKeys)
        if (direction == PosDirection::Sale ? k.sale : k.ret)
            d.hotKeys.append({k.command, k.when, QString::fromLatin1(k.action)});
    return d;
}

// --- options ------------------------------------------------------------------

PosOptions PosOptions::read(const IniFile& ini, PosDirection direction)
{
    const QString window = posCounterRules(direction).window;
    PosOptions o;
    o.autoNumber = ini.readBool(kPos, QStringLiteral("DH"), true);
    o.saleType = ini.readString(window, QStringLiteral("LX"), QStringLiteral("零售"));
    // The return stops after its own print box, so the remaining options keep the struct's
    // defaults: no drawer after settling, no salesperson to be named, sound on and the fast search
    // off.
    if (direction == PosDirection::Return) {
        o.printAfterSettle = ini.readBool(window, QStringLiteral("PrintDJ"), false);
        return o;
    }
    o.drawerAfterSettle = ini.readBool(kPos, QStringLiteral("QX"), false);
    o.printAfterSettle = ini.readBool(kPos, QStringLiteral("DY"), false);
    o.salespersonRequired = ini.readBool(kPos, QStringLiteral("BX"), false);
    o.sound = ini.readBool(window, QStringLiteral("Sound"), true);
    o.searchFast = ini.readBool(window, QStringLiteral("SearchFast"), false);
    return o;
}

// Only the window's own section is written. DH, QX, DY and BX under [POS] are read by read() but
// not stored here, so changing them in memory does not reach the file through this call.
void PosOptions::write(IniFile& ini, PosDirection direction) const
{
    const QString window = posCounterRules(direction).window;
    ini.writeString(window, QStringLiteral("LX"), saleType);
    if (direction == PosDirection::Return) {
        ini.writeBool(window, QStringLiteral("PrintDJ"), printAfterSettle);
        return;
    }
    ini.writeBool(window, QStringLiteral("Sound"), sound);
    ini.writeBool(window, QStringLiteral("SearchFast"), searchFast);
}

// --- the counter ----------------------------------------------------------------

PosCounter::PosCounter(PosDirection direction, BillController& controller, PosOptions options, PosDevices devices)
    : m_rules(posCounterRules(direction)), m_controller(&controller), m_options(std::move(options)),
      m_devices(std::move(devices))
{
    init();
}

// Members are initialised in the order the class declares them, not in the order written here.
// m_own stands before m_controller there, so get() sees the finished controller; swapping the two
// declarations would leave m_controller null.
PosCounter::PosCounter(PosDirection direction, db::Database& db, LoginState& state, Interaction& ui,
                       PosOptions options, PosDevices devices)
    : m_rules(posCounterRules(direction)),
      m_own(std::make_unique<BillController>(
          db, state, ui, direction == PosDirection::Sale ? posSaleBill() : posReturnBill())),
      m_controller(m_own.get()), m_options(std::move(options)), m_devices(std::move(devices))
{
    init();
}

// Members go in reverse order of declaration: the customer and the sales bill, which work on the
// controller, are destroyed before m_own frees it. Keep m_own declared ahead of them.
PosCounter::~PosCounter() = default;

// Both constructors end here, with m_controller already set. The sales bill is made first because
// the sale type and the promotions are set through it.
void PosCounter::init()
{
    m_sales = std::make_unique<SalesBill>(*m_controller);
    m_rights = readPosRights(m_controller->state());
    // Without the wholesale right the station's stored LX is overruled. This has to come before
    // setSaleType, since newBillDefaults later copies the sale type from the sales bill into each
    // new bill's LX.
    if (!m_rights.wholesale)
        m_options.saleType = QStringLiteral("零售");
    m_sales->setSaleType(m_options.saleType);
    BillController& c = *m_controller;
    m_customer = std::make_unique<HeaderPartner>(PickerContext{c.database(), c.state(), c.interaction()}, document());
    if (m_rules.promotions) {
        try {
            m_sales->pricing().loadPromotions(QDateTime::currentDateTime());
        } catch (const std::exception&) {
            // no promotions: prices as listed
        }
    }
    // The amount due on the customer display whenever it changes. The store
    // the clerk changes to is the station's store for the rest of the run:
    // later bills (and other windows) start in it.
    RecordSet& header = document().header();
    QObject::connect(&header, &RecordSet::valueChanged, &header, [this](int, int field) {
        const QString& name = document().header().field(field).name;
        if (name.compare(QLatin1String("YJS"), Qt::CaseInsensitive) == 0) {
            showDue();
        } else if (name.compare(QLatin1String("CKBM"), Qt::CaseInsensitive) == 0 && editable()) {
            // A store that is emptied, or a change on a closed or approved bill, leaves the
            // station's default as it was.
            const QString store = document().text(QStringLiteral("CKBM")).trimmed();
            if (!store.isEmpty())
                m_controller->state().defaultWarehouse = store;
        }
    });
}

bool PosCounter::editable() const
{
    const BillDocument& doc = m_controller->document();
    return doc.isOpen() && !doc.isApproved();
}

// Runs after the controller has started a new bill, from startNext or openNumber. On a return
// salespersonOptional is false, so the operator is filled in whatever the option says. On a sale
// with BX on, the salesperson is left for the clerk, and the bill's required JBRBM then has to be
// entered.
void PosCounter::newBillDefaults()
{
    BillDocument& doc = document();
    LoginState& s = m_controller->state();
    doc.setValue(QStringLiteral("LX"), m_sales->saleType());
    doc.setValue(QStringLiteral("ZDR"), s.operatorName);
    doc.setValue(QStringLiteral("ZY"), QString());
    // The operator is the salesperson of a new bill unless the sale's
    // station asks for one to be named ([POS] BX).
    if (!(m_rules.salespersonOptional && m_options.salespersonRequired)) {
        // The department name is looked up once and kept for later bills. An empty result is not
        // remembered as such, so an operator without a department is looked up again for every new
        // bill.
        if (m_deptName.isEmpty())
            m_deptName = posDepartmentName(*m_controller);
        doc.setValue(QStringLiteral("JBRBM"), s.operatorCode);
        doc.setValue(QStringLiteral("JBRMC"), s.operatorName);
        doc.setValue(QStringLiteral("BMBM"), s.operatorDept);
        doc.setValue(QStringLiteral("BMMC"), m_deptName);
    }
    // The default customer is an exact code from the program, hence typed is false. It comes after
    // the salesperson is set, and posEnterCustomer leaves that choice alone.
    if (!s.defaultCustomer.isEmpty())
        enterCustomer(s.defaultCustomer, false);
    if (doc.lines().rowCount() > 0)
        doc.lines().setCurrentRow(0);
    showDue();
}

// False does not have to mean a failure: with automatic numbering off, the controller is given an
// empty number and the clerk types the next one.
bool PosCounter::startNext()
{
    setCardNo({});
    if (!m_options.autoNumber) {
        m_controller->numberChanged(QString());
        return false;
    }
    if (!m_controller->newBill())
        return false;
    newBillDefaults();
    return true;
}

// The number is handed over first and then left, as if typed into the box; numberLeft decides
// whether a bill results. Only a new bill gets the defaults, because a stored one must keep its
// own salesperson and customer.
bool PosCounter::openNumber(const QString& number)
{
    setCardNo({});
    m_controller->numberChanged(number.trimmed());
    if (!m_controller->numberLeft())
        return false;
    if (document().isNew())
        newBillDefaults();
    else
        storedBillLoaded();
    return true;
}

void PosCounter::storedBillLoaded()
{
    m_customer->refresh();
    try {
        // The terms are needed for pricing further edits, not for showing the bill, so a failed
        // load does not stop the bill from opening.
        m_sales->pricing().loadCustomerTerms();
    } catch (const std::exception&) {
        // the bill's stored prices stand
    }
}

bool PosCounter::step(BillDirection direction)
{
    // The number before the move tells whether anything happened. At the last bill the number
    // stays the same and the bill is still open, so the method returns false before the taken card
    // is cleared.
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

// --- customer -------------------------------------------------------------------

PartnerOutcome PosCounter::enterCustomer(const QString& text, bool typed)
{
    if (!editable() || text.trimmed().isEmpty())
        return PartnerOutcome::Nothing;
    // The old card belongs to the old customer. It is dropped before the look-up, so it is gone
    // even when the look-up is cancelled or finds nobody.
    setCardNo({});
    return posEnterCustomer(*m_customer, document(), text, typed);
}

PartnerOutcome PosCounter::chooseCustomer()
{
    if (!editable())
        return PartnerOutcome::Nothing;
    BillController& c = *m_controller;
    QString code, name;
    if (!choosePartner(PickerContext{c.database(), c.state(), c.interaction()}, code, name, QStringLiteral("KH"))
        || code.isEmpty())
        return PartnerOutcome::Cancelled;
    // The picked code is complete, so it goes in as given by the program and is not searched for
    // again as typed text.
    return enterCustomer(code, false);
}

bool PosCounter::takeMemberCard()
{
    QString member, card;
    if (!posChooseMemberCard(*m_controller, member, card))
        return false;
    if (enterCustomer(member, false) != PartnerOutcome::Taken)
        return false;
    // This must follow enterCustomer, which clears the card; set earlier, the number would be lost
    // and the posting would not see it. When the member is not taken as customer, no card is kept.
    setCardNo(card);
    return true;
}

QString PosCounter::cardNo() const
{
    return bills::takenMemberCard(m_controller->document());
}

// The card lives in the bill's pricing engine, not in the counter, so cardNo() has no copy here to
// keep in step. A bill without an engine ignores the call.
void PosCounter::setCardNo(const QString& card)
{
    if (bills::SalePricing* pricing = document().salePricing())
        pricing->setTakenCard(card);
}

// --- salesperson ----------------------------------------------------------------

bool PosCounter::enterSalesperson(const QString& text)
{
    if (m_rules.salespersonNeedsRight && !m_rights.changeSalesperson)
        return false;
    return posEnterSalesperson(*m_controller, text);
}

bool PosCounter::chooseSalesperson()
{
    if (m_rules.salespersonNeedsRight && !m_rights.changeSalesperson)
        return false;
    return posChooseSalesperson(*m_controller);
}

// --- lines ------------------------------------------------------------------------

bool PosCounter::deleteLine(int row)
{
    if (!editable())
        return false;
    RecordSet& lines = document().lines();
    if (row < 0 || row >= lines.rowCount())
        return false;
    // The goods code is read before anything is deleted, because it decides the right needed and
    // is what the line is found by once its gifts are gone.
    const QString goods = lines.row(row).text(QStringLiteral("SPBM"));
    if (!goods.isEmpty() && !m_rights.deleteGoods)
        return false;
    SalePricing& engine = m_sales->pricing();
    if (m_rules.deletesGifts && !goods.isEmpty() && document().recalcAllowed()) {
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
    // Prices are worked out again over the remaining lines before the totals are summed, since the
    // totals depend on them.
    engine.calculate();
    m_controller->recalcTotals();
    if (lines.rowCount() == 0)
        lines.appendRow();
    return true;
}

// --- money --------------------------------------------------------------------------

bool PosCounter::chooseMethod(const QString& code)
{
    if (!editable())
        return false;
    // The settlement hooks rebuild the lines (and cap the sale's SK for a
    // method other than cash).
    document().setValue(QStringLiteral("JSFSBM"), code);
    // The hooks may refuse or change the method, so the value read back, not the write, tells
    // whether the choice was accepted.
    return document().text(QStringLiteral("JSFSBM")) == code;
}

// The result is -1 in three cases: no method on the bill, a code that is not found, and a database
// error. Callers cannot tell them apart.
int PosCounter::methodType() const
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

void PosCounter::paidEntered()
{
    BillDocument& doc = document();
    if (!doc.isOpen())
        return;
    const Decimal due = dec(doc.value(QStringLiteral("YJS")));
    // Only a zero box is filled. With 120 due, an empty box becomes 120, while 50 already entered
    // stays 50. An approved bill is not changed, but its total is still announced.
    if (editable() && dec(doc.value(m_rules.paidField)).isZero())
        doc.setValue(m_rules.paidField, QVariant::fromValue(due));
    if (m_options.sound && m_devices.speak)
        m_devices.speak(QStringLiteral("总计"), due);
}

// A bill that cannot be edited is refused before the field's hook is reached. The header is a
// record set too, and its values are in row 0.
bool PosCounter::setPaid(const QString& text)
{
    // The field's own hook refuses what the method does not allow.
    return editable() && document().header().setText(0, m_rules.paidField, text);
}

void PosCounter::showDue()
{
    if (m_devices.display && document().isOpen())
        m_devices.display(2, dec(document().value(QStringLiteral("YJS"))));
}

// --- posting and print --------------------------------------------------------------

bool PosCounter::post()
{
    if (!editable())
        return false;
    BillController& c = *m_controller;
    BillDocument& doc = document();
    Interaction& ui = c.interaction();
    // checkBillRight returns true when the right is refused, so the posting stops before anything
    // is saved.
    if (checkBillRight(c.state(), m_rules.window, BillAction::OK, &ui))
        return false;
    if (!c.save(SaveReason::Approval, true))
        return false;
    posFollowSavedDay(c);
    // From here on a refusal leaves the bill saved but unapproved, so the clerk can correct it and
    // post again.
    if (!confirmPosting())
        return false;
    try {
        if (!posMemberCardUsable(c, cardNo()))
            return false;
    } catch (const db::DbError& e) {
        ui.message(kPromptCaption, c.descriptor().approvalAction + QStringLiteral("失败！原因：") + e.message(),
                   MsgIcon::Warning);
        return false;
    }
    // One transaction: the stamp on the unapproved bill (a bill posted at
    // another station is refused), stock, partner balance, member.
    if (!c.approve())
        return false;
    // The bill is approved at this point. Nothing below may report failure to the caller, which is
    // why a print error is only shown and the result of startNext is dropped: no next bill still
    // means this one was posted.
    posted();
    if (m_options.printAfterSettle && m_devices.print) {
        try {
            m_devices.print(doc); // a printer fault is told by the printer; the bill stands
        } catch (const std::exception& e) {
            ui.message(kPromptCaption, QStringLiteral("打印失败！原因：") + db::failureText(e), MsgIcon::Warning);
        }
    }
    if (m_devices.display)
        m_devices.display(5, Decimal());
    startNext();
    return true;
}

bool PosCounter::print()
{
    BillController& c = *m_controller;
    BillDocument& doc = document();
    Interaction& ui = c.interaction();
    if (!doc.isOpen())
        return false;
    if (checkBillRight(c.state(), m_rules.window, BillAction::Print, &ui))
        return false;
    // An approved bill is printed as it stands. An unapproved one is saved first, so the paper
    // matches the stored bill and carries the date the save gave it.
    if (!doc.isApproved()) {
        if (!m_rules.prePrintRight.isEmpty() && checkOtherRight(c.state(), c.database(), m_rules.prePrintRight, &ui))
            return false;
        if (!c.save(SaveReason::Print, true))
            return false;
        posFollowSavedDay(c);
    }
    // No message is shown here on failure, because the printer reports its own; a missing printer
    // simply gives false.
    if (!m_devices.print || !m_devices.print(doc))
        return false;
    ui.message(kPromptCaption, QStringLiteral("打印完成！"));
    return true;
}

void PosCounter::openDrawer()
{
    // The device hook takes the place of the station's drawer; the two are never opened together.
    if (m_devices.openDrawer) {
        m_devices.openDrawer();
        return;
    }
    openCashDrawer(drawerSettings(m_controller->state()), m_controller->interaction());
}

} // namespace lc::frontdesk
