#pragma once

#include <QList>
#include <QObject>

class QComboBox;
class QWidget;

namespace lc {
class TFormDM;
}
namespace lc::bills {
class BillDocument;
class HeaderBinder;
} // namespace lc::bills

namespace lc::settlement {

// The department, handler and (optionally) settlement-method boxes of a
// bill without partner (the fund transfer, the prepaid expense and its
// amortisation), bound to the header's codes and names through the
// window's binder; the handler list follows the department, and a code the
// program set (a new bill's default) takes its name from its list.
class HeaderBoxes : public QObject {
    Q_OBJECT
public:
    HeaderBoxes(TFormDM& dm, bills::BillDocument& doc, bills::HeaderBinder& binder, QWidget* window,
                const QList<int>& methodTypes = {});
    QComboBox* department() const { return DBLookupComboboxEh_BM; }
    QComboBox* handler() const { return DBLookupComboboxEh_JBR; }
    QComboBox* settlement() const { return DBLookupComboboxEh_JSFS; } // nullptr without methods
private:
    void takeDefaultNames();
    void fillHandlers(const QString& department);

    TFormDM& m_dm;
    bills::BillDocument& m_doc;
    QComboBox* DBLookupComboboxEh_BM = nullptr;
    QComboBox* DBLookupComboboxEh_JBR = nullptr;
    QComboBox* DBLookupComboboxEh_JSFS = nullptr;
};

} // namespace lc::settlement
