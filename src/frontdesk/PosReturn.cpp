#include "frontdesk/PosReturn.h"

#include "bills/SalePricing.h"
#include "bills/SettlementLines.h"
#include "bills/SourceBills.h"
#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/Pickers.h"
#include "core/RecordSet.h"
#include "core/Rights.h"
#include "core/db/Database.h"
#include "platform/IniFile.h"

namespace lc::frontdesk {

using namespace lc::bills;

namespace {

const QString kCaption = QStringLiteral("提示：");
const QString kWindow = QStringLiteral("XTD_POS");

Decimal dec(const QVariant& v)
{
    return v.isNull() ? Decimal() : Decimal::fromVariant(v);
}

// The stored-value method is a member's: refused for anyone else before the
// refund is checked.
BillCheck storedValueNeedsMember()
{
    return [](const BillCheckContext& ctx) -> BillRefusal {
        const QString method = ctx.doc.text(QStringLiteral("JSFSBM"));
        const auto m = settlementMethod(ctx.db, method);
        if (!m || m->type != MethodType::StoredValue)
            return {};
        const QVariant kind =
            ctx.db.scalar(QStringLiteral("select DWLX from BM_WLDW where BM=?"), {ctx.doc.text(QStringLiteral("DWBM"))});
        if (kind.toInt() == 3)
            return {};
        return {QStringLiteral("普通客户不能使用[储值卡]结算方式！"), QStringLiteral("JSFSBM")};
    };
}

BillDescriptor makePosReturn()
{
    BillDescriptor d = salesReturnBill();
    d.kind = kWindow;
    d.caption = QStringLiteral("前台退货");
    d.printKind = kWindow;
    d.printExtraText = QStringLiteral("销售退货单");
    // Customer, store (declared), then the salesperson and the method.
    d.requiredHeader = {{QStringLiteral("JBRBM"), missingFieldMessage(QStringLiteral("营业员"))},
                        {QStringLiteral("JSFSBM"), missingFieldMessage(QStringLiteral("结算方式"))}};
    d.checks.prepend(storedValueNeedsMember());
    // Dated by the server's clock at every save.
    d.checks.prepend(posDateAtSave(QStringLiteral("FKQX"), QStringLiteral("FKQZ")));
    // The counter's term is one day whoever the customer is (set by the hook
    // below, not from the customer's credit days).
    d.partnerTermField.clear();
    d.attachHooks = [](BillDocument& doc, db::Database& db, const LoginState& state, Interaction& ui) {
        salesReturnBill().attachHooks(doc, db, state, ui);
        if (SalePricing* pricing = doc.salePricing())
            pricing->setReturnPoints(true);
        BillDocument* pdoc = &doc;
        doc.header().afterChange({QStringLiteral("DWBM")}, [pdoc](RecordSet&, const FieldChange&) {
            if (pdoc->isOpen() && !pdoc->isApproved())
                pdoc->setValue(QStringLiteral("FKQX"), 1);
        });
    };
    d.approvalAction = QStringLiteral("审核");
    // The member card (also one taken by hot key 408) is checked by the
    // return before the approval.
    d.approvalQuestions.clear();
    d.voucherButton = false;
    d.settlementHistoryButton = false;
    using W = BillHotKey::When;
    d.hotKeys = {{101, W::Always, QStringLiteral("focusNumber")},
                 {421, W::Always, QStringLiteral("printFormat")},
                 {491, W::Always, QStringLiteral("openDrawer")},
                 {701, W::Always, QStringLiteral("prior")},
                 {702, W::Always, QStringLiteral("next")},
                 {406, W::Open, QStringLiteral("goodsPicture")},
                 {407, W::Open, QStringLiteral("goodsSearch")},
                 {111, W::OpenNotApproved, QStringLiteral("focusWarehouse")},
                 {121, W::OpenNotApproved, QStringLiteral("focusPartner")},
                 {162, W::OpenNotApproved, QStringLiteral("focusSalesperson")},
                 {171, W::OpenNotApproved, QStringLiteral("focusSaleType")},
                 {311, W::OpenNotApproved, QStringLiteral("focusReduction")},
                 {322, W::OpenNotApproved, QStringLiteral("focusPaidNow")},
                 {341, W::OpenNotApproved, QStringLiteral("focusSettlement")},
                 {352, W::OpenNotApproved, QStringLiteral("focusRemark")},
                 {361, W::OpenNotApproved, QStringLiteral("focusGoodsColumn")},
                 {401, W::OpenNotApproved, QStringLiteral("pickPartner")},
                 {402, W::OpenNotApproved, QStringLiteral("pickGoods")},
                 {403, W::OpenNotApproved, QStringLiteral("pickColour")},
                 {405, W::OpenNotApproved, QStringLiteral("inputSerial")},
                 {408, W::OpenNotApproved, QStringLiteral("memberCard")},
                 {409, W::OpenNotApproved, QStringLiteral("billDiscount")},
                 {801, W::OpenNotApproved, QStringLiteral("deleteLine")}};
    return d;
}

} // namespace

const BillDescriptor& posReturnBill()
{
    static const BillDescriptor d = makePosReturn();
    return d;
}

QString PosReturn::zeroRefundQuestion()
{
    return QStringLiteral("您确信[本次现付]为零吗？");
}

// --- options ------------------------------------------------------------------

PosReturnOptions PosReturnOptions::read(const IniFile& ini)
{
    PosReturnOptions o;
    o.autoNumber = ini.readBool(QStringLiteral("POS"), QStringLiteral("DH"), true);
    o.saleType = ini.readString(kWindow, QStringLiteral("LX"), QStringLiteral("零售"));
    o.printAfterApproval = ini.readBool(kWindow, QStringLiteral("PrintDJ"), false);
    return o;
}

void PosReturnOptions::write(IniFile& ini) const
{
    ini.writeString(kWindow, QStringLiteral("LX"), saleType);
    ini.writeBool(kWindow, QStringLiteral("PrintDJ"), printAfterApproval);
}

// --- the return -----------------------------------------------------------------

PosReturn::PosReturn(BillController& controller, PosReturnOptions options, Printer printer)
    : m_controller(&controller), m_options(std::move(options)), m_printer(std::move(printer))
{
    init();
}

PosReturn::PosReturn(db::Database& db, LoginState& state, Interaction& ui, PosReturnOptions options, Printer printer)
    : m_own(std::make_unique<BillController>(db, state, ui, posReturnBill())), m_controller(m_own.get()),
      m_options(std::move(options)), m_printer(std::move(printer))
{
    init();
}

PosReturn::~PosReturn() = default;

void PosReturn::init()
{
    m_sales = std::make_unique<SalesBill>(*m_controller);
    m_rights = readPosRights(m_controller->state());
    if (!m_rights.wholesale)
        m_options.saleType = QStringLiteral("零售");
    m_sales->setSaleType(m_options.saleType);
    BillController& c = *m_controller;
    m_customer = std::make_unique<HeaderPartner>(PickerContext{c.database(), c.state(), c.interaction()}, document());
}

bool PosReturn::editable() const
{
    const BillDocument& doc = m_controller->document();
    return doc.isOpen() && !doc.isApproved();
}

void PosReturn::newBillDefaults()
{
    BillDocument& doc = document();
    LoginState& s = m_controller->state();
    if (m_deptName.isEmpty())
        m_deptName = posDepartmentName(*m_controller);
    // The operator is the salesperson of every new return.
    doc.setValue(QStringLiteral("LX"), m_sales->saleType());
    doc.setValue(QStringLiteral("ZDR"), s.operatorName);
    doc.setValue(QStringLiteral("JBRBM"), s.operatorCode);
    doc.setValue(QStringLiteral("JBRMC"), s.operatorName);
    doc.setValue(QStringLiteral("BMBM"), s.operatorDept);
    doc.setValue(QStringLiteral("BMMC"), m_deptName);
    doc.setValue(QStringLiteral("ZY"), QString());
    if (!s.defaultCustomer.isEmpty())
        enterCustomer(s.defaultCustomer, false);
    if (doc.lines().rowCount() > 0)
        doc.lines().setCurrentRow(0);
}

bool PosReturn::startNext()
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

bool PosReturn::openNumber(const QString& number)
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

void PosReturn::storedBillLoaded()
{
    m_customer->refresh();
    try {
        m_sales->pricing().loadCustomerTerms();
    } catch (const std::exception&) {
        // the bill's stored prices stand
    }
}

bool PosReturn::step(BillDirection direction)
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

// --- customer -------------------------------------------------------------------

PartnerOutcome PosReturn::enterCustomer(const QString& text, bool typed)
{
    if (!editable() || text.trimmed().isEmpty())
        return PartnerOutcome::Nothing;
    setCardNo({});
    return posEnterCustomer(*m_customer, document(), text, typed);
}

PartnerOutcome PosReturn::chooseCustomer()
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

bool PosReturn::takeMemberCard()
{
    QString member, card;
    if (!posChooseMemberCard(*m_controller, member, card))
        return false;
    if (enterCustomer(member, false) != PartnerOutcome::Taken)
        return false;
    setCardNo(card);
    return true;
}

QString PosReturn::cardNo() const
{
    return bills::takenMemberCard(m_controller->document());
}

void PosReturn::setCardNo(const QString& card)
{
    if (bills::SalePricing* pricing = document().salePricing())
        pricing->setTakenCard(card);
}

bool PosReturn::enterSalesperson(const QString& text)
{
    return posEnterSalesperson(*m_controller, text);
}

bool PosReturn::chooseSalesperson()
{
    return posChooseSalesperson(*m_controller);
}

// --- lines ------------------------------------------------------------------------

bool PosReturn::deleteLine(int row)
{
    if (!editable())
        return false;
    RecordSet& lines = document().lines();
    if (row < 0 || row >= lines.rowCount())
        return false;
    if (!lines.row(row).text(QStringLiteral("SPBM")).isEmpty() && !m_rights.deleteGoods)
        return false;
    if (!lines.deleteRow(row))
        return false;
    m_sales->pricing().calculate();
    m_controller->recalcTotals();
    if (lines.rowCount() == 0)
        lines.appendRow();
    return true;
}

int PosReturn::copySale(const QString& saleNumber)
{
    if (!editable() || saleNumber.trimmed().isEmpty())
        return 0;
    setCardNo({});
    const int n = m_sales->copyFrom(copySourcesFor(m_controller->descriptor().baseKind()).at(0), saleNumber.trimmed());
    m_customer->refresh();
    if (n > 0)
        document().lines().setCurrentRow(0);
    return n;
}

// --- money --------------------------------------------------------------------------

bool PosReturn::chooseMethod(const QString& code)
{
    if (!editable())
        return false;
    document().setValue(QStringLiteral("JSFSBM"), code);
    return document().text(QStringLiteral("JSFSBM")) == code;
}

int PosReturn::methodType() const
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

void PosReturn::refundEntered()
{
    BillDocument& doc = document();
    if (editable() && dec(doc.value(QStringLiteral("XJS"))).isZero())
        doc.setValue(QStringLiteral("XJS"), QVariant::fromValue(dec(doc.value(QStringLiteral("YJS")))));
}

bool PosReturn::setRefund(const QString& text)
{
    return editable() && document().header().setText(0, QStringLiteral("XJS"), text);
}

// --- approval and print ---------------------------------------------------------------

bool PosReturn::approve()
{
    if (!editable())
        return false;
    BillController& c = *m_controller;
    BillDocument& doc = document();
    Interaction& ui = c.interaction();
    if (checkBillRight(c.state(), kWindow, BillAction::OK, &ui))
        return false;
    if (!c.save(SaveReason::Approval, true))
        return false;
    posFollowSavedDay(c);
    if (dec(doc.value(QStringLiteral("XJS"))).isZero() && !ui.ask(QStringLiteral("提示"), zeroRefundQuestion(), false))
        return false;
    try {
        if (!posMemberCardUsable(c, cardNo()))
            return false;
    } catch (const db::DbError& e) {
        ui.message(kCaption, QStringLiteral("审核失败！原因：") + e.message(), MsgIcon::Warning);
        return false;
    }
    // One transaction: the stamp on the unapproved bill (a bill approved at
    // another station is refused), stock in, payable, member.
    if (!c.approve())
        return false;
    if (m_options.printAfterApproval && m_printer) {
        try {
            m_printer(doc); // a printer fault is told by the printer; the return stands
        } catch (const std::exception& e) {
            ui.message(kCaption, QStringLiteral("打印失败！原因：") + QString::fromUtf8(e.what()), MsgIcon::Warning);
        }
    }
    startNext();
    return true;
}

bool PosReturn::print()
{
    BillController& c = *m_controller;
    BillDocument& doc = document();
    Interaction& ui = c.interaction();
    if (!doc.isOpen())
        return false;
    if (checkBillRight(c.state(), kWindow, BillAction::Print, &ui))
        return false;
    if (!doc.isApproved()) {
        if (!c.save(SaveReason::Print, true))
            return false;
        posFollowSavedDay(c);
    }
    if (!m_printer || !m_printer(doc))
        return false;
    ui.message(kCaption, QStringLiteral("打印完成！"));
    return true;
}

} // namespace lc::frontdesk
