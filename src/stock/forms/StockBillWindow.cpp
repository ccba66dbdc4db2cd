/*
 * Adds department and handler boxes to the goods-bill window and keeps them in step with the bill
 * document. Data flows both ways: a user's choice is written to the document as a code and a name,
 * while a change of the codes in the document refills the handler list and looks up names that are
 * still blank. The handler list depends on the department, so it is refilled before a handler is
 * selected. The goods category box and the helper for adding header widgets serve the windows
 * built on this one.
 */
#include "stock/forms/StockBillWindow.h"

#include "core/DataModule.h"
#include "core/Lookups.h"
#include "core/forms/FormHelpers.h"
#include "stock/StockBills.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

namespace lc::stock {

QComboBox* goodsCategoryBox(QWidget* owner, db::Database& db)
{
    auto* box = new QComboBox(owner);
    box->setObjectName(QStringLiteral("DBLookupComboboxEh_LB"));
    box->setMinimumContentsLength(8);
    try {
        for (const ListRow& row : openGoodsCategoryList(db))
            box->addItem(row.name, row.code);
    } catch (const std::exception&) {
        // only "all" is lost: the box stays empty
    }
    // On a box left empty by the failure above this selects nothing: the index stays at -1 and
    // currentData() is invalid, which reads as an empty string.
    box->setCurrentIndex(0);
    return box;
}


using namespace lc::bills;

namespace {
// Shows code and name together but stores the bare code as item data: code 01 with the name 销售部
// appears as "01 销售部" and yields 01. Nothing is selected afterwards, so the caller has to choose
// the entry.
void fillCombo(QComboBox* combo, const QList<ListRow>& rows)
{
    combo->clear();
    for (const ListRow& row : rows)
        combo->addItem(row.code + QLatin1Char(' ') + row.plainName, row.code);
    combo->setCurrentIndex(-1);
}
} // namespace

TStockBillWindow::TStockBillWindow(TFormDM& dm, Interaction& ui, const BillDescriptor& descriptor,
                                   const BillLayout& layout, QWidget* parent)
    : TGoodsBillWindow(dm, ui, descriptor, layout, parent)
{
    // Department and handler open the summary's row: the header row is
    // full with the warehouses on a small screen.
    int place = 0;
    // place runs on across the calls, so the first label and box take positions 0 and 1 and the
    // second pair takes 2 and 3, ahead of what the row already holds.
    auto combo = [this, &place](const char* name, const QString& caption, int width) {
        textRow()->insertWidget(place++, new QLabel(caption, this));
        auto* box = new QComboBox(this);
        box->setObjectName(QString::fromLatin1(name));
        box->setMinimumContentsLength(width);
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        setWidgetTag(box, 9);
        textRow()->insertWidget(place++, box);
        return box;
    };
    DBLookupComboboxEh_BM = combo("DBLookupComboboxEh_BM", QStringLiteral("部  门："), 10);
    DBLookupComboboxEh_JBR = combo("DBLookupComboboxEh_JBR", QStringLiteral("经办人："), 8);
    try {
        fillCombo(DBLookupComboboxEh_BM, openDepartmentList(m_dm.main(), m_dm.state(), ListMode::Permitted));
    } catch (const std::exception&) {
        // an empty list; the save names the missing department
    }
    // A choice is stored by the window's own rules (departmentChosen,
    // handlerChosen); the lists follow the bill.
    connect(DBLookupComboboxEh_BM, &QComboBox::activated, this, &TStockBillWindow::departmentChosen);
    connect(DBLookupComboboxEh_JBR, &QComboBox::activated, this, &TStockBillWindow::handlerChosen);
    HeaderBinder& b = binder();
    b.codeShown(DBLookupComboboxEh_BM, QStringLiteral("BMBM"));
    // Both codes are watched because the list depends on the department and the selection on the
    // handler.
    b.watch({QStringLiteral("BMBM"), QStringLiteral("JBRBM")}, [this] { showHandlers(); });
    // Names of codes the bill took by default follow them.
    b.watch({QStringLiteral("CKBM"), QStringLiteral("DCCKBM"), QStringLiteral("DRCKBM"), QStringLiteral("BMBM"),
             QStringLiteral("JBRBM")},
            [this] { nameDefaultCodes(); });
}

void TStockBillWindow::addHeaderWidget(QWidget* widget)
{
    QHBoxLayout* row = headerRow();
    // Inserts before the last item. With five items the widget goes to index 4 and the stretch
    // moves to 5, so widgets added one after another keep their order. For an empty row qMax turns
    // -1 into 0.
    row->insertWidget(qMax(0, row->count() - 1), widget);
}

void TStockBillWindow::fillHandlers(const QString& department)
{
    try {
        fillCombo(DBLookupComboboxEh_JBR, openHandlerList(m_dm.main(), department));
    } catch (const std::exception&) {
        // Drops the previous department's handlers, which must not be offered for the new one.
        DBLookupComboboxEh_JBR->clear();
    }
}

void TStockBillWindow::departmentChosen()
{
    BillDocument& doc = m_controller.document();
    if (!editable() || DBLookupComboboxEh_BM->currentIndex() < 0)
        return;
    const QString code = DBLookupComboboxEh_BM->currentData().toString();
    doc.setValue(QStringLiteral("BMBM"), code);
    doc.setValue(QStringLiteral("BMMC"), getNameByCode(m_dm.main(), QStringLiteral("BM_BM"), code).trimmed());
    // Gives the plain department list, without the extra entry showHandlers may append for an
    // outsider, so the search below really tests whether the handler belongs.
    fillHandlers(code);
    // The handler must belong to the department.
    const int i = DBLookupComboboxEh_JBR->findData(doc.text(QStringLiteral("JBRBM")));
    DBLookupComboboxEh_JBR->setCurrentIndex(i);
    // Code and name are cleared together, so the bill never pairs a blank code with the former
    // handler's name.
    if (i < 0) {
        doc.setValue(QStringLiteral("JBRBM"), QVariant());
        doc.setValue(QStringLiteral("JBRMC"), QVariant());
    }
}

void TStockBillWindow::handlerChosen()
{
    BillDocument& doc = m_controller.document();
    if (!editable() || DBLookupComboboxEh_JBR->currentIndex() < 0)
        return;
    const QString code = DBLookupComboboxEh_JBR->currentData().toString();
    doc.setValue(QStringLiteral("JBRBM"), code);
    doc.setValue(QStringLiteral("JBRMC"), getNameByCode(m_dm.main(), QStringLiteral("BM_YG"), code).trimmed());
}

void TStockBillWindow::showHandlers()
{
    const BillDocument& doc = m_controller.document();
    fillHandlers(doc.text(QStringLiteral("BMBM")));
    // A handler outside the department's list (the administrator, a former
    // employee) is shown as the bill holds it.
    const QString handler = doc.text(QStringLiteral("JBRBM"));
    // Appending the entry matters for old bills: without it the box would look blank although the
    // bill has a handler. An empty code adds nothing and normally leaves the box unselected.
    if (DBLookupComboboxEh_JBR->findData(handler) < 0 && !handler.isEmpty()) {
        QString name = doc.text(QStringLiteral("JBRMC"));
        // The bill may hold the operator's code before its name is filled in, so the name comes
        // from the login state.
        if (name.isEmpty() && handler == m_dm.state().operatorCode)
            name = m_dm.state().operatorName;
        DBLookupComboboxEh_JBR->addItem(handler + QLatin1Char(' ') + name, handler);
    }
    DBLookupComboboxEh_JBR->setCurrentIndex(DBLookupComboboxEh_JBR->findData(handler));
}

void TStockBillWindow::nameDefaultCodes()
{
    BillDocument& doc = m_controller.document();
    if (!editable())
        return;
    // Each row gives a code field, the name field it feeds and the table to look in. Several
    // warehouse fields share BM_CK.
    const struct {
        const char* code;
        const char* name;
        const char* table;
    } names[] = {{"CKBM", "CKMC", "BM_CK"},     {"DCCKBM", "DCCKMC", "BM_CK"}, {"DRCKBM", "DRCKMC", "BM_CK"},
                 {"BMBM", "BMMC", "BM_BM"},     {"JBRBM", "JBRMC", "BM_YG"}};
    const RecordSet& header = doc.header();
    for (const auto& n : names) {
        const QString code = QString::fromLatin1(n.code);
        const QString name = QString::fromLatin1(n.name);
        // Skips fields this kind of bill does not have, codes still empty and names already
        // present. A stored name is thus never overwritten, even if the table has since changed.
        // Writing a name does not start this again, since the watch lists only code fields.
        if (header.fieldIndex(code) < 0 || doc.text(code).isEmpty() || !doc.text(name).isEmpty())
            continue;
        try {
            doc.setValue(name, getNameByCode(m_dm.main(), QString::fromLatin1(n.table), doc.text(code)).trimmed());
        } catch (const std::exception&) {
            // the name stays empty; the save names the warehouses again
        }
    }
}

void TStockBillWindow::runHotKey(const QString& action)
{
    if (action == QLatin1String("focusDepartment")) {
        // The action counts as handled even when the box is disabled, so it does not fall through
        // to the base window.
        if (DBLookupComboboxEh_BM->isEnabled())
            DBLookupComboboxEh_BM->setFocus();
        return;
    }
    if (action == QLatin1String("focusHandler")) {
        if (DBLookupComboboxEh_JBR->isEnabled())
            DBLookupComboboxEh_JBR->setFocus();
        return;
    }
    if (action == QLatin1String("focusSummary")) {
        // The summary is filled by the save; the focus lets the clerk read or copy it.
        Edit_ZY->setFocus();
        return;
    }
    TGoodsBillWindow::runHotKey(action);
}

} // namespace lc::stock
