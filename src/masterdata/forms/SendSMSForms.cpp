/*
 * Builds three windows for text messages: account and template settings, a phrase picker, and a
 * bulk sender. In the bulk sender, a tree node, figure conditions and search text are joined into
 * one SQL condition that loads partners or cards by page. Ticked rows supply mobiles for a
 * separate number list, and btSendClick() passes that list and the text to sms::Client. The picker
 * hands its phrase back through chosenText() once accepted. Account settings travel through the
 * ini file and password store, so the client must reload after they change.
 */
#include "masterdata/forms/SendSMSForms.h"

#include "core/DataModule.h"
#include "core/Dates.h"
#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/RecordSet.h"
#include "core/WindowRegistry.h"
#include "core/forms/DataGrid.h"
#include "core/forms/FormHelpers.h"
#include "core/forms/PagerBar.h"
#include "core/forms/SearchBar.h"
#include "masterdata/Sms.h"
#include "masterdata/SmsLists.h"
#include "platform/HttpClient.h"
#include "platform/IniFile.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTableView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimeEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace lc {

namespace {

// Button ids equal the positions in items, so checkedId() can be stored as a setting and restored
// with check(). The group is returned through the reference and belongs to the box. Object names
// append the id: name "rbSendWay1" with id 2 gives "rbSendWay12".
QGroupBox* radioGroup(QWidget* owner, const QString& title, const QStringList& items, QButtonGroup*& group,
                      const char* name)
{
    auto* box = new QGroupBox(title, owner);
    box->setObjectName(QString::fromLatin1(name));
    auto* row = new QHBoxLayout(box);
    group = new QButtonGroup(box);
    group->setObjectName(QString::fromLatin1(name));
    for (int i = 0; i < items.size(); ++i) {
        auto* b = new QRadioButton(items.at(i), box);
        b->setObjectName(QString::fromLatin1(name) + QString::number(i));
        group->addButton(b, i);
        row->addWidget(b);
    }
    row->addStretch();
    return box;
}

// A stored id without a button falls back to id 0, so something is always checked: 5 in a group
// with ids 0 to 2 selects 0. The group must therefore have a button 0.
void check(QButtonGroup* group, int id)
{
    QAbstractButton* b = group->button(id);
    (b ? b : group->button(0))->setChecked(true);
}

const QString TermsOfUse = QStringLiteral(
    "一、发送前的准备\n"
    "1. 短信内容请以称呼开头，如“尊敬的会员：”或“尊敬的客户：”；以签名结尾，格式为“【您公司的简称】”。\n"
    "2. 各运营商屏蔽的敏感词不同，正式群发前请先给自己的手机发送一条，确认能收到。\n\n"
    "二、可以发送的内容\n"
    "办公通知、商家促销、汽车销售、协会社团、酒店、旅游、会员关怀、银行、物业管理等。\n\n"
    "三、责任\n"
    "因发送违反规定或法律的内容而产生的一切后果，由使用者自行承担。");

} // namespace

TFormSendSMS_Option::TFormSendSMS_Option(TFormDM& dm, Interaction&, QWidget* parent)
    : QDialog(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("TFormSendSMS_Option"));
    setWindowTitle(QStringLiteral("短信帐户设置"));
    auto* top = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    top->addLayout(left, 3);
    top->addLayout(right, 2);

    auto* account = new QGroupBox(QStringLiteral("短信帐户"), this);
    auto* grid = new QGridLayout(account);
    auto edit = [&](const char* name, const QString& label, int row) {
        auto* e = new QLineEdit(account);
        e->setObjectName(QString::fromLatin1(name));
        auto* l = new QLabel(label, account);
        l->setBuddy(e);
        grid->addWidget(l, row, 0);
        grid->addWidget(e, row, 1);
        return e;
    };
    UserIdEdit = edit("UserIdEdit", QStringLiteral("企业ID号："), 0);
    UserNameEdit = edit("UserNameEdit", QStringLiteral("账号："), 1);
    PwdMsk = edit("PwdMsk", QStringLiteral("密码："), 2);
    PwdMsk->setEchoMode(QLineEdit::Password);
    grid->addWidget(radioGroup(account, QStringLiteral("供应商"), {QStringLiteral("A类"), QStringLiteral("B类")},
                               rbProviderType, "rbProviderType"),
                    3, 0, 1, 2);
    left->addWidget(account);

    const QStringList ways{QStringLiteral("从不发送"), QStringLiteral("直接发送"), QStringLiteral("确认后发送")};
    // The editor and the button group come back through references into the members. The editor is
    // assigned before its event filter is installed, and eventFilter() recognises it by comparing
    // with those members.
    auto templateGroup = [&](const QString& title, QPlainTextEdit*& editor, const char* editorName,
                             QButtonGroup*& way, const char* wayName) {
        auto* box = new QGroupBox(title, this);
        auto* v = new QVBoxLayout(box);
        auto* l = new QLabel(QStringLiteral("短信内容："), box);
        editor = new QPlainTextEdit(box);
        editor->setObjectName(QString::fromLatin1(editorName));
        // Tab leaves the editor instead of inserting a tab character.
        editor->setTabChangesFocus(true);
        editor->installEventFilter(this);
        l->setBuddy(editor);
        v->addWidget(l);
        v->addWidget(editor);
        v->addWidget(radioGroup(box, QStringLiteral("发送方式"), ways, way, wayName));
        left->addWidget(box);
    };
    templateGroup(QStringLiteral("充值短信模版"), RichEdit1, "RichEdit1", rbSendWay1, "rbSendWay1");
    templateGroup(QStringLiteral("消费短信模版"), RichEdit2, "RichEdit2", rbSendWay2, "rbSendWay2");

    auto* vars = new QGroupBox(QStringLiteral("插入模版变量(双击)"), this);
    auto* vv = new QVBoxLayout(vars);
    ListBox1 = new QListWidget(vars);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    // The leading blanks are for display; ListBox1DblClick() trims them off before inserting.
    for (const QString& v : sms::templateVariables())
        ListBox1->addItem(QStringLiteral("   ") + v);
    vv->addWidget(ListBox1);
    right->addWidget(vars, 1);
    Memo1 = new QPlainTextEdit(TermsOfUse, this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    // Focus by click alone keeps this read-only text out of the Tab order while it can still be
    // selected and copied.
    Memo1->setFocusPolicy(Qt::ClickFocus);
    right->addWidget(Memo1, 1);
    BitBtn2 = new QPushButton(QStringLiteral("退出[&E]"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn2);
    right->addLayout(buttons);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::accept);
    connect(ListBox1, &QListWidget::itemDoubleClicked, this, [this] { ListBox1DblClick(); });
    // Gives a double click a target before either editor has had the focus; eventFilter() changes
    // it later.
    m_target = RichEdit1;
    EnterNavigator::install(this);

    const sms::Settings s = sms::loadSettings(dm.defaultIni(), sms::passwordStore());
    UserIdEdit->setText(s.userId);
    UserNameEdit->setText(s.userName);
    PwdMsk->setText(s.password);
    check(rbProviderType, s.providerType);
    check(rbSendWay1, s.sendWay1);
    check(rbSendWay2, s.sendWay2);
    // An empty stored template is shown as the default text. Since save() stores what the editors
    // show, closing the dialog makes that default the stored template.
    RichEdit1->setPlainText(s.content1.isEmpty() ? sms::defaultTopUpTemplate() : s.content1);
    RichEdit2->setPlainText(s.content2.isEmpty() ? sms::defaultConsumptionTemplate() : s.content2);
    resize(860, 600);
}

// Remembers which template editor had the focus last, because a double click in the variable list
// takes the focus away before the text is inserted. Enter is swallowed here and moves on to the
// next control, so it never puts a line break into a template.
bool TFormSendSMS_Option::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == RichEdit1 || watched == RichEdit2) {
        if (event->type() == QEvent::FocusIn)
            m_target = static_cast<QPlainTextEdit*>(watched);
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                focusNextChild();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFormSendSMS_Option::ListBox1DblClick()
{
    QListWidgetItem* item = ListBox1->currentItem();
    if (!item)
        return;
    m_target->textCursor().insertText(item->text().trimmed());
    m_target->setFocus();
}

// Runs once per dialog; m_saved turns later calls into no-ops.
void TFormSendSMS_Option::save()
{
    if (m_saved)
        return;
    m_saved = true;
    // Starts from the stored settings, so a field this dialog does not edit would keep its value.
    sms::Settings s = sms::loadSettings(m_dm.defaultIni(), sms::passwordStore());
    s.userId = UserIdEdit->text();
    s.userName = UserNameEdit->text();
    s.password = PwdMsk->text();
    s.providerType = rbProviderType->checkedId();
    s.content1 = RichEdit1->toPlainText().trimmed();
    s.sendWay1 = rbSendWay1->checkedId();
    s.content2 = RichEdit2->toPlainText().trimmed();
    s.sendWay2 = rbSendWay2->checkedId();
    sms::saveSettings(m_dm.defaultIni(), sms::passwordStore(), s);
}

// accept(), reject(), Esc and the title bar's close button all end here, so this one override is
// enough. It also means the dialog has no way to discard edits.
void TFormSendSMS_Option::done(int result)
{
    save(); // closing by any way stores everything
    QDialog::done(result);
}

// Returns after the dialog has closed and stored its values. A caller holding an sms::Client has
// to call reload() on it afterwards.
void showSmsAccountSettings(TFormDM& dm, Interaction& ui, QWidget* parent)
{
    TFormSendSMS_Option form(dm, ui, parent);
    form.exec();
}

// The two dialogs share a factory, while the bulk window is a plain QWidget and gets its own. That
// one dereferences r.dm and r.ui, so a request must carry both.
void registerSmsWindows(WindowRegistry& windows)
{
    windows.registerWindow(QStringLiteral("TFormSendSMS_Option"), dialogFactory<TFormSendSMS_Option>());
    windows.registerWindow(QStringLiteral("TFormSendSMS_Choice"), dialogFactory<TFormSendSMS_Choice>());
    windows.registerWindow(QStringLiteral("TFormSendSMS"), [](const WindowRequest& r) -> QWidget* {
        return new TFormSendSMS(*r.dm, *r.ui, r.parent);
    });
}


// --- the phrase picker -------------------------------------------------------------


namespace {

const QString Hint = QStringLiteral("提示");

// Returns the new button so the caller can connect it in the same statement. The owner deletes it.
QPushButton* button(QWidget* owner, QLayout* layout, const char* name, const QString& caption)
{
    auto* b = new QPushButton(caption, owner);
    b->setObjectName(QString::fromLatin1(name));
    layout->addWidget(b);
    return b;
}

} // namespace

TFormSendSMS_Choice::TFormSendSMS_Choice(TFormDM& dm, Interaction& ui, QWidget* parent)
    : QDialog(parent), m_dm(dm), m_ui(ui), m_phrases(std::make_unique<RecordSet>(&ui))
{
    setObjectName(QStringLiteral("TFormSendSMS_Choice"));
    setWindowTitle(QStringLiteral("常用短语选择"));
    auto* top = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    tv_lb = new QListWidget(this);
    tv_lb->setObjectName(QStringLiteral("tv_lb"));
    left->addWidget(tv_lb);
    Edit_LB = new QLineEdit(this);
    Edit_LB->setObjectName(QStringLiteral("Edit_LB"));
    Edit_LB->setPlaceholderText(QStringLiteral("分类名称"));
    left->addWidget(Edit_LB);
    auto* catButtons = new QHBoxLayout;
    connect(button(this, catButtons, "btAddLB", QStringLiteral("增加分类")), &QPushButton::clicked, this,
            &TFormSendSMS_Choice::btAddCategoryClick);
    connect(button(this, catButtons, "btDelLB", QStringLiteral("删除分类")), &QPushButton::clicked, this,
            &TFormSendSMS_Choice::btDeleteCategoryClick);
    left->addLayout(catButtons);
    top->addLayout(left, 1);

    auto* right = new QVBoxLayout;
    DBGridEh1 = new DataGrid(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setRecordSet(m_phrases.get());
    right->addWidget(DBGridEh1, 2);
    Memo_NR = new QPlainTextEdit(this);
    Memo_NR->setObjectName(QStringLiteral("Memo_NR"));
    right->addWidget(Memo_NR, 1);
    auto* rowButtons = new QHBoxLayout;
    // Making the appended row current empties the memo through showCurrentPhrase(). From then on,
    // typing goes into the new row through the textChanged handler below.
    connect(button(this, rowButtons, "btInsert", QStringLiteral("增加")), &QPushButton::clicked, this, [this] {
        if (m_phrases->isOpen()) {
            m_phrases->setCurrentRow(m_phrases->appendRow());
            Memo_NR->setFocus();
        }
    });
    connect(button(this, rowButtons, "btDelete", QStringLiteral("删除")), &QPushButton::clicked, this, [this] {
        if (m_phrases->currentRow() >= 0)
            m_phrases->deleteRow(m_phrases->currentRow());
    });
    connect(button(this, rowButtons, "btSave", QStringLiteral("保存[&S]")), &QPushButton::clicked, this,
            &TFormSendSMS_Choice::btSaveClick);
    rowButtons->addStretch();
    right->addLayout(rowButtons);
    CheckBox1 = new QCheckBox(QStringLiteral("在短信中加入本公司名称.地址.电话"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    right->addWidget(CheckBox1);
    auto* okRow = new QHBoxLayout;
    okRow->addStretch();
    connect(button(this, okRow, "btOK", QStringLiteral("选中[&O]")), &QPushButton::clicked, this,
            &TFormSendSMS_Choice::btChooseClick);
    connect(button(this, okRow, "btExit", QStringLiteral("退出[&E]")), &QPushButton::clicked, this, &QDialog::reject);
    right->addLayout(okRow);
    top->addLayout(right, 3);

    connect(tv_lb, &QListWidget::currentRowChanged, this, &TFormSendSMS_Choice::selectCategory);
    connect(DBGridEh1->view(), &QAbstractItemView::doubleClicked, this, &TFormSendSMS_Choice::btChooseClick);
    connect(m_phrases.get(), &RecordSet::currentRowChanged, this, &TFormSendSMS_Choice::showCurrentPhrase);
    // Each keystroke is copied to the current row, so the set and not the memo is what gets saved
    // or chosen. m_syncing blocks the copy while showCurrentPhrase() fills the memo. The row takes
    // 255 characters at most: of a text of 300, the memo still shows all but the row holds the
    // first 255.
    connect(Memo_NR, &QPlainTextEdit::textChanged, this, [this] {
        const int row = m_phrases->currentRow();
        if (m_syncing || row < 0)
            return;
        m_phrases->setValue(row, QStringLiteral("NR"), Memo_NR->toPlainText().left(255));
    });
    // Must follow the connects: the first category is loaded through the currentRowChanged signal.
    reloadCategories();
    resize(720, 480);
}

TFormSendSMS_Choice::~TFormSendSMS_Choice() = default;

// Refills the list with its signals blocked, so clearing and adding do not load phrases. They are
// unblocked before row 0 is selected, because that signal is what opens its phrases. m_category is
// -1 by then; otherwise selectCategory() could take row 0 for the one already open. With no
// categories left the phrase set is closed.
void TFormSendSMS_Choice::reloadCategories()
{
    m_category = -1;
    QSignalBlocker block(tv_lb);
    tv_lb->clear();
    tv_lb->addItems(sms::phraseCategories(m_dm.main()));
    block.unblock();
    if (tv_lb->count() > 0)
        tv_lb->setCurrentRow(0);
    else
        m_phrases->close();
}

// Ignores -1 and the row already open. Unsaved phrases are offered for saving before the set is
// opened again for the new category.
void TFormSendSMS_Choice::selectCategory(int row)
{
    if (row < 0 || row == m_category)
        return;
    if (m_phrases->isOpen() && m_phrases->hasPendingChanges() &&
        m_ui.ask(Hint, QStringLiteral("数据没有保存，现在保存吗？"), true))
        btSaveClick();
    // Assigned after the possible save, because btSaveClick() reopens the old category by way of
    // m_category.
    m_category = row;
    // The hook from the previous opening is passed back in and replaced by the one returned.
    m_hook = sms::openPhrases(*m_phrases, m_dm.main(), tv_lb->item(row)->text(), m_dm.state().operatorName, m_hook);
    // Called directly so that the memo matches the new set even if opening it emits no row change.
    showCurrentPhrase();
}

// setPlainText() emits textChanged at once, so m_syncing must be set around it. Otherwise merely
// showing a phrase would write it back and could mark the row as changed. Without a current row
// the memo is emptied.
void TFormSendSMS_Choice::showCurrentPhrase()
{
    m_syncing = true;
    const RecordRow row = m_phrases->current();
    Memo_NR->setPlainText(row.isValid() ? row.text(QStringLiteral("NR")) : QString());
    m_syncing = false;
}

void TFormSendSMS_Choice::btSaveClick()
{
    if (!m_phrases->isOpen())
        return;
    if (m_phrases->save(true)) {
        m_ui.message(Hint, QStringLiteral("保存成功！"));
        const int row = m_category;
        // selectCategory() ignores the row it already has, so the member is reset to force the
        // reopening. Called from reloadCategories(), row is -1 here and nothing is reopened.
        m_category = -1;
        selectCategory(row); // the database numbers new rows
    } else {
        m_ui.message(Hint, QStringLiteral("保存失败！原因：") + m_phrases->lastError(), MsgIcon::Warning);
    }
}

void TFormSendSMS_Choice::btAddCategoryClick()
{
    if (Edit_LB->text().trimmed().isEmpty())
        return;
    sms::addPhraseCategory(m_dm.main(), Edit_LB->text());
    Edit_LB->clear();
    // The first category becomes current afterwards, not the one just added.
    reloadCategories();
}

void TFormSendSMS_Choice::btDeleteCategoryClick()
{
    QListWidgetItem* item = tv_lb->currentItem();
    if (!item || !m_ui.ask(QStringLiteral("提示："), QStringLiteral("您确信要删除当前类别及其所属的短信吗?"), false))
        return;
    sms::deletePhraseCategory(m_dm.main(), item->text());
    // Closed before the reload, so selectCategory() does not ask to save edits in phrases whose
    // category has just been deleted.
    m_phrases->close();
    reloadCategories();
}

// Reached by the button and by a double click in the grid. The text comes from the row, so unsaved
// edits are included, already cut to 255 characters; the signature is added after that cut and can
// make the result longer. Accepting does not ask about unsaved rows, only reject() does.
void TFormSendSMS_Choice::btChooseClick()
{
    const RecordRow row = m_phrases->current();
    if (!row.isValid())
        return;
    m_chosen = row.text(QStringLiteral("NR"));
    if (CheckBox1->isChecked())
        m_chosen += sms::companySignature(m_dm.main());
    QDialog::accept();
}

// Esc, the exit button and the title bar's close button come through here. Returning without the
// base call keeps the dialog open with its edits.
void TFormSendSMS_Choice::reject()
{
    if (m_phrases->isOpen() && m_phrases->hasPendingChanges() &&
        !m_ui.ask(Hint, QStringLiteral("数据还没有保存，您确信要退出吗？"), false))
        return;
    QDialog::reject();
}

// --- the bulk window --------------------------------------------------------------

TFormSendSMS::TFormSendSMS(TFormDM& dm, Interaction& ui, QWidget* parent)
    : QWidget(parent), m_dm(dm), m_ui(ui), m_http(std::make_unique<HttpClient>()),
      m_partners(std::make_unique<RecordSet>(&ui)), m_cards(std::make_unique<RecordSet>(&ui))
{
    setObjectName(QStringLiteral("TFormSendSMS"));
    setWindowTitle(QStringLiteral("短信群发"));
    // The client works on *m_http, so that object has to exist first; the initialiser list creates
    // it.
    m_client = std::make_unique<sms::Client>(dm.defaultIni(), ui, *m_http);
    // Lets the client open the account dialog itself, with this window as the parent.
    m_client->setSettingsOpener([this] { showSmsAccountSettings(m_dm, m_ui, this); });
    m_http->setUserInputWhileWaiting(true);
    // Read before the tree is built: the top nodes are made with this number, and load() uses the
    // same one in its condition.
    m_birthdayDays = birthdayAlertDays(dm.defaultIni().readString(QStringLiteral("Public"), QStringLiteral("Birthdy_Alert_Days")));

    auto* split = new QSplitter(this);
    auto* top = new QHBoxLayout(this);
    top->setContentsMargins(4, 4, 4, 4);
    top->addWidget(split);

    tv1 = new QTreeWidget(split);
    tv1->setObjectName(QStringLiteral("tv1"));
    tv1->setHeaderHidden(true);
    for (const sms::RecipientNode& n : sms::recipientTopNodes(m_birthdayDays)) {
        auto* item = new QTreeWidgetItem(tv1, {n.caption});
        // Each node carries its kind in UserRole and its code in UserRole + 1. loadChildren() adds
        // a flag in UserRole + 2 once it has asked for the children.
        item->setData(0, Qt::UserRole, n.kind);
        item->setData(0, Qt::UserRole + 1, n.code);
        // Children are fetched on demand, so the arrow has to be forced on or an unloaded node
        // could not be expanded.
        item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    }

    auto* middle = new QWidget(split);
    auto* mv = new QVBoxLayout(middle);
    mv->setContentsMargins(0, 0, 0, 0);
    PanelTitle = new QLabel(middle);
    PanelTitle->setObjectName(QStringLiteral("PanelTitle"));
    mv->addWidget(PanelTitle);
    auto* figures = new QHBoxLayout;
    // The comparison is fixed per row: equal, greater, less. BitBtn1Click() passes the row index
    // as the operator, so this order has to match what figureConditions() expects.
    const QStringList ops{QStringLiteral("等于"), QStringLiteral("大于"), QStringLiteral("小于")};
    for (int i = 0; i < 3; ++i) {
        ComboBox_TJ[i] = new QComboBox(middle);
        ComboBox_TJ[i]->setObjectName(QStringLiteral("ComboBox_TJ%1").arg(i + 1));
        ComboBox_TJ[i]->addItems(sms::figureLabels());
        Edit_TJ[i] = new QLineEdit(middle);
        Edit_TJ[i]->setObjectName(QStringLiteral("Edit_TJ%1").arg(i + 1));
        Edit_TJ[i]->setMaximumWidth(90);
        figures->addWidget(ComboBox_TJ[i]);
        figures->addWidget(new QLabel(ops.at(i), middle));
        figures->addWidget(Edit_TJ[i]);
        // Connected after addItems(), which already changes the index from -1 to 0. An earlier
        // connection would run the lambda now, before m_search is created.
        connect(ComboBox_TJ[i], &QComboBox::currentIndexChanged, this, [this] { m_search->textEdit()->clear(); });
    }
    connect(button(middle, figures, "BitBtn1", QStringLiteral("汇总")), &QPushButton::clicked, this,
            &TFormSendSMS::BitBtn1Click);
    figures->addStretch();
    mv->addLayout(figures);
    m_search = new SearchBar(middle);
    m_search->setLive(false);
    mv->addWidget(m_search);
    // Page 0 holds the partners and page 1 the cards; nodeSelected() switches by these indexes.
    m_pages = new QStackedWidget(middle);
    DBGridEh1 = new DataGrid(m_pages);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setRecordSet(m_partners.get());
    DBGridEh2 = new DataGrid(m_pages);
    DBGridEh2->setObjectName(QStringLiteral("DBGridEh2"));
    DBGridEh2->setRecordSet(m_cards.get());
    m_pages->addWidget(DBGridEh1);
    m_pages->addWidget(DBGridEh2);
    mv->addWidget(m_pages, 1);
    auto* listButtons = new QHBoxLayout;
    connect(button(middle, listButtons, "btSelectAll", QStringLiteral("全选")), &QPushButton::clicked, this,
            [this] { tickAll(true); });
    connect(button(middle, listButtons, "btSelectNone", QStringLiteral("全撤")), &QPushButton::clicked, this,
            [this] { tickAll(false); });
    connect(button(middle, listButtons, "btADD", QStringLiteral("添加电话到[接收短信号码列表]中")), &QPushButton::clicked,
            this, &TFormSendSMS::btADDClick);
    listButtons->addStretch();
    mv->addLayout(listButtons);
    m_pager = new PagerBar(middle);
    mv->addWidget(m_pager);

    auto* right = new QWidget(split);
    auto* rv = new QVBoxLayout(right);
    rv->setContentsMargins(0, 0, 0, 0);
    m_listBox = new QGroupBox(QStringLiteral("接收短信号码(0个)"), right);
    auto* lv = new QVBoxLayout(m_listBox);
    tv2 = new QListWidget(m_listBox);
    tv2->setObjectName(QStringLiteral("tv2"));
    lv->addWidget(tv2);
    Edit_ADD = new QLineEdit(m_listBox);
    Edit_ADD->setObjectName(QStringLiteral("Edit_ADD"));
    Edit_ADD->setPlaceholderText(QStringLiteral("待添加手机号"));
    lv->addWidget(Edit_ADD);
    auto* numberButtons = new QHBoxLayout;
    connect(button(m_listBox, numberButtons, "tbADD", QStringLiteral("添加")), &QPushButton::clicked, this,
            &TFormSendSMS::tbADDClick);
    // Deleting a QListWidgetItem also takes it out of the list, and with nothing selected the
    // pointer is null and the delete does nothing.
    connect(button(m_listBox, numberButtons, "tbDelete", QStringLiteral("删除")), &QPushButton::clicked, this, [this] {
        delete tv2->currentItem();
        updateCount();
    });
    connect(button(m_listBox, numberButtons, "tbClear", QStringLiteral("清空")), &QPushButton::clicked, this, [this] {
        tv2->clear();
        updateCount();
    });
    lv->addLayout(numberButtons);
    rv->addWidget(m_listBox, 1);
    auto* contentBox = new QGroupBox(QStringLiteral("发送内容"), right);
    auto* cv = new QVBoxLayout(contentBox);
    Memo_Content = new QPlainTextEdit(contentBox);
    Memo_Content->setObjectName(QStringLiteral("Memo_Content"));
    Memo_Content->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Memo_Content, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu(this);
        // The captions must keep the order of companyInsertions(), since the action's index picks
        // the text: 0 name, 1 address, 2 telephone. The values are read when an action is chosen,
        // not when the menu opens.
        const QStringList captions{QStringLiteral("插入公司名称"), QStringLiteral("插入公司地址"), QStringLiteral("插入公司电话")};
        for (int i = 0; i < 3; ++i)
            menu.addAction(captions.at(i), this, [this, i] {
                Memo_Content->textCursor().insertText(sms::companyInsertions(m_dm.main()).at(i));
            });
        menu.exec(Memo_Content->mapToGlobal(at));
    });
    cv->addWidget(Memo_Content);
    auto* timing = new QHBoxLayout;
    // The date and time stay editable either way; btSendClick() reads them only when this box is
    // checked.
    CheckBox_DS = new QCheckBox(QStringLiteral("定时发送："), contentBox);
    CheckBox_DS->setObjectName(QStringLiteral("CheckBox_DS"));
    DateEdit1 = new QDateEdit(QDate::currentDate(), contentBox);
    DateEdit1->setObjectName(QStringLiteral("DateEdit1"));
    DateEdit1->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    TimeEdit1 = new QTimeEdit(QTime::currentTime(), contentBox);
    TimeEdit1->setObjectName(QStringLiteral("TimeEdit1"));
    TimeEdit1->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    timing->addWidget(CheckBox_DS);
    timing->addStretch();
    cv->addLayout(timing);
    auto* when = new QHBoxLayout;
    when->addWidget(DateEdit1, 1);
    when->addWidget(TimeEdit1, 1);
    cv->addLayout(when);
    auto* grid = new QGridLayout;
    struct Btn {
        const char* name;
        const char* caption;
        std::function<void()> run;
    };
    // One table for caption, object name and action. The account entry reloads the client after
    // the dialog closes, so the next request uses the new settings.
    const QList<Btn> buttons{
        {"btSend", "发送短信[&S]", [this] { btSendClick(); }},
        {"btChoice", "选择短语", [this] { btChoiceClick(); }},
        {"btSave", "保存短语", [this] { btSaveClick(); }},
        {"btClear", "清空内容", [this] { Memo_Content->clear(); }},
        {"btCheck", "内容检查", [this] { btCheckClick(); }},
        {"btOption", "帐户设置[&Z]", [this] { showSmsAccountSettings(m_dm, m_ui, this); m_client->reload(); }},
        {"btCount", "已发短信[&A]", [this] { m_client->showSentCount(); }},
        {"btBalance", "短信余量[&C]", [this] { m_client->showBalance(); }},
        {"btPassword", "修改密码[&M]", [this] { m_client->changePassword(); }},
        {"btExit", "退出[&E]", [this] { close(); }},
    };
    for (int i = 0; i < buttons.size(); ++i) {
        auto* b = new QPushButton(QString::fromUtf8(buttons.at(i).caption), contentBox);
        b->setObjectName(QString::fromLatin1(buttons.at(i).name));
        connect(b, &QPushButton::clicked, this, buttons.at(i).run);
        // Two buttons per row: index 5 goes to row 2, column 1.
        grid->addWidget(b, i / 2, i % 2);
    }
    cv->addLayout(grid);
    rv->addWidget(contentBox, 2);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 4);
    split->setStretchFactor(2, 2);
    split->setSizes({170, 700, 330});
    tv1->setMinimumWidth(150);
    right->setMinimumWidth(290);
    split->setCollapsible(0, false);
    split->setCollapsible(2, false);

    const LoginState& state = dm.state();
    PageState page;
    // The page size is stored under objectName() by closeEvent(), so the name must be set before
    // this and stay the same.
    page.pageSize = loadPageSize(dm.defaultIni(), objectName(), state, PagedListKind::SmsSending);
    m_pager->setPageSizeLimit(state.forcePaging, state.pageSizes[6]);
    m_pager->setState(page);
    m_pager->setLoader([this](PageState& s) { load(s); });
    connect(m_search, &SearchBar::searchRequested, this, [this] { m_pager->showPage(1); });
    connect(tv1, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) { nodeSelected(item); });
    connect(tv1, &QTreeWidget::itemExpanded, this, &TFormSendSMS::loadChildren);
    installEventFilter(this);
    // Has to come last: selecting the node runs nodeSelected(), which asks the pager for page 1
    // and so needs the grids, search bar, loader and connections in place.
    tv1->setCurrentItem(tv1->topLevelItem(0));
}

TFormSendSMS::~TFormSendSMS() = default;

// The window filters its own events. A key that the focused child ignores travels up to the
// window, so F1 reaches the search edit from there.
bool TFormSendSMS::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == this && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_F1) {
        m_search->textEdit()->setFocus();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Fills a node once, on selection, on expansion or during selectNode(). The flag is needed besides
// childCount(): a node that turned out empty would otherwise be queried each time.
void TFormSendSMS::loadChildren(QTreeWidgetItem* item)
{
    if (!item || item->childCount() > 0 || item->data(0, Qt::UserRole + 2).toBool())
        return;
    item->setData(0, Qt::UserRole + 2, true);
    const int kind = item->data(0, Qt::UserRole).toInt();
    // Kind 5 has a single level below its top node, so its children are not queried and get no
    // forced arrow.
    if (kind == 5 && item->parent())
        return;
    for (const sms::RecipientNode& n : sms::recipientChildren(m_dm.main(), kind, item->data(0, Qt::UserRole + 1).toString())) {
        auto* child = new QTreeWidgetItem(item, {n.caption});
        child->setData(0, Qt::UserRole, n.kind);
        child->setData(0, Qt::UserRole + 1, n.code);
        if (kind != 5)
            child->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    }
    if (item->childCount() == 0)
        item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
    // Expanding emits itemExpanded and enters this method again, where the guard at the top
    // returns at once.
    item->setExpanded(true);
}

// Selects a node by kind and code, loading levels as it goes; "*" means the top node itself. The
// search runs level by level and enters a child only if its code begins the wanted one. For
// "0102", a child "01" is queued and "02" is skipped, then "0102" is found below "01". Selecting
// also loads the list through nodeSelected(). It returns false and leaves the selection alone when
// nothing matches.
bool TFormSendSMS::selectNode(int kind, const QString& code)
{
    for (int i = 0; i < tv1->topLevelItemCount(); ++i) {
        QTreeWidgetItem* top = tv1->topLevelItem(i);
        if (top->data(0, Qt::UserRole).toInt() != kind)
            continue;
        if (code == QStringLiteral("*")) {
            tv1->setCurrentItem(top);
            return true;
        }
        QList<QTreeWidgetItem*> queue{top};
        while (!queue.isEmpty()) {
            QTreeWidgetItem* item = queue.takeFirst();
            loadChildren(item);
            for (int c = 0; c < item->childCount(); ++c) {
                QTreeWidgetItem* child = item->child(c);
                if (child->data(0, Qt::UserRole + 1).toString() == code) {
                    tv1->setCurrentItem(child);
                    return true;
                }
                if (code.startsWith(child->data(0, Qt::UserRole + 1).toString()))
                    queue << child;
            }
        }
    }
    return false;
}

// Copies the node into m_kind, m_code and m_cardView, which load() and shownSet() read. They must
// all be set before showPage(1) at the end, which starts the loading.
void TFormSendSMS::nodeSelected(QTreeWidgetItem* item)
{
    if (!item)
        return;
    m_kind = item->data(0, Qt::UserRole).toInt();
    m_code = item->data(0, Qt::UserRole + 1).toString();
    loadChildren(item);
    // Kinds count from 1 and the list from 0, so kind 3 reads entry 2. value() yields an empty
    // caption for a kind outside the list.
    m_nodeCaption = sms::recipientTopNodes(0).value(m_kind - 1).caption;
    // Kind 6 gets a fixed title instead of the caption built above with 0 days.
    if (m_kind == 6)
        m_nodeCaption = QStringLiteral("会员生日提醒");
    m_nodeCaption += QStringLiteral(" -> ") + (m_code == QStringLiteral("*") ? QStringLiteral("全部") : item->text(0));
    m_cardView = m_kind == 7;
    m_search->setFields(SearchBar::Kind::Partners, m_cardView ? 1 : 2);
    m_pages->setCurrentIndex(m_cardView ? 1 : 0);
    m_pager->showPage(1);
}

// Called by the pager, and reports the counts back through state. Both sets are closed first, so a
// refused kind or a failed query leaves an empty grid and not the rows of the previous node.
void TFormSendSMS::load(PageState& state)
{
    m_partners->close();
    m_cards->close();
    if (sms::recipientKindAllowed(m_dm.state(), m_kind)) {
        const QString alias = m_cardView ? QStringLiteral("B") : QString();
        // The && joins SqlCondition parts into one condition; it is not a boolean test. Cards get
        // the alias "B" in each part. m_figures was built without an alias and applies to partners
        // alone, so the card view passes an empty figure list.
        const SqlCondition where = sms::recipientCondition(m_kind, m_code, m_dm.state().serverToday, m_birthdayDays, alias) &&
                                   (m_cardView ? sms::figureConditions({}, alias) : m_figures) &&
                                   m_search->condition(m_dm.main().dialect(), alias);
        try {
            if (m_cardView)
                sms::openRecipientCards(*m_cards, m_dm.main(), where, state);
            else
                sms::openRecipientPartners(*m_partners, m_dm.main(), where, state);
        } catch (const db::DbError& e) {
            m_ui.message(Hint, e.message(), MsgIcon::Warning);
        }
    } else {
        // Zero counts keep the pager from showing the totals of the node selected before.
        state.recordCount = 0;
        state.pageCount = 0;
    }
    // The total appears in the title only when pageSize is 0: twelve rows then add "(共12条记录)".
    PanelTitle->setText(QStringLiteral("<< 当前目录：") + m_nodeCaption +
                        (state.pageSize == 0 ? QStringLiteral("(共%1条记录)").arg(state.recordCount) : QString()) +
                        QStringLiteral(" >>"));
}

// The typed figures take effect only here. They stay in m_figures when another node is chosen,
// until the button is pressed again.
void TFormSendSMS::BitBtn1Click()
{
    QList<sms::FigureCondition> rows;
    for (int i = 0; i < 3; ++i)
        rows.append({ComboBox_TJ[i]->currentIndex(), i, Edit_TJ[i]->text()});
    m_figures = sms::figureConditions(rows);
    m_pager->showPage(1);
}

// Ticking and adding both go through this, so they act on the grid that is visible.
RecordSet& TFormSendSMS::shownSet()
{
    return m_cardView ? *m_cards : *m_partners;
}

void TFormSendSMS::tickAll(bool ticked)
{
    sms::setAllTicks(shownSet(), ticked);
}

QStringList TFormSendSMS::recipients() const
{
    QStringList list;
    for (int i = 0; i < tv2->count(); ++i)
        list << tv2->item(i)->text();
    return list;
}

// The title does not follow the list by itself; call this after every change to tv2.
void TFormSendSMS::updateCount()
{
    m_listBox->setTitle(QStringLiteral("接收短信号码(%1个)").arg(tv2->count()));
}

// Reads the set load() opened last for the visible grid, so ticked rows should be added before
// turning the page or choosing another node.
void TFormSendSMS::btADDClick()
{
    tv2->addItems(sms::tickedMobiles(shownSet()));
    updateCount();
}

// A number already in the list is selected and focused instead of being added a second time.
void TFormSendSMS::tbADDClick()
{
    const QString number = Edit_ADD->text().trimmed();
    if (number.isEmpty())
        return;
    const QList<QListWidgetItem*> found = tv2->findItems(number, Qt::MatchExactly);
    if (!found.isEmpty()) {
        tv2->setCurrentItem(found.first());
        tv2->setFocus();
        return;
    }
    tv2->addItem(number);
    updateCount();
}

void TFormSendSMS::btSendClick()
{
    if (!m_ui.ask(Hint, QStringLiteral("您确信要发送短信吗?"), false))
        return;
    if (Memo_Content->toPlainText().isEmpty()) {
        m_ui.message(Hint, QStringLiteral("请先填写[发送内容]!"));
        return;
    }
    if (tv2->count() == 0) {
        m_ui.message(Hint, QStringLiteral("请先填写[接收短信号码]!"));
        return;
    }
    // Joined as "yyyy-MM-dd HH:mm:ss"; an empty string means no scheduled time.
    const QString sendTime = CheckBox_DS->isChecked()
                                 ? DateEdit1->date().toString(QStringLiteral("yyyy-MM-dd")) + u' ' +
                                       TimeEdit1->time().toString(QStringLiteral("HH:mm:ss"))
                                 : QString();
    const QStringList numbers = recipients();
    // The dialog lives on the stack, and its connection goes with it when the method returns.
    // Being window modal, it keeps the user from changing the list or the text during sending. A
    // run shorter than half a second need not show it at all.
    QProgressDialog progress(QStringLiteral("正在发送短信..."), QStringLiteral("取消"), 0, int(numbers.size()), this);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    // Cancelling works in two ways: this aborts the request under way, and the callback below
    // returns false to report that no more should follow.
    connect(&progress, &QProgressDialog::canceled, this, [this] { m_http->abort(); });
    m_client->reload();
    m_client->sendToNumbers(numbers, Memo_Content->toPlainText(), sendTime, [&progress](int done, int) {
        // For a modal progress dialog setValue() also processes events, so a click on cancel is
        // noticed before wasCanceled() is read.
        progress.setValue(done);
        return !progress.wasCanceled();
    });
}

void TFormSendSMS::btChoiceClick()
{
    TFormSendSMS_Choice choice(m_dm, m_ui, this);
    // The chosen phrase replaces the whole content rather than being inserted at the cursor.
    // Leaving the picker without a choice keeps the old text.
    if (choice.exec() == QDialog::Accepted && !choice.chosenText().isEmpty())
        Memo_Content->setPlainText(choice.chosenText());
}

void TFormSendSMS::btSaveClick()
{
    if (Memo_Content->toPlainText().isEmpty()) {
        m_ui.message(Hint, QStringLiteral("请先填写[发送内容]!"));
        return;
    }
    sms::savePhrase(m_dm.main(), Memo_Content->toPlainText(), m_dm.state().operatorName);
    m_ui.message(Hint, QStringLiteral("保存成功!"));
}

void TFormSendSMS::btCheckClick()
{
    const QString report = sms::lengthReport(Memo_Content->toPlainText());
    // An empty report means there is nothing to tell, so no message appears.
    if (!report.isEmpty())
        m_ui.message(Hint, report);
}

void TFormSendSMS::closeEvent(QCloseEvent* event)
{
    // The key is objectName(), the same one the constructor loads from. The value comes from the
    // pager, so a size changed during use is the one remembered.
    savePageSize(m_dm.defaultIni(), objectName(), m_pager->state().pageSize);
    QWidget::closeEvent(event);
}

} // namespace lc
