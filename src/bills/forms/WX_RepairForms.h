#pragma once

#include "bills/BillDocument.h"
#include "bills/Repair.h"
#include "bills/forms/HeaderBinder.h"

#include <QDialog>
#include <QHash>

#include <memory>

class QLineEdit;
class QComboBox;
class QCheckBox;
class QDateEdit;
class QLabel;
class QPushButton;

namespace lc {
class DataGrid;
class Interaction;
class RecordNavigator;
class RecordSet;
class TFormDM;
} // namespace lc

namespace lc::bills {

// Prints a repair bill through its format "WXD" (preview or printer, then
// "打印完成！" unless `tellDone` is false); failures are shown. Checks the
// Print right. True when the bill was shown or printed.
bool printRepairBill(TFormDM& dm, Interaction& ui, const QString& id, QWidget* parent, bool tellDone = true);

// 维修登记: registers a device (customer, device, serial, fault); a serial
// sold before fills the customer, the device and the warranty. Editable only
// while the bill waits for repair. Default.ini [WXD]: the key ContinueAdd
// holds "打印维修单" and PrintBill holds "继续登记" (swapped names kept for
// files written before).
class TFormSH_InputWXD : public QDialog {
    Q_OBJECT
public:
    // An empty number starts a new registration.
    TFormSH_InputWXD(TFormDM& dm, Interaction& ui, const QString& billNo, QWidget* parent = nullptr);

    bool loadBill(const QString& id);
    bool addNewId();
    bool save();
    void btSaveClick();
    void btDeleteClick();
    void btPrintClick();
    void serialEntered();
    void customerEntered();
    void goodsEntered();
    // A free-text box with a look-up table: none keeps the text (the unit
    // opens the picker), one takes its name, several open the picker.
    void textEntered(const QString& field);
    // The picker button beside a box (editable only): the customer picker
    // (kind KH), the goods picker (single choice) or the box's code table;
    // the choice is entered as a typed code would be.
    void pickerClicked(const QString& field);
    QPushButton* pickerButton(const char* field) const { return m_pickerButtons.value(QLatin1String(field)); }
    QString billNo() const { return m_id; }
    bool editable() const { return m_editable; }
    QLineEdit* edit(const char* field) const;
    QCheckBox* inWarranty() const { return m_inWarrantyBox; }

protected:
    void done(int result) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void takeCustomer(const QVariantMap& partner);
    void takeDevice(const QVariantMap& goods);
    // A new registration under `id` (empty: the next number drawn).
    bool startNew(const QString& id);
    // The number box left after typing: the typed bill is loaded, a number
    // not stored yet starts a new registration under it, an empty box or a
    // refused number leaves no bill open.
    void numberLeft();
    // No bill open: every input empty and disabled.
    void clearBill();
    // Whether a box holds a change not saved yet (editable bills only).
    bool hasUnsavedEdits();
    // m_header into the inputs (through the binder), then read back.
    void showHeader();
    // The inputs' values into m_header, as the desk saves them.
    void readHeader();

    TFormDM& m_dm;
    Interaction& m_ui;
    RepairDesk m_desk;
    QString m_id;
    bool m_isNew = false;
    bool m_editable = false;
    bool m_numberTyped = false; // the number box was typed in since it was last left
    QVariantMap m_header; // the bill as the desk loads and saves it
    QVariantMap m_shown;  // as last shown, for the unsaved-changes question
    // The inputs' values: a document of the repair kind whose one header row
    // the binder keeps in step with the boxes, the date, the store and the
    // warranty box.
    BillDocument m_values;
    std::unique_ptr<HeaderBinder> m_binder; // before the document goes
    QLineEdit* m_number;
    QDateEdit* m_date;
    QComboBox* m_storeBox;
    QHash<QString, QLineEdit*> m_edits;
    QHash<QString, QPushButton*> m_pickerButtons; // by the field of their box
    QCheckBox* m_inWarrantyBox;
    QCheckBox* m_printAfterSaveBox;
    QCheckBox* m_continueBox;
    QPushButton* m_saveButton;
    QPushButton* m_deleteButton;
};

// 维修领料: the parts and fee lines of a bill in repair. Nothing is written
// on opening: the available quantity is the stock plus this bill's parts;
// the save gives the old parts back and issues the new ones together.
class TFormSH_GetGoods : public QDialog {
    Q_OBJECT
public:
    TFormSH_GetGoods(TFormDM& dm, Interaction& ui, const QString& billNo, bool editable, QWidget* parent = nullptr);
    ~TFormSH_GetGoods() override;

    DataGrid* grid() const { return m_grid; }
    // Enters a goods code or initials into a row (appends a row at the end).
    bool enterGoods(int row, const QString& text);
    // Enters a colour code or name into a row; a colour-stock goods takes
    // the store's cost of that colour.
    bool enterColour(int row, const QString& text);
    void appendLine();
    // A blank line after `after` (the grid's row keys and "+"); -1 after a
    // line still without goods.
    int addLineAfter(int after);
    void deleteLine();
    // The goods column's button: goods from the store's stock, each on a
    // line of its own.
    void pickGoods(int row);
    // The colour column's button.
    void pickColour(int row);
    // 表栏(&B): the operator's column layout "WXD".
    void btTableColumnClick();
    bool save();
    QList<RepairPart> lines() const;
    // The footer under a column ("合  计" under the goods code).
    QString footerText(const QString& field) const;

protected:
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void putLine(int row, const RepairPart& part);
    RepairPart lineAt(int row) const;
    void renumber();

    TFormDM& m_dm;
    Interaction& m_ui;
    RepairDesk m_desk;
    QString m_id, m_store;
    bool m_editable;
    bool m_filling = false;
    bool m_changed = false;
    RecordSet* m_set = nullptr;
    DataGrid* m_grid = nullptr;
    RecordNavigator* m_navigator = nullptr;
};

// 收款取机: the payment for a finished repair and the hand-back.
class TFormSH_ReceiveMoney : public QDialog {
    Q_OBJECT
public:
    TFormSH_ReceiveMoney(TFormDM& dm, Interaction& ui, const QString& billNo, QWidget* parent = nullptr);

    QLineEdit* reduction() const { return m_reductionEdit; }
    QLineEdit* received() const { return m_receivedEdit; }
    QComboBox* method() const { return m_method; }
    void btOKClick();
    // "结算金额分配(&F)": a type-9 method's split (TFormAssignJE, mode 1);
    // the payment becomes the split's total.
    void btAssignJEClick();
    QString changeText() const;
    QString openText() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void recalc();
    QList<RepairPayment::Line> m_split; // the split lines, while the payment is their total
    bool m_taking = false;              // the split's total is being put into the payment box
    QPushButton* m_splitButton = nullptr;

    TFormDM& m_dm;
    Interaction& m_ui;
    RepairDesk m_desk;
    QString m_id;
    Decimal m_total;
    QLineEdit *m_reductionEdit, *m_receivedEdit;
    QLabel *m_totalLabel, *m_dueLabel, *m_changeLabel, *m_openLabel;
    QComboBox* m_method;
};

} // namespace lc::bills
