/*
 * Spreads a bill's amount due over its settlement lines and puts their sum into the bill header.
 * allocateSettlement checks the bill's settlement method and hands a SettlementAllocation to the
 * registered dialog, which enters amounts, resets the lines or trades points for cash and then
 * calls finish(). Edits go straight into the bill's own settlement record set, so there is no copy
 * to discard on cancelling. The settlement lock is lifted briefly where lines are rebuilt or
 * deleted, and for good by finish() or the destructor.
 */
#include "bills/Allocation.h"

#include "bills/SettlementLines.h"
#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/NumericEntry.h"
#include "core/Pickers.h"
#include "core/RecordSet.h"
#include "core/db/Database.h"
#include "core/db/DbError.h"

namespace lc::bills {

namespace {

const QString kAllocJSJE = QStringLiteral("JSJE"), kAllocDXJF = QStringLiteral("DXJF"), kAllocLX = QStringLiteral("LX");

QString money(const Decimal& d)
{
    return d.isZero() ? QString() : d.toString(2);
}

QString count(const Decimal& d)
{
    return d.normalized().toString();
}

} // namespace

QString nonCashAboveDueMessage()
{
    return QStringLiteral("所有[结算方式类型]不是现金的[结算方式]，其[结算金额]合计不能大于[应收金额]！");
}

QString lineAboveDueMessage()
{
    return QStringLiteral("当前结算方式的[结算金额]不能大于[应收金额]！");
}

QString noPointsMethodMessage()
{
    return QStringLiteral("没有找到与[积分兑现金]相对应的结算方式！");
}

// The amount due and the read-only state are taken once here; a later change of YJS or of the
// approval is not seen by this object.
SettlementAllocation::SettlementAllocation(db::Database& db, const LoginState& state, Interaction& ui,
                                           BillDocument& doc, int mode, const Decimal& remainingPoints)
    : m_db(db), m_state(state), m_ui(ui), m_doc(doc), m_mode(mode), m_readOnly(!doc.isOpen() || doc.isApproved()),
      m_amountDue(Decimal::fromVariant(doc.value(QStringLiteral("YJS")))), m_remainingPoints(remainingPoints)
{
    // Locked on a read-only bill too, so finished() stays false until finish() has run.
    m_lock.emplace(m_doc);
}

SettlementAllocation::~SettlementAllocation() = default;

bool SettlementAllocation::exchangeOffered() const
{
    // PointsPerYuan above 0 also protects the division in exchangePoints().
    return !m_readOnly && m_remainingPoints > Decimal() && m_state.pointsPerYuan > Decimal() && m_amountDue > Decimal();
}

QString SettlementAllocation::caption() const
{
    QString c = QStringLiteral("结算金额分配");
    if (!m_readOnly && m_remainingPoints > Decimal())
        c += QStringLiteral(" (剩余积分：") + count(m_remainingPoints) + QLatin1Char(')');
    return c;
}

Decimal SettlementAllocation::total() const
{
    return settlementTotal(m_doc);
}

QString SettlementAllocation::totalText() const
{
    return money(total());
}

QString SettlementAllocation::restText() const
{
    return money(m_amountDue - total());
}

QString SettlementAllocation::warning(const QString& text)
{
    m_ui.message(kPromptCaption, text, MsgIcon::Warning);
    return text;
}

int SettlementAllocation::lineType(int row)
{
    RecordSet& js = lines();
    // The type stored on the line wins, and the database is asked only when the column is absent
    // or null. A failed or empty lookup gives -1, which counts as not cash, so mode 2 applies its
    // limit to such a line.
    if (js.fieldIndex(kAllocLX) >= 0 && !js.row(row).isNull(kAllocLX))
        return int(js.row(row).integer(kAllocLX));
    try {
        if (const auto m = settlementMethod(m_db, js.row(row).text(QStringLiteral("BM"))))
            return m->type;
    } catch (const db::DbError&) {
    }
    return -1;
}

bool SettlementAllocation::enterAmount(int row, const QString& text)
{
    RecordSet& js = lines();
    if (m_readOnly || row < 0 || row >= js.rowCount())
        return false;
    if (checkNumericText(js.field(kAllocJSJE), text, QStringLiteral("结算金额"), &m_ui))
        return false;
    const std::optional<Decimal> value = Decimal::tryParse(text.trimmed());
    // This looks at one line alone. With 100 due, two non-cash lines of 60 each pass here, and
    // finish() refuses their sum of 120.
    if (m_mode == 2 && value && lineType(row) != MethodType::Cash && *value > m_amountDue) {
        warning(lineAboveDueMessage());
        return false;
    }
    if (!js.setValue(row, kAllocJSJE, text.trimmed().isEmpty() ? QVariant() : QVariant(text.trimmed())))
        return false;
    // Points recorded by exchangePoints() no longer match an amount typed by hand, so they are
    // emptied.
    if (js.fieldIndex(kAllocDXJF) >= 0)
        js.setValue(row, kAllocDXJF, QVariant());
    return true;
}

bool SettlementAllocation::reset()
{
    if (m_readOnly)
        return false;
    QList<SettlementMethod> methods;
    try {
        // The methods are read before the lock is lifted, so a database error leaves the present
        // lines untouched.
        methods = settlementMethods(m_db, m_mode == 0 ? QList<int>{MethodType::Cash, MethodType::Deposit} : QList<int>{},
                                    true);
    } catch (const db::DbError& e) {
        warning(e.message());
        return false;
    }
    // Lines cannot be inserted or deleted under the lock, so it is lifted just for the refill and
    // taken again.
    m_lock.reset();
    fillSettlementLines(m_doc, methods, QVariant());
    m_lock.emplace(m_doc);
    return true;
}

bool SettlementAllocation::exchangePoints()
{
    if (!exchangeOffered())
        return false;
    RecordSet& js = lines();
    int pointsRow = -1, cashRow = -1;
    // The first line of each type is used; further points or cash lines are left alone.
    for (int r = 0; r < js.rowCount(); ++r) {
        const int type = lineType(r);
        if (type == MethodType::PointsToCash && pointsRow < 0)
            pointsRow = r;
        else if (type == MethodType::Cash && cashRow < 0)
            cashRow = r;
    }
    if (pointsRow < 0) {
        warning(noPointsMethodMessage());
        return false;
    }
    const bool withPoints = js.fieldIndex(kAllocDXJF) >= 0;
    const Decimal perYuan = m_state.pointsPerYuan;
    const Decimal pointsCash = Decimal::divide(m_remainingPoints, perYuan, 2);
    Decimal used;
    if (m_amountDue > pointsCash) {
        used = m_remainingPoints;
        js.setDecimal(pointsRow, kAllocJSJE, pointsCash);
        if (cashRow >= 0)
            js.setDecimal(cashRow, kAllocJSJE, m_amountDue - pointsCash);
    } else {
        // The points cover the whole amount, so only the part needed is used, cut to whole points:
        // 10 due at 100 per yuan uses 1000 of 1250 points and leaves 250.
        used = (m_amountDue * perYuan).truncated(0);
        js.setDecimal(pointsRow, kAllocJSJE, m_amountDue);
    }
    if (withPoints)
        js.setDecimal(pointsRow, kAllocDXJF, used);
    m_ui.message(kPromptCaption, QStringLiteral("本次共消耗") + count(used) + QStringLiteral("点积分，剩余")
                               + count(m_remainingPoints - used) + QStringLiteral("点积分。"));
    return true;
}

bool SettlementAllocation::finish()
{
    // A second call after success does nothing and still reports closed.
    if (!m_lock)
        return true;
    RecordSet& js = lines();
    if (!m_readOnly) {
        if (m_mode == 2) {
            Decimal nonCash;
            for (int r = 0; r < js.rowCount(); ++r)
                if (lineType(r) != MethodType::Cash)
                    nonCash += js.row(r).decimal(kAllocJSJE);
            if (nonCash > m_amountDue) {
                warning(nonCashAboveDueMessage());
                return false;
            }
        }
        const Decimal sum = total();
        // When every amount is empty or they cancel out, the lines are kept and the header takes
        // 0.
        if (!sum.isZero()) {
            m_lock.reset();
            // Deleting from the end keeps the indexes of the rows still to be checked valid.
            for (int r = js.rowCount() - 1; r >= 0; --r)
                if (js.row(r).decimal(kAllocJSJE).isZero())
                    js.deleteRow(r);
            for (int r = 0; r < js.rowCount(); ++r)
                js.setValue(r, QStringLiteral("XH"), r + 1);
            m_lock.emplace(m_doc);
        }
        // The bill takes the total while the lines are locked, so they stay.
        const QString field = m_doc.descriptor().money == MoneyModel::CashReceived
                                  ? QStringLiteral("SK")
                                  : m_doc.descriptor().settledAmountField;
        if (!field.isEmpty() && m_doc.header().fieldIndex(field) >= 0) {
            BillDocument::RecalcGuard quiet(m_doc);
            m_doc.header().setDecimal(0, field, sum);
        }
    }
    m_lock.reset();
    return true;
}

AllocationDialog& allocationDialog()
{
    // One dialog for the whole program, empty until a caller assigns it; allocateSettlement()
    // returns false while it is empty.
    static AllocationDialog dialog;
    return dialog;
}

bool allocateSettlement(const PickerContext& ctx, BillDocument& doc, const Decimal& remainingPoints)
{
    if (!doc.isOpen() || !doc.settlement() || !doc.settlement()->isOpen() || !allocationDialog())
        return false;
    std::optional<SettlementMethod> method;
    try {
        method = settlementMethod(ctx.db, doc.text(QStringLiteral("JSFSBM")));
    } catch (const db::DbError& e) {
        ctx.ui.message(kPromptCaption, e.message(), MsgIcon::Warning);
        return false;
    }
    if (!method || method->type != MethodType::SeveralAccounts)
        return false;
    SettlementAllocation allocation(ctx.db, ctx.state, ctx.ui, doc, doc.descriptor().allocationMode, remainingPoints);
    allocationDialog()(ctx, allocation); // the lock goes with the allocation in any case
    // True says that the dialog ran, not that finish() succeeded.
    return true;
}

} // namespace lc::bills
