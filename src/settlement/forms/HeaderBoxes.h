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
}

namespace lc::settlement {

// The department, handler and (optionally) settlement-method boxes of a
// bill without partner (the fund transfer, the prepaid expense and its
// amortisation): choosing writes the code and the name; the handler list
// follows the department; read() shows the header; takeDefaultNames()
// fills the names of default codes before a save.
class HeaderBoxes : public QObject {
    Q_OBJECT
public:
    HeaderBoxes(TFormDM& dm, bills::BillDocument& doc, QWidget* window, const QList<int>& methodTypes = {});
    QComboBox* department() const { return DBLookupComboboxEh_BM; }
    QComboBox* handler() const { return DBLookupComboboxEh_JBR; }
    QComboBox* settlement() const { return DBLookupComboboxEh_JSFS; } // nullptr without methods
    void read();
    void takeDefaultNames();

Q_SIGNALS:
    void changed();

private:
    bool take(QComboBox* box, const char* codeField, const char* nameField);
    void fillHandlers(const QString& department);

    TFormDM& m_dm;
    bills::BillDocument& m_doc;
    QComboBox* DBLookupComboboxEh_BM = nullptr;
    QComboBox* DBLookupComboboxEh_JBR = nullptr;
    QComboBox* DBLookupComboboxEh_JSFS = nullptr;
};

} // namespace lc::settlement
