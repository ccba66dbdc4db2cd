#pragma once
// The member windows: the member list "VIP会员管理" (TFormHY), the card issue
// "发放会员卡" (TFormHY_Card_Sale), the card list "会员卡清单"
// (TFormHY_Card_List) and the card dialog "会员卡号输入" (TFormInputCard)
// behind inputMemberCard. Rules live in masterdata/MemberList.h,
// masterdata/MemberCardAdmin.h and engines/MemberCards.h; the bills they open
// are bills/forms/MemberBillForms.h's.

#include "core/PagedList.h"
#include "masterdata/forms/ListWindowBase.h"
#include "print/PrintJob.h"
#include "print/ReportTemplate.h"

#include <QDialog>

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace lc {

class DataGrid;
class MemberCardIssue;
class MemberCardList;
class MemberList;
class PagerBar;
struct PickerWindows;
class RecordNavigator;
class SearchBar;
class WindowRegistry;

namespace reports {

class TFormHY : public ListWindowBase {
    Q_OBJECT
public:
    TFormHY(TFormDM& dm, Interaction& ui, WindowHost* host, QWidget* parent = nullptr);
    ~TFormHY() override;

    MemberList& members();
    QCheckBox* birthdays() const { return CheckBox1; }
    QLineEdit* leadDays() const { return Edit_Birthdy_Alert_Dates; }
    QCheckBox* showSums() const { return CheckBox2; }
    // The member of the current row ("" without one).
    QString currentCode();

    void tbHZClick();
    void tbTJClick();
    void tbCardSaleClick();
    void tbCZClick();
    void tbDFClick();
    void tbCardListClick();
    void tbPrintClick();
    void tbExcelClick();
    // The member's consumption record (double click).
    void showConsumption();

protected:
    void loadTree() override;
    void addCategory() override;
    void applyFilters() override;
    QString exportTitle() const override;
    void saveSettings(IniFile& ini) override;
    void currentRowShown(int row) override;

private:
    bool lacks(const char* right);
    void reloadPage();
    void showTotals();

    QCheckBox* CheckBox1 = nullptr;
    QLineEdit* Edit_Birthdy_Alert_Dates = nullptr;
    QCheckBox* CheckBox2 = nullptr;
    SqlCondition m_extra;
};

class TFormHY_Card_Sale : public QDialog {
    Q_OBJECT
public:
    // An empty code starts a new member.
    TFormHY_Card_Sale(TFormDM& dm, Interaction& ui, const QString& memberCode, QWidget* parent = nullptr);
    ~TFormHY_Card_Sale() override;

    MemberCardIssue& issue() { return *m_issue; }
    QLineEdit* edit(const QString& field) const;
    QComboBox* category() const { return DBLookupComboboxEh_HYLB; }
    QComboBox* level() const { return DBLookupComboboxEh_HYJB; }
    DataGrid* cards() const { return DBGridEh1; }
    RecordNavigator* navigator() const { return DBNavigator1; }

    // True when saved.
    bool save(bool silent);
    void tbWriteClick();
    void tbCZClick();
    // 打印[&P]: saved silently first, then printed through the card print
    // format "HYK" (previewed when the format says so).
    void tbPrintClick();
    // 格式[&G]: the print-format setup of the cards.
    void tbPrintFormatClick();
    void btChoiceWldwClick();
    // The cards' printout over the member (SQL_WLDW) and its cards
    // (SQL_CARD); "HYJB" prints the level chosen in the window.
    std::unique_ptr<print::PrintJob> makeCardPrintJob(print::ReportTemplate tpl, int rowsPerPage);
    static inline const QString kCardPrintKind = QStringLiteral("HYK");

protected:
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;

private:
    void loadMember(const QString& code);
    void showMember();
    QLineEdit* boundEdit(const QString& field);

    TFormDM& m_dm;
    Interaction& m_ui;
    std::unique_ptr<MemberCardIssue> m_issue;
    QList<std::pair<QLineEdit*, QString>> m_edits;
    QComboBox* DBLookupComboboxEh_HYLB = nullptr;
    QComboBox* DBLookupComboboxEh_HYJB = nullptr;
    QComboBox* m_price = nullptr;
    QComboBox* m_sex = nullptr;
    QCheckBox* m_autoLevel = nullptr;
    DataGrid* DBGridEh1 = nullptr;
    RecordNavigator* DBNavigator1 = nullptr;
    bool m_showing = false;
    bool m_closing = false;
};

class TFormHY_Card_List : public QDialog {
    Q_OBJECT
public:
    TFormHY_Card_List(TFormDM& dm, Interaction& ui, const SqlCondition& condition, QWidget* parent = nullptr);
    ~TFormHY_Card_List() override;

    MemberCardList& list() { return *m_list; }
    DataGrid* grid() const { return DBGridEh1; }
    PagerBar* pager() const { return m_pager; }
    SearchBar* searchBar() const { return m_search; }

protected:
    void done(int result) override;

private:
    TFormDM& m_dm;
    Interaction& m_ui;
    std::unique_ptr<MemberCardList> m_list;
    SearchBar* m_search = nullptr;
    DataGrid* DBGridEh1 = nullptr;
    RecordNavigator* DBNavigator1 = nullptr;
    PagerBar* m_pager = nullptr;
};

class TFormInputCard : public QDialog {
    Q_OBJECT
public:
    TFormInputCard(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr);

    QLineEdit* Edit_Card = nullptr;
    QLineEdit* Edit_Code = nullptr;
    QLineEdit* Edit_Name = nullptr;
    QLineEdit* LabeledEdit_Old = nullptr;
    QLineEdit* LabeledEdit_New = nullptr;
    QLineEdit* LabeledEdit_Veryfy = nullptr;
    QPushButton* btOK = nullptr;

    // The member accepted for the card ("" until one is found) and the card.
    const QString& memberCode() const { return m_member; }
    const QString& cardNo() const { return m_card; }
    QString figure(const char* field) const; // Edit_CZ ... as shown

    void checkCard();
    void btReadClick();
    void btSendClick();
    void btFillClick();
    void btExchangeClick();
    void btChangePassClick();
    void btClearPassClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool lookUpMember();
    bool lacks(const char* right);
    // The focus back on the button that opened a window, now closed.
    void backFromWindow(const QString& button);
    // 充值 and 兑分: the right, the bill for the member, the figures read again.
    using MemberBillOpener = void (*)(TFormDM&, Interaction&, const QString&, QWidget*);
    void openMemberBill(const char* right, MemberBillOpener open, const QString& button);

    TFormDM& m_dm;
    Interaction& m_ui;
    QString m_member;
    QString m_card;
    QString m_checked; // the text of the last check
    QList<std::pair<QLineEdit*, QString>> m_figures;
    bool m_readOnShow = true;
};

// "VIP会员管理" in the window registry; the card dialog of inputMemberCard.
void registerMemberWindows(WindowRegistry& windows, PickerWindows& pickers, TFormDM& dm);

} // namespace reports
} // namespace lc
