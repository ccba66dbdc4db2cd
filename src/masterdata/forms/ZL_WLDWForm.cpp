/*
 * Runs the partner list in two roles, as the window for maintaining partners and as the panel
 * inside the picker dialog; the Use given to the constructor decides which widgets exist. Choosing
 * a kind drives everything else: it sets the kind on the list, fits the pages or columns to it,
 * rebuilds the category tree and reloads the rows. In the maintenance window, property pages below
 * the grid edit the current row. In the picker, a choice is stored in the panel and signalled to
 * the dialog, whose result goes back to the caller through the registered function.
 */
#include "masterdata/forms/ZL_WLDWForm.h"

#include "core/DataModule.h"
#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/RecordSet.h"
#include "core/WindowRegistry.h"
#include "core/db/DbError.h"
#include "masterdata/forms/CategoryTreeLoads.h"
#include "core/forms/DataGrid.h"
#include "core/forms/HotKeyFilter.h"
#include "core/forms/PagerBar.h"
#include "masterdata/forms/ListWindowParts.h"
#include "platform/IniFile.h"

#include <QApplication>
#include <QButtonGroup>
#include <QKeyEvent>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QTabWidget>
#include <QTableView>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace lc {

namespace {

// Must hold UTF-8 bytes, because buildPages decodes it with fromUtf8.
const char* kPartnerHelp =
    "<h3>往来单位的录入方法</h3>"
    "<p><b>类型：</b>先在上方选择供货商、经销商、VIP会员或普通客户，左侧列出该类型的类别。</p>"
    "<p><b>新增：</b>在左侧选择最下一级类别，再点[新增]。编码自动生成为<i>类别编码+四位流水号</i>"
    "(如类别101的第一个单位为1010001)，可以改写，但不能与已有编码重复。</p>"
    "<p><b>简拼：</b>输入名称时自动生成；点[简拼]可重新生成全部简拼。</p>"
    "<p><b>往来余额</b>由单据自动计算，只有系统管理员可以修改。</p>"
    "<p>已在单据、库存或期初余额中使用的往来单位不能删除。</p>";

QLabel* captionLabel(const QString& text)
{
    auto* l = new QLabel(text);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

// A free function of the use alone, since it runs while the base is being constructed and m_use is
// not set yet.
ListWindowBase::Setup setupFor(PartnerList::Use use)
{
    if (use == PartnerList::Use::Picker)
        return {QStringLiteral("FormChoiceWldw"), QStringLiteral("<<往来单位>>选择"), PagedListKind::PartnerPicker, 0,
                SearchBar::Kind::Partners, QStringLiteral("读取往来单位失败！原因：")};
    return {QStringLiteral("FormZL_WLDW"), QStringLiteral("往来单位"), PagedListKind::PartnerInput, 0,
            SearchBar::Kind::Partners, QStringLiteral("读取往来单位失败！原因：")};
}

} // namespace

// The order matters: the tool bar, kind buttons and pages are made first, and chooseKind comes
// last because it touches the buttons, the pages, the tree and the grid.
TFormZL_WLDW::TFormZL_WLDW(TFormDM& dm, Interaction& ui, WindowHost* host, PartnerList::Use use,
                           const QString& request, QWidget* parent)
    : ListWindowBase(dm, ui, host, std::make_unique<PartnerList>(dm.main(), dm.state(), ui, use), setupFor(use), parent)
    , m_use(use)
{
    const bool picker = use == PartnerList::Use::Picker;
    tree()->setObjectName(QStringLiteral("tv_lb"));

    // --- tool bar -----------------------------------------------------------------
    ListToolBar* bar = toolBar();
    bar->addCommand(QStringLiteral("tbSave"), QStringLiteral("保存[&S]"), [this] { tbSaveClick(); });
    if (picker) {
        bar->addCommand(QStringLiteral("tbChoice"), QStringLiteral("选中[&O]"), [this] { tbChoiceClick(); });
    } else {
        bar->addCommand(QStringLiteral("tbImport"), QStringLiteral("导入[&I]"), [this] { tbImportClick(); });
        bar->addCommand(QStringLiteral("tbDC"), QStringLiteral("导出[&O]"), [this] { tbExportClick(); });
        bar->addCommand(QStringLiteral("tbPrint"), QStringLiteral("打印[&P]"), [this] { tbPrintClick(); });
    }
    bar->addCommand(QStringLiteral("tbJP"), QStringLiteral("简拼[&J]"), [this] { tbJPClick(); });
    // showKindPage follows so that in the picker XB and SR are again shown or hidden by kind,
    // whatever the column layout command did.
    bar->addCommand(QStringLiteral("tbBL"), QStringLiteral("表栏[&B]"), [this] {
        tbBLClick();
        showKindPage();
    });
    if (picker) {
        // This command only tells the user the keys; it binds none.
        bar->addCommand(QStringLiteral("tbHotKey"), QStringLiteral("热键[&H]"), [this] {
            m_ui.message(QStringLiteral("[热键]提示："), QStringLiteral("[F1过滤][F2明细][F3单位类别]"),
                         MsgIcon::Information);
        });
    }
    bar->addCommand(QStringLiteral("tbExit"), QStringLiteral("退出[&E]"), [this] { exitWindow(); });

    // --- the kinds beside the search ------------------------------------------------
    const PartnerKindAccess access = PartnerKindAccess::of(dm.state());
    auto* group = new QButtonGroup(this);
    for (int k = 1; k <= 4; ++k) {
        m_kinds[k - 1] = new QRadioButton(partnerKindCaption(k));
        m_kinds[k - 1]->setObjectName(QStringLiteral("RB") + QString::number(k));
        // A kind the login has no access to stays visible but cannot be clicked.
        m_kinds[k - 1]->setEnabled(access.allows(k));
        // The button's id is the kind itself, 1 to 4, so idClicked delivers it without conversion,
        // while m_kinds is indexed from 0.
        group->addButton(m_kinds[k - 1], k);
        searchRow()->addWidget(m_kinds[k - 1]);
    }
    // idClicked answers only to clicks, so the setChecked in chooseKind does not call chooseKind a
    // second time.
    connect(group, &QButtonGroup::idClicked, this, [this](int kind) { chooseKind(kind); });

    // --- under the grid --------------------------------------------------------------
    IniFile& ini = dm.defaultIni();
    const QString section = windowName();
    // The object name CheckBox1 stands for a different box in each role: choosing by double click
    // in the picker, the sums in the maintenance window. The picker creates neither m_showSums,
    // m_more nor PC, which is why later methods test those pointers before use.
    if (picker) {
        m_doubleClick = new QCheckBox(QStringLiteral("双击选中"));
        m_doubleClick->setObjectName(QStringLiteral("CheckBox1"));
        m_doubleClick->setChecked(true);
        rowButtons()->addWidget(m_doubleClick);
    } else {
        m_showSums = new QCheckBox(QStringLiteral("显示合计"));
        m_showSums->setObjectName(QStringLiteral("CheckBox1"));
        // Without a stored setting the sums start hidden and, below, the property pages start
        // shown. saveSettings writes the same two keys.
        m_showSums->setChecked(ini.readBool(section, QStringLiteral("ShowSum"), false));
        m_more = new QCheckBox(QStringLiteral("显示更多属性"));
        m_more->setObjectName(QStringLiteral("CheckBox2"));
        m_more->setChecked(ini.readBool(section, QStringLiteral("MoreProperty"), true));
        rowButtons()->addWidget(m_showSums);
        rowButtons()->addWidget(m_more);
        buildPages();
        rightSide()->addWidget(PC);
        // Set by hand once, because toggled fires only on a later change and the box got its state
        // before the connection.
        PC->setVisible(m_more->isChecked());
        connect(m_more, &QCheckBox::toggled, PC, &QWidget::setVisible);
        connect(m_showSums, &QCheckBox::toggled, this, [this] { showSumsRow(); });
    }

    start();

    DataGrid* grid = this->grid();
    grid->markEditableColumns();
    grid->setFrozenColumns(2);
    grid->view()->setToolTip(QStringLiteral("Ctrl+C 复制 ；Ctrl+V 粘贴"));
    // The footer is applied again whenever the records are reset; in the picker showSumsRow
    // returns at once.
    connect(&partners().records(), &RecordSet::wasReset, this, [this] { showSumsRow(); });
    if (picker) {
        // The box is read at the moment of the double click, so the user can switch the behaviour
        // while the picker is open.
        connect(grid->view(), &QTableView::doubleClicked, this, [this] {
            if (m_doubleClick->isChecked())
                tbChoiceClick();
        });
        installPickerKeys([this] { tbChoiceClick(); });
    }

    // The picker starts from the kind its caller asked for, the maintenance window from one the
    // access rights give.
    chooseKind(picker ? preselectedPartnerKind(request, access) : startPartnerKind(access));
}

TFormZL_WLDW::~TFormZL_WLDW() = default;

PartnerList& TFormZL_WLDW::partners()
{
    // The cast holds because the constructor always gives the base a PartnerList.
    return static_cast<PartnerList&>(list());
}

QRadioButton* TFormZL_WLDW::kindButton(int kind) const
{
    // Kinds outside 1 to 4 give null, so chooseKind can be called with 0, the value loadTree
    // treats as no kind.
    return kind >= 1 && kind <= 4 ? m_kinds[kind - 1] : nullptr;
}

// The order of the tabs is fixed: showKindPage addresses the company page as tab 0 and the member
// page as tab 1, so a new page must go after these two.
void TFormZL_WLDW::buildPages()
{
    PC = new QTabWidget;
    PC->setObjectName(QStringLiteral("PC"));
    // Makes an edit named after its field and binds it to that field; a width of 0 leaves it
    // unlimited.
    auto edit = [this](const QString& field, int width = 0) {
        auto* e = new QLineEdit;
        e->setObjectName(QStringLiteral("Edit_") + field);
        if (width > 0)
            e->setMaximumWidth(width);
        bindEdit(e, field);
        return e;
    };

    // The company page (kinds 1 and 2).
    m_companyPage = new QWidget;
    auto* cg = new QGridLayout(m_companyPage);
    cg->addWidget(captionLabel(QStringLiteral("纳税编号：")), 0, 0);
    cg->addWidget(edit(QStringLiteral("NSBH")), 0, 1);
    cg->addWidget(captionLabel(QStringLiteral("开户银行：")), 0, 2);
    cg->addWidget(edit(QStringLiteral("KHYH")), 0, 3);
    cg->addWidget(captionLabel(QStringLiteral("银行帐号：")), 0, 4);
    cg->addWidget(edit(QStringLiteral("YHZH")), 0, 5);
    cg->addWidget(captionLabel(QStringLiteral("主营业务：")), 1, 0);
    cg->addWidget(edit(QStringLiteral("ZYYW")), 1, 1, 1, 3);
    cg->addWidget(captionLabel(QStringLiteral("网址：")), 1, 4);
    cg->addWidget(edit(QStringLiteral("WEBSITE")), 1, 5);
    cg->addWidget(captionLabel(QStringLiteral("联系人：")), 2, 0);
    cg->addWidget(edit(QStringLiteral("LXR")), 2, 1);
    cg->addWidget(captionLabel(QStringLiteral("联络人：")), 2, 2);
    auto* contact = new QHBoxLayout;
    contact->addWidget(edit(QStringLiteral("LLR"), 70));
    auto* pickContact = new QPushButton(QStringLiteral("…"));
    pickContact->setObjectName(QStringLiteral("btLLR"));
    pickContact->setFixedWidth(28);
    pickContact->setToolTip(QStringLiteral("选择联络人"));
    connect(pickContact, &QPushButton::clicked, this, [this] {
        RecordSet& rs = partners().records();
        const int row = rs.currentRow();
        if (row < 0)
            return;
        QString code, name, department;
        PickerContext ctx{m_dm.main(), m_dm.state(), m_ui, this};
        if (chooseEmployee(ctx, code, name, department, QStringLiteral("联络人"), {}, {}, {})) {
            // LLR takes the employee's code, not the name; the row is then shown again so the page
            // has the new value. A cancelled pick changes nothing.
            rs.setText(row, QStringLiteral("LLR"), code);
            showCurrentRow();
        }
    });
    contact->addWidget(pickContact);
    contact->addStretch();
    cg->addLayout(contact, 2, 3);
    // The title stays empty here because it depends on the kind; showKindPage fills it in.
    PC->addTab(m_companyPage, QString());

    // The member page (kinds 3 and 4).
    m_memberPage = new QWidget;
    auto* mg = new QGridLayout(m_memberPage);
    mg->addWidget(captionLabel(QStringLiteral("单位职业：")), 0, 0);
    mg->addWidget(edit(QStringLiteral("DWZY")), 0, 1);
    mg->addWidget(captionLabel(QStringLiteral("兴趣爱好：")), 0, 2);
    mg->addWidget(edit(QStringLiteral("XQAH")), 0, 3);
    mg->addWidget(captionLabel(QStringLiteral("身份证：")), 0, 4);
    mg->addWidget(edit(QStringLiteral("SFZ")), 0, 5);
    mg->addWidget(captionLabel(QStringLiteral("性别：")), 1, 0);
    mg->addWidget(edit(QStringLiteral("XB"), 60), 1, 1);
    mg->addWidget(captionLabel(QStringLiteral("生日：")), 1, 2);
    mg->addWidget(edit(QStringLiteral("SR"), 110), 1, 3);
    auto* hints = new QLabel(QStringLiteral("阴历生日格式：年年月月日日,如19720710,720710或0710。\n"
                                            "阳历生日格式：年年-月月-日日,如1972-07-10,72-07-10或07-10。"));
    hints->setStyleSheet(QStringLiteral("QLabel { color: palette(mid); }"));
    mg->addWidget(hints, 1, 4, 1, 2);
    m_memberFlags = new QWidget;
    auto* flags = new QHBoxLayout(m_memberFlags);
    flags->setContentsMargins(0, 0, 0, 0);
    for (const auto& [field, text] : {std::pair{QStringLiteral("SJ_FLAG"), QStringLiteral("根据累计积分的多少自动升级")},
                                      std::pair{QStringLiteral("SB_FLAG"), QStringLiteral("双倍积分")}}) {
        auto* box = new QCheckBox(text);
        box->setObjectName(QStringLiteral("Check_") + field);
        // Kept in a list so that currentRowShown can set each box from its field.
        m_flags.append({box, field});
        flags->addWidget(box);
        // Uses clicked rather than toggled: currentRowShown sets the boxes from code, and toggled
        // would then write to the record merely because the user moved to another row.
        connect(box, &QCheckBox::clicked, this, [this, field](bool on) {
            RecordSet& rs = partners().records();
            if (rs.currentRow() >= 0)
                rs.setText(rs.currentRow(), field, on ? QStringLiteral("T") : QStringLiteral("F"));
        });
    }
    flags->addStretch();
    mg->addWidget(m_memberFlags, 2, 0, 1, 6);
    PC->addTab(m_memberPage, QString());

    auto* remark = new QWidget;
    auto* rg = new QHBoxLayout(remark);
    rg->addWidget(captionLabel(QStringLiteral("备注：")));
    rg->addWidget(edit(QStringLiteral("BZ")), 1);
    PC->addTab(remark, QStringLiteral("备注信息"));

    auto* help = new QTextBrowser;
    help->setObjectName(QStringLiteral("Memo1"));
    help->setHtml(QString::fromUtf8(kPartnerHelp));
    PC->addTab(help, QStringLiteral("操作方法"));
    PC->setMaximumHeight(150);

}

// Only the text T ticks a box; any other value, or a negative row for no current row, clears it.
// In the picker m_flags is empty, so nothing happens.
void TFormZL_WLDW::currentRowShown(int row)
{
    const RecordSet& rs = partners().records();
    for (auto& [box, field] : m_flags)
        box->setChecked(row >= 0 && rs.row(row).text(field) == QLatin1String("T"));
}

// Fits the window to the current kind. Kinds 1 and 2 show the company page, 3 and 4 the member
// page, and the two member flags appear for kind 3 only. For kind 4, tab 0 is hidden, tab 1 gets
// the title and comes to the front, and the flags are hidden. The picker has no pages and adjusts
// its grid columns instead.
void TFormZL_WLDW::showKindPage()
{
    const int kind = partners().kind();
    if (PC) {
        const bool company = kind == 1 || kind == 2;
        const QString title = partnerKindCaption(kind) + QStringLiteral("详细信息");
        PC->setTabVisible(0, company);
        PC->setTabVisible(1, !company);
        PC->setTabText(company ? 0 : 1, title);
        PC->setCurrentIndex(company ? 0 : 1);
        m_memberFlags->setVisible(kind == 3);
    }
    if (m_use == PartnerList::Use::Picker) {
        for (const char* f : {"XB", "SR"}) {
            const int column = grid()->columnOf(QString::fromLatin1(f));
            // A negative column means the grid does not have that field, so there is nothing to
            // hide.
            if (column >= 0)
                grid()->view()->setColumnHidden(column, !PartnerList::showsPersonalFields(kind));
        }
    }
}

// The kind is set on the list first, since the page, the tree and the caption all read it from
// there. loadTree then resets the category to the root, so the reload that follows does not filter
// by a category of the previous kind.
void TFormZL_WLDW::chooseKind(int kind)
{
    if (QRadioButton* b = kindButton(kind))
        b->setChecked(true);
    partners().setKind(kind);
    showKindPage();
    loadTree();
    reloadList();
}

void TFormZL_WLDW::loadTree()
{
    const int kind = partners().kind();
    // Without a kind there are no categories to read, so the tree is emptied and the database is
    // left alone.
    if (kind == 0) {
        tree()->clear();
        return;
    }
    try {
        loadPartnerCategoryTree(*tree(), m_dm.main(), partnerKindCaption(kind) + QStringLiteral("类别"), kind,
                                m_use == PartnerList::Use::Picker ? 2 : 1);
    } catch (const db::DbError& e) {
        showError(QStringLiteral("读取往来单位类别失败！原因："), e.message());
    }
    // Reached after a failed load as well, when the tree may have no current item; hence the test
    // before its text is read.
    partners().setCategory(TreeDatum::InUseRoot, tree()->currentItem() ? tree()->currentItem()->text(0) : QString());
}

void TFormZL_WLDW::addCategory()
{
    // Opens the partner category window through the host's menu. The picker is built without a
    // host, so there the call does nothing.
    if (m_host)
        m_host->runMenuItem(QStringLiteral("ZL_DWLB"));
}

QString TFormZL_WLDW::exportTitle() const
{
    // Casts list() itself because partners() is not const.
    return windowTitle() + u'-' + partnerKindCaption(static_cast<const PartnerList&>(list()).kind());
}

void TFormZL_WLDW::saveSettings(IniFile& ini)
{
    // Each box is saved only where it exists, so the picker writes neither setting.
    if (m_showSums)
        ini.writeBool(windowName(), QStringLiteral("ShowSum"), m_showSums->isChecked());
    if (m_more)
        ini.writeBool(windowName(), QStringLiteral("MoreProperty"), m_more->isChecked());
}

void TFormZL_WLDW::showSumsRow()
{
    if (!m_showSums)
        return;
    if (m_showSums->isChecked())
        grid()->setGridFooter(QStringLiteral("MC"), PartnerList::balanceFields());
    else
        grid()->clearGridFooter();
}

// The picker panel sits inside a dialog, and closing the panel alone would leave that dialog open.
// It therefore signals, and the dialog rejects, closing the panel on its way out through done.
void TFormZL_WLDW::exitWindow()
{
    if (m_use == PartnerList::Use::Picker)
        Q_EMIT exitRequested();
    else
        close();
}

void TFormZL_WLDW::tbImportClick()
{
    importRows(QStringLiteral("WLDW"));
}

// Turns the current row into the picker's result. Every early return leaves the dialog open with
// no signal sent: an editor that will not commit, no current row, a save that is refused or fails,
// or an empty code.
void TFormZL_WLDW::tbChoiceClick()
{
    if (!grid()->commitEditor())
        return;
    RecordSet& rs = partners().records();
    const int row = rs.currentRow();
    if (row < 0)
        return;
    const RecordRow r = rs.row(row);
    // Code and name are copied before the save, so the result does not depend on where the row
    // stands afterwards.
    CodeChoice choice{r.text(QStringLiteral("BM")), r.text(QStringLiteral("MC"))};
    // A new or changed row is saved first, so the caller does not receive a partner that exists
    // only in this grid; an unchanged row skips the save.
    if (r.state() == RowState::Inserted || r.state() == RowState::Modified) {
        try {
            if (!partners().saveQuietly())
                return;
        } catch (const db::DbError& e) {
            showError(QStringLiteral("保存失败！原因："), e.message());
            return;
        }
    }
    if (choice.code.isEmpty())
        return;
    // Stored before the signal, because chosen closes the dialog and its caller then reads the
    // choice.
    m_choice = choice;
    Q_EMIT chosen();
}

// --- the picker ------------------------------------------------------------------------------

TFormChoiceWldw::TFormChoiceWldw(TFormDM& dm, Interaction& ui, const QString& kind, QWidget* parent)
    : QDialog(parent), m_panel(new TFormZL_WLDW(dm, ui, nullptr, PartnerList::Use::Picker, kind))
{
    setObjectName(QStringLiteral("FormChoiceWldw"));
    setWindowTitle(m_panel->windowTitle());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The panel is created without a parent; adding it to the layout makes it a child of the
    // dialog, which then deletes it.
    layout->addWidget(m_panel);
    connect(m_panel, &TFormZL_WLDW::chosen, this, &QDialog::accept);
    connect(m_panel, &TFormZL_WLDW::exitRequested, this, &QDialog::reject);
    // Tells the key handler whether the choice went through. chosen runs accept directly, so after
    // a good choice the dialog is already hidden with Accepted; after a refused one, such as an
    // empty code, it is still visible and the answer is false.
    passOwnerHotKeys(this, [this] {
        m_panel->tbChoiceClick();
        return !isVisible() && result() == QDialog::Accepted;
    });
    resize(1000, 620);
}

// Accepting, rejecting and closing the dialog all end here, so a panel that refuses to close keeps
// the dialog open whichever way the user tried to leave.
void TFormChoiceWldw::done(int result)
{
    // The panel asks about unsaved rows and keeps its page size.
    if (!m_panel->close())
        return;
    QDialog::done(result);
}

void registerPartnerPicker(PickerWindows& pickers, TFormDM& dm)
{
    // The data module is captured by reference and must outlive the registered function. The
    // dialog lives on the stack for one call, and the choice is placed in the returned optional
    // before the dialog is destroyed; a cancelled dialog gives nullopt.
    pickers.partner = [&dm](const PickerContext& ctx, const PartnerRequest& req) -> std::optional<CodeChoice> {
        TFormChoiceWldw picker(dm, ctx.ui, req.kind, ctx.owner);
        if (picker.exec() != QDialog::Accepted)
            return std::nullopt;
        return picker.choice();
    };
}

} // namespace lc
