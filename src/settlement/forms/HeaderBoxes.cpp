#include "settlement/forms/HeaderBoxes.h"

#include "bills/BillDocument.h"
#include "bills/PurchaseOrder.h"
#include "bills/SettlementLines.h"
#include "bills/forms/PurchaseHeader.h"
#include "core/DataModule.h"
#include "core/Lookups.h"

#include <QComboBox>

namespace lc::settlement {

using bills::PurchaseHeader;

HeaderBoxes::HeaderBoxes(TFormDM& dm, bills::BillDocument& doc, QWidget* window, const QList<int>& methodTypes)
    : QObject(window), m_dm(dm), m_doc(doc)
{
    DBLookupComboboxEh_BM = PurchaseHeader::combo(window, "DBLookupComboboxEh_BM", 10);
    DBLookupComboboxEh_JBR = PurchaseHeader::combo(window, "DBLookupComboboxEh_JBR", 8);
    if (!methodTypes.isEmpty())
        DBLookupComboboxEh_JSFS = PurchaseHeader::combo(window, "DBLookupComboboxEh_JSFS", 10);
    try {
        for (const ListRow& r : openDepartmentList(dm.main(), dm.state(), ListMode::Permitted))
            DBLookupComboboxEh_BM->addItem(r.code + QLatin1Char(' ') + r.plainName, r.code);
        if (DBLookupComboboxEh_JSFS)
            for (const bills::SettlementMethod& m : bills::settlementMethods(dm.main(), methodTypes))
                DBLookupComboboxEh_JSFS->addItem(m.code + QLatin1Char(' ') + m.name, m.code);
    } catch (const std::exception&) {
        // the lists stay empty; the checks name what is missing
    }
    connect(DBLookupComboboxEh_BM, &QComboBox::activated, this, [this] {
        if (take(DBLookupComboboxEh_BM, "BMBM", "BMMC"))
            fillHandlers(DBLookupComboboxEh_BM->currentData().toString());
    });
    connect(DBLookupComboboxEh_JBR, &QComboBox::activated, this,
            [this] { take(DBLookupComboboxEh_JBR, "JBRBM", "JBRMC"); });
    if (DBLookupComboboxEh_JSFS)
        connect(DBLookupComboboxEh_JSFS, &QComboBox::activated, this, [this] {
            if (take(DBLookupComboboxEh_JSFS, "JSFSBM", "JSFSMC")) // the settlement line follows the method
                Q_EMIT changed();
        });
}

bool HeaderBoxes::take(QComboBox* box, const char* codeField, const char* nameField)
{
    if (!m_doc.isOpen() || m_doc.isApproved() || box->currentIndex() < 0)
        return false;
    m_doc.setValue(QLatin1String(codeField), box->currentData());
    m_doc.setValue(QLatin1String(nameField), box->currentText().section(u' ', 1).trimmed());
    return true;
}

void HeaderBoxes::fillHandlers(const QString& department)
{
    DBLookupComboboxEh_JBR->clear();
    try {
        for (const ListRow& r : bills::purchaseHandlers(m_dm.main(), department))
            DBLookupComboboxEh_JBR->addItem(r.code + QLatin1Char(' ') + r.plainName, r.code);
    } catch (const std::exception&) {
    }
    const QString code = m_doc.text(QStringLiteral("JBRBM")).trimmed();
    DBLookupComboboxEh_JBR->setCurrentIndex(code.isEmpty() ? -1 : DBLookupComboboxEh_JBR->findData(code));
}

void HeaderBoxes::read()
{
    auto select = [](QComboBox* box, const QString& code) {
        if (box)
            box->setCurrentIndex(code.trimmed().isEmpty() ? -1 : box->findData(code.trimmed()));
    };
    select(DBLookupComboboxEh_BM, m_doc.text(QStringLiteral("BMBM")));
    fillHandlers(m_doc.text(QStringLiteral("BMBM")));
    if (DBLookupComboboxEh_JSFS)
        select(DBLookupComboboxEh_JSFS, m_doc.text(QStringLiteral("JSFSBM")));
}

void HeaderBoxes::takeDefaultNames()
{
    if (!m_doc.isOpen() || m_doc.isApproved())
        return;
    for (const auto& [box, code, name] : {std::tuple{DBLookupComboboxEh_BM, "BMBM", "BMMC"},
                                          std::tuple{DBLookupComboboxEh_JBR, "JBRBM", "JBRMC"},
                                          std::tuple{DBLookupComboboxEh_JSFS, "JSFSBM", "JSFSMC"}})
        if (box && box->currentIndex() >= 0 && m_doc.text(QLatin1String(name)).isEmpty()
            && box->currentData().toString() == m_doc.text(QLatin1String(code)))
            m_doc.setValue(QLatin1String(name), box->currentText().section(u' ', 1).trimmed());
}

} // namespace lc::settlement
