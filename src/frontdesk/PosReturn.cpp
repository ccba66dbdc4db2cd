#include "frontdesk/PosReturn.h"

#include "bills/SettlementLines.h"
#include "bills/SourceBills.h"
#include "core/Interaction.h"
#include "core/RecordSet.h"
#include "core/db/Database.h"

namespace lc::frontdesk {

using namespace lc::bills;

namespace {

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
    BillDescriptor d = makePosBill(PosDirection::Return, salesReturnBill());
    d.printExtraText = QStringLiteral("销售退货单");
    // After the server's date, before the kind's own checks.
    d.checks.insert(1, storedValueNeedsMember());
    // The counter's term is one day whoever the customer is (set by the hook
    // below, not from the customer's credit days).
    d.partnerTermField.clear();
    d.attachHooks = [](BillDocument& doc, db::Database& db, const LoginState& state, Interaction& ui) {
        salesReturnBill().attachHooks(doc, db, state, ui);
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
    return d;
}

// The return's only device.
PosDevices printerOnly(PosCounter::Printer printer)
{
    PosDevices devices;
    devices.print = std::move(printer);
    return devices;
}

Decimal returnDec(const QVariant& v)
{
    return v.isNull() ? Decimal() : Decimal::fromVariant(v);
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

PosReturn::PosReturn(BillController& controller, PosOptions options, Printer printer)
    : PosCounter(PosDirection::Return, controller, std::move(options), printerOnly(std::move(printer)))
{
}

PosReturn::PosReturn(db::Database& db, LoginState& state, Interaction& ui, PosOptions options, Printer printer)
    : PosCounter(PosDirection::Return, db, state, ui, std::move(options), printerOnly(std::move(printer)))
{
}

PosReturn::~PosReturn() = default;

int PosReturn::copySale(const QString& saleNumber)
{
    if (!editable() || saleNumber.trimmed().isEmpty())
        return 0;
    setCardNo({});
    const int n = sales().copyFrom(copySourcesFor(controller().descriptor().baseKind()).at(0), saleNumber.trimmed());
    customer().refresh();
    if (n > 0)
        document().lines().setCurrentRow(0);
    return n;
}

bool PosReturn::confirmPosting()
{
    return !returnDec(document().value(QStringLiteral("XJS"))).isZero()
           || controller().interaction().ask(QStringLiteral("提示"), zeroRefundQuestion(), false);
}

} // namespace lc::frontdesk
