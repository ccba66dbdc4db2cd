/*
 * Lets the user edit the station's list of account sets and runs the database tools on the
 * selected one. m_entries is the working copy that the grid model and the tab fields both read and
 * change; reload() replaces it from the registry and then refreshes grid, fields and caption. Grid
 * edits are stored by the model and field edits by commitEdits(), both through m_setup. Handlers
 * that work on the selected set call currentEntry(), which commits pending field edits first and
 * returns an entry with xh 0 when no row is selected.
 */
#include "accountset/forms/ZT_SetupForm.h"

#include "accountset/forms/ZT_UpdateDBForm.h"
#include "core/db/DbError.h"
#include "core/forms/FormHelpers.h"
#include "platform/ProgramHome.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHostAddress>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkInterface>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSysInfo>
#include <QTabWidget>
#include <QTableView>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace lc::accountset {

namespace {

// The local static is built on first use, so a manager can be set before any window exists, and
// all windows share it. Until one is set the std::function is empty and tests false, which keeps
// btUserManager disabled.
TFormZT_Setup::LoginManager& loginManager()
{
    static TFormZT_Setup::LoginManager manager;
    return manager;
}

// The values index titles in headerData() and widths in buildWidgets(), so a column added or moved
// here needs the same change there. ColCount stays last because it sizes both arrays.
enum Column { ColXH, ColName, ColDate, ColSqlite, ColPostgres, ColDefault, ColHeadOffice, ColDetail, ColCount };

// Shows the wait cursor for as long as a local variable lives, early returns included. Qt stacks
// override cursors, so each one set needs exactly one restore. The variable needs a name: an
// unnamed temporary would end with its own statement.
struct RestoreCursor {
    RestoreCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~RestoreCursor() { QApplication::restoreOverrideCursor(); }
};

} // namespace

// The list of the registry as the grid shows it; every edit goes to the
// registry at once through the window.
class AccountSetListModel : public QAbstractTableModel {
public:
    explicit AccountSetListModel(TFormZT_Setup& form) : QAbstractTableModel(&form), m_form(form) {}

    // The table is flat, so a valid parent has no rows; otherwise Qt would take every cell for the
    // root of another table.
    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_form.m_entries.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : ColCount; }

    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        if (o != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        static const char* titles[ColCount] = {"序号", "账套名称", "建账日期", "SQLite", "PostgreSQL",
                                               "黙认账套", "总店账套", "说明"};
        return QString::fromUtf8(titles[section]);
    }

    // Number and date fall through to the default and can only be selected. The check columns are
    // not editable, so a click reaches setData() with CheckStateRole instead of opening an editor.
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
        switch (index.column()) {
        case ColName:
        case ColDetail:
            return f | Qt::ItemIsEditable;
        case ColSqlite:
        case ColPostgres:
        case ColDefault:
        case ColHeadOffice:
            return f | Qt::ItemIsUserCheckable;
        default:
            return f;
        }
    }

    // Check columns answer only the check role and text columns only the text roles. The empty
    // variant matters for the check role, because a valid value there would make the view draw a
    // box in a text cell.
    QVariant data(const QModelIndex& index, int role) const override
    {
        const AccountSetEntry& e = m_form.m_entries.at(index.row());
        auto check = [](bool on) { return on ? Qt::Checked : Qt::Unchecked; };
        if (role == Qt::CheckStateRole) {
            switch (index.column()) {
            // Both type boxes are drawn from dbType, so exactly one of them is ticked: 0 ticks
            // SQLite, any other value PostgreSQL.
            case ColSqlite: return check(e.dbType == 0);
            case ColPostgres: return check(e.dbType != 0);
            case ColDefault: return check(e.isDefault);
            case ColHeadOffice: return check(e.ztType == 0);
            default: return {};
            }
        }
        if (role == Qt::TextAlignmentRole && index.column() == ColXH)
            return int(Qt::AlignCenter);
        if (role != Qt::DisplayRole && role != Qt::EditRole)
            return {};
        switch (index.column()) {
        case ColXH: return e.xh;
        case ColName: return e.name;
        case ColDate: return e.created.isValid() ? e.created.toString(QStringLiteral("yyyy/MM/dd")) : QString();
        case ColDetail: return e.detail;
        default: return {};
        }
    }

    // Changes the entry in m_entries first and stores it afterwards. If the store throws, reload()
    // reads the registry again, so the grid does not go on showing a value that was not saved.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        AccountSetEntry& e = m_form.m_entries[index.row()];
        const bool on = role == Qt::CheckStateRole && value.toInt() == Qt::Checked;
        try {
            switch (index.column()) {
            case ColName:
                if (role != Qt::EditRole)
                    return false;
                // Trimming comes before the cut, so leading blanks do not use up any of the 30
                // characters.
                e.name = value.toString().trimmed().left(30);
                break;
            case ColDetail:
                if (role != Qt::EditRole)
                    return false;
                e.detail = value.toString().left(100);
                break;
            case ColSqlite:
            case ColPostgres:
                if (role != Qt::CheckStateRole)
                    return false;
                // The two boxes act as one choice, and unticking one selects the other. Unticking
                // SQLite compares false == false, so dbType becomes 1; ticking it compares false
                // == true, so dbType becomes 0.
                e.dbType = (index.column() == ColPostgres) == on ? 1 : 0;
                break;
            case ColHeadOffice:
                if (role != Qt::CheckStateRole)
                    return false;
                e.ztType = on ? 0 : 1;
                break;
            case ColDefault:
                if (role != Qt::CheckStateRole)
                    return false;
                // The default mark goes through setDefault() instead of store(), and the list is
                // read again so that the marks of the other rows match the registry too. reload()
                // replaces m_entries, so e must not be used after it.
                m_form.m_setup->setDefault(e.xh, on);
                m_form.reload(index.row());
                return true;
            default:
                return false;
            }
            m_form.m_setup->store(e);
        } catch (const db::DbError& ex) {
            m_form.m_setup->ui().message(QStringLiteral("提示"), QStringLiteral("保存失败！原因：") + ex.message(),
                                         MsgIcon::Warning);
            m_form.reload(index.row());
            return false;
        }
        // The whole row is announced because one click on a type box changes two cells.
        Q_EMIT dataChanged(this->index(index.row(), 0), this->index(index.row(), ColCount - 1));
        // The caption contains the name and the visible tab depends on dbType, so both have to
        // follow the edit.
        m_form.ShowDatabase();
        return true;
    }

    // The two Qt calls are protected, so the window asks for a reset through this method. A reset
    // also drops the grid's current index, which is why reload() selects a row afterwards.
    void reset()
    {
        beginResetModel();
        endResetModel();
    }

private:
    TFormZT_Setup& m_form;
};

// Windows already open are not told: they test the manager again in ShowDatabase(), at the next
// row change or reload.
void TFormZT_Setup::setLoginManager(LoginManager manager)
{
    loginManager() = std::move(manager);
}

// m_setup is created in the initializer list because buildWidgets() already reads the data folder
// from it. The widgets in turn must exist before reload() fills them.
TFormZT_Setup::TFormZT_Setup(const ProgramHome& home, db::Database& registry, const IniFile& defaultIni,
                             Interaction& ui, SetupOrigin origin, const LoginState* user, QWidget* parent)
    : QDialog(parent), m_setup(std::make_unique<AccountSetSetup>(home, registry, defaultIni, ui, origin, user))
{
    setObjectName(QStringLiteral("FormZT_Setup"));
    setWindowTitle(QStringLiteral("账套管理"));
    buildWidgets();
    EnterNavigator::install(this);
    reload(0);
    // Before a login, the first opening offers the registry's own password.
    if (origin == SetupOrigin::LoginDialog)
        m_setup->offerRegistryPassword();
}

TFormZT_Setup::~TFormZT_Setup() = default;

// The signals of the input fields are connected at the end. Adding the first item moves
// Combo_LineNo from index -1 to 0 and emits currentIndexChanged, which would otherwise call
// commitEdits() while the window is still being built.
void TFormZT_Setup::buildWidgets()
{
    resize(900, 600);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(12, 12, 12, 12);
    root->setSpacing(8);

    auto* navigator = new QHBoxLayout;
    btAdd = new QPushButton(QStringLiteral("+ 新增"), this);
    btAdd->setObjectName(QStringLiteral("btAdd"));
    btDelete = new QPushButton(QStringLiteral("- 删除"), this);
    btDelete->setObjectName(QStringLiteral("btDelete"));
    btTest = new QPushButton(QStringLiteral("测试连接"), this);
    btTest->setObjectName(QStringLiteral("btTest"));
    navigator->addWidget(btAdd);
    navigator->addWidget(btDelete);
    navigator->addStretch();
    navigator->addWidget(btTest);
    root->addLayout(navigator);

    Grid_ZT = new QTableView(this);
    Grid_ZT->setObjectName(QStringLiteral("Grid_ZT"));
    m_model = new AccountSetListModel(*this);
    Grid_ZT->setModel(m_model);
    Grid_ZT->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid_ZT->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid_ZT->verticalHeader()->setVisible(false);
    Grid_ZT->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                             | QAbstractItemView::AnyKeyPressed);
    Grid_ZT->horizontalHeader()->setStretchLastSection(true);
    const int widths[ColCount] = {48, 180, 96, 70, 96, 76, 76, 120};
    for (int c = 0; c < ColCount; ++c)
        Grid_ZT->setColumnWidth(c, widths[c]);
    Grid_ZT->setMinimumHeight(170);
    root->addWidget(Grid_ZT, 1);
    // setModel() gives the grid a new selection model, so this connection must come after it and
    // would have to be made again if the model were replaced.
    connect(Grid_ZT->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TFormZT_Setup::currentRowChanged);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));

    // SQLite files.
    TabSheet_SQLite = new QWidget(PageControl1);
    TabSheet_SQLite->setObjectName(QStringLiteral("TabSheet_SQLite"));
    auto* lite = new QVBoxLayout(TabSheet_SQLite);
    lbDataFolder = new QLabel(QStringLiteral("系统默认的数据库存放位置是 ") + m_setup->home().accountSetDir(),
                              TabSheet_SQLite);
    lbDataFolder->setObjectName(QStringLiteral("lbDataFolder"));
    lbDataFolder->setWordWrap(true);
    lite->addWidget(lbDataFolder);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(new QLabel(QStringLiteral("数据库文件："), TabSheet_SQLite));
    Edit_DBName1 = new QLineEdit(TabSheet_SQLite);
    Edit_DBName1->setObjectName(QStringLiteral("Edit_DBName1"));
    Edit_DBName1->setMaxLength(200);
    Edit_DBName1->setPlaceholderText(QStringLiteral("文件名(存放在上述位置)或完整路径"));
    fileRow->addWidget(Edit_DBName1, 1);
    btBrowse = new QPushButton(QStringLiteral("浏览..."), TabSheet_SQLite);
    btBrowse->setObjectName(QStringLiteral("btBrowse"));
    fileRow->addWidget(btBrowse);
    lite->addLayout(fileRow);
    lite->addStretch();

    // PostgreSQL databases.
    TabSheet_PostgreSQL = new QWidget(PageControl1);
    TabSheet_PostgreSQL->setObjectName(QStringLiteral("TabSheet_PostgreSQL"));
    auto* pg = new QHBoxLayout(TabSheet_PostgreSQL);
    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Edit_Server = new QLineEdit(TabSheet_PostgreSQL);
    Edit_Server->setObjectName(QStringLiteral("Edit_Server"));
    Edit_Server->setMaxLength(50);
    Edit_Server->setPlaceholderText(QStringLiteral("主机名或IP[,端口]"));
    Edit_User = new QLineEdit(TabSheet_PostgreSQL);
    Edit_User->setObjectName(QStringLiteral("Edit_User"));
    Edit_User->setMaxLength(50);
    Edit_Pass = new QLineEdit(TabSheet_PostgreSQL);
    Edit_Pass->setObjectName(QStringLiteral("Edit_Pass"));
    Edit_Pass->setEchoMode(QLineEdit::Password);
    Edit_Pass->setMaxLength(50);
    Edit_DBName2 = new QLineEdit(TabSheet_PostgreSQL);
    Edit_DBName2->setObjectName(QStringLiteral("Edit_DBName2"));
    Edit_DBName2->setMaxLength(50);
    Edit_TimeOut = new QSpinBox(TabSheet_PostgreSQL);
    Edit_TimeOut->setObjectName(QStringLiteral("Edit_TimeOut"));
    // setValue() clamps to this range, so a stored timeout of 900 would be shown as 600.
    Edit_TimeOut->setRange(0, 600);
    Combo_LineNo = new QComboBox(TabSheet_PostgreSQL);
    Combo_LineNo->setObjectName(QStringLiteral("Combo_LineNo"));
    // The numbers 1 to 5 sit at the indexes 0 to 4, hence the minus one in fillEdits() and the
    // plus one in commitEdits().
    for (int i = 1; i <= 5; ++i)
        Combo_LineNo->addItem(QString::number(i));
    form->addRow(QStringLiteral("服务器："), Edit_Server);
    form->addRow(QStringLiteral("用户名："), Edit_User);
    form->addRow(QStringLiteral("密  码："), Edit_Pass);
    form->addRow(QStringLiteral("数据库："), Edit_DBName2);
    form->addRow(QStringLiteral("链接超时(秒)："), Edit_TimeOut);
    form->addRow(QStringLiteral("解析线路："), Combo_LineNo);
    pg->addLayout(form, 3);
    auto* side = new QVBoxLayout;
    Memo_Host = new QPlainTextEdit(TabSheet_PostgreSQL);
    Memo_Host->setObjectName(QStringLiteral("Memo_Host"));
    Memo_Host->setReadOnly(true);
    QStringList addresses;
    // IPv6 and loopback addresses are passed over. The text below takes the first two that remain,
    // by position; value() gives an empty string for a missing one, so with a single address the
    // last line has only its label.
    for (const QHostAddress& a : QNetworkInterface::allAddresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback())
            addresses << a.toString();
    Memo_Host->setPlainText(QStringLiteral("计算机名：") + QSysInfo::machineHostName() + QStringLiteral("\n本  地IP：")
                            + addresses.value(0) + QStringLiteral("\n互联网IP：") + addresses.value(1));
    side->addWidget(Memo_Host);
    btUserManager = new QPushButton(QStringLiteral("PostgreSQL数据库登录用户维护"), TabSheet_PostgreSQL);
    btUserManager->setObjectName(QStringLiteral("btUserManager"));
    btUserManager->setEnabled(bool(loginManager()));
    side->addWidget(btUserManager);
    pg->addLayout(side, 2);

    TabSheet_Help = new QWidget(PageControl1);
    TabSheet_Help->setObjectName(QStringLiteral("TabSheet_Help"));
    auto* help = new QVBoxLayout(TabSheet_Help);
    auto* text = new QTextBrowser(TabSheet_Help);
    text->setPlainText(QStringLiteral(
        "1. 点击[+ 新增]增加一个账套，在列表中填写账套名称，勾选数据库类型(SQLite或PostgreSQL)。\n"
        "2. SQLite账套：填写数据库文件名(存放在DATA文件夹下)或用[浏览...]选择完整路径。\n"
        "   PostgreSQL账套：填写服务器、用户名、密码和数据库名称(字母、数字和下划线)。\n"
        "3. 点击[测试连接]检查数据库能否连接；[创建正式数据库]创建不含演示资料的新账套，\n"
        "   [创建演示数据库]创建带演示资料的账套。重新创建已有账套前需要输入管理员密码。\n"
        "4. 勾选[黙认账套]的账套在登录时预先选中；所有修改立即保存。"));
    help->addWidget(text);

    PageControl1->addTab(TabSheet_SQLite, QStringLiteral("SQLite数据库"));
    PageControl1->addTab(TabSheet_PostgreSQL, QStringLiteral("PostgreSQL数据库"));
    PageControl1->addTab(TabSheet_Help, QStringLiteral("操作方法"));
    root->addWidget(PageControl1);

    Panel_Button = new QWidget(this);
    Panel_Button->setObjectName(QStringLiteral("Panel_Button"));
    auto* buttons = new QHBoxLayout(Panel_Button);
    buttons->setContentsMargins(0, 0, 0, 0);
    btCreateFormal = new QPushButton(QStringLiteral("创建正式数据库"), Panel_Button);
    btCreateFormal->setObjectName(QStringLiteral("btCreateFormal"));
    // Both create buttons lead to btCreateClick(), which tells them apart by this tag: 0 for the
    // formal database, 1 for the demonstration one.
    setWidgetTag(btCreateFormal, 0);
    btCreateDemo = new QPushButton(QStringLiteral("创建演示数据库"), Panel_Button);
    btCreateDemo->setObjectName(QStringLiteral("btCreateDemo"));
    setWidgetTag(btCreateDemo, 1);
    btMaintain = new QPushButton(AccountSetSetup::maintenanceCaption(0), Panel_Button);
    btMaintain->setObjectName(QStringLiteral("btMaintain"));
    btUpgrade = new QPushButton(QStringLiteral("升级数据库"), Panel_Button);
    btUpgrade->setObjectName(QStringLiteral("btUpgrade"));
    btClose = new QPushButton(QStringLiteral("关闭"), Panel_Button);
    btClose->setObjectName(QStringLiteral("btClose"));
    // Push buttons in a QDialog start as auto-default, and Enter in an input field could then
    // trigger one of them.
    for (QPushButton* b : {btAdd, btDelete, btTest, btBrowse, btUserManager, btCreateFormal, btCreateDemo,
                           btMaintain, btUpgrade, btClose}) {
        b->setAutoDefault(false);
        b->setMinimumWidth(b->sizeHint().width() + 16);
    }
    buttons->addWidget(btCreateFormal);
    buttons->addWidget(btCreateDemo);
    buttons->addWidget(btMaintain);
    buttons->addWidget(btUpgrade);
    buttons->addStretch();
    buttons->addWidget(btClose);
    root->addWidget(Panel_Button);

    connect(btAdd, &QPushButton::clicked, this, &TFormZT_Setup::btAddClick);
    connect(btDelete, &QPushButton::clicked, this, &TFormZT_Setup::btDeleteClick);
    connect(btTest, &QPushButton::clicked, this, &TFormZT_Setup::btTestClick);
    connect(btBrowse, &QPushButton::clicked, this, &TFormZT_Setup::btBrowseClick);
    connect(btUserManager, &QPushButton::clicked, this, &TFormZT_Setup::btUserManagerClick);
    connect(btCreateFormal, &QPushButton::clicked, this, &TFormZT_Setup::btCreateClick);
    connect(btCreateDemo, &QPushButton::clicked, this, &TFormZT_Setup::btCreateClick);
    connect(btMaintain, &QPushButton::clicked, this, &TFormZT_Setup::btMaintainClick);
    connect(btUpgrade, &QPushButton::clicked, this, &TFormZT_Setup::btUpgradeClick);
    connect(btClose, &QPushButton::clicked, this, &QDialog::accept);
    // editingFinished comes on Enter or when the field loses focus, so a record is stored once per
    // finished field and not at each keystroke.
    for (QLineEdit* e : {Edit_DBName1, Edit_Server, Edit_User, Edit_Pass, Edit_DBName2})
        connect(e, &QLineEdit::editingFinished, this, &TFormZT_Setup::commitEdits);
    connect(Edit_TimeOut, &QSpinBox::editingFinished, this, &TFormZT_Setup::commitEdits);
    connect(Combo_LineNo, &QComboBox::currentIndexChanged, this, &TFormZT_Setup::commitEdits);
}

// An invalid index has row -1, and a row beyond m_entries also gives -1, so callers may use any
// result from 0 up as an index into the list.
int TFormZT_Setup::currentRow() const
{
    const int row = Grid_ZT->currentIndex().row();
    return row >= 0 && row < m_entries.size() ? row : -1;
}

// A row outside the list is ignored. Moving to another row runs currentRowChanged(), which
// overwrites the tab fields, so text not yet committed is lost.
void TFormZT_Setup::selectRow(int row)
{
    if (row >= 0 && row < m_entries.size())
        Grid_ZT->setCurrentIndex(m_model->index(row, ColName));
}

// Refills the tab fields as well, so a caller that wants to keep typed text must run commitEdits()
// first.
void TFormZT_Setup::reload(int keepRow)
{
    try {
        m_entries = m_setup->entries();
    } catch (const db::DbError& e) {
        m_entries.clear();
        m_setup->ui().message(QStringLiteral("提示"), QStringLiteral("读取账套配置信息失败！原因：") + e.message(),
                              MsgIcon::Warning);
    }
    m_model->reset();
    // Keeps the position as far as possible: when the last of five rows was deleted, keepRow 4
    // becomes 3. qBound() needs a maximum not below the minimum, so an empty list is left out.
    if (!m_entries.isEmpty())
        selectRow(qBound(0, keepRow, int(m_entries.size()) - 1));
    // Selecting a row can already do this through currentRowChanged(), but an empty list selects
    // none, and then these calls clear the fields and the title.
    fillEdits();
    ShowDatabase();
}

void TFormZT_Setup::currentRowChanged()
{
    fillEdits();
    ShowDatabase();
}

void TFormZT_Setup::fillEdits()
{
    // The combo box also emits currentIndexChanged for changes made in code. The flag makes
    // commitEdits() ignore that signal, so merely showing a record does not store it.
    m_filling = true;
    const int row = currentRow();
    // With no row selected a default entry is shown, so the values of the previous set do not stay
    // in the fields.
    const AccountSetEntry e = row >= 0 ? m_entries.at(row) : AccountSetEntry{};
    Edit_DBName1->setText(e.dbName1);
    Edit_Server->setText(e.serverName);
    Edit_User->setText(e.userId);
    Edit_Pass->setText(e.userPass);
    Edit_DBName2->setText(e.dbName2);
    Edit_TimeOut->setValue(e.timeOut);
    // A line number outside the list shows as the nearest one: 0 selects item 1 and 9 selects item
    // 5.
    Combo_LineNo->setCurrentIndex(qBound(1, e.lineNo, 5) - 1);
    // btAdd is not in this list, so a set can still be added when there is none.
    for (QWidget* w : std::initializer_list<QWidget*>{PageControl1, Panel_Button, btDelete, btTest})
        w->setEnabled(row >= 0);
    m_filling = false;
}

// Takes the row from the grid, so it has to run before the current row moves. A mouse click on
// another row meets this, because the field loses focus before the grid handles the click.
void TFormZT_Setup::commitEdits()
{
    const int row = currentRow();
    if (m_filling || row < 0)
        return;
    AccountSetEntry& e = m_entries[row];
    // The changes go into a copy and reach m_entries only after store() has returned. After a
    // failure the fields still differ from the entry, so the next commit tries again.
    AccountSetEntry edited = e;
    edited.dbName1 = Edit_DBName1->text().trimmed();
    edited.serverName = Edit_Server->text().trimmed();
    edited.userId = Edit_User->text().trimmed();
    // Unlike the other texts the password is not trimmed, since blanks can belong to it.
    edited.userPass = Edit_Pass->text();
    edited.dbName2 = Edit_DBName2->text().trimmed();
    edited.timeOut = Edit_TimeOut->value();
    edited.lineNo = Combo_LineNo->currentIndex() + 1;
    // The signal also comes when a field is left without a change, and this comparison saves the
    // registry write. Name and type are not compared, as they are edited in the grid.
    if (edited.dbName1 == e.dbName1 && edited.serverName == e.serverName && edited.userId == e.userId
        && edited.userPass == e.userPass && edited.dbName2 == e.dbName2 && edited.timeOut == e.timeOut
        && edited.lineNo == e.lineNo)
        return;
    try {
        m_setup->store(edited);
        e = edited;
    } catch (const db::DbError& ex) {
        m_setup->ui().message(QStringLiteral("提示"), QStringLiteral("保存失败！原因：") + ex.message(),
                              MsgIcon::Warning);
    }
}

// Returns a copy, so a later reload() cannot alter the entry a tool is working with. When the
// commit fails, the copy holds the values from before the edit.
AccountSetEntry TFormZT_Setup::currentEntry()
{
    commitEdits();
    const int row = currentRow();
    return row >= 0 ? m_entries.at(row) : AccountSetEntry{};
}

// Shows the tab that matches the current set's type and hides the other. Without a row only the
// title changes; the tabs stay as they were, disabled by fillEdits().
void TFormZT_Setup::ShowDatabase()
{
    const int row = currentRow();
    if (row < 0) {
        setWindowTitle(QStringLiteral("账套管理"));
        return;
    }
    const AccountSetEntry& e = m_entries.at(row);
    const QString caption = QStringLiteral("请配置[") + e.name + QStringLiteral("]数据库");
    setWindowTitle(QStringLiteral("账套管理 - ") + caption);
    const bool server = e.dbType != 0;
    QWidget* shown = server ? TabSheet_PostgreSQL : TabSheet_SQLite;
    QWidget* hidden = server ? TabSheet_SQLite : TabSheet_PostgreSQL;
    // The kind's tab is shown before the other is hidden, so that the tab
    // widget never falls back to the usage tab on its own.
    const bool onHelp = PageControl1->currentWidget() == TabSheet_Help;
    PageControl1->setTabVisible(PageControl1->indexOf(shown), true);
    PageControl1->setTabText(PageControl1->indexOf(shown), caption);
    // A user who is reading the usage tab stays on it while moving through the rows.
    if (!onHelp)
        PageControl1->setCurrentWidget(shown);
    PageControl1->setTabVisible(PageControl1->indexOf(hidden), false);
    btMaintain->setText(AccountSetSetup::maintenanceCaption(e.dbType));
    btUserManager->setEnabled(server && bool(loginManager()));
}

// --- the handlers -----------------------------------------------------------------------

void TFormZT_Setup::btAddClick()
{
    // reload() below overwrites the fields, so the pending edits of the current row are stored
    // first.
    commitEdits();
    try {
        const AccountSetEntry e = m_setup->appendNew();
        // xh counts from 1 and rows from 0, so a new set with xh 4 is selected in row 3. This
        // relies on the list being in xh order without gaps.
        reload(e.xh - 1);
    } catch (const db::DbError& ex) {
        m_setup->ui().message(QStringLiteral("提示"), QStringLiteral("保存失败！原因：") + ex.message(),
                              MsgIcon::Warning);
        return;
    }
    Grid_ZT->setFocus();
    Grid_ZT->edit(m_model->index(currentRow(), ColName));
}

void TFormZT_Setup::btDeleteClick()
{
    const int row = currentRow();
    // The row is tested first, so the question is not asked when nothing is selected.
    if (row < 0 || !m_setup->ui().ask(QStringLiteral("提示"), QStringLiteral("删除当前记录吗？")))
        return;
    try {
        m_setup->remove(m_entries.at(row).xh);
    } catch (const db::DbError& ex) {
        m_setup->ui().message(QStringLiteral("提示"), QStringLiteral("删除失败！原因：") + ex.message(),
                              MsgIcon::Warning);
    }
    // Runs after a failed removal too. Passing the old row selects the set that moved up into its
    // place, or the last one.
    reload(row);
}

void TFormZT_Setup::btBrowseClick()
{
    const QString file = fileChooser().openFileName(this, QStringLiteral("选择数据库"),
                                                    m_setup->home().accountSetDir(),
                                                    QStringLiteral("SQLite files (*.db *.sqlite);;All files (*)"));
    if (file.isEmpty())
        return;
    Edit_DBName1->setText(file);
    // setText() does not emit editingFinished, so the chosen file has to be committed here.
    commitEdits();
}

void TFormZT_Setup::btTestClick()
{
    // Commits first, so the test uses what is in the fields even if the click did not take the
    // focus from them.
    const AccountSetEntry e = currentEntry();
    if (e.xh == 0)
        return;
    RestoreCursor cursor;
    m_setup->testConnection(e);
}

void TFormZT_Setup::btCreateClick()
{
    const AccountSetEntry e = currentEntry();
    if (e.xh == 0)
        return;
    // sender() is set only while a signal is calling this slot, so the method has to be reached
    // through a button and not by a direct call.
    const bool demo = widgetTag(qobject_cast<QWidget*>(sender())) == 1;
    RestoreCursor cursor;
    m_setup->create(e, demo);
}

void TFormZT_Setup::btMaintainClick()
{
    const AccountSetEntry e = currentEntry();
    if (e.xh == 0)
        return;
    m_setup->maintain(e);
}

void TFormZT_Setup::btUpgradeClick()
{
    const AccountSetEntry e = currentEntry();
    if (e.xh == 0)
        return;
    // Declared before the window, which uses it by reference: locals are destroyed in reverse
    // order, so the database outlives the window.
    std::unique_ptr<db::Database> db = m_setup->openForUpgrade(e);
    if (!db)
        return;
    // Read before the window is built, so a registry error ends the upgrade with a message and no
    // window opens.
    schema::SchemaDictionary dictionary;
    try {
        dictionary = Registry(m_setup->registry()).dictionary();
    } catch (const db::DbError& ex) {
        m_setup->ui().message(QStringLiteral("提示"), QStringLiteral("读取数据字典失败！原因：") + ex.message(),
                              MsgIcon::Warning);
        return;
    }
    TFormZT_UpdateDB window(*db, &m_setup->registry(), std::move(dictionary), m_setup->home().root(),
                            m_setup->ui(), true, this);
    window.exec();
    // The list is read again whatever the window returned, and the same row stays selected.
    reload(currentRow());
}

void TFormZT_Setup::btUserManagerClick()
{
    const AccountSetEntry e = currentEntry();
    // Repeats the conditions that enable the button. The manager must be tested before the call
    // below, as calling an empty std::function throws.
    if (e.xh == 0 || e.dbType == 0 || !loginManager())
        return;
    // The connection object belongs to this method and is destroyed on return, so the manager must
    // not keep the reference it is given.
    std::unique_ptr<db::Database> db = m_setup->openForLoginManagement(e);
    if (db)
        loginManager()(this, *db, m_setup->ui());
}

// Ctrl+/ is consumed here even when no row is selected. Other keys must go on to QDialog, which
// closes the window on Esc.
void TFormZT_Setup::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Slash && (event->modifiers() & Qt::ControlModifier)) {
        const AccountSetEntry e = currentEntry();
        if (e.xh != 0)
            m_setup->showServerAddress(e);
        return;
    }
    QDialog::keyPressEvent(event);
}

// QDialog brings both accept() and reject() here, so leaving with Esc or the title bar stores
// pending field edits just as btClose does.
void TFormZT_Setup::done(int result)
{
    commitEdits();
    QDialog::done(result);
}

} // namespace lc::accountset
