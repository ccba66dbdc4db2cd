#include "bills/BillController.h"
#include "core/db/DbError.h"

#include "bills/ApprovalEffects.h"
#include "bills/BillTotals.h"
#include "bills/LineChecks.h"
#include "bills/MoneyModels.h"
#include "bills/SettlementLines.h"

#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/Rights.h"
#include "core/db/Database.h"
#include "engines/StockPosting.h"

#include <QScopeGuard>
#include <QScopedValueRollback>

#include <algorithm>
#include <optional>
#include <utility>

namespace lc::bills {

namespace {
}

QString discardQuestion()
{
    return QStringLiteral("数据还没有保存，您确信要退出吗？");
}

namespace {

// A commit sent and its answer lost on the way: the server may have stored
// the work (a failure of a statement before it rolled everything back).
bool commitAnswerLost(const db::DbError& e)
{
    return e.sql() == QLatin1String("commit") && db::Database::isConnectionFailure(e.message());
}

bool sameField(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

void applyMoneyModel(BillDocument& doc)
{
    if (!doc.isOpen() || doc.isApproved())
        return;
    RecordSet& h = doc.header();
    // The names as literals: the set finds them again without a copy.
    auto has = [&h](const QString& f) { return h.fieldIndex(f) >= 0; };
    const QString yjs = QStringLiteral("YJS"), wjs = QStringLiteral("WJS"), ejs = QStringLiteral("EJS"),
                  xjs = QStringLiteral("XJS"), zhj = QStringLiteral("ZHJ"), tje = QStringLiteral("TJE"),
                  zje = QStringLiteral("ZJE");
    std::optional<Decimal> due;
    switch (doc.descriptor().money) {
    case MoneyModel::None:
    case MoneyModel::LineAmounts:
    case MoneyModel::Advance:
        return;
    case MoneyModel::CashReceived:
        applyCashReceivedModel(doc);
        return;
    case MoneyModel::AmountDue:
        if (has(yjs) && has(zhj)) {
            const Decimal d = h.row(0).decimal(zhj) - (has(tje) ? h.row(0).decimal(tje) : Decimal());
            h.setDecimal(0, yjs, d);
        }
        if (has(yjs))
            due = h.row(0).decimal(yjs);
        break;
    case MoneyModel::Settlement:
        if (has(zje))
            due = h.row(0).decimal(zje);
        break;
    }
    const Decimal settledNow = has(xjs) ? h.row(0).decimal(xjs) : Decimal();
    if (due && has(wjs))
        h.setDecimal(0, wjs, *due - settledNow);
    if (has(ejs) && has(xjs))
        h.setValue(0, ejs, h.row(0).value(xjs));
}

BillController::BillController(db::Database& db, LoginState& state, Interaction& ui, const BillDescriptor& descriptor)
    : m_db(db), m_state(state), m_ui(ui), m_descriptor(descriptor), m_store(db, descriptor), m_doc(descriptor, &ui)
{
    attachFrameworkHooks();
    if (m_descriptor.attachHooks)
        m_descriptor.attachHooks(m_doc, m_db, m_state, m_ui);
    attachTotalsHooks();
}

void BillController::attachTotalsHooks()
{
    // The declared totals follow every line change while recalculation is
    // allowed. Attached after the kind's hooks, so that a change the kind's
    // pricing derives from (it holds the switch off while it works) is
    // summed once the pricing is done.
    if (m_descriptor.totals.isEmpty() && m_descriptor.lineDiscount == LineDiscount::None)
        return;
    BillDocument* doc = &m_doc;
    Interaction* ui = &m_ui;
    auto totals = [doc, ui](int changedLine) {
        if (doc->recalcAllowed())
            computeTotalsAfterLineChange(*doc, ui, changedLine);
    };
    RecordSet& lines = m_doc.lines();
    lines.afterChangeSeen({}, [totals](RecordSet&, int row, int) { totals(row); });
    lines.afterDelete([totals](RecordSet&, int) { totals(-1); });
}

void BillController::attachFrameworkHooks()
{
    BillDocument* doc = &m_doc;
    RecordSet& header = m_doc.header();
    QStringList moneyInputs;
    if (m_descriptor.money == MoneyModel::AmountDue)
        moneyInputs = {QStringLiteral("ZHJ"), QStringLiteral("TJE"), QStringLiteral("XJS")};
    else if (m_descriptor.money == MoneyModel::Settlement)
        moneyInputs = {QStringLiteral("ZJE"), QStringLiteral("XJS")};
    if (!moneyInputs.isEmpty())
        header.afterChange(moneyInputs, [doc](RecordSet&, const FieldChange&) { applyMoneyModel(*doc); });
    if (m_doc.settlement())
        attachSettlementHooks(m_doc, m_db);
    attachMoneyHooks(m_doc, m_db, m_state);

    if (m_descriptor.settlementLines == SettlementLines::ExactlyOne && m_doc.settlement()) {
        RecordSet* js = m_doc.settlement();
        js->beforeInsert(
            [](RecordSet& set, int) { return set.rowCount() >= 1 ? Verdict::refuse() : Verdict::accept(); });
        js->beforeDelete([](RecordSet&, int) { return Verdict::refuse(); });
    }

    const SettlementLineMode mode = m_descriptor.settlementMode;
    const QString amountField = m_descriptor.settledAmountField;
    if (mode == SettlementLineMode::None || amountField.isEmpty() || !m_doc.settlement())
        return;
    header.afterChange({amountField}, [doc, mode, amountField](RecordSet& set, const FieldChange& c) {
        RecordSet* js = doc->settlement();
        if (!doc->isOpen() || doc->isApproved() || !js || !js->isOpen() || js->rowCount() == 0
            || doc->settlementLocked())
            return;
        const QVariant amount = set.row(c.row).value(amountField);
        const QString jsje = QStringLiteral("JSJE");
        if (mode == SettlementLineMode::Own) {
            const int r = js->currentRow() >= 0 ? js->currentRow() : 0;
            js->setValue(r, jsje, amount);
            return;
        }
        if (!doc->recalcAllowed())
            return;
        const bool hasTicket = js->fieldIndex(QStringLiteral("PH")) >= 0;
        for (int r = 0; r < js->rowCount(); ++r) {
            js->setValue(r, jsje, r == 0 ? amount : QVariant());
            if (hasTicket)
                js->setValue(r, QStringLiteral("PH"), QString());
        }
    });
}

bool BillController::prepareExport()
{
    if (!m_doc.isOpen())
        return false;
    if (checkBillRight(m_state, m_descriptor.kind, BillAction::Export, &m_ui))
        return false;
    return m_doc.isApproved() || m_readOnly || save(SaveReason::Export, true);
}

void BillController::updateReadOnly()
{
    m_readOnly = m_descriptor.editNeedsAddRight && m_doc.isOpen() && !m_doc.isNew() && !m_doc.isApproved()
                 && checkBillRight(m_state, m_descriptor.kind, BillAction::Add, nullptr);
}

QString BillController::hotKeyAction(int command) const
{
    for (const BillHotKey& key : m_descriptor.hotKeys) {
        if (key.command != command)
            continue;
        switch (key.when) {
        case BillHotKey::When::Always:
            return key.action;
        case BillHotKey::When::Open:
            return m_doc.isOpen() ? key.action : QString();
        case BillHotKey::When::OpenNotApproved:
            return m_doc.isOpen() && !m_doc.isApproved() ? key.action : QString();
        }
    }
    return {};
}

void BillController::warn(const QString& text)
{
    m_ui.message(kPromptCaption, text, MsgIcon::Warning);
}

bool BillController::hasPendingChanges() const
{
    // An approved bill changes only in the fields it still takes.
    // A new bill nothing was typed into holds only its defaults.
    return m_doc.isOpen() && (!m_doc.isApproved() || !m_descriptor.approvedLineFields.isEmpty())
           && m_doc.hasPendingChanges() && !m_doc.untouchedSinceStart();
}

bool BillController::confirmDiscard()
{
    if (!hasPendingChanges())
        return true;
    return m_ui.ask(QStringLiteral("提示"), discardQuestion(), false);
}

void BillController::closeBill()
{
    m_doc.close();
    m_readOnly = false;
    m_unsettledStamp.clear();
}

void BillController::numberChanged(const QString& text)
{
    m_boxText = text;
    closeBill();
    m_armed = true;
}

int BillController::numberWidth()
{
    if (m_numberWidth == kWidthUnknown) {
        try {
            m_numberWidth = m_store.numberWidth();
        } catch (const db::DbError&) {
            return -1; // asked again next time
        }
    }
    return m_numberWidth;
}

bool BillController::numberLeft()
{
    if (!m_armed)
        return m_doc.isOpen();
    m_armed = false;
    QString number = m_boxText.trimmed();
    if (number.isEmpty())
        return false;
    const int width = numberWidth();
    if (width > 0 && number.size() > width) {
        number.truncate(width); // a longer number could never be saved
        m_boxText = number;
    }
    try {
        if (checkBillRight(m_state, m_descriptor.kind, BillAction::See, &m_ui))
            return false;
        m_store.load(m_doc, number);
        if (m_doc.header().rowCount() > 0) {
            const QString maker = m_doc.text(QStringLiteral("ZDR"));
            if (maker != m_state.operatorName
                && checkOtherRight(m_state, m_db, QStringLiteral("SEE_ALL_DJ"), &m_ui)) {
                numberChanged(QString());
                m_armed = false;
                return false;
            }
            updateReadOnly();
            return true;
        }
        if (checkBillRight(m_state, m_descriptor.kind, BillAction::Add, &m_ui)) {
            numberChanged(QString());
            m_armed = false;
            return false;
        }
        startNewBill(number);
        return true;
    } catch (const db::DbError& e) {
        closeBill();
        warn(QStringLiteral("打开单据失败！原因：") + e.message());
        return false;
    }
}

void BillController::startNewBill(const QString& number)
{
    m_store.startNew(m_doc, number, m_state);
    RecordSet* js = m_doc.settlement();
    if (m_descriptor.settlementLines == SettlementLines::ExactlyOne && js && js->rowCount() == 0) {
        const int r = js->appendRow();
        js->setValue(r, QStringLiteral("XH"), 1);
    }
    if (m_descriptor.newBillDefaults)
        m_descriptor.newBillDefaults(m_doc, m_state);
    if (m_descriptor.newBillDefaultsFromData) {
        try {
            m_descriptor.newBillDefaultsFromData(m_doc, m_db, m_state);
        } catch (const db::DbError&) {
            // the defaults stay empty; the save names what is missing
        }
    }
    m_doc.markStarted();
}

void BillController::loadBill(const QString& billNo)
{
    numberChanged(billNo);
    numberLeft();
}

bool BillController::moveTo(const QString& number)
{
    if (!confirmDiscard())
        return false;
    loadBill(number);
    return m_doc.isOpen();
}

bool BillController::newBill()
{
    if (checkBillRight(m_state, m_descriptor.kind, BillAction::See, &m_ui)
        || checkBillRight(m_state, m_descriptor.kind, BillAction::Add, &m_ui))
        return false;
    if (!confirmDiscard())
        return false;
    try {
        const QString number = getNextBillNo(m_db, m_state, m_descriptor.baseKind(), m_descriptor.headerTable, &m_ui);
        if (number.isEmpty())
            return false;
        // Always a new bill, also when another station has saved one under
        // the number since it was drawn: the save then takes the next one.
        m_boxText = number;
        m_armed = false;
        startNewBill(number);
    } catch (const db::DbError& e) {
        closeBill();
        warn(QStringLiteral("新增失败！原因：") + e.message());
        return false;
    }
    return m_doc.isOpen();
}

bool BillController::step(BillDirection direction)
{
    if (!confirmDiscard())
        return false;
    try {
        const QString number = getAdjacentBillNo(m_db, m_state, m_descriptor.baseKind(), m_descriptor.headerTable,
                                                 m_boxText.trimmed(), direction, &m_ui);
        if (number.isEmpty() || number == m_boxText.trimmed())
            return false;
        loadBill(number);
    } catch (const db::DbError& e) {
        warn(e.message());
        return false;
    }
    return m_doc.isOpen();
}

namespace {

// The line field a missing-field caption of the line walk names, for the
// cursor; empty when the caption is not one of the line's usual fields.
QString lineFieldOfCaption(const RecordSet& lines, const QString& caption)
{
    static const QList<std::pair<QString, QString>> known = {
        {QStringLiteral("数量"), QStringLiteral("SL")},       {QStringLiteral("颜色"), QStringLiteral("YSBM")},
        {QStringLiteral("串号卡号"), QStringLiteral("CHKH")}, {QStringLiteral("仓库"), QStringLiteral("CKBM")},
        {QStringLiteral("商品编码"), QStringLiteral("SPBM")}, {QStringLiteral("单价"), QStringLiteral("DJ")},
        {QStringLiteral("金额"), QStringLiteral("JE")}};
    for (const auto& [text, field] : known)
        if (text == caption)
            return lines.fieldIndex(field) >= 0 ? field : QString();
    for (int f = 0; f < lines.fieldCount(); ++f)
        if (!lines.field(f).label.isEmpty() && lines.field(f).label == caption)
            return lines.field(f).name;
    return {};
}

} // namespace

BillRefusal BillController::headerRefusal() const
{
    const BillDescriptor& d = m_descriptor;
    auto listed = [&d](const QString& field) {
        return std::any_of(d.requiredHeader.begin(), d.requiredHeader.end(),
                           [&field](const RequiredField& f) { return sameField(f.field, field); });
    };
    QList<RequiredField> checks;
    if (d.partnerRequired && !d.partnerField.isEmpty() && !listed(d.partnerField))
        checks.append({d.partnerField, missingFieldMessage(d.partnerCaptionText())});
    const int warehouseCount = d.warehouses == WarehouseMode::Pair ? 2 : d.warehouses == WarehouseMode::One ? 1 : 0;
    const QStringList captions = d.warehouseCaptionTexts();
    QStringList warehouseFields;
    for (int i = 0; i < warehouseCount && i < d.warehouseFields.size(); ++i) {
        warehouseFields << d.warehouseFields.at(i);
        if (!listed(d.warehouseFields.at(i)))
            checks.append({d.warehouseFields.at(i), missingFieldMessage(captions.value(i))});
    }
    checks += d.requiredHeader;

    // The two warehouses of a pair must differ: checked as soon as both have
    // passed their own checks, so the message comes in its place.
    const bool pair = d.warehouses == WarehouseMode::Pair && warehouseFields.size() == 2;
    bool pairChecked = !pair;
    int pairSeen = 0;
    auto pairRefusal = [&]() -> BillRefusal {
        pairChecked = true;
        const QString out = m_doc.text(warehouseFields.at(0)).trimmed();
        if (out.isEmpty() || out != m_doc.text(warehouseFields.at(1)).trimmed())
            return {};
        return {samePairMessage(captions.value(0), captions.value(1)), warehouseFields.at(1)};
    };
    for (const RequiredField& f : checks) {
        if (m_doc.value(f.field).isNull() || m_doc.text(f.field).trimmed().isEmpty())
            return {f.message, f.field};
        if (!pairChecked && warehouseFields.contains(f.field, Qt::CaseInsensitive) && ++pairSeen == 2)
            if (BillRefusal r = pairRefusal(); r.refused())
                return r;
    }
    return pairChecked ? BillRefusal() : pairRefusal();
}

BillRefusal BillController::lineRefusal()
{
    RecordSet& lines = m_doc.lines();
    const QString& keyField = m_descriptor.lineKeyField;
    // Looked up once; a missing field is refused by its name.
    const int key = keyField.isEmpty() ? -1 : lines.fieldIndex(keyField);
    for (int r = 0; r < lines.rowCount();) {
        if (!keyField.isEmpty() && (key >= 0 ? lines.row(r).isBlank(key) : lines.row(r).isBlank(keyField))) {
            if (!lines.deleteRow(r))
                ++r;
            continue;
        }
        if (m_descriptor.lineMissing) {
            const QString missing = m_descriptor.lineMissing(m_doc, r);
            if (!missing.isEmpty())
                return BillRefusal::line(lineMissingMessage(missing), r,
                                         lineFieldOfCaption(lines, missing));
        }
        ++r;
    }
    if (lines.rowCount() == 0 && !m_descriptor.noLinesMessage.isEmpty()) // empty: lines are optional
        return {m_descriptor.noLinesMessage};
    return {};
}

void BillController::deriveHeader()
{
    if (!m_doc.isApproved())
        computeTotals(m_doc, &m_ui);
    if (m_descriptor.beforeSave)
        m_descriptor.beforeSave(m_doc);
    // The summary (BillDescriptor::summaryKind) is written by the save itself.
    applyMoneyModel(m_doc);
}

BillRefusal BillController::runChecks(SaveReason reason)
{
    // What the owner still holds as typed text goes into the bill first.
    if (m_inputCommit && !m_inputCommit()) {
        BillRefusal r;
        r.shown = true;
        return r;
    }
    // The declarative part first: the header, then the lines.
    if (BillRefusal r = headerRefusal(); r.refused())
        return r;
    if (m_descriptor.hasLines()) // a header-only kind has none
        if (BillRefusal r = lineRefusal(); r.refused())
            return r;
    deriveHeader();
    // The kind's checks in their order.
    const BillCheckContext ctx{m_doc, m_state, m_db, reason};
    for (const BillCheck& check : m_descriptor.checks)
        if (BillRefusal r = check(ctx); r.refused())
            return r;
    return {};
}

bool BillController::checkBill()
{
    m_lastRefusal = {};
    if (!m_doc.isOpen())
        return false;
    m_lastRefusal = runChecks(m_saveReason);
    if (!m_lastRefusal.refused())
        return true;
    if (m_lastRefusal.onLine() && m_lastRefusal.row < m_doc.lines().rowCount())
        m_doc.lines().setCurrentRow(m_lastRefusal.row);
    if (!m_lastRefusal.shown)
        warn(m_lastRefusal.message);
    return false;
}

bool BillController::save(bool quiet)
{
    return save(SaveReason::User, quiet);
}

bool BillController::save(SaveReason reason, bool quiet)
{
    if (!m_doc.isOpen() || !settleUnknownOutcome())
        return false;
    if (m_doc.isApproved()) {
        if (m_descriptor.approvedLineFields.isEmpty()) {
            warn(BillStore::approvedMessage());
            return false;
        }
        return saveApprovedLineFields(quiet);
    }
    if (m_readOnly) {
        // Printed or exported as stored; a user's save is refused by the right.
        if (reason == SaveReason::Print || reason == SaveReason::Export)
            return true;
        if (reason == SaveReason::Approval)
            return true;
        checkBillRight(m_state, m_descriptor.kind, BillAction::Add, &m_ui);
        return false;
    }
    m_saveReason = reason;
    const bool checked = checkBill();
    m_saveReason = SaveReason::User;
    if (!checked)
        return false;
    const QString drawn = m_doc.number();
    if (!storeWrite([this] { m_store.save(m_doc, m_state, m_digestLater); }))
        return false;
    if (m_doc.number() != drawn) {
        // Another station took the number: the user must know the new one,
        // also on a quiet save.
        m_boxText = m_doc.number();
        m_ui.message(kPromptCaption, BillStore::renumberedMessage(drawn, m_doc.number()));
    } else if (!quiet) {
        m_ui.message(kPromptCaption, QStringLiteral("保存成功！"));
    }
    return true;
}

bool BillController::storeWrite(const std::function<void()>& write)
{
    try {
        write();
        return true;
    } catch (const db::DbError& e) {
        // The store's next save finds out whether the server stored it.
        if (commitAnswerLost(e))
            warn(outcomeUnknownMessage(QStringLiteral("保存")));
        else
            warn(QStringLiteral("保存失败！原因：") + e.message());
    } catch (const BillRefused& e) {
        warn(QStringLiteral("保存失败！原因：") + e.message());
    } catch (const RecordSetError& e) {
        warn(QStringLiteral("保存失败！原因：") + e.message());
    }
    return false;
}

bool BillController::saveApprovedLineFields(bool quiet)
{
    if (!storeWrite([this] { m_store.saveApprovedLineFields(m_doc); }))
        return false;
    if (!quiet)
        m_ui.message(kPromptCaption, QStringLiteral("保存成功！"));
    return true;
}

bool BillController::deleteBill()
{
    if (!m_doc.isOpen() || !settleUnknownOutcome())
        return false;
    if (checkBillRight(m_state, m_descriptor.kind, BillAction::Delete, &m_ui))
        return false;
    if (m_doc.isApproved()) {
        warn(QStringLiteral("该单已审核通过，不能删除！"));
        return false;
    }
    if (!m_ui.ask(kPromptCaption, QStringLiteral("您确信要删除该单吗?"), false))
        return false;
    if (!m_doc.isNew()) {
        try {
            m_store.remove(m_doc.number());
        } catch (const db::DbError& e) {
            warn(QStringLiteral("删除失败！原因：") + e.message());
            return false;
        } catch (const BillRefused& e) {
            warn(QStringLiteral("删除失败！原因：") + e.message());
            return false;
        }
    }
    numberChanged(QString());
    m_armed = false;
    m_ui.message(kPromptCaption, QStringLiteral("删除成功！"));
    return true;
}

bool BillController::approve()
{
    return changeApproval(true);
}

bool BillController::unapprove()
{
    return changeApproval(false);
}

QString BillController::guardRefusal(bool approve)
{
    return guardRefusal(approve ? m_descriptor.approvalGuards : m_descriptor.unapprovalGuards);
}

QString BillController::guardRefusal(const QList<BillGuard>& guards)
{
    for (const BillGuard& guard : guards) {
        const QString refusal = guard(m_db, m_state, m_doc);
        if (!refusal.isEmpty())
            return refusal;
    }
    return {};
}

bool BillController::saveBeforeApproval()
{
    if (m_readOnly)
        return true; // unchanged: the approval posts what is stored
    // The approval reads the bill back under its stamp: a save here leaves
    // the change check's digest to it (changeApproval settles it otherwise).
    const QScopedValueRollback later(m_digestLater, true);
    if (m_doc.isNew() || m_doc.hasPendingChanges())
        return save(SaveReason::Approval, true);
    // Saved and unchanged: the checks still run, but the lines are not
    // written again (the approval reads what is stored) unless a check
    // changed something. A bill approved elsewhere meanwhile is refused as
    // its save would be.
    m_saveReason = SaveReason::Approval;
    const bool checked = checkBill();
    m_saveReason = SaveReason::User;
    if (!checked)
        return false;
    if (m_doc.hasPendingChanges())
        return save(SaveReason::Approval, true);
    try {
        if (m_store.isApprovedInDatabase(m_doc.number())) {
            warn(QStringLiteral("保存失败！原因：") + BillStore::approvedMessage());
            return false;
        }
    } catch (const db::DbError& e) {
        warn(QStringLiteral("保存失败！原因：") + e.message());
        return false;
    }
    return true;
}

void BillController::settlePendingDigest()
{
    if (!m_doc.isOpen() || m_doc.isApproved() || !BillStore::digestPending(m_doc))
        return;
    try {
        m_store.settleDigest(m_doc);
    } catch (const std::exception&) {
        // Still pending: the next save refuses as for a bill changed
        // elsewhere, and the bill is opened again.
    }
}

bool BillController::changeApproval(bool approve)
{
    if (!m_doc.isOpen() || !settleUnknownOutcome() || m_doc.isApproved() == approve)
        return false;
    // The bill is read again on the way (after the stamp, after a refusal):
    // the window stays on the line it was on.
    const int line = m_doc.lines().isOpen() ? m_doc.lines().currentRow() : -1;
    const auto settle = qScopeGuard([this, line] {
        settlePendingDigest();
        RecordSet& lines = m_doc.lines();
        if (line > 0 && lines.isOpen() && line < lines.rowCount() && lines.currentRow() != line)
            lines.setCurrentRow(line);
    });
    const ApprovalSequence sequence = approve ? m_descriptor.approvalSequence : ApprovalSequence::RightSaveGuards;
    const bool saveFirst = approve && m_descriptor.saveBeforeApproval;
    auto rightMissing = [&] {
        return checkBillRight(m_state, m_descriptor.kind, approve ? BillAction::OK : BillAction::NotOK, &m_ui);
    };
    switch (sequence) {
    case ApprovalSequence::RightSaveGuards:
        if (rightMissing() || (saveFirst && !saveBeforeApproval()))
            return false;
        break;
    case ApprovalSequence::SaveRightGuards:
        if ((saveFirst && !saveBeforeApproval()) || rightMissing())
            return false;
        break;
    case ApprovalSequence::RightGuardsSave: {
        if (rightMissing())
            return false;
        // The guards check the document as the window holds it, before
        // anything is written; they run again after the stamp.
        QString early;
        try {
            early = guardRefusal(approve);
        } catch (const db::DbError& e) {
            early = e.message();
        }
        if (!early.isEmpty()) {
            m_ui.message(kPromptCaption, early, MsgIcon::Warning);
            return false;
        }
        if (saveFirst && !saveBeforeApproval())
            return false;
        break;
    }
    }
    if (m_doc.isNew())
        return false;
    const QString action = !approve                                   ? QStringLiteral("取消审核")
                           : m_descriptor.approvalAction.isEmpty() ? QStringLiteral("审核通过")
                                                                   : m_descriptor.approvalAction;
    const QString stateBefore = m_doc.text(QStringLiteral("SH"));
    const bool committed = commitStamp(
        action, approve, [this, approve] { return guardRefusal(approve); },
        [this, approve] {
            if (approve)
                for (const BillQuestion& question : m_descriptor.approvalQuestions)
                    if (!question(m_db, m_state, m_ui, m_doc))
                        return false;
            return true;
        },
        [this, approve](BillStore::Stamping& stamping) { stamping.approval(approve, m_state.operatorName); },
        m_descriptor.effects,
        [this, approve] { return m_doc.text(QStringLiteral("SH")) == (approve ? QLatin1String("T") : QLatin1String("F")); },
        [this, stateBefore] {
            m_doc.setValue(QStringLiteral("SH"), stateBefore);
            m_doc.header().acceptChanges();
        });
    if (!committed)
        return false;
    m_doc.setValue(QStringLiteral("SH"), approve ? QStringLiteral("T") : QStringLiteral("F"));
    m_doc.setValue(QStringLiteral("SHR"), m_state.operatorName);
    m_doc.header().acceptChanges();
    updateReadOnly();
    if (!approve || !m_descriptor.quietApproval)
        m_ui.message(kPromptCaption, action + QStringLiteral("成功！"));
    // A store's bill approved before may be at the head office already,
    // which keeps it as received until the bill comes again approved.
    if (!approve && m_state.accountSetType != 0 && m_doc.header().fieldIndex(QStringLiteral("DJBS")) >= 0
        && !m_doc.text(QStringLiteral("DJBS")).trimmed().isEmpty())
        m_ui.message(kPromptCaption, sentBillUnapprovedMessage(), MsgIcon::Warning);
    runAfterCommit(approve);
    return true;
}

namespace {

// Runs `work`; the text of the refusal or failure it throws, empty when it
// went through. A database error is kept in `error` (a lock conflict or a
// lost connection is told apart by the caller).
template <class Work>
QString failureOf(Work&& work, std::optional<db::DbError>& error)
{
    try {
        work();
    } catch (const db::DbError& e) {
        error = e;
        return e.message();
    } catch (const PostingRefused& e) {
        return e.message();
    } catch (const BillRefused& e) {
        return e.message();
    } catch (const RecordSetError& e) {
        return e.message();
    }
    return {};
}

} // namespace

QString BillController::sentBillUnapprovedMessage()
{
    return QStringLiteral("该单据已审核过，如已上传总店，总店仍按原单据记账：请修改后重新审核并上传，"
                          "总店将按修改后的单据重新接收；删除该单据不会删除总店的单据！");
}

QString BillController::lockConflictMessage()
{
    return QStringLiteral("其他站点正在处理相同的数据，请稍后再试！");
}

QString BillController::outcomeUnknownMessage(const QString& action)
{
    return QStringLiteral("%1的结果还不知道：提交时与数据库的连接断开了，该单可能已经%1。"
                          "连接恢复后，再操作该单时将先重新读取它。")
        .arg(action);
}

QString BillController::outcomeKnownMessage(const QString& action, bool done)
{
    return done ? QStringLiteral("上次%1已经成功！").arg(action) : QStringLiteral("上次%1没有完成！").arg(action);
}

bool BillController::settleUnknownOutcome()
{
    if (m_unsettledStamp.isEmpty())
        return true;
    try {
        m_store.settleDigest(m_doc); // the bill as stored, in one view
    } catch (const std::exception&) {
        warn(outcomeUnknownMessage(m_unsettledStamp));
        return false;
    }
    const QString action = std::exchange(m_unsettledStamp, QString());
    const bool done = m_doc.isApproved() == m_unsettledApproved;
    updateReadOnly();
    m_ui.message(kPromptCaption, outcomeKnownMessage(action, done), done ? MsgIcon::Information : MsgIcon::Warning);
    return false;
}

bool BillController::commitStamp(const QString& action, bool forward, const std::function<QString()>& guards,
                                 const std::function<bool()>& proceed,
                                 const std::function<void(BillStore::Stamping&)>& stamp,
                                 const QList<ApprovalEffect>& effects, const std::function<bool()>& landed,
                                 const std::function<void()>& restore)
{
    QString refusal;
    std::optional<db::DbError> error;
    // Guards and questions come before the transaction: nothing waits for
    // the user while rows are locked.
    bool goOn = false;
    QString failure = failureOf(
        [&] {
            refusal = guards();
            goOn = refusal.isEmpty() && proceed();
        },
        error);
    if (failure.isEmpty() && refusal.isEmpty() && !goOn)
        return false;
    if (failure.isEmpty() && refusal.isEmpty()) {
        // Filled as the partners' locks run (before the transaction ends).
        QHash<QString, bool> lockedMembers;
        failure = failureOf(
            [&] {
                m_store.runStamping(m_doc, [&](BillStore::Stamping& stamping) {
                    refusal.clear();
                    lockedMembers.clear();
                    // The header is locked and the bill read back: the
                    // guards and the effects see what is stored.
                    stamp(stamping);
                    // Every further lock in the one order (partners, goods,
                    // stock rows); the stamping sends what it holds so that
                    // it runs while the guards and effects work out theirs.
                    stamping.lockRows([&] { lockApprovalRows(m_db, m_doc, &lockedMembers); });
                    refusal = guards();
                    if (!refusal.isEmpty())
                        return; // rolled back
                    ApprovalContext ctx{m_db, m_state, m_ui, m_doc, forward, action, &lockedMembers};
                    try {
                        stamping.runEffects(effects, ctx);
                    } catch (const ApprovalRefused& e) {
                        refusal = e.message(); // rolled back
                        return;
                    }
                    stamping.commit();
                });
            },
            error);
        // A second lock conflict is told in words, never in the server's.
        if (error && error->isLockConflict())
            failure = lockConflictMessage();
    }
    if (refusal.isEmpty() && failure.isEmpty())
        return true;
    // Rolled back (or its answer lost): where the stamping had read the bill
    // back, the bill as the database holds it again.
    bool readBack = false;
    switch (m_store.settleAfterStamping(m_doc)) {
    case BillStore::AfterStamping::Unchanged:
        break;
    case BillStore::AfterStamping::ReadAgain:
        readBack = true;
        break;
    case BillStore::AfterStamping::ReadFailed:
        if (restore)
            restore();
        break;
    }
    // The connection broke at the commit: the server may have committed.
    // The bill as read again tells.
    if (readBack && error && db::Database::isConnectionFailure(error->message()) && landed && landed())
        return true;
    // Its answer lost and the bill not readable: the server may have
    // committed; the next command reads the bill first.
    if (!readBack && error && commitAnswerLost(*error) && refusal.isEmpty()) {
        m_unsettledStamp = action;
        m_unsettledApproved = forward;
        warn(outcomeUnknownMessage(action));
        return false;
    }
    if (!refusal.isEmpty())
        m_ui.message(kPromptCaption, refusal, MsgIcon::Warning);
    else
        warn(action + QStringLiteral("失败！原因：") + failure);
    return false;
}

int BillController::addLineAfter(int after)
{
    RecordSet& lines = m_doc.lines();
    if (!m_doc.isOpen() || m_doc.isApproved() || m_readOnly || !lines.isOpen() || after >= lines.rowCount())
        return -1;
    const QString& key = m_descriptor.lineKeyField;
    if (after >= 0 && !key.isEmpty() && lines.row(after).text(key).trimmed().isEmpty())
        return -1;
    return after + 1 < lines.rowCount() ? lines.insertRow(after + 1) : lines.appendRow();
}

void BillController::recalcTotals()
{
    recalcBillTotals(m_doc, &m_ui);
}

void BillController::runAfterCommit(bool approve)
{
    for (const PostCommitAction& a : m_descriptor.afterCommit) {
        if (!a.run || !(approve ? a.onApprove : a.onUnapprove))
            continue;
        QString failure;
        try {
            failure = a.run(*this);
        } catch (const db::DbError& e) {
            failure = e.message();
        } catch (const std::exception& e) {
            failure = db::failureText(e);
        }
        // The bill stays as committed; the failure is only reported.
        if (!failure.isEmpty())
            warn(a.caption + QStringLiteral("失败！原因：") + failure);
    }
}

bool BillController::rightMissing(const ActionRight& right)
{
    if (right.billAction && checkBillRight(m_state, m_descriptor.kind, *right.billAction, &m_ui))
        return true;
    return !right.otherRight.isEmpty() && checkOtherRight(m_state, m_db, right.otherRight, &m_ui);
}

QString BillController::notApprovedMessage(const QString& action)
{
    return QStringLiteral("该单还没有审核通过，不能[%1]！").arg(action);
}

QString BillController::fieldWriteStateMessage(const HeaderFieldWrite& write)
{
    return write.when == HeaderFieldWrite::When::Approved ? notApprovedMessage(write.caption)
                                                           : QStringLiteral("该单已审核通过，不能[%1]！").arg(write.caption);
}

bool BillController::writeHeaderFields(const QString& name, const QVariantMap& values)
{
    const HeaderFieldWrite* write = m_descriptor.fieldWrite(name);
    if (!write || !m_doc.isOpen() || values.isEmpty())
        return false;
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (!write->fields.contains(it.key(), Qt::CaseInsensitive)) {
            warn(QStringLiteral("[%1]不能修改[%2]！").arg(write->caption, it.key()));
            return false;
        }
    }
    const bool wantApproved = write->when == HeaderFieldWrite::When::Approved;
    if (m_doc.isNew()) {
        warn(BillStore::missingBillMessage());
        return false;
    }
    if (m_doc.isApproved() != wantApproved) {
        warn(fieldWriteStateMessage(*write));
        return false;
    }
    if (rightMissing(write->right))
        return false;
    const bool pendingBefore = m_doc.header().hasPendingChanges();
    try {
        m_store.writeFields(m_doc, values, wantApproved);
    } catch (const BillRefused& e) {
        warn(QStringLiteral("保存失败！原因：") + e.message());
        return false;
    } catch (const db::DbError& e) {
        warn(QStringLiteral("保存失败！原因：") + e.message());
        return false;
    }
    for (auto it = values.begin(); it != values.end(); ++it)
        m_doc.setValue(it.key(), it.value());
    if (!pendingBefore)
        m_doc.header().acceptChanges();
    return true;
}

bool BillController::changeStamp(const QString& name, bool on)
{
    const BillStamp* stamp = m_descriptor.stamp(name);
    if (!stamp || !m_doc.isOpen() || m_doc.isNew())
        return false;
    const QString action = on ? stamp->actionOn : stamp->actionOff;
    if (!m_doc.isApproved()) {
        warn(notApprovedMessage(action));
        return false;
    }
    const bool isOn = m_doc.text(stamp->flagField) == QLatin1String("T");
    if (isOn == on)
        return false;
    if (rightMissing(stamp->right))
        return false;
    const QList<BillGuard>& guards = on ? stamp->guardsOn : stamp->guardsOff;
    const bool committed = commitStamp(
        action, on,
        [&] { return guardRefusal(guards); },
        [&] {
            return !stamp->ask
                   || m_ui.ask(QStringLiteral("提示"), QStringLiteral("您确信要执行[%1]吗?").arg(action), false);
        },
        [&](BillStore::Stamping& stamping) { stamping.flag(*stamp, on, m_state.operatorName); }, stamp->effects,
        [&] { return (m_doc.text(stamp->flagField) == QLatin1String("T")) == on; }, {});
    if (!committed)
        return false;
    m_doc.header().acceptChanges();
    m_ui.message(kPromptCaption, action + QStringLiteral("成功！"));
    return true;
}

} // namespace lc::bills
