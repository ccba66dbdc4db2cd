#pragma once
// The SMS windows: the account settings (TFormSendSMS_Option), the bulk
// sending window (TFormSendSMS) and the phrase picker (TFormSendSMS_Choice),
// over the client and the recipient lists of masterdata/Sms*.h.

#include "core/PagedList.h"

#include <QDialog>
#include <QWidget>

#include <memory>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTimeEdit;
class QTreeWidget;
class QTreeWidgetItem;
class QStackedWidget;

namespace lc {

class DataGrid;
class HttpClient;
class Interaction;
class PagerBar;
class RecordSet;
class SearchBar;
class TFormDM;
class WindowRegistry;
namespace sms {
class Client;
class PhraseBook;
class RecipientList;
} // namespace sms

// "短信帐户设置": the account, the provider kind and the two automatic
// messages' templates and send ways; everything is stored when it closes.
class TFormSendSMS_Option : public QDialog {
    Q_OBJECT
public:
    TFormSendSMS_Option(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr);

    void done(int result) override;
    // A double-click on the variable list: the item goes in at the caret of
    // the template editor entered last.
    void ListBox1DblClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void save();

    TFormDM& m_dm;
    bool m_saved = false;
    QLineEdit* UserIdEdit;
    QLineEdit* UserNameEdit;
    QLineEdit* PwdMsk;
    QButtonGroup* rbProviderType;
    QPlainTextEdit* RichEdit1;
    QButtonGroup* rbSendWay1;
    QPlainTextEdit* RichEdit2;
    QButtonGroup* rbSendWay2;
    QListWidget* ListBox1;
    QPlainTextEdit* Memo1;
    QPushButton* BitBtn2;
    QPlainTextEdit* m_target;
};

// "常用短语选择": the phrase library by category; "选中[&O]" closes with the
// chosen text.
class TFormSendSMS_Choice : public QDialog {
    Q_OBJECT
public:
    TFormSendSMS_Choice(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr);
    ~TFormSendSMS_Choice() override;

    QString chosenText() const { return m_chosen; }
    RecordSet& phrases() { return *m_phrases; }

    void selectCategory(int row);
    void btSaveClick();
    void btAddCategoryClick();
    void btDeleteCategoryClick();
    void btChooseClick();
    void reject() override; // asks about unsaved phrases

private:
    void reloadCategories();
    void showCurrentPhrase();

    TFormDM& m_dm;
    Interaction& m_ui;
    std::unique_ptr<RecordSet> m_phrases;
    int m_hook = 0;
    int m_category = -1;
    bool m_syncing = false;
    QString m_chosen;
    QListWidget* tv_lb;
    DataGrid* DBGridEh1;
    QPlainTextEdit* Memo_NR;
    QLineEdit* Edit_LB;
    QCheckBox* CheckBox1;
};

// "短信群发": recipients picked in the tree and the lists, a recipient list,
// the text, and the sending through the client.
class TFormSendSMS : public QWidget {
    Q_OBJECT
public:
    TFormSendSMS(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr);
    ~TFormSendSMS() override;

    RecordSet& partners() { return *m_partners; }
    RecordSet& cards() { return *m_cards; }
    QStringList recipients() const;
    // Selects the node with this kind and code (expanding its parents' children).
    bool selectNode(int kind, const QString& code);

    void BitBtn1Click(); // 汇总
    void btADDClick();
    void tbADDClick();
    void btSendClick();
    void btChoiceClick();
    void btSaveClick();
    void btCheckClick();
    void tickAll(bool ticked);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void nodeSelected(QTreeWidgetItem* item);
    void loadChildren(QTreeWidgetItem* item);
    void load(PageState& state);
    void updateCount();
    RecordSet& shownSet();

    TFormDM& m_dm;
    Interaction& m_ui;
    std::unique_ptr<HttpClient> m_http;
    std::unique_ptr<sms::Client> m_client;
    std::unique_ptr<RecordSet> m_partners;
    std::unique_ptr<RecordSet> m_cards;
    int m_kind = 1;
    QString m_code = QStringLiteral("*");
    QString m_nodeCaption;
    bool m_cardView = false;
    int m_birthdayDays = 0;
    SqlCondition m_figures;
    QTreeWidget* tv1;
    QLabel* PanelTitle;
    QComboBox* ComboBox_TJ[3];
    QLineEdit* Edit_TJ[3];
    SearchBar* m_search;
    DataGrid* DBGridEh1;
    DataGrid* DBGridEh2;
    QStackedWidget* m_pages;
    PagerBar* m_pager;
    QGroupBox* m_listBox;
    QListWidget* tv2;
    QLineEdit* Edit_ADD;
    QPlainTextEdit* Memo_Content;
    QCheckBox* CheckBox_DS;
    QDateEdit* DateEdit1;
    QTimeEdit* TimeEdit1;
};

// Opens the settings modally (ShowSMSAccountSettings).
void showSmsAccountSettings(TFormDM& dm, Interaction& ui, QWidget* parent);

void registerSmsWindows(WindowRegistry& windows);

} // namespace lc
