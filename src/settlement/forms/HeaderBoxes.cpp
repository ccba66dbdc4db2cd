/*
 * Fills the choice boxes of a bill header from the database and keeps them in step with the bill.
 * The constructor makes the boxes, loads the lists and registers watchers on the binder. From then
 * on a changed department code reloads the handlers, and a changed code of any of the three boxes
 * may complete its stored name. The document holds the truth: a rebuilt list takes its selection
 * from there.
 */
#include "settlement/forms/HeaderBoxes.h"

#include "bills/BillDocument.h"
#include "bills/HeaderPartner.h"
#include "bills/SettlementLines.h"
#include "bills/forms/HeaderBinder.h"
#include "bills/forms/PartnerBillHeader.h"
#include "core/DataModule.h"
#include "core/Lookups.h"

#include <QComboBox>

namespace lc::settlement {

using bills::PartnerBillHeader;

HeaderBoxes::HeaderBoxes(TFormDM& dm, bills::BillDocument& doc, bills::HeaderBinder& binder, QWidget* window,
                         const QList<int>& methodTypes)
    : QObject(window), m_dm(dm), m_doc(doc)
{
    DBLookupComboboxEh_BM = PartnerBillHeader::combo(window, "DBLookupComboboxEh_BM", 10);
    DBLookupComboboxEh_JBR = PartnerBillHeader::combo(window, "DBLookupComboboxEh_JBR", 8);
    // Without method types this box stays null, so every later use tests for it first.
    if (!methodTypes.isEmpty())
        DBLookupComboboxEh_JSFS = PartnerBillHeader::combo(window, "DBLookupComboboxEh_JSFS", 10);
    // Both lists share one try block: when the department query throws, the method list is not
    // loaded either.
    try {
        for (const ListRow& r : openDepartmentList(dm.main(), dm.state(), ListMode::Permitted))
            DBLookupComboboxEh_BM->addItem(r.code + QLatin1Char(' ') + r.plainName, r.code);
        if (DBLookupComboboxEh_JSFS)
            for (const bills::SettlementMethod& m : bills::settlementMethods(dm.main(), methodTypes))
                DBLookupComboboxEh_JSFS->addItem(m.code + QLatin1Char(' ') + m.name, m.code);
    } catch (const std::exception&) {
        // the lists stay empty; the checks name what is missing
    }
    binder.code(DBLookupComboboxEh_BM, QStringLiteral("BMBM"), QStringLiteral("BMMC"));
    binder.code(DBLookupComboboxEh_JBR, QStringLiteral("JBRBM"), QStringLiteral("JBRMC"));
    if (DBLookupComboboxEh_JSFS) // the settlement line follows the method
        binder.code(DBLookupComboboxEh_JSFS, QStringLiteral("JSFSBM"), QStringLiteral("JSFSMC"));
    binder.watch({QStringLiteral("BMBM")}, [this] { fillHandlers(m_doc.text(QStringLiteral("BMBM"))); });
    binder.watch({QStringLiteral("BMBM"), QStringLiteral("JBRBM"), QStringLiteral("JSFSBM")},
                 [this] { takeDefaultNames(); });
}

void HeaderBoxes::fillHandlers(const QString& department)
{
    // Clearing drops the selection, so it is restored below from the document's code. A code
    // missing from the new list gives -1, which shows no choice but leaves the stored code as it
    // is.
    DBLookupComboboxEh_JBR->clear();
    try {
        for (const ListRow& r : bills::departmentHandlers(m_dm.main(), department))
            DBLookupComboboxEh_JBR->addItem(r.code + QLatin1Char(' ') + r.plainName, r.code);
    } catch (const std::exception&) {
    }
    const QString code = m_doc.text(QStringLiteral("JBRBM")).trimmed();
    DBLookupComboboxEh_JBR->setCurrentIndex(code.isEmpty() ? -1 : DBLookupComboboxEh_JBR->findData(code));
}

void HeaderBoxes::takeDefaultNames()
{
    // Completing names writes to the document, which must not happen on an approved bill.
    if (!m_doc.isOpen() || m_doc.isApproved())
        return;
    // A name is filled only when it is still empty and the box shows the very code the document
    // holds, so a stored name is never overwritten. Everything after the first space counts as the
    // name: "01 North Shop" gives "North Shop".
    for (const auto& [box, code, name] : {std::tuple{DBLookupComboboxEh_BM, "BMBM", "BMMC"},
                                          std::tuple{DBLookupComboboxEh_JBR, "JBRBM", "JBRMC"},
                                          std::tuple{DBLookupComboboxEh_JSFS, "JSFSBM", "JSFSMC"}})
        if (box && box->currentIndex() >= 0 && m_doc.text(QLatin1String(name)).isEmpty()
            && box->currentData().toString() == m_doc.text(QLatin1String(code)))
            m_doc.setValue(QLatin1String(name), box->currentText().section(u' ', 1).trimmed());
}

} // namespace lc::settlement
