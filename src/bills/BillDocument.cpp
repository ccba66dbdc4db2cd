#include "bills/BillDocument.h"

#include "bills/SalePricing.h"

namespace lc::bills {

BillDocument::BillDocument(const BillDescriptor& descriptor, Interaction* ui)
    : m_descriptor(descriptor), m_header(std::make_unique<RecordSet>(ui)), m_lines(std::make_unique<RecordSet>(ui))
{
    m_header->setUpdateTable(descriptor.headerTable, {QStringLiteral("ID")}, {QStringLiteral("SH")});
    // Messages about a header value name it as the window's caption does.
    static const std::pair<const char*, const char*> captions[] = {
        {"ID", "单号"},   {"RQ", "日期"},       {"CKBM", "仓库"},   {"CKMC", "仓库"},   {"DWBM", "往来单位"},
        {"DWMC", "往来单位"}, {"ZY", "摘要"}, {"BZ", "备注"},     {"ZDR", "制单人"}, {"SHR", "审核人"},
        {"JBR", "经办人"}, {"BMBM", "部门"}};
    for (const auto& [field, caption] : captions)
        m_header->setLabel(QLatin1String(field), QString::fromUtf8(caption));
    if (descriptor.hasLines()) {
        QStringList key{QStringLiteral("ID"), descriptor.lineOrder};
        if (!descriptor.lineSideField.isEmpty())
            key.insert(1, descriptor.lineSideField);
        m_lines->setUpdateTable(descriptor.lineTable, key);
    }
    if (!descriptor.settlementTable.isEmpty()) {
        m_settlement = std::make_unique<RecordSet>(ui);
        m_settlement->setUpdateTable(descriptor.settlementTable, {QStringLiteral("ID"), QStringLiteral("XH")});
    }
}

BillDocument::~BillDocument() = default;

void BillDocument::setSalePricing(std::unique_ptr<SalePricing> pricing)
{
    m_salePricing = std::move(pricing);
}

bool BillDocument::isApproved() const
{
    return isOpen() && m_header->row(0).text(QStringLiteral("SH")) == QLatin1String("T");
}

bool BillDocument::hasPendingChanges() const
{
    return m_header->hasPendingChanges() || m_lines->hasPendingChanges()
           || (m_settlement && m_settlement->hasPendingChanges());
}

void BillDocument::close()
{
    m_header->close();
    m_lines->close();
    if (m_settlement)
        m_settlement->close();
    m_number.clear();
    m_new = false;
    m_storedDigest.clear();
    m_unconfirmedNumber.clear();
    m_unconfirmedDigest.clear();
    for (auto it = m_flags.begin(); it != m_flags.end();)
        it = it->life == FlagLife::Bill ? m_flags.erase(it) : std::next(it);
}

void BillDocument::setFlag(const QString& name, bool on, FlagLife life)
{
    m_flags.insert(name, Flag{on, life});
}

QVariant BillDocument::value(const QString& field) const
{
    return isOpen() ? m_header->row(0).value(field) : QVariant();
}

QString BillDocument::text(const QString& field) const
{
    return isOpen() ? m_header->row(0).text(field) : QString();
}

void BillDocument::setValue(const QString& field, const QVariant& value)
{
    if (isOpen())
        m_header->setValue(0, field, value);
}

} // namespace lc::bills
