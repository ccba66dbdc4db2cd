/*
 * Member windows of the shop: a paged member list, a dialog that edits one member and issues its
 * cards, a list of issued cards, and a card number prompt that returns a member to its caller. The
 * windows hold widgets and rights checks, while reading and saving go through MemberList,
 * MemberCardIssue, MemberCardList and the member card functions. From the list and the prompt the
 * user reaches the card dialog and the top-up and redemption bills, and the caller refreshes its
 * figures afterwards. Rights are tested before a command acts, and the test returns true when the
 * right is missing.
 */
#include "reports/forms/MemberForms.h"

#include "bills/forms/MemberBillForms.h"
#include "core/AmountInWords.h"
#include "core/Codes.h"
#include "core/CodeTree.h"
#include "core/DataModule.h"
#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/Passwords.h"
#include "core/Pickers.h"
#include "core/RecordSet.h"
#include "core/Rights.h"
#include "core/WindowRegistry.h"
#include "core/db/Database.h"
#include "core/db/DbError.h"
#include "masterdata/forms/CategoryTreeLoads.h"
#include "core/forms/DataGrid.h"
#include "core/forms/FormHelpers.h"
#include "core/forms/GridLayout.h"
#include "core/forms/PagerBar.h"
#include "core/forms/RecordNavigator.h"
#include "core/forms/SearchBar.h"
#include "masterdata/MemberCardAdmin.h"
#include "masterdata/MemberList.h"
#include "masterdata/forms/ListWindowParts.h"
#include "platform/IniFile.h"
#include "reports/forms/CX_TJForm.h"
#include "reports/forms/CX_XFJLForm.h"
#include "bills/forms/BillPrint.h"
#include "engines/CardStation.h"
#include "engines/MemberCards.h"
#include "print/PrintVariables.h"
#include "print/ReportTemplate.h"
#include "print/forms/PrintFormat_ALLForm.h"
#include "print/forms/PrintOutput.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTableView>
#include <QAction>
#include <QVBoxLayout>

namespace lc::reports {

namespace {

// Section and key of the default ini file for the birthday lead time. The TFormHY constructor
// reads it and saveSettings writes it back, so both must use the same pair.
const QString kPublic = QStringLiteral("Public");
const QString kLeadDays = QStringLiteral("Birthdy_Alert_Days");

// Shared by the list's SYJG pick list and the card dialog's price box. The dialog stores the
// chosen caption itself in SYJG and finds it again by text, so changing a caption here means
// records holding the old one no longer match an entry.
QStringList priceColumns()
{
    return {QStringLiteral("批发价"), QStringLiteral("零售价"), QStringLiteral("会员价"), QStringLiteral("售价一"),
            QStringLiteral("售价二"), QStringLiteral("售价三"), QStringLiteral("售价四"), QStringLiteral("售价五")};
}

QLabel* rightLabel(const QString& text)
{
    auto* l = new QLabel(text);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

// The server's date wins over the local clock, so card checks do not depend on how the workstation
// is set; the local date is used only when the login state holds no valid server date.
QDate todayOf(const LoginState& state)
{
    return state.serverToday.isValid() ? state.serverToday : QDate::currentDate();
}

} // namespace

// --- VIP会员管理 ---------------------------------------------------------------------------

TFormHY::TFormHY(TFormDM& dm, Interaction& ui, WindowHost* host, QWidget* parent)
    : ListWindowBase(dm, ui, host, std::make_unique<MemberList>(dm.main(), dm.state(), ui),
                     {QStringLiteral("FormHY"), QStringLiteral("VIP会员管理"), PagedListKind::Members, 0,
                      SearchBar::Kind::Partners, QStringLiteral("读取会员资料失败！原因：")},
                     parent)
{
    tree()->setObjectName(QStringLiteral("tv_lb"));
    searchBar()->setFields(SearchBar::Kind::Partners, 2);

    ListToolBar* bar = toolBar();
    bar->addCommand(QStringLiteral("tbHZ"), QStringLiteral("汇总[&H]"), [this] { tbHZClick(); });
    bar->addCommand(QStringLiteral("tbSave"), QStringLiteral("保存[&S]"), [this] { tbSaveClick(); });
    bar->addCommand(QStringLiteral("tbImport"), QStringLiteral("导入[&I]"), [this] { importRows(QStringLiteral("WLDW")); });
    bar->addCommand(QStringLiteral("tbExcel"), QStringLiteral("导出[&O]"), [this] { tbExcelClick(); });
    bar->addCommand(QStringLiteral("tbPrint"), QStringLiteral("打印[&P]"), [this] { tbPrintClick(); });
    bar->addCommand(QStringLiteral("tbBL"), QStringLiteral("表栏[&B]"), [this] { tbBLClick(); });
    bar->addCommand(QStringLiteral("tbTJ"), QStringLiteral("条件[&T]"), [this] { tbTJClick(); });
    bar->addSeparator();
    bar->addCommand(QStringLiteral("tbCard_Sale"), QStringLiteral("发卡[&F]"), [this] { tbCardSaleClick(); });
    bar->addCommand(QStringLiteral("tbCZ"), QStringLiteral("充值[&C]"), [this] { tbCZClick(); });
    bar->addCommand(QStringLiteral("tbDF"), QStringLiteral("兑分[&D]"), [this] { tbDFClick(); });
    bar->addCommand(QStringLiteral("tbCard_List"), QStringLiteral("清单[&L]"), [this] { tbCardListClick(); });
    bar->addSeparator();
    bar->addCommand(QStringLiteral("tbExit"), QStringLiteral("退出[&E]"), [this] { exitWindow(); });

    IniFile& ini = dm.defaultIni();
    CheckBox1 = new QCheckBox(QStringLiteral("过生日的会员(提前"));
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    // Kept as text, with "0" when the ini has no entry. applyFilters turns it into a number.
    Edit_Birthdy_Alert_Dates = new QLineEdit(ini.readString(kPublic, kLeadDays, QStringLiteral("0")));
    Edit_Birthdy_Alert_Dates->setObjectName(QStringLiteral("Edit_Birthdy_Alert_Dates"));
    Edit_Birthdy_Alert_Dates->setMaximumWidth(40);
    CheckBox2 = new QCheckBox(QStringLiteral("显示合计"));
    CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
    searchRow()->addWidget(CheckBox1);
    searchRow()->addWidget(Edit_Birthdy_Alert_Dates);
    searchRow()->addWidget(new QLabel(QStringLiteral("天)")));
    searchRow()->addWidget(CheckBox2);
    // Ticking either box reloads the list at once. The number of days has no such connection: a
    // new value counts when applyFilters next runs.
    connect(CheckBox1, &QCheckBox::toggled, this, [this] { reloadList(); });
    connect(CheckBox2, &QCheckBox::toggled, this, [this] { reloadList(); });

    // The boxes above must exist before this call, because applyFilters and showTotals read them
    // and return early while they are null. The grid settings and the record set signals follow
    // after it.
    start();

    DataGrid* grid = this->grid();
    grid->setObjectName(QStringLiteral("DBGridEh1"));
    grid->view()->setToolTip(QStringLiteral("双击－查询客户消费记录"));
    setPickList(*grid, QStringLiteral("XB"), {QStringLiteral("男"), QStringLiteral("女")});
    setPickList(*grid, QStringLiteral("SYJG"), priceColumns());
    setCodeNamePickList(*grid, QStringLiteral("HYJB"), memberLevels(dm.main()));
    grid->markEditableColumns();
    grid->setFrozenColumns(2);
    connect(grid->view(), &QTableView::doubleClicked, this, [this] { showConsumption(); });
    // A page opened again with the same fields only changes the layout.
    for (auto signal : {&RecordSet::wasReset, &RecordSet::layoutChanged}) {
        // Level names and the totals footer belong to the rows just opened, so both are redone
        // whenever the record set is reset or its layout changes. Without this a new page would
        // show the footer of the one before.
        connect(&members().records(), signal, this, [this] {
            members().showLevelNames();
            showTotals();
        });
    }
    // The signals were connected after start(), so anything it loaded has not passed through the
    // handler above. These two calls do the same work once for that first content.
    members().showLevelNames();
    showTotals();
}

TFormHY::~TFormHY() = default;

MemberList& TFormHY::members()
{
    // The cast holds because the constructor hands ListWindowBase a MemberList and nothing else.
    // Passing another list type there would break every use of members().
    return static_cast<MemberList&>(list());
}

// Code (BM) of the selected member, or an empty string when no row is current. The card dialog and
// the bills are opened with the empty string too; only showConsumption stops on it.
QString TFormHY::currentCode()
{
    RecordSet& rs = members().records();
    const int row = rs.currentRow();
    return row < 0 ? QString() : rs.row(row).text(QStringLiteral("BM"));
}

// True means the user does not have the right, so callers return on true. The ui is passed along
// here, unlike the silent tests with nullptr that only decide which boxes are locked.
bool TFormHY::lacks(const char* right)
{
    return checkOtherRight(m_dm.state(), m_dm.main(), QString::fromLatin1(right), &m_ui);
}

// Fills the category tree and then sets the list's category to the root of the member categories.
// A database error is shown and does not leave the function, so the window still opens, with
// whatever the tree holds.
void TFormHY::loadTree()
{
    try {
        loadPartnerCategoryTree(*tree(), m_dm.main(), QStringLiteral("VIP会员类别"), 3, 1);
    } catch (const db::DbError& e) {
        showError(QStringLiteral("读取会员类别失败！原因："), e.message());
    }
    // Outside the try block on purpose of order: the list gets its root category even when the
    // tree could not be read.
    members().setCategory(TreeDatum::InUseRoot, QStringLiteral("VIP会员类别"));
}

// Categories are maintained in a window of their own, opened through the host's menu. Without a
// host the command does nothing.
void TFormHY::addCategory()
{
    if (m_host)
        m_host->runMenuItem(QStringLiteral("ZL_DWLB"));
}

void TFormHY::applyFilters()
{
    if (!CheckBox1)
        return; // start(): the list before the window's own boxes exist
    // Only a whole number counts as lead time. " 7 " is trimmed and gives 7, while an empty box or
    // "3a" leaves whole false and gives 0.
    bool whole = false;
    const int days = Edit_Birthdy_Alert_Dates->text().trimmed().toInt(&whole);
    members().setBirthdayFilter(CheckBox1->isChecked(), whole ? days : 0);
    // The condition last accepted in tbTJClick; until then m_extra is as it was constructed.
    members().setExtraCondition(m_extra);
}

void TFormHY::tbHZClick()
{
    if (lacks("HY_SEE"))
        return;
    reloadList();
}

// Shows the current page again after a dialog that may have changed members, so the user keeps
// their place. The number is raised to at least 1: page 3 stays 3, page 0 becomes 1.
void TFormHY::reloadPage()
{
    pager()->showPage(std::max(pager()->state().pageNo, 1));
}

// Puts the sums into the grid's footer, or removes the footer when the box is not ticked. The null
// test covers calls that arrive before the constructor has made the box. If the sums cannot be
// read, the error is shown and the footer stays as it was.
void TFormHY::showTotals()
{
    if (!CheckBox2)
        return;
    if (!CheckBox2->isChecked()) {
        grid()->clearGridFooter();
        return;
    }
    MemberTotals totals;
    try {
        totals = members().totals();
    } catch (const db::DbError& e) {
        showError(QStringLiteral("读取会员资料失败！原因："), e.message());
        return;
    }
    grid()->setFooterLabelText(QStringLiteral("合计(记录:%1)").arg(totals.records));
    // The totals are captured by value because the grid keeps this function and calls it after
    // showTotals has returned. Field names are put in upper case before the lookup, so the keys of
    // sums have to be upper case. A field without a sum returns nullopt, which is distinct from a
    // sum of zero.
    grid()->setFooterTextFunction([totals](const QString& field) -> std::optional<QString> {
        auto it = totals.sums.constFind(field.toUpper());
        if (it == totals.sums.constEnd())
            return std::nullopt;
        return it->toString(2);
    });
    grid()->setGridFooter(QStringLiteral("MC"), MemberList::totalFields(), true);
}

// Only stores the condition and does not reload; it reaches the list when applyFilters next runs,
// and the card list takes it from m_extra as well. Cancelling the dialog keeps the earlier
// condition.
void TFormHY::tbTJClick()
{
    TFormCX_TJ dialog(m_dm, m_ui, QStringLiteral("HYGL"), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const SqlFilter f = dialog.conditionFilter();
    QString text = f.sql.trimmed();
    // The dialog's filter may begin with "and ", as if appended to another condition, while
    // m_extra holds a condition that stands alone. Dropping four characters turns "and LB = 1"
    // into "LB = 1"; the parameters are passed on unchanged.
    if (text.startsWith(QStringLiteral("and "), Qt::CaseInsensitive))
        text = text.mid(4);
    m_extra = SqlCondition{text, f.params};
}

void TFormHY::tbCardSaleClick()
{
    if (lacks("HY_FK"))
        return;
    TFormHY_Card_Sale dialog(m_dm, m_ui, currentCode(), this);
    dialog.exec();
    // Runs whatever the dialog returned, because it can save several times while open, so its
    // result does not tell whether something changed.
    reloadPage();
}

void TFormHY::tbCZClick()
{
    if (lacks("HY_CZ"))
        return;
    bills::openTopUpForMember(m_dm, m_ui, currentCode(), this);
    reloadPage();
}

void TFormHY::tbDFClick()
{
    if (lacks("HY_DXJF"))
        return;
    bills::openRedemptionForMember(m_dm, m_ui, currentCode(), this);
    reloadPage();
}

void TFormHY::tbCardListClick()
{
    if (lacks("HY_FK"))
        return;
    // The card list receives the condition stored by tbTJClick, not the search text or the
    // birthday box.
    TFormHY_Card_List dialog(m_dm, m_ui, m_extra, this);
    dialog.exec();
}

void TFormHY::tbPrintClick()
{
    // Printing and exporting the list share this one right.
    if (lacks("HY_DY_DC"))
        return;
    commands().printList(QStringLiteral("会员清单"), true, 9);
}

void TFormHY::tbExcelClick()
{
    if (lacks("HY_DY_DC"))
        return;
    commands().exportList(QStringLiteral("会员清单"));
}

// Reached by a double click on a row. With no current member there is nothing to look up, so it
// returns before opening the dialog.
void TFormHY::showConsumption()
{
    const QString code = currentCode();
    if (code.isEmpty())
        return;
    TFormCX_XFJL record(m_dm, code, this);
    record.exec();
}

QString TFormHY::exportTitle() const
{
    return QStringLiteral("会员清单");
}

void TFormHY::saveSettings(IniFile& ini)
{
    // Stored as typed, without checking for a number; text that is no whole number is read as 0 by
    // applyFilters after the next start too.
    ini.writeString(kPublic, kLeadDays, Edit_Birthdy_Alert_Dates->text().trimmed());
}

void TFormHY::currentRowShown(int row)
{
    members().rememberDefaults(row);
}

// --- 发放会员卡 ---------------------------------------------------------------------------

TFormHY_Card_Sale::TFormHY_Card_Sale(TFormDM& dm, Interaction& ui, const QString& memberCode, QWidget* parent)
    : QDialog(parent)
    , m_dm(dm)
    , m_ui(ui)
    , m_issue(std::make_unique<MemberCardIssue>(dm.main(), dm.state(), ui, cardValidityDays(dm.defaultIni())))
{
    setObjectName(QStringLiteral("FormHY_Card_Sale"));
    setWindowTitle(QStringLiteral("发放会员卡"));
    auto* layout = new QVBoxLayout(this);

    auto* bar = new ListToolBar(this);
    auto command = [bar](const char* name, const QString& caption, const std::function<void()>& handler) {
        bar->addCommand(QString::fromLatin1(name), caption, handler);
    };
    // Saves with silent set to false. Writing, topping up and printing call save(true) as their
    // first step and stop when it fails, so they work on stored data.
    command("tbSave", QStringLiteral("保存[&S]"), [this] { save(false); });
    command("tbWrite", QStringLiteral("写卡[&W]"), [this] { tbWriteClick(); });
    command("tbCZ", QStringLiteral("充值[&C]"), [this] { tbCZClick(); });
    command("tbPrint", QStringLiteral("打印[&P]"), [this] { tbPrintClick(); });
    command("tbPrintFormat", QStringLiteral("格式[&G]"), [this] { tbPrintFormatClick(); });
    command("tbExit", QStringLiteral("退出[&E]"), [this] { close(); });
    layout->addWidget(bar);

    auto* box = new QGroupBox(QStringLiteral("会员资料"));
    auto* g = new QGridLayout(box);
    auto* code = boundEdit(QStringLiteral("BM"));
    auto* pick = new QPushButton(QStringLiteral("…"));
    pick->setObjectName(QStringLiteral("btChoiceWldw"));
    pick->setFixedWidth(28);
    // The button must not take the focus: a click would otherwise end the edit in the code box,
    // and editingFinished would load a half-typed code before the picker opens.
    pick->setFocusPolicy(Qt::NoFocus);
    connect(pick, &QPushButton::clicked, this, [this] { btChoiceWldwClick(); });
    auto* codeRow = new QHBoxLayout;
    codeRow->addWidget(code);
    codeRow->addWidget(pick);
    g->addWidget(rightLabel(QStringLiteral("会员编码：")), 0, 0);
    g->addLayout(codeRow, 0, 1);
    g->addWidget(rightLabel(QStringLiteral("会员名称：")), 0, 2);
    g->addWidget(boundEdit(QStringLiteral("MC")), 0, 3);
    g->addWidget(rightLabel(QStringLiteral("会员类别：")), 0, 4);
    DBLookupComboboxEh_HYLB = new QComboBox;
    DBLookupComboboxEh_HYLB->setObjectName(QStringLiteral("DBLookupComboboxEh_HYLB"));
    g->addWidget(DBLookupComboboxEh_HYLB, 0, 5);

    g->addWidget(rightLabel(QStringLiteral("会员级别：")), 1, 0);
    DBLookupComboboxEh_HYJB = new QComboBox;
    DBLookupComboboxEh_HYJB->setObjectName(QStringLiteral("DBLookupComboboxEh_HYJB"));
    g->addWidget(DBLookupComboboxEh_HYJB, 1, 1);
    g->addWidget(rightLabel(QStringLiteral("适用价格：")), 1, 2);
    m_price = new QComboBox;
    m_price->setObjectName(QStringLiteral("DBComboBox_SYJG"));
    m_price->addItem(QString()); // a member without a price column shows none
    m_price->addItems(priceColumns());
    g->addWidget(m_price, 1, 3);
    g->addWidget(rightLabel(QStringLiteral("适用折扣：")), 1, 4);
    g->addWidget(boundEdit(QStringLiteral("SYZK")), 1, 5);

    g->addWidget(rightLabel(QStringLiteral("性别：")), 2, 0);
    m_sex = new QComboBox;
    m_sex->setObjectName(QStringLiteral("DBComboBox_XB"));
    // The blank first entry stands for a member without a sex recorded, and is also where
    // showMember lands when the stored text matches no entry.
    m_sex->addItems({QString(), QStringLiteral("男"), QStringLiteral("女")});
    g->addWidget(m_sex, 2, 1);
    g->addWidget(rightLabel(QStringLiteral("生日：")), 2, 2);
    g->addWidget(boundEdit(QStringLiteral("SR")), 2, 3);
    g->addWidget(rightLabel(QStringLiteral("电话：")), 2, 4);
    g->addWidget(boundEdit(QStringLiteral("DH")), 2, 5);

    g->addWidget(rightLabel(QStringLiteral("手机：")), 3, 0);
    g->addWidget(boundEdit(QStringLiteral("SJ")), 3, 1);
    g->addWidget(rightLabel(QStringLiteral("地址：")), 3, 2);
    g->addWidget(boundEdit(QStringLiteral("DZ")), 3, 3, 1, 3);

    g->addWidget(rightLabel(QStringLiteral("单位职业：")), 4, 0);
    g->addWidget(boundEdit(QStringLiteral("DWZY")), 4, 1);
    g->addWidget(rightLabel(QStringLiteral("兴趣爱好：")), 4, 2);
    g->addWidget(boundEdit(QStringLiteral("XQAH")), 4, 3, 1, 3);

    g->addWidget(rightLabel(QStringLiteral("备注：")), 5, 0);
    g->addWidget(boundEdit(QStringLiteral("BZ")), 5, 1, 1, 3);
    m_autoLevel = new QCheckBox(QStringLiteral("根据累计积分的多少自动升级"));
    m_autoLevel->setObjectName(QStringLiteral("DBCheckBox_SJ_FLAG"));
    g->addWidget(m_autoLevel, 5, 4, 1, 2);
    for (int c : {1, 3, 5})
        g->setColumnStretch(c, 1);
    layout->addWidget(box);

    layout->addWidget(new QLabel(QStringLiteral("发卡记录：")));
    DBGridEh1 = new DataGrid;
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    layout->addWidget(DBGridEh1, 1);
    DBNavigator1 = new RecordNavigator(DBGridEh1);
    // addCard returns the new row, or a negative number when no card was added; only a real row is
    // scrolled to in the grid.
    DBNavigator1->onInsert([this] {
        const int row = m_issue->addCard();
        if (row >= 0)
            showGridRow(*DBGridEh1, row);
    });
    DBNavigator1->onDelete([this] {
        const int row = m_issue->cards().currentRow();
        if (row >= 0)
            m_issue->cards().deleteRow(row);
    });
    layout->addWidget(DBNavigator1);

    // the lists
    DBLookupComboboxEh_HYLB->addItem(QString(), QString());
    // Categories are indented by four spaces per level, so depth 2 gets eight. The code travels as
    // item data, which is what lookups and changes use; the indented text is for display only.
    for (const MemberCategory& c : memberCategories(dm.main()))
        DBLookupComboboxEh_HYLB->addItem(QString(c.depth * 4, u' ') + c.name, c.code);
    DBLookupComboboxEh_HYJB->addItem(QString(), QString());
    for (const auto& [code, name] : memberLevels(dm.main()))
        DBLookupComboboxEh_HYJB->addItem(name, code);

    // activated is sent only when the user picks an entry, so showMember can set the index without
    // writing back. For a new member the category goes through chooseCategory and all boxes are
    // shown again, as it may fill other fields; for an existing member only LB changes. The blank
    // entry leaves the record alone.
    connect(DBLookupComboboxEh_HYLB, &QComboBox::activated, this, [this](int i) {
        const QString lb = DBLookupComboboxEh_HYLB->itemData(i).toString();
        if (m_issue->isNewMember() && !lb.isEmpty()) {
            m_issue->chooseCategory(lb);
            showMember();
        } else if (!lb.isEmpty()) {
            m_issue->member().setValue(0, QStringLiteral("LB"), lb);
        }
    });
    // The level is applied by MemberCardIssue rather than written as a plain field, so the boxes
    // are refreshed afterwards to show whatever else it set.
    connect(DBLookupComboboxEh_HYJB, &QComboBox::activated, this, [this](int i) {
        m_issue->chooseLevel(DBLookupComboboxEh_HYJB->itemData(i).toString());
        showMember();
    });
    connect(m_price, &QComboBox::activated, this, [this] {
        m_issue->member().setValue(0, QStringLiteral("SYJG"), m_price->currentText());
    });
    connect(m_sex, &QComboBox::activated, this, [this] {
        m_issue->member().setValue(0, QStringLiteral("XB"), m_sex->currentText());
    });
    // clicked, unlike toggled, is not sent by setChecked, so showing a member does not write
    // SJ_FLAG. The flag is stored as "T" or "F".
    connect(m_autoLevel, &QCheckBox::clicked, this, [this](bool on) {
        m_issue->member().setValue(0, QStringLiteral("SJ_FLAG"), on ? QStringLiteral("T") : QStringLiteral("F"));
    });
    // A typed member code loads that member.
    connect(code, &QLineEdit::editingFinished, this, [this, code] {
        // Leaving the box while showMember is filling it, or before a member row exists, must not
        // load anything. The comparison below keeps a mere pass through the box from loading the
        // current member again.
        if (m_showing || !m_issue->member().isOpen() || m_issue->member().rowCount() == 0)
            return;
        if (code->text().trimmed() != m_issue->member().row(0).text(QStringLiteral("BM")))
            loadMember(code->text().trimmed());
    });

    // Without HY_BJ only the code, the sex and the cards may be changed.
    if (checkOtherRight(dm.state(), QStringLiteral("HY_BJ"), nullptr)) {
        for (auto& [edit, field] : m_edits)
            edit->setReadOnly(field != QLatin1String("BM"));
        for (QWidget* w : std::initializer_list<QWidget*>{DBLookupComboboxEh_HYLB, DBLookupComboboxEh_HYJB, m_price,
                                                          m_autoLevel})
            w->setEnabled(false);
    }

    new QShortcut(QKeySequence(Qt::Key_Escape), this, [this] { close(); });
    EnterNavigator::install(this);
    loadMember(memberCode);
    DBGridEh1->setRecordSet(&m_issue->cards());
    // Opened for a known member, the dialog starts in the card list, where the work is; without a
    // code the focus is left where Qt puts it.
    if (!memberCode.isEmpty())
        DBGridEh1->setFocus();
    resize(820, 560);
}

TFormHY_Card_Sale::~TFormHY_Card_Sale() = default;

// Makes a line edit tied to a field of the member row and records the pair in m_edits, which
// showMember, edit() and the HY_BJ lock walk through. BM is recorded but not written on typing: a
// typed code means another member, which the constructor loads when editing finishes.
QLineEdit* TFormHY_Card_Sale::boundEdit(const QString& field)
{
    auto* e = new QLineEdit;
    e->setObjectName(QStringLiteral("DBEdit_") + field);
    m_edits.append({e, field});
    if (field != QLatin1String("BM")) {
        // textEdited reports typing only, not setText, so filling the box does not mark the record
        // as changed. Each keystroke goes straight into row 0, provided there is one.
        connect(e, &QLineEdit::textEdited, this, [this, e, field] {
            if (!m_showing && m_issue->member().rowCount() > 0)
                m_issue->member().setText(0, field, e->text());
        });
    }
    return e;
}

// Finds the box of a field among those made by boundEdit. Fields shown in combo boxes or the check
// box, such as LB, are not among them and give nullptr.
QLineEdit* TFormHY_Card_Sale::edit(const QString& field) const
{
    for (const auto& [e, f] : m_edits) {
        if (f == field)
            return e;
    }
    return nullptr;
}

// Replaces the member and cards being edited. After a database error the message is shown and the
// boxes are still refreshed, so they match what the record holds at that point.
void TFormHY_Card_Sale::loadMember(const QString& code)
{
    try {
        m_issue->load(code);
    } catch (const db::DbError& e) {
        m_ui.message(kPromptCaption, e.message(), MsgIcon::Warning);
    }
    showMember();
}

// Copies row 0 of the member into the widgets, the reverse of the handlers that write single
// fields. It does nothing without a row. m_showing is set meanwhile so that handlers testing it do
// not take the filling for user input.
void TFormHY_Card_Sale::showMember()
{
    RecordSet& m = m_issue->member();
    if (m.rowCount() == 0)
        return;
    m_showing = true;
    const RecordRow r = m.row(0);
    // SYZK is a decimal and is shown with two places; the other fields appear as their stored
    // text.
    for (auto& [e, f] : m_edits)
        e->setText(f == QLatin1String("SYZK") ? r.decimal(f).toString(2) : r.text(f));
    // findData returns -1 for a code that is not in the list, and the box then falls back to index
    // 0, the blank entry, instead of keeping the previous member's choice. The price and sex boxes
    // do the same by text with max(0, -1).
    auto select = [](QComboBox* box, const QString& code) {
        const int i = box->findData(code);
        box->setCurrentIndex(i < 0 ? 0 : i);
    };
    select(DBLookupComboboxEh_HYLB, r.text(QStringLiteral("LB")));
    select(DBLookupComboboxEh_HYJB, r.text(QStringLiteral("HYJB")));
    m_price->setCurrentIndex(std::max(0, m_price->findText(r.text(QStringLiteral("SYJG")))));
    m_sex->setCurrentIndex(std::max(0, m_sex->findText(r.text(QStringLiteral("XB")))));
    m_autoLevel->setChecked(r.text(QStringLiteral("SJ_FLAG")) == QLatin1String("T"));
    m_showing = false;
}

// Returns whether the data was stored, which callers use to decide whether to go on. When a
// required field is empty, its name comes back in missing and the focus moves there: LB to its
// combo box, others to their line edit if they have one.
bool TFormHY_Card_Sale::save(bool silent)
{
    // A cell still being typed in is not yet in the record set; it has to be committed first or
    // save() would miss it.
    DBGridEh1->commitEditor();
    QString missing;
    const bool saved = m_issue->save(silent, &missing);
    if (!missing.isEmpty()) {
        if (missing == QLatin1String("LB"))
            DBLookupComboboxEh_HYLB->setFocus();
        else if (QLineEdit* e = edit(missing))
            e->setFocus();
    }
    // Shows the record again, so values that were set during the save appear in the boxes.
    if (saved)
        showMember();
    return saved;
}

// Writes the number of the current card row to a card. The save comes first, so that a card is not
// written for a row that could not be stored. Without a current row nothing is written.
void TFormHY_Card_Sale::tbWriteClick()
{
    if (!save(true))
        return;
    RecordSet& cards = m_issue->cards();
    const int row = cards.currentRow();
    if (row < 0)
        return;
    writeCardNo(m_dm.state(), m_dm.defaultIni(), m_ui, cards.row(row).text(QStringLiteral("CARD")),
                cards.row(row).text(QStringLiteral("KHBM")));
}

void TFormHY_Card_Sale::tbCZClick()
{
    if (!save(true))
        return;
    if (checkOtherRight(m_dm.state(), m_dm.main(), QStringLiteral("HY_CZ"), &m_ui))
        return;
    // The bill gets only the member's code, which is why the member has to be stored before this
    // point.
    bills::openTopUpForMember(m_dm, m_ui, m_issue->member().row(0).text(QStringLiteral("BM")), this);
}

// Builds the printout from the member and card record sets under the names SQL_WLDW and SQL_CARD,
// which a template uses to refer to them. The callback captures this, so the job must not outlive
// the dialog; tbPrintClick keeps it local.
std::unique_ptr<print::PrintJob> TFormHY_Card_Sale::makeCardPrintJob(print::ReportTemplate tpl, int rowsPerPage)
{
    auto job = std::make_unique<print::PrintJob>(std::move(tpl));
    job->addRecordSet(QStringLiteral("SQL_WLDW"), m_issue->member());
    job->addRecordSet(QStringLiteral("SQL_CARD"), m_issue->cards());
    job->setRowsPerPage(rowsPerPage);
    // The record's HYJB field holds the level's code, so the readable name is taken from the combo
    // box. It is captured by value as it stood when the job was built.
    const QString level = DBLookupComboboxEh_HYJB->currentText().trimmed();
    // Answers variables the template asks for by name. HYJB is handled here; other names go to
    // getPrintVariable, where the text "empty" means there is no value and is turned into nullopt
    // rather than printed.
    job->setVariableCallback([this, level](const QString& name, const print::PrintContext&) -> std::optional<QString> {
        if (name == QLatin1String("HYJB"))
            return level;
        try {
            const QString v = print::getPrintVariable(m_dm.main(), m_dm.state(), &m_issue->member(), &m_issue->cards(),
                                                      name, Decimal(), QStringLiteral("会员卡"));
            if (v == QStringLiteral("empty"))
                return std::nullopt;
            return v;
        } catch (const db::DbError&) {
            return std::nullopt; // answered inside paint events: print it empty
        }
    });
    return job;
}

void TFormHY_Card_Sale::tbPrintClick()
{
    if (!save(true))
        return;
    const QString caption = QStringLiteral("提示：");
    try {
        const bills::BillPrintFormat format =
            bills::billPrintFormat(m_dm.main(), m_dm.state(), m_dm.home(), m_dm.printFormatIni(), kCardPrintKind);
        // Without a format file nothing is printed. The warning appears only when a problem was
        // given; with both empty the command ends without a message.
        if (format.fileName.isEmpty()) {
            if (!format.problem.isEmpty())
                m_ui.message(caption, QStringLiteral("打印失败！原因：") + format.problem, MsgIcon::Warning);
            return;
        }
        const std::unique_ptr<print::PrintJob> job =
            makeCardPrintJob(print::ReportTemplate::load(format.fileName), format.rowsPerPage);
        // Laying out inside the try block means that an error raised here is reported as a message
        // before any preview window opens.
        job->layout();
        // With preview the window takes over and no message follows. Without it the completion
        // message depends on printDocument returning true.
        if (format.preview)
            print::showPrintout(*job, true, format.copies, this, &m_ui);
        else if (print::printDocument(*job, this, format.copies, false, nullptr, &m_ui))
            m_ui.message(caption, QStringLiteral("打印完成！"));
    } catch (const db::DbError& e) {
        m_ui.message(caption, QStringLiteral("打印失败！原因：") + e.message(), MsgIcon::Warning);
    } catch (const print::TemplateError& e) {
        m_ui.message(caption, QStringLiteral("打印失败！原因：") + e.message(), MsgIcon::Warning);
    } catch (const print::PrintError& e) {
        m_ui.message(caption, QStringLiteral("打印失败！原因：") + e.message(), MsgIcon::Warning);
    }
}

void TFormHY_Card_Sale::tbPrintFormatClick()
{
    print::openPrintFormatSetup(m_dm, m_ui, QStringLiteral("DJ"), kCardPrintKind, this);
}

// Loads the chosen partner as the member to edit. Cancelling the picker leaves the current member
// and its unsaved changes as they are.
void TFormHY_Card_Sale::btChoiceWldwClick()
{
    QString code, name;
    const PickerContext ctx{m_dm.main(), m_dm.state(), m_ui, this};
    if (choosePartner(ctx, code, name, QStringLiteral("KH")))
        loadMember(code);
}

// Asks before unsaved changes are dropped; a "no" ignores the event and the dialog stays. The open
// cell is committed first so that a value still being typed counts as a change.
void TFormHY_Card_Sale::closeEvent(QCloseEvent* event)
{
    DBGridEh1->commitEditor();
    if (m_issue->hasPendingChanges() &&
        !m_ui.ask(QStringLiteral("提示"), QStringLiteral("数据还没有保存，您确信要退出吗？"), false)) {
        event->ignore();
        return;
    }
    // The number of validity days in use goes back to the ini file, where the constructor of the
    // next dialog reads it. This happens only on a close that goes through.
    rememberCardValidity(m_dm.defaultIni(), m_issue->validityDays());
    // Must be set before QDialog::closeEvent, which rejects a visible dialog and so comes back
    // into done(). With the flag set, done() goes straight on instead of calling close() again.
    m_closing = true;
    event->accept();
    QDialog::closeEvent(event);
}

// Sends each way of ending the dialog through closeEvent and its question. Accepting, for example,
// runs done(1), then close(), closeEvent and an inner done(0) that hides the dialog; the outer
// call then sets the result to 1. If the user refuses, close() returns false and nothing ends.
void TFormHY_Card_Sale::done(int result)
{
    if (!m_closing && !close())
        return;
    QDialog::done(result);
}

// --- 会员卡清单 ---------------------------------------------------------------------------

TFormHY_Card_List::TFormHY_Card_List(TFormDM& dm, Interaction& ui, const SqlCondition& condition, QWidget* parent)
    : QDialog(parent)
    , m_dm(dm)
    , m_ui(ui)
    , m_list(std::make_unique<MemberCardList>(dm.main(), dm.state(), ui, condition))
{
    setObjectName(QStringLiteral("FormHY_Card_List"));
    setWindowTitle(QStringLiteral("会员卡清单"));
    auto* layout = new QVBoxLayout(this);
    auto* bar = new ListToolBar(this);
    auto command = [bar](const char* name, const QString& caption, const std::function<void()>& handler) {
        bar->addCommand(QString::fromLatin1(name), caption, handler);
    };
    // The open cell is committed before saving, otherwise its text would be left out.
    command("tbSave", QStringLiteral("保存[&S]"), [this] {
        DBGridEh1->commitEditor();
        m_list->save();
    });
    command("tbWrite", QStringLiteral("写卡[&W]"), [this] {
        const int row = m_list->records().currentRow();
        if (row >= 0)
            writeCardNo(m_dm.state(), m_dm.defaultIni(), m_ui, m_list->records().row(row).text(QStringLiteral("CARD")),
                        m_list->records().row(row).text(QStringLiteral("BM")));
    });
    command("tbPrint", QStringLiteral("打印[&P]"), [this] {
        // Printing needs the rows that have not been fetched yet as well, so they are brought in
        // first.
        m_list->records().fetchAll();
        printRecordTable(m_list->records(), windowTitle(), false, 8, m_ui, this);
    });
    command("tbDC", QStringLiteral("导出[&O]"), [this] {
        exportToExcel(m_list->records(), windowTitle(), m_ui, this, QStringLiteral("黑体"), 18);
    });
    command("tbBL", QStringLiteral("表栏[&B]"), [this] {
        DBGridEh1->commitEditor();
        // The layout is set up under the dialog's object name, the same name applyGridLayout uses
        // below. Renaming the dialog would lose the connection to stored layouts and to the page
        // size.
        showGridSetup(*DBGridEh1, m_dm.main(), m_dm.state(), m_ui, objectName(), {}, this);
    });
    command("tbExit", QStringLiteral("退出[&E]"), [this] { close(); });
    layout->addWidget(bar);

    m_search = new SearchBar;
    m_search->setFields(SearchBar::Kind::Partners, 1);
    layout->addWidget(m_search);
    DBGridEh1 = new DataGrid;
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    layout->addWidget(DBGridEh1, 1);
    auto* bottom = new QHBoxLayout;
    DBNavigator1 = new RecordNavigator(DBGridEh1);
    // Cards are not created in this list, only changed or deleted, so the insert button is hidden.
    DBNavigator1->insertButton()->hide();
    DBNavigator1->onDelete([this] { m_list->deleteRow(m_list->records().currentRow()); });
    bottom->addWidget(DBNavigator1);
    bottom->addStretch();
    m_pager = new PagerBar;
    bottom->addWidget(m_pager);
    layout->addLayout(bottom);

    const LoginState& state = dm.state();
    // List kinds are counted from 1 and the array from 0, hence the minus one: a kind with value 1
    // reads entry 0.
    m_pager->setPageSizeLimit(state.forcePaging,
                              state.pageSizes[std::size_t(PagedListKind::MemberCards) - 1]);
    PageState page;
    page.pageSize = loadPageSize(dm.defaultIni(), objectName(), state, PagedListKind::MemberCards, 0);
    m_pager->setState(page);
    // Live search is on only while the page size is 0; the pageSizeChanged handler below keeps
    // this rule when the user changes the size.
    m_search->setLive(page.pageSize == 0);
    // The state makes a round trip: the pager's request is copied into the list, openPage works on
    // it, and the list's version is copied back so the pager shows what really came out. The copy
    // back also happens after a database error, which is shown as a message.
    m_pager->setLoader([this](PageState& s) {
        m_list->page() = s;
        try {
            m_list->openPage();
        } catch (const db::DbError& e) {
            m_ui.message(kPromptCaption, QStringLiteral("读取会员卡失败！原因：") + e.message(), MsgIcon::Warning);
        }
        s = m_list->page();
    });
    // A new search starts at page 1, since the page on view may not exist in a shorter result.
    connect(m_search, &SearchBar::searchRequested, this, [this] {
        m_list->setSearch(m_search->fieldLabel(), m_search->text());
        m_pager->showPage(1);
    });
    connect(m_pager, &PagerBar::pageSizeChanged, this, [this](int size) { m_search->setLive(size == 0); });
    // Loads the first page, so the loader and the page state have to be set before it.
    m_pager->showPage(1);
    DBGridEh1->setRecordSet(&m_list->records());
    DBGridEh1->applyGridLayout(dm.main(), state, objectName());
    new QShortcut(QKeySequence(Qt::Key_Escape), this, [this] { close(); });
    resize(1000, 600);
}

TFormHY_Card_List::~TFormHY_Card_List() = default;

void TFormHY_Card_List::done(int result)
{
    // Placed in done() rather than in a button handler, so that the page size is kept however the
    // dialog is closed; closing a visible dialog also ends here through reject.
    savePageSize(m_dm.defaultIni(), objectName(), m_pager->state().pageSize);
    QDialog::done(result);
}

// --- 会员卡号输入 -------------------------------------------------------------------------

TFormInputCard::TFormInputCard(TFormDM& dm, Interaction& ui, QWidget* parent)
    : QDialog(parent), m_dm(dm), m_ui(ui)
{
    setObjectName(QStringLiteral("FormInputCard"));
    setWindowTitle(QStringLiteral("会员卡号输入"));
    auto* layout = new QVBoxLayout(this);
    auto* g = new QGridLayout;
    // Read-only boxes refuse the focus as well, so moving through the dialog by keyboard skips
    // them.
    auto line = [](const char* name, bool readOnly) {
        auto* e = new QLineEdit;
        e->setObjectName(QString::fromLatin1(name));
        e->setReadOnly(readOnly);
        if (readOnly)
            e->setFocusPolicy(Qt::NoFocus);
        return e;
    };
    Edit_Card = line("Edit_Card", false);
    Edit_Card->setMaxLength(20);
    Edit_Code = line("Edit_Code", true);
    Edit_Name = line("Edit_Name", true);
    g->addWidget(rightLabel(QStringLiteral("会员卡号：")), 0, 0);
    g->addWidget(Edit_Card, 0, 1, 1, 3);
    g->addWidget(rightLabel(QStringLiteral("会员编码：")), 1, 0);
    g->addWidget(Edit_Code, 1, 1);
    g->addWidget(rightLabel(QStringLiteral("会员名称：")), 1, 2);
    g->addWidget(Edit_Name, 1, 3);
    // One row per figure: the box's object name, its caption and the key under which
    // readMemberCardFigures delivers the value. A new figure needs an entry here and a matching
    // key there.
    const struct {
        const char* name;
        const char* caption;
        const char* field;
    } figures[] = {{"Edit_CZ", "累计充值：", "CARD_CZ"}, {"Edit_XF", "累计消费：", "CARD_XF"},
                   {"Edit_YE", "当前余额：", "CARD_YE"}, {"Edit_LJ", "累计积分：", "LJJF"},
                   {"Edit_DX", "兑现积分：", "DXJF"},    {"Edit_SY", "剩余积分：", "SYJF"}};
    int i = 0;
    for (const auto& f : figures) {
        QLineEdit* e = line(f.name, true);
        e->setAlignment(Qt::AlignRight);
        m_figures.append({e, QString::fromLatin1(f.field)});
        // The six figures fill two columns of three rows below the member lines. Entry 1 lands in
        // row 3 on the left; entry 4, Edit_DX, in row 2 + 4 % 3 = 3 on the right. Captions are
        // Chinese and need fromUtf8, while the names are plain ASCII.
        g->addWidget(rightLabel(QString::fromUtf8(f.caption)), 2 + i % 3, i < 3 ? 0 : 2);
        g->addWidget(e, 2 + i % 3, i < 3 ? 1 : 3);
        ++i;
    }
    layout->addLayout(g);

    auto* pass = new QGroupBox(QStringLiteral("修改会员卡密码"));
    auto* pg = new QGridLayout(pass);
    auto secret = [](const char* name) {
        auto* e = new QLineEdit;
        e->setObjectName(QString::fromLatin1(name));
        e->setMaxLength(20);
        e->setEchoMode(QLineEdit::Password);
        return e;
    };
    LabeledEdit_Old = secret("LabeledEdit_Old");
    LabeledEdit_New = secret("LabeledEdit_New");
    LabeledEdit_Veryfy = secret("LabeledEdit_Veryfy");
    auto* oldLabel = rightLabel(QStringLiteral("原 密 码(&O)："));
    oldLabel->setBuddy(LabeledEdit_Old);
    auto* newLabel = rightLabel(QStringLiteral("新 密 码(&M)："));
    newLabel->setBuddy(LabeledEdit_New);
    auto* verifyLabel = rightLabel(QStringLiteral("验证密码(&V)："));
    verifyLabel->setBuddy(LabeledEdit_Veryfy);
    pg->addWidget(oldLabel, 0, 0);
    pg->addWidget(LabeledEdit_Old, 0, 1);
    pg->addWidget(newLabel, 1, 0);
    pg->addWidget(LabeledEdit_New, 1, 1);
    pg->addWidget(verifyLabel, 2, 0);
    pg->addWidget(LabeledEdit_Veryfy, 2, 1);
    auto button = [this](const char* name, const QString& caption, void (TFormInputCard::*handler)()) {
        auto* b = new QPushButton(caption);
        b->setObjectName(QString::fromLatin1(name));
        // An auto-default button would be pressed by Enter in any box of the dialog. Enter is
        // meant to finish the card number and run checkCard instead.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, handler);
        return b;
    };
    pg->addWidget(button("btChangePass", QStringLiteral("修改密码[&X]"), &TFormInputCard::btChangePassClick), 0, 2);
    pg->addWidget(button("btClearPass", QStringLiteral("清空密码[&Q]"), &TFormInputCard::btClearPassClick), 1, 2);
    layout->addWidget(pass);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(button("btRead", QStringLiteral("读卡[&R]"), &TFormInputCard::btReadClick));
    buttons->addWidget(button("btSend", QStringLiteral("发卡[&F]"), &TFormInputCard::btSendClick));
    buttons->addWidget(button("btFill", QStringLiteral("充值[&C]"), &TFormInputCard::btFillClick));
    buttons->addWidget(button("btExchange", QStringLiteral("兑分[&D]"), &TFormInputCard::btExchangeClick));
    buttons->addStretch();
    btOK = new QPushButton(QStringLiteral("确定"));
    btOK->setObjectName(QStringLiteral("btOK"));
    btOK->setAutoDefault(false);
    connect(btOK, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(btOK);
    auto* exit = new QPushButton(QStringLiteral("退出[&E]"));
    exit->setObjectName(QStringLiteral("btExit"));
    exit->setAutoDefault(false);
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(exit);
    layout->addLayout(buttons);

    // Without HY_SG the number only comes from the reader.
    if (checkOtherRight(dm.state(), QStringLiteral("HY_SG"), nullptr)) {
        Edit_Card->setReadOnly(true);
        // Besides skipping the box, NoFocus serves as the mark that typing is not allowed:
        // showEvent, checkCard and lookUpMember test it before giving the box the focus.
        Edit_Card->setFocusPolicy(Qt::NoFocus);
        Edit_Card->setStyleSheet(QStringLiteral("background: #e0e0e0"));
    }
    // As soon as the number is changed by hand, the member found for the old one no longer applies
    // and is cleared, so that OK cannot return it. Numbers set by the program do not come through
    // here.
    connect(Edit_Card, &QLineEdit::textEdited, this, [this] {
        m_member.clear();
        Edit_Code->clear();
        Edit_Name->clear();
    });
    connect(Edit_Card, &QLineEdit::editingFinished, this, [this] { checkCard(); });
    EnterNavigator::install(this);
    resize(520, 380);
}

void TFormInputCard::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (Edit_Card->focusPolicy() != Qt::NoFocus)
        Edit_Card->setFocus();
    // Reads the card once when the dialog opens. The flag is cleared before the read, so a later
    // show event does not start another one.
    if (m_readOnShow) {
        m_readOnShow = false;
        btReadClick();
    }
}

bool TFormInputCard::lacks(const char* right)
{
    return checkOtherRight(m_dm.state(), m_dm.main(), QString::fromLatin1(right), &m_ui);
}

// Text of a figure as displayed, looked up by its field name; an unknown name gives an empty
// string.
QString TFormInputCard::figure(const char* field) const
{
    for (const auto& [e, f] : m_figures) {
        if (f == QLatin1String(field))
            return e->text();
    }
    return {};
}

// Takes the number in the box through checkCardInput and, if accepted, on to the member and the OK
// button. It runs after typing and after a read. An empty box, or the number checked last, is
// skipped, because editingFinished can arrive twice for one entry, on Enter and on leaving the
// box.
void TFormInputCard::checkCard()
{
    const QString text = Edit_Card->text().trimmed();
    if (text.isEmpty() || text == m_checked)
        return;
    // Set before the check so that a second editingFinished during the warning does not check the
    // same number again.
    m_checked = text;
    const CardInputCheck check = checkCardInput(m_dm.main(), text, todayOf(m_dm.state()));
    if (!check.accepted()) {
        m_ui.message(kPromptCaption, check.refusal, MsgIcon::Warning);
        Edit_Card->clear();
        // After a refusal the number is forgotten, so entering it again leads to a new check.
        m_checked.clear();
        if (Edit_Card->focusPolicy() != Qt::NoFocus)
            Edit_Card->setFocus();
        return;
    }
    // The check can return another form of the number than the one entered; the box and m_checked
    // both take that form, so they stay equal.
    if (check.cardNo != Edit_Card->text())
        Edit_Card->setText(check.cardNo);
    m_checked = check.cardNo;
    // An accepted check is expected to carry a card. The code has to be in the box before
    // lookUpMember runs, because that function reads it from there.
    Edit_Code->setText(check.card->memberCode);
    if (lookUpMember())
        btOK->setFocus();
}

// Shows name and figures of the member whose code is in Edit_Code. m_member is cleared at the
// start and set only at the end, so a failed lookup leaves no member for the caller to receive. It
// also serves to refresh the figures after a bill.
bool TFormInputCard::lookUpMember()
{
    m_member.clear();
    const std::optional<MemberCardFigures> found = readMemberCardFigures(m_dm.main(), Edit_Code->text());
    if (!found) {
        m_ui.message(kPromptCaption, QStringLiteral("该会员卡号对应的会员不存在！"), MsgIcon::Warning);
        if (Edit_Card->focusPolicy() != Qt::NoFocus)
            Edit_Card->setFocus();
        return false;
    }
    Edit_Name->setText(found->name);
    for (const auto& [edit, field] : std::as_const(m_figures))
        edit->setText(formatNumberText(12, 2, false, found->figures.value(field)).trimmed());
    m_member = Edit_Code->text();
    m_card = Edit_Card->text();
    return true;
}

void TFormInputCard::btReadClick()
{
    LoginState& state = m_dm.state();
    const QString read = readCardNo(state, m_dm.defaultIni(), m_ui);
    if (read.isEmpty())
        return;
    // This reader type delivers a member code instead of a card number, so the member is looked up
    // directly and checkCard is not used. The other types go through the card number below.
    if (state.cardReaderType == QLatin1String("JBC2900")) {
        // The card clock gives the member's code.
        const QString before = Edit_Card->text();
        Edit_Code->setText(read);
        if (!lookUpMember())
            return;
        m_card = before;
        // The member's card in use, if there is one, is shown as well. m_checked takes its number
        // so that leaving the box does not check it again.
        if (const auto card = memberCardInUse(m_dm.main(), read)) {
            Edit_Card->setText(card->cardNo);
            m_checked = card->cardNo;
        }
        return;
    }
    Edit_Card->setText(read);
    // setText does not send editingFinished, so the check has to be started by hand.
    checkCard();
}

void TFormInputCard::btSendClick()
{
    if (lacks("HY_FK"))
        return;
    {
        // The block destroys the dialog before backFromWindow activates this window and returns
        // the focus.
        TFormHY_Card_Sale dialog(m_dm, m_ui, Edit_Code->text(), this);
        dialog.exec();
    }
    backFromWindow(QStringLiteral("btSend"));
}

// Gives the focus back to the button that opened the other window, found by its object name. An
// unknown name only activates the window.
void TFormInputCard::backFromWindow(const QString& button)
{
    activateWindow();
    if (auto* b = findChild<QPushButton*>(button))
        b->setFocus();
}

// Common path of the top-up and redemption buttons: test the right, open the bill for the member
// in Edit_Code, read the figures again and return the focus. The opener is a function pointer, so
// both bill functions must keep the same signature.
void TFormInputCard::openMemberBill(const char* right, MemberBillOpener open, const QString& button)
{
    if (lacks(right))
        return;
    open(m_dm, m_ui, Edit_Code->text(), this);
    if (!Edit_Code->text().isEmpty())
        lookUpMember(); // the figures as the bill left them
    backFromWindow(button);
}

void TFormInputCard::btFillClick()
{
    openMemberBill("HY_CZ", &bills::openTopUpForMember, QStringLiteral("btFill"));
}

void TFormInputCard::btExchangeClick()
{
    openMemberBill("HY_DXJF", &bills::openRedemptionForMember, QStringLiteral("btExchange"));
}

void TFormInputCard::btChangePassClick()
{
    const QString card = Edit_Card->text().trimmed();
    if (card.isEmpty()) {
        m_ui.message(kPromptCaption, QStringLiteral("[会员卡号]还没有填写！"), MsgIcon::Warning);
        return;
    }
    db::Database& d = m_dm.main();
    const auto row = findMemberCard(d, card);
    // A card without a password matches only an empty old password box; a card with one is checked
    // by checkCardPassword. A card that is not found counts as no match, so it gets the same
    // message as a wrong password.
    const bool oldMatches = row && (!row->hasPassword ? LabeledEdit_Old->text().isEmpty()
                                                      : checkCardPassword(d, card, LabeledEdit_Old->text()));
    if (!oldMatches) {
        m_ui.message(kPromptCaption, QStringLiteral("[原密码]错，请重新填写！"), MsgIcon::Warning);
        LabeledEdit_Old->setFocus();
        return;
    }
    // Compared before anything is written, so a mistyped new password leaves the old one in force.
    if (LabeledEdit_New->text() != LabeledEdit_Veryfy->text()) {
        m_ui.message(kPromptCaption, QStringLiteral("[新密码]与[验证密码]不一致！，请重新填写！"), MsgIcon::Warning);
        LabeledEdit_New->setFocus();
        return;
    }
    setCardPassword(d, card, LabeledEdit_New->text());
    m_ui.message(kPromptCaption, QStringLiteral("修改密码成功！"), MsgIcon::Information);
}

void TFormInputCard::btClearPassClick()
{
    // Clearing does not ask for the old password, which is why it needs the right to issue cards,
    // while changing the password does not.
    if (lacks("HY_FK"))
        return;
    const QString card = Edit_Card->text().trimmed();
    if (card.isEmpty()) {
        m_ui.message(kPromptCaption, QStringLiteral("[会员卡号]还没有填写！"), MsgIcon::Warning);
        return;
    }
    setCardPassword(m_dm.main(), card, QString());
    m_ui.message(kPromptCaption, QStringLiteral("清空密码成功！"), MsgIcon::Information);
}

// --- registration ---------------------------------------------------------------------------

void registerMemberWindows(WindowRegistry& windows, PickerWindows& pickers, TFormDM& dm)
{
    windows.registerWindow(QStringLiteral("TFormHY"), [](const WindowRequest& r) -> QWidget* {
        return new TFormHY(*r.dm, *r.ui, r.host);
    });
    // Supplies the card prompt to code that only knows the pickers. dm is captured by reference
    // and must live as long as the pickers hold this function.
    pickers.memberCard = [&dm](const PickerContext& ctx) -> std::optional<MemberCardChoice> {
        TFormInputCard dialog(dm, ctx.ui, ctx.owner);
        // OK can be pressed before a member was found, so an empty member code is treated like
        // cancelling and the caller gets nullopt.
        if (dialog.exec() != QDialog::Accepted || dialog.memberCode().isEmpty())
            return std::nullopt;
        return MemberCardChoice{dialog.memberCode(), dialog.cardNo()};
    };
}

} // namespace lc::reports
