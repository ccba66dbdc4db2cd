#pragma once

#include "bills/forms/BillWindow.h"
#include "settlement/OtherBills.h"

class QComboBox;
class QLabel;
class QLineEdit;

namespace lc::bills {
class PartnerBillHeader;
}

namespace lc::settlement {

class HeaderBoxes;

// A bill whose lines name subjects of the chart of accounts: the subject
// code is typed into its column (any subject of the window's list) or
// chosen from the list with the column's button. The base of the income,
// expense and prepaid-expense windows.
class TSubjectBillWindow : public bills::TBillWindow {
    Q_OBJECT
public:
    // `accountClass`: the class (1..5) the subject picker opens on.
    TSubjectBillWindow(TFormDM& dm, Interaction& ui, const BillDescriptor& descriptor, QList<SubjectRow> subjects,
                       const QString& accountClass, const QString& itemCaption, QWidget* parent);
    const QList<SubjectRow>& subjects() const { return m_subjects; }
    // The subject column's button: the list of the window's subjects.
    void chooseSubjectClick();

protected:
    void runHotKey(const QString& action) override;
    void prepareGrid() override;

private:
    bool takeSubject(int row, const QString& code);
    QList<SubjectRow> m_subjects;
    QString m_class;
};

// 收入单 and 支出单: one window class over the income's or the expense's
// description: the optional partner with its balances, department,
// handler, the money due and settled now, the settlement method, and the
// subject lines.
class TFormJS_SRD : public TSubjectBillWindow {
    Q_OBJECT
public:
    TFormJS_SRD(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr);
    bills::PartnerBillHeader* header() const { return m_header; }

protected:
    bills::PartnerBillHeader* m_header = nullptr;
    TFormJS_SRD(TFormDM& dm, Interaction& ui, const OtherMoneyKind& kind, QWidget* parent);
    void runHotKey(const QString& action) override;

private:
    const OtherMoneyKind& m_kind;
    QLabel* stZJE = nullptr;
    QLineEdit* DBEdit_XS = nullptr; // 本次现收 / 本次现付 (XJS)
};

class TFormJS_ZCD : public TFormJS_SRD {
    Q_OBJECT
public:
    TFormJS_ZCD(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr);
};

// 待摊费用发生单: the prepaid-expense subjects, the settlement method and
// the amounts to amortise; 摊销历程 lists a line's amortisations.
class TFormJS_FSD : public TSubjectBillWindow {
    Q_OBJECT
public:
    TFormJS_FSD(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr);
    HeaderBoxes* header() const { return m_boxes; }
    // 摊销历程(&C): the current line's approved amortisations.
    void btTXLCClick();

protected:
    void runHotKey(const QString& action) override;

private:
    HeaderBoxes* m_boxes = nullptr;
    QLabel* stZJE = nullptr;
};

} // namespace lc::settlement
