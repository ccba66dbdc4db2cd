/*
 * Puts the fixed-asset module on screen: the card for adding, reducing or editing one asset, the
 * monthly depreciation and workload pages, and two lists that open the card. The card passes typed
 * values to an AssetCardEditor and repaints from its record set, with m_showing keeping a repaint
 * from being written back as input. The two period pages share AssetPeriodFrame, hand the work to
 * its depreciation object and reload afterwards. Both lists derive from AssetListWindow, which
 * asks them for their query and their filter fields.
 */
#include "books/forms/FA_Forms.h"

#include "books/forms/ZW_JzpzForm.h"
#include "core/DataModule.h"
#include "core/Dates.h"
#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/Pickers.h"
#include "core/RecordSet.h"
#include "core/WindowRegistry.h"
#include "core/db/DbError.h"
#include "core/forms/DataGrid.h"
#include "core/forms/FormHelpers.h"
#include "core/forms/GridLayout.h"
#include "core/forms/RecordNavigator.h"
#include "masterdata/CodeTableList.h"
#include "masterdata/forms/CodeTableForm.h"
#include "print/forms/PrintOutput.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFontMetrics>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

namespace lc::books {

namespace {

// Lock levels carried by the card's input widgets. applyLayout compares the editor's level with
// them, and a lower level locks more: level 9 disables Date_Use, while level 7 also makes the
// attachments read-only and brings up the display figures.
constexpr int DescriptiveTag = 7;
constexpr int ValuationTag = 9;

// Captions kept in char tables are UTF-8 bytes and must be converted here; QLatin1String would
// turn each Chinese character into several wrong ones. Field names are plain ASCII, so they can
// use the Latin-1 conversions.
QString u8(const char* t)
{
    return QString::fromUtf8(t);
}

QDateEdit* dateBox(QWidget* parent, const char* name)
{
    auto* e = new QDateEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    e->setCalendarPopup(true);
    return e;
}

// Labels and visibility of a list's fields.
void labelColumns(RecordSet& set, const QList<AssetListColumn>& columns)
{
    // All fields are hidden first, so one that the column list does not name stays hidden. A
    // listed field that the query did not return is skipped below, which lets one list serve
    // record sets with different fields. The set must be open by then, as its present fields are
    // walked.
    for (int i = 0; i < set.fieldCount(); ++i)
        set.setVisible(set.field(i).name, false);
    for (const AssetListColumn& c : columns) {
        const QString f = QString::fromLatin1(c.field).toUpper();
        if (set.fieldIndex(f) < 0)
            continue;
        set.setLabel(f, u8(c.title));
        set.setVisible(f, c.shown);
    }
}

// Columns as wide as their titles (a long text column no wider than a
// name); an operator's stored layout applied afterwards wins.
void sizeColumns(DataGrid& grid, const QList<AssetListColumn>& columns)
{
    const QFontMetrics metrics(grid.font());
    for (const AssetListColumn& c : columns) {
        const int column = grid.columnOf(QString::fromLatin1(c.field).toUpper());
        // The title's width plus 24 pixels, held between 80 and 170: a title of 40 pixels gives 64
        // and is raised to 80, one of 100 gives 124, and one of 200 gives 224 and is cut to 170.
        if (column >= 0)
            grid.setColumnWidth(column, std::clamp(metrics.horizontalAdvance(u8(c.title)) + 24, 80, 170));
    }
}

// The client filter "code or name contains the text".
void filterRows(RecordSet& set, const QStringList& fields, const QString& text)
{
    // A blank text, or one of blanks alone, removes the filter, so the whole set shows again.
    if (text.trimmed().isEmpty()) {
        set.setFilter({});
        return;
    }
    const QString t = text.trimmed();
    // The fields and the text are captured by value because the record set keeps the predicate
    // after this function has returned. One matching field is enough for a row to stay, and upper
    // and lower case count as equal.
    set.setFilter([fields, t](const RecordRow& r) {
        for (const QString& f : fields)
            if (r.text(f).contains(t, Qt::CaseInsensitive))
                return true;
        return false;
    });
}

// The date comes from the login state's server date and not from the workstation clock. If that
// date is invalid, the label stands alone, since an invalid QDate formats as empty text.
QString todayFooter(const LoginState& state)
{
    return QStringLiteral("制表日期：") + state.serverToday.toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace

// --- registration ---------------------------------------------------------------------------

void registerAssetWindows(WindowRegistry& registry)
{
    // A request without a mode opens the card for an addition. The request's billNo carries the
    // asset code here; when it is empty the card opens without an asset and waits for a code to be
    // typed.
    registry.registerWindow(QStringLiteral("TFormFA_Change"), [](const WindowRequest& r) -> QWidget* {
        return new TFormFA_Change(*r.dm, *r.ui, r.mode.isEmpty() ? QStringLiteral("增加") : r.mode, r.billNo, r.parent);
    });
    registry.registerWindow(QStringLiteral("TFormFA_InputWork"), dialogFactory<TFormFA_InputWork>());
    registry.registerWindow(QStringLiteral("TFormFA_Depreciation"), [](const WindowRequest& r) -> QWidget* {
        return new TFormFA_Depreciation(*r.dm, *r.ui, r.parent);
    });
    registry.registerWindow(QStringLiteral("TFormFA_List"), [](const WindowRequest& r) -> QWidget* {
        return new TFormFA_List(*r.dm, *r.ui, r.parent);
    });
    registry.registerWindow(QStringLiteral("TFormFA_Changes"), [](const WindowRequest& r) -> QWidget* {
        return new TFormFA_Changes(*r.dm, *r.ui, r.parent);
    });
}

// Sets up the general code table form for the asset categories instead of having a dialog of its
// own. The caller decides how long the window lives: btEditTypeClick holds it in a unique_ptr,
// because exec() does not delete a dialog.
QDialog* makeAssetTypeWindow(TFormDM& dm, Interaction& ui, QWidget* parent)
{
    CodeTableSpec spec;
    spec.table = QStringLiteral("FA_Type");
    spec.caption = QStringLiteral("固定资产分类");
    spec.firstCode = QStringLiteral("01");
    spec.hasPinyin = false;
    spec.useLabel = QStringLiteral("资产类别");
    // Names the place where category codes are referenced, the TypeCode column of FA_Info, so that
    // the code list knows which table uses them.
    spec.uses = {CodeUse{QStringLiteral("FA_Info"), QStringLiteral("TypeCode")}};
    spec.closeQuestion = QStringLiteral("数据没有保存，您确信要退出吗");
    spec.labels = {{QStringLiteral("BM"), QStringLiteral("编码")},
                   {QStringLiteral("MC"), QStringLiteral("名称")},
                   {QStringLiteral("QY_FLAG"), QStringLiteral("启用")}};
    spec.widths = {{QStringLiteral("BM"), 8}, {QStringLiteral("MC"), 30}};
    auto* w = new TFormCodeTable(dm, ui, std::make_unique<CodeTableList>(dm.main(), ui, spec), parent);
    w->setObjectName(QStringLiteral("FormFA_Type"));
    return w;
}

// --- the card -------------------------------------------------------------------------------

namespace {
// How a bound widget exchanges its value with the card. Text, Money, Choice and DateKind are
// inputs that are written back; Money is compared as a number and shown with two decimals. Shown
// and ShownMoney belong to labels, which are painted from the card and are not registered as
// inputs.
enum Kind { Text, Money, Choice, DateKind, Shown, ShownMoney };
}

// Ties one widget to one field of the card's single row, with the field name in upper case for
// comparison. The signal handlers keep raw pointers to these objects, so each is held by its own
// unique_ptr and keeps its address while m_bindings grows.
struct TFormFA_Change::Binding {
    QWidget* widget;
    QString field;
    int kind;
};

// Builds the three pages and binds their widgets before any asset is loaded. The order at the end
// matters: the categories and the editor's initial layout are in place, and the empty card is
// painted, before a code passed by the caller is loaded through the same path as a typed one.
TFormFA_Change::TFormFA_Change(TFormDM& dm, Interaction& ui, const QString& modeText, const QString& faCode,
                               QWidget* parent)
    : QDialog(parent), m_dm(dm), m_ui(ui),
      m_editor(std::make_unique<AssetCardEditor>(dm.main(), dm.state(), ui, assetModeFromText(modeText)))
{
    setObjectName(QStringLiteral("FormFA_Change"));
    setWindowTitle(QStringLiteral("固定资产") + assetModeText(m_editor->mode()));
    auto* layout = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    auto* codeLabel = new QLabel(QStringLiteral("资产编号："), this);
    Edit_Code = new QLineEdit(this);
    Edit_Code->setObjectName(QStringLiteral("Edit_Code"));
    Edit_Code->setMaxLength(20);
    codeLabel->setBuddy(Edit_Code);
    top->addWidget(codeLabel);
    top->addWidget(Edit_Code);
    top->addStretch(1);
    layout->addLayout(top);
    // The loaded asset is dropped at the first keystroke, so the fields cannot show or save one
    // asset while the box already holds another code. The new load waits for editingFinished, and
    // m_dirty records that it is due.
    connect(Edit_Code, &QLineEdit::textEdited, this, [this] {
        m_dirty = true;
        m_editor->unload();
        showAll();
    });
    connect(Edit_Code, &QLineEdit::editingFinished, this, &TFormFA_Change::Edit_CodeExit);

    PC1 = new QTabWidget(this);
    PC1->setObjectName(QStringLiteral("PC1"));
    layout->addWidget(PC1, 1);

    // Creates an input named after its field, tags it for the lock level and binds it to the card,
    // so that adding a field to a page takes one call.
    auto lineBox = [this](const char* field, int tag, int kind = Text) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QStringLiteral("Edit_") + QLatin1String(field));
        setWidgetTag(e, tag);
        bindText(e, QLatin1String(field), kind);
        return e;
    };
    // The items and the index of -1 are set before bindText connects the signal, so building the
    // box writes nothing to the card and it starts without a suggestion. With listOnly false a
    // text outside the list can be typed.
    auto comboBox = [this](const char* field, int tag, const QStringList& items, bool listOnly) {
        auto* c = new QComboBox(this);
        c->setObjectName(QStringLiteral("Combo_") + QLatin1String(field));
        c->setEditable(!listOnly);
        c->addItems(items);
        c->setCurrentIndex(-1);
        setWidgetTag(c, tag);
        bindText(c, QLatin1String(field), Choice);
        return c;
    };
    auto shown = [this](const char* field, int kind) {
        auto* l = new QLabel(this);
        l->setObjectName(QStringLiteral("Label_") + QLatin1String(field));
        l->setFrameShape(QFrame::StyledPanel);
        l->setMinimumWidth(90);
        bindText(l, QLatin1String(field), kind);
        return l;
    };

    // 基本信息
    auto* basic = new QWidget;
    auto* grid = new QGridLayout(basic);
    int row = 0;
    auto put = [&](int col, const QString& caption, QWidget* w) {
        auto* l = new QLabel(caption, basic);
        l->setBuddy(w);
        grid->addWidget(l, row, col * 2);
        grid->addWidget(w, row, col * 2 + 1);
    };
    put(0, QStringLiteral("资产名称："), lineBox("Name", DescriptiveTag));
    put(1, QStringLiteral("型号规格："), lineBox("Specs", DescriptiveTag));
    ++row;
    ComboBox_Type = new QComboBox(this);
    ComboBox_Type->setObjectName(QStringLiteral("ComboBox_Type"));
    setWidgetTag(ComboBox_Type, DescriptiveTag);
    // The category box is registered by hand because bindText would store its visible text, which
    // is code and name together. Its code is kept as item data instead: the activated handler
    // writes it and showField searches for it.
    m_inputs.insert(QStringLiteral("TYPECODE"), ComboBox_Type);
    auto* typeRow = new QHBoxLayout;
    typeRow->addWidget(ComboBox_Type, 1);
    auto* btType = new QPushButton(QStringLiteral("＋"), this);
    btType->setObjectName(QStringLiteral("btEditType"));
    btType->setFixedWidth(28);
    setWidgetTag(btType, ValuationTag);
    typeRow->addWidget(btType);
    auto* typeBox = new QWidget(basic);
    typeBox->setLayout(typeRow);
    typeRow->setContentsMargins(0, 0, 0, 0);
    put(0, QStringLiteral("资产类别："), typeBox);
    put(1, QStringLiteral("生产厂家："), lineBox("Factory", DescriptiveTag));
    ++row;
    put(0, QStringLiteral("生产日期："), lineBox("ProductionDate", DescriptiveTag));
    put(1, QStringLiteral("计量单位："), comboBox("Unit", DescriptiveTag, assets::units(), false));
    ++row;
    put(0, QStringLiteral("经济用途："), lineBox("Uses", DescriptiveTag));
    put(1, QStringLiteral("存放位置："), lineBox("Locat", DescriptiveTag));
    ++row;
    put(0, QStringLiteral("备注："), lineBox("Remark", DescriptiveTag));
    put(1, QStringLiteral("在册状态："), shown("InState", Shown));
    ++row;
    const char* accountCaptions[] = {"固定资产科目：", "累计折旧科目：", "折旧费用科目："};
    const char* accountFields[] = {"FaSubName", "AccDepSubName", "DepExpSubName"};
    // The three accounts run through a grid of two pairs per row: i = 0 and i = 1 fill one row, i
    // = 2 starts the next, and the ++row after the loop steps past it before PC2 is placed.
    for (int i = 0; i < 3; ++i) {
        auto* box = new QWidget(basic);
        auto* h = new QHBoxLayout(box);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(shown(accountFields[i], Shown), 1);
        auto* b = new QPushButton(QStringLiteral("..."), box);
        b->setObjectName(QStringLiteral("btChoice%1").arg(i + 1));
        b->setFixedWidth(28);
        setWidgetTag(b, ValuationTag);
        // chooseAccount counts the accounts from 1, hence i + 1.
        connect(b, &QPushButton::clicked, this, [this, i] { chooseAccount(i + 1); });
        h->addWidget(b);
        // The button stands in as the input of the account code field, because the card shows only
        // the account's name, in a label. btSaveClick therefore switches to the page of a failing
        // account but gives the button no focus.
        m_inputs.insert(QStringList{QStringLiteral("FASUBCODE"), QStringLiteral("ACCDEPSUBCODE"),
                                    QStringLiteral("DEPEXPSUBCODE")}[i],
                        b);
        put(i % 2, u8(accountCaptions[i]), box);
        if (i % 2 == 1)
            ++row;
    }
    ++row;
    PC2 = new QTabWidget(basic);
    PC2->setObjectName(QStringLiteral("PC2"));
    auto* inPage = new QWidget;
    auto* inForm = new QFormLayout(inPage);
    inForm->addRow(QStringLiteral("增加方式："), comboBox("AddMode", ValuationTag, assets::addModes(), true));
    Date_In = dateBox(this, "Date_In");
    setWidgetTag(Date_In, ValuationTag);
    bindText(Date_In, QStringLiteral("INDATE"), DateKind);
    inForm->addRow(QStringLiteral("入账日期："), Date_In);
    auto* cutPage = new QWidget;
    auto* cutForm = new QFormLayout(cutPage);
    Date_Cut = dateBox(this, "Date_Cut");
    bindText(Date_Cut, QStringLiteral("CUTDATE"), DateKind);
    cutForm->addRow(QStringLiteral("减少日期："), Date_Cut);
    cutForm->addRow(QStringLiteral("减少方式："), comboBox("CutMode", 0, assets::cutModes(), true));
    PC2->addTab(inPage, QStringLiteral("入账日期"));
    PC2->addTab(cutPage, QStringLiteral("减少日期"));
    grid->addWidget(PC2, row, 0, 1, 4);
    grid->setRowStretch(row + 1, 1);
    PC1->addTab(basic, QStringLiteral("基本信息"));

    // 折旧信息
    auto* dep = new QWidget;
    auto* depLayout = new QVBoxLayout(dep);
    auto* useRow = new QFormLayout;
    useRow->addRow(QStringLiteral("使用情况："), comboBox("UseState", DescriptiveTag, assets::useStates(), false));
    QStringList depts;
    // When the departments cannot be read the list stays empty and the card still opens; the box
    // is editable, so a department can be typed.
    try {
        depts = assets::departments(dm.main());
    } catch (const db::DbError&) {
    }
    useRow->addRow(QStringLiteral("使用部门："), comboBox("UseDept", DescriptiveTag, depts, false));
    depLayout->addLayout(useRow);
    auto* entry = new QGroupBox(QStringLiteral("入账信息"), dep);
    auto* entryForm = new QGridLayout(entry);
    Date_Use = dateBox(this, "Date_Use");
    bindText(Date_Use, QStringLiteral("USEDATE"), DateKind);
    auto* lastPeriodsCaption = new QLabel(QStringLiteral("入账前已提折旧期间数："), entry);
    // The slots follow the order of assets::depCaptions: life span, rate, amount per period,
    // periods before entry. The fourth label is created first because its group stands higher on
    // the page; the other three slots are filled below, before followDepMode can use them.
    m_depCaptions = {nullptr, nullptr, nullptr, lastPeriodsCaption};
    // The caption is added directly before its widget. followDepMode relies on this order when it
    // looks for the caption of the work unit box at the preceding layout index.
    auto pair = [&](QGridLayout* g, int r, int c, QLabel* l, QWidget* w) {
        l->setBuddy(w);
        g->addWidget(l, r, c * 2);
        g->addWidget(w, r, c * 2 + 1);
    };
    pair(entryForm, 0, 0, new QLabel(QStringLiteral("开始使用日期："), entry), Date_Use);
    pair(entryForm, 0, 1, new QLabel(QStringLiteral("原值："), entry), lineBox("OrgValue", ValuationTag, Money));
    pair(entryForm, 1, 0, lastPeriodsCaption, lineBox("LastDepPerid", ValuationTag, Money));
    pair(entryForm, 1, 1, new QLabel(QStringLiteral("入账前已提折旧："), entry), lineBox("LastDepValue", ValuationTag, Money));
    // This label has no binding because no single field holds its value; showField computes it
    // from the original value and the accumulated depreciation.
    m_netIn = new QLabel(this);
    m_netIn->setObjectName(QStringLiteral("Label_RemainderValueIn"));
    m_netIn->setFrameShape(QFrame::StyledPanel);
    pair(entryForm, 2, 0, new QLabel(QStringLiteral("入账净值："), entry), m_netIn);
    // The read-only figures shown while the card is only looked at.
    const char* displayCaptions[] = {"入账日期：", "原值：", "累计折旧：", "净值："};
    const char* displayFields[] = {"InDate", "OrgValue", "AccDepValue", "RemainderValue"};
    // Places four caption and value pairs below the entry fields, two to a row: i = 0 and 1 go to
    // row 3, i = 2 and 3 to row 4. Captions and values are collected together in m_displays so
    // that applyLayout can show or hide them as one group.
    for (int i = 0; i < 4; ++i) {
        auto* l = new QLabel(u8(displayCaptions[i]), entry);
        QLabel* v = shown(displayFields[i], i == 0 ? Shown : ShownMoney);
        v->setObjectName(QStringLiteral("Show_") + QLatin1String(displayFields[i]));
        entryForm->addWidget(l, 3 + i / 2, (i % 2) * 2);
        entryForm->addWidget(v, 3 + i / 2, (i % 2) * 2 + 1);
        m_displays << l << v;
    }
    depLayout->addWidget(entry);
    auto* depGroup = new QGroupBox(QStringLiteral("折旧信息"), dep);
    auto* depForm = new QGridLayout(depGroup);
    auto* lifeCaption = new QLabel(QStringLiteral("从入账日期起预计使用期间数："), depGroup);
    auto* rateCaption = new QLabel(QStringLiteral("每期折旧率："), depGroup);
    auto* perCaption = new QLabel(QStringLiteral("每期折旧额："), depGroup);
    m_depCaptions[0] = lifeCaption;
    m_depCaptions[1] = rateCaption;
    m_depCaptions[2] = perCaption;
    pair(depForm, 0, 0, new QLabel(QStringLiteral("折旧方法："), depGroup),
         comboBox("DepMode", ValuationTag, assets::depModes(), true));
    pair(depForm, 0, 1, lifeCaption, lineBox("LifeSpan", ValuationTag, Money));
    auto* workUnitCaption = new QLabel(QStringLiteral("工作量单位："), depGroup);
    QComboBox* workUnit = comboBox("WorkUnit", ValuationTag, assets::workUnits(), false);
    pair(depForm, 1, 0, workUnitCaption, workUnit);
    pair(depForm, 1, 1, new QLabel(QStringLiteral("预计净残值："), depGroup), lineBox("NetValue", ValuationTag, Money));
    pair(depForm, 2, 0, new QLabel(QStringLiteral("净残值率(%)："), depGroup), shown("NetRate", ShownMoney));
    pair(depForm, 2, 1, rateCaption, shown("PerRate", ShownMoney));
    pair(depForm, 3, 0, perCaption, shown("PerValue", ShownMoney));
    pair(depForm, 3, 1, new QLabel(QStringLiteral("累计折旧期间数或工作量："), depGroup), shown("AccDepPerid", ShownMoney));
    depLayout->addWidget(depGroup);
    depLayout->addStretch(1);
    PC1->addTab(dep, QStringLiteral("折旧信息"));

    // 附属设备
    auto* att = new QWidget;
    auto* attLayout = new QVBoxLayout(att);
    gridAttachments = new DataGrid(att);
    gridAttachments->setObjectName(QStringLiteral("DBGridEh_Attachment"));
    // The grid works directly on the editor's own attachment rows, so what is typed there is part
    // of what save() sees, once the open cell has been committed.
    gridAttachments->setRecordSet(&m_editor->attachments());
    navAttachments = new RecordNavigator(gridAttachments, att);
    // An attachment needs an asset to belong to, so the insert button does nothing until one is
    // loaded.
    navAttachments->onInsert([this] {
        if (m_editor->isLoaded())
            m_editor->attachments().appendRow();
    });
    navAttachments->onDelete([this] {
        RecordSet& a = m_editor->attachments();
        if (a.currentRow() >= 0)
            a.deleteRow(a.currentRow());
    });
    attLayout->addWidget(navAttachments);
    attLayout->addWidget(gridAttachments, 1);
    PC1->addTab(att, QStringLiteral("附属设备"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btSave = addRowButton(this, buttons, "btSave", QStringLiteral("保存[&S]"));
    btVoucher = addRowButton(this, buttons, "btVoucher", QStringLiteral("记账凭证[&S]"));
    btDelete = addRowButton(this, buttons, "btDelete", QStringLiteral("删除[&S]"));
    btExit = addRowButton(this, buttons, "btExit", QStringLiteral("退出[&E]"));
    layout->addLayout(buttons);
    connect(btSave, &QPushButton::clicked, this, &TFormFA_Change::btSaveClick);
    connect(btVoucher, &QPushButton::clicked, this, &TFormFA_Change::btVoucherClick);
    connect(btDelete, &QPushButton::clicked, this, &TFormFA_Change::btDeleteClick);
    connect(btExit, &QPushButton::clicked, this, &QDialog::reject);
    connect(btType, &QPushButton::clicked, this, &TFormFA_Change::btEditTypeClick);
    // activated comes only from a choice by the user, not from fillCategories or showField setting
    // the index. The whole card is painted afterwards because a change of category may affect
    // other fields too.
    connect(ComboBox_Type, &QComboBox::activated, this, [this](int i) {
        if (m_showing || !m_editor->isLoaded())
            return;
        m_editor->card().setValue(0, QStringLiteral("TYPECODE"), ComboBox_Type->itemData(i));
        showAll();
    });
    // A change in the card repaints the widgets of that field, whether it came from typing or from
    // the editor working out a dependent value. This is how the computed labels stay current
    // without handlers of their own.
    connect(&m_editor->card(), &RecordSet::valueChanged, this, [this](int, int field) { showField(field); });
    connect(PC1, &QTabWidget::currentChanged, this, [this] { showAll(); });

    fillCategories();
    applyLayout(m_editor->initialLayout());
    EnterNavigator::install(this);
    resize(760, 540);
    PC1->setCurrentIndex(0);
    showAll();
    Edit_Code->setFocus();
    if (!faCode.isEmpty()) {
        Edit_Code->setText(faCode);
        // setText does not emit textEdited, so the flag is set by hand; without it Edit_CodeExit
        // would return at once and the asset would not be loaded.
        m_dirty = true;
        Edit_CodeExit();
    }
}

// Defined here because Binding is complete only in this source file, and the unique_ptrs in
// m_bindings need the full type to delete it.
TFormFA_Change::~TFormFA_Change() = default;

// Records the widget for painting and connects its edit signal to take(). Labels get no
// connection, as they match none of the three input classes. The widget's class picks the signal,
// while the kind decides how the value is compared and formatted.
void TFormFA_Change::bindText(QWidget* w, const QString& field, int kind)
{
    auto b = std::make_unique<Binding>(Binding{w, field.toUpper(), kind});
    Binding* raw = b.get();
    m_bindings.push_back(std::move(b));
    // The first input bound to a field stays the one that input() finds when a failed save wants
    // to set the focus.
    if (kind != Shown && kind != ShownMoney && !m_inputs.contains(raw->field))
        m_inputs.insert(raw->field, w);
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        connect(e, &QLineEdit::textEdited, this, [this, raw] {
            if (raw->kind == Money) {
                const QString t = static_cast<QLineEdit*>(raw->widget)->text().trimmed();
                if (!t.isEmpty() && !Decimal::tryParse(t))
                    return; // "1." waits for the next key
            }
            take(*raw);
        });
        // A money text that could not be read while it was typed is handed over when the box is
        // left. If the card refuses it, take() repaints the stored value.
        connect(e, &QLineEdit::editingFinished, this, [this, raw] {
            if (raw->kind == Money)
                take(*raw);
        });
    } else if (auto* c = qobject_cast<QComboBox*>(w)) {
        // This signal also comes when the program changes the text, so the repaint of a combo box
        // reaches take() and is stopped there by m_showing.
        connect(c, &QComboBox::currentTextChanged, this, [this, raw] { take(*raw); });
    } else if (auto* d = qobject_cast<QDateEdit*>(w)) {
        connect(d, &QDateEdit::dateChanged, this, [this, raw] { take(*raw); });
    }
}

// Writes one widget's value into row 0 of the card. It does nothing while a repaint runs, or each
// painted field would come back as input, nor without a loaded asset or for a locked widget.
// Unchanged values are filtered out, and a value the card refuses is replaced on screen by the
// stored one.
void TFormFA_Change::take(Binding& b)
{
    if (m_showing || !m_editor->isLoaded() || !b.widget->isEnabled())
        return;
    RecordSet& card = m_editor->card();
    QString text;
    if (auto* e = qobject_cast<QLineEdit*>(b.widget))
        text = e->text().trimmed();
    else if (auto* c = qobject_cast<QComboBox*>(b.widget))
        text = c->currentText().trimmed();
    // A date is stored as midnight of the chosen day and skips the text comparisons below.
    if (auto* d = qobject_cast<QDateEdit*>(b.widget)) {
        if (!card.setValue(0, b.field, QDateTime(d->date(), QTime(0, 0))))
            showAll();
        return;
    }
    // Money is compared by value and not by its digits: "12" typed over a stored 12.00 is the same
    // amount and writes nothing. Other kinds are compared as text.
    const QString current = card.row(0).text(b.field);
    if (b.kind == Money && !text.isEmpty() && !current.isEmpty() && Decimal::tryParse(current)
        && Decimal::tryParse(text) && *Decimal::tryParse(current) == *Decimal::tryParse(text))
        return;
    if (b.kind != Money && current == text)
        return;
    // An emptied box stores null and not an empty text; anything else goes through setText, which
    // takes the typed form of the value.
    bool ok = text.isEmpty() ? card.setValue(0, b.field, QVariant()) : card.setText(0, b.field, text);
    if (!ok) {
        m_showing = true;
        showAll();
        m_showing = false;
    }
    if (b.field == QStringLiteral("DEPMODE"))
        followDepMode();
}

// Paints the widgets bound to one field from the card and refreshes what depends on it. The
// previous m_showing is restored at the end and not simply cleared, because showAll calls this in
// a loop and needs the flag to stay set across all fields.
void TFormFA_Change::showField(int field)
{
    if (!m_editor->isLoaded())
        return;
    const QString name = m_editor->card().field(field).name.toUpper();
    const bool was = m_showing;
    m_showing = true;
    for (auto& b : m_bindings) {
        if (b->field != name)
            continue;
        const RecordRow r = m_editor->card().row(0);
        const QVariant v = r.value(name);
        const bool money = b->kind == Money || b->kind == ShownMoney;
        // The stored type picks the form: null gives an empty text, a money value of 1234.5 gives
        // "1234.50", a date and time gives only its date, and anything else gives its plain text.
        const QString t = v.isNull() ? QString()
            : money                 ? Decimal::fromVariant(v).toString(2)
            : v.metaType().id() == QMetaType::QDateTime ? v.toDateTime().toString(QStringLiteral("yyyy-MM-dd"))
                                                        : r.text(name);
        if (auto* e = qobject_cast<QLineEdit*>(b->widget)) {
            if (e->hasFocus() && money && Decimal::tryParse(e->text().trimmed())
                && *Decimal::tryParse(e->text().trimmed()) == Decimal::fromVariant(v))
                continue; // "12" stands for 12.00 while it is typed
            // Setting the same text again would move the cursor to the end while the user is
            // typing in the middle of it.
            if (e->hasFocus() && !money && e->text().trimmed() == t)
                continue;
            e->setText(t);
        } else if (auto* c = qobject_cast<QComboBox*>(b->widget)) {
            // An editable box takes the text even when the list lacks it; a list-only box can show
            // just its own items, and a text not among them gives index -1, which shows nothing.
            const int i = c->findText(t);
            if (c->isEditable())
                c->setEditText(t);
            else
                c->setCurrentIndex(i);
        } else if (auto* d = qobject_cast<QDateEdit*>(b->widget)) {
            if (!v.isNull())
                d->setDate(v.toDateTime().date());
        } else if (auto* l = qobject_cast<QLabel*>(b->widget)) {
            l->setText(t);
        }
    }
    if (name == QStringLiteral("TYPECODE")) {
        // The search goes by the code in the item data. A code missing from the list gives -1 and
        // leaves the box without a selection.
        const int i = ComboBox_Type->findData(m_editor->card().row(0).text(name));
        ComboBox_Type->setCurrentIndex(i);
    }
    // Either operand may have changed, so the net value is worked out anew from both: 10000.00
    // less 2500.00 shows 7500.00.
    if (name == QStringLiteral("ORGVALUE") || name == QStringLiteral("ACCDEPVALUE")) {
        const RecordRow r = m_editor->card().row(0);
        m_netIn->setText((r.decimal(QStringLiteral("ORGVALUE")) - r.decimal(QStringLiteral("ACCDEPVALUE"))).toString(2));
    }
    if (name == QStringLiteral("DEPMODE"))
        followDepMode();
    m_showing = was;
}

// Brings the whole card to the editor's present state: with an asset loaded every field is painted
// through showField, and without one the texts, choices and labels are emptied. m_showing covers
// both branches, since clearing a combo box also sends a change signal.
void TFormFA_Change::showAll()
{
    const bool loaded = m_editor->isLoaded();
    m_showing = true;
    if (!loaded) {
        for (auto& b : m_bindings) {
            if (auto* e = qobject_cast<QLineEdit*>(b->widget))
                e->clear();
            else if (auto* c = qobject_cast<QComboBox*>(b->widget))
                c->setCurrentIndex(-1);
            else if (auto* l = qobject_cast<QLabel*>(b->widget))
                l->clear();
        }
        ComboBox_Type->setCurrentIndex(-1);
        m_netIn->clear();
    } else {
        RecordSet& card = m_editor->card();
        for (int f = 0; f < card.fieldCount(); ++f)
            showField(f);
    }
    m_showing = false;
    const bool additionSide = m_editor->side() == AssetCardEditor::Side::Addition;
    // The attachment buttons appear in addition mode whatever is loaded, and in the other modes
    // only while the editor stands on the addition side.
    navAttachments->setVisible(m_editor->mode() == AssetMode::Add || additionSide);
}

// Fits the depreciation page to the method: the captions change between their wordings for periods
// and for workload, and the work unit is visible only for the workload method. A method without
// captions leaves the labels as they are. It runs when DEPMODE is painted or taken and after a
// load.
void TFormFA_Change::followDepMode()
{
    if (!m_editor->isLoaded())
        return;
    const QString mode = m_editor->card().row(0).text(QStringLiteral("DEPMODE"));
    const QStringList captions = assets::depCaptions(mode);
    if (captions.isEmpty())
        return;
    for (int i = 0; i < 4; ++i)
        if (m_depCaptions.value(i))
            m_depCaptions[i]->setText(captions[i]);
    const bool workload = mode == assets::workload();
    QWidget* unit = input(QStringLiteral("WORKUNIT"));
    unit->setVisible(workload);
    // The box was moved into its group when the layout took it, so its parent's layout is the grid
    // that also holds the caption. As pair() adds the caption first, the unit box at index 5 has
    // its caption at index 4.
    if (auto* l = qobject_cast<QGridLayout*>(unit->parentWidget()->layout())) {
        const int i = l->indexOf(unit);
        if (i > 0)
            if (QWidget* caption = l->itemAt(i - 1)->widget())
                caption->setVisible(workload);
    }
}

// Applies the locks the editor asks for. The inputs are enabled first and then disabled from the
// given level, so locks left by an asset loaded earlier do not linger. A layout without its apply
// flag changes nothing.
void TFormFA_Change::applyLayout(const AssetCardEditor::Layout& layout)
{
    if (!layout.apply)
        return;
    enableFormInputs(this, true, DescriptiveTag);
    if (layout.retire)
        enableFormInputs(this, false, layout.level);
    // The card is only looked at when the lock reaches the descriptive fields. Then the
    // attachments turn read-only and the display figures appear. With a level of 9 this is false,
    // yet Date_Use is disabled, because its own test goes up to ValuationTag.
    const bool lookedAt = layout.retire && layout.level <= DescriptiveTag;
    Date_Use->setEnabled(!lookedAt && !(layout.retire && layout.level <= ValuationTag));
    gridAttachments->setEditableColumnsReadOnly(lookedAt);
    gridAttachments->view()->setEditTriggers(lookedAt ? QAbstractItemView::NoEditTriggers
                                                      : QAbstractItemView::AllEditTriggers);
    for (QWidget* w : m_displays)
        w->setVisible(lookedAt);
}

// Reads the categories at the start and again after the category window closes, since codes may
// have been added or renamed there. Rebuilding the list loses the selection, so a loaded asset's
// category is painted again at the end.
void TFormFA_Change::fillCategories()
{
    m_showing = true;
    ComboBox_Type->clear();
    try {
        for (const auto& [code, name] : assets::categories(m_dm.main()))
            ComboBox_Type->addItem(code + u' ' + name, code);
    } catch (const db::DbError& e) {
        m_ui.message(kPromptCaption, e.message(), MsgIcon::Warning);
    }
    ComboBox_Type->setCurrentIndex(-1);
    m_showing = false;
    if (m_editor->isLoaded())
        showField(m_editor->card().fieldIndex(QStringLiteral("TYPECODE")));
}

// Loads the asset whose code was typed. editingFinished comes on Enter and again when the focus
// leaves, and m_dirty lets only the first of them load.
void TFormFA_Change::Edit_CodeExit()
{
    if (!m_dirty)
        return;
    // Cleared before the load, so that a change of focus during it, such as a message box opening,
    // cannot start a second load.
    m_dirty = false;
    const QString code = Edit_Code->text().trimmed();
    if (code.isEmpty())
        return;
    // After a failed load the box is emptied and gets the focus back, and the card is painted
    // empty, ready for another code.
    if (!m_editor->load(code)) {
        Edit_Code->clear();
        Edit_Code->setFocus();
        showAll();
        return;
    }
    const bool retirement = m_editor->side() == AssetCardEditor::Side::Retirement;
    // Page 1 of PC2 holds the reduction date and method, page 0 the entry. The reduction page
    // comes up when the editor is on the retirement side, except in addition mode.
    PC2->setCurrentIndex(retirement && m_editor->mode() != AssetMode::Add ? 1 : 0);
    // In edit mode the locks depend on the loaded record, so the layout set in the constructor is
    // replaced here after each load.
    if (m_editor->mode() == AssetMode::Edit) {
        applyLayout(m_editor->layout());
        if (!retirement)
            PC2->setCurrentIndex(0);
    }
    showAll();
    followDepMode();
}

// Saves the card and, on failure, leads the user to the field the editor names. The open grid cell
// is committed first, because its text is not in the record set until then.
void TFormFA_Change::btSaveClick()
{
    gridAttachments->commitEditor();
    if (!m_editor->save(false)) {
        const QString f = m_editor->failedField();
        // These fields are on the depreciation page, index 1; a failure in any other field brings
        // up the basic page, index 0.
        static const QStringList depPage{QStringLiteral("USESTATE"), QStringLiteral("USEDEPT"), QStringLiteral("ORGVALUE"),
                                         QStringLiteral("LIFESPAN")};
        if (!f.isEmpty()) {
            PC1->setCurrentIndex(depPage.contains(f) ? 1 : 0);
            if (QWidget* w = input(f); w && !f.endsWith(QStringLiteral("SUBCODE")))
                w->setFocus();
        }
    }
}

void TFormFA_Change::btVoucherClick()
{
    gridAttachments->commitEditor();
    const QString number = m_editor->makeVoucher();
    // An empty number means that no voucher was made, so there is nothing to show.
    if (number.isEmpty())
        return;
    TFormZW_JzpzShow show(m_dm, m_ui, number, this);
    show.exec();
}

void TFormFA_Change::btDeleteClick()
{
    if (!m_editor->remove())
        return;
    if (m_editor->mode() != AssetMode::Cut)
        Edit_Code->clear();
    showAll();
}

void TFormFA_Change::btEditTypeClick()
{
    std::unique_ptr<QDialog> types(makeAssetTypeWindow(m_dm, m_ui, this));
    types->exec();
    fillCategories();
}

// Lets the user pick one of the three accounts; which runs from 1 to 3 and indexes the parallel
// tables at which - 1. For which = 2 the picker gets class "1" and the preset 累计折旧, and the result
// goes to ACCDEPSUBCODE and ACCDEPSUBNAME.
void TFormFA_Change::chooseAccount(int which)
{
    if (!m_editor->isLoaded())
        return;
    static const char* classes[] = {"1", "1", "5"};
    static const char* presets[] = {"固定资产", "累计折旧", "营业费用"};
    static const char* codes[] = {"FASUBCODE", "ACCDEPSUBCODE", "DEPEXPSUBCODE"};
    static const char* names[] = {"FASUBNAME", "ACCDEPSUBNAME", "DEPEXPSUBNAME"};
    QString code, name;
    if (!chooseAccountSubject(PickerContext{m_dm.main(), m_dm.state(), m_ui, this}, QLatin1String(classes[which - 1]),
                              u8(presets[which - 1]), code, name))
        return;
    RecordSet& card = m_editor->card();
    // The name is written only when the card has accepted the code, so a refused code cannot leave
    // the old code beside a new name.
    if (card.setValue(0, QLatin1String(codes[which - 1]), code))
        card.setValue(0, QLatin1String(names[which - 1]), name);
}

// --- depreciation and workload ----------------------------------------------------------------

AssetPeriodFrame::AssetPeriodFrame(TFormDM& dm, Interaction& ui, bool workload, QWidget* parent)
    : QWidget(parent), m_dm(dm), m_ui(ui), m_dep(dm.main(), dm.state(), ui), m_workload(workload)
{
    // Builds the period inputs, filter and grid shared by the two monthly pages, but loads nothing
    // yet. The owner must first give the frame its object name, which loadPeriod uses to find the
    // stored grid layout, and then call loadPeriod.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* top = new QHBoxLayout;
    // The server's date picks the starting month; the local clock is used only when the server
    // date is not valid.
    const QDate today = dm.state().serverToday.isValid() ? dm.state().serverToday : QDate::currentDate();
    Edit_Year = new QLineEdit(QString::number(today.year()), this);
    Edit_Year->setObjectName(QStringLiteral("Edit_Year"));
    Edit_Year->setMaxLength(4);
    Edit_Year->setFixedWidth(60);
    Edit_Month = new QSpinBox(this);
    Edit_Month->setObjectName(QStringLiteral("Edit_Month"));
    Edit_Month->setRange(1, 12);
    Edit_Month->setValue(today.month());
    auto* yl = new QLabel(QStringLiteral("年度："), this);
    yl->setBuddy(Edit_Year);
    auto* ml = new QLabel(QStringLiteral("月份："), this);
    ml->setBuddy(Edit_Month);
    top->addWidget(yl);
    top->addWidget(Edit_Year);
    top->addWidget(ml);
    top->addWidget(Edit_Month);
    top->addSpacing(16);
    auto* fl = new QLabel(QStringLiteral("过滤(F1)："), this);
    Edit_Filter = new QLineEdit(this);
    Edit_Filter->setObjectName(QStringLiteral("Edit_Filter"));
    fl->setBuddy(Edit_Filter);
    top->addWidget(fl);
    top->addWidget(Edit_Filter);
    top->addStretch(1);
    layout->addLayout(top);
    rows = new RecordSet(&ui, this);
    grid = new DataGrid(this);
    grid->setObjectName(QStringLiteral("DBGridEh1"));
    grid->setRecordSet(rows);
    navigator = new RecordNavigator(grid, this);
    // Rows of a period are produced by the depreciation object and not typed in one by one, so the
    // insert button is hidden.
    navigator->insertButton()->hide();
    top->addWidget(navigator);
    layout->addWidget(grid, 1);
    connect(Edit_Year, &QLineEdit::editingFinished, this, [this] {
        // editingFinished also comes when the focus merely passes through the box. The modified
        // flag limits the reload to a year that was really typed, and is reset so that the next
        // pass does not load again.
        if (Edit_Year->isModified()) {
            Edit_Year->setModified(false);
            loadPeriod();
        }
    });
    connect(Edit_Month, &QSpinBox::valueChanged, this, [this] { loadPeriod(); });
    connect(Edit_Filter, &QLineEdit::textChanged, this, &AssetPeriodFrame::applyFilter);
    // With this context F1 works wherever the focus is inside the frame, but not in other parts of
    // the window.
    auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
    f1->setContext(Qt::WidgetWithChildrenShortcut);
    connect(f1, &QShortcut::activated, Edit_Filter, [this] { Edit_Filter->setFocus(); });
}

// The period is the year in four digits followed by the month: "202403" gives 2024年3月固定资产折旧记录,
// with toInt dropping the leading zero of the month.
QString AssetPeriodFrame::title() const
{
    return QStringLiteral("%1年%2月固定资产%3记录")
        .arg(m_period.left(4), QString::number(m_period.mid(4).toInt()),
             m_workload ? QStringLiteral("工作量") : QStringLiteral("折旧"));
}

// Reads the year and month from the inputs, opens that period's rows and prepares the grid. It
// returns false when the inputs form no period or the database fails. The columns are set up again
// on each load, because the record set has been opened anew.
bool AssetPeriodFrame::loadPeriod()
{
    const auto p = m_dep.period(Edit_Year->text(), Edit_Month->text());
    if (!p) {
        (Edit_Year->text().trimmed().isEmpty() ? static_cast<QWidget*>(Edit_Year) : Edit_Month)->setFocus();
        return false;
    }
    m_period = *p;
    try {
        // The workload page creates the rows of a month that has none, so that there is something
        // to fill in. The depreciation page does not; there the user starts the generation with a
        // button.
        if (m_workload && !m_dep.generated(m_period))
            m_dep.generate(m_period, true);
        m_dep.open(*rows, m_period, m_workload);
    } catch (const db::DbError& e) {
        m_ui.message(kPromptCaption, e.message(), MsgIcon::Warning);
        return false;
    }
    // One list covers both pages: labelColumns skips the names that the opened query does not
    // contain.
    static const QList<AssetListColumn> columns{
        {"FaCode", "资产编号"},       {"FaName", "资产名称"},       {"Specs", "型号规格"},
        {"TypeName", "资产类别"},     {"UseDept", "使用部门"},      {"UseState", "使用情况"},
        {"DepMode", "折旧方法"},      {"OrgValue", "原值"},         {"LifeSpan", "预计使用期间或工作量"},
        {"PerValue", "折旧额"},       {"NetValue", "预计净残值"},   {"WorkUnit", "工作量单位"},
        {"CurWork", "本期工作量"},    {"LastWork", "上期累计工作量"}, {"AccDepPerid", "累计工作量"},
        {"LastDepValue", "上期累计折旧"}, {"CurDepValue", "本期折旧"}, {"AccDepValue", "累计折旧"},
        {"RemainderValue", "净值"},   {"AddDate", "生成日期"},      {"Audit", "已审核"},
        {"AuditMan", "审核人"},       {"VoucherWord", "记账凭证字"}, {"VoucherNumber", "记账凭证号"}};
    labelColumns(*rows, columns);
    // All fields are locked first and the two that may be typed on the workload page are opened
    // after, so a field added to the query is read-only unless it is released here.
    for (int i = 0; i < rows->fieldCount(); ++i)
        rows->setReadOnly(rows->field(i).name, true);
    if (m_workload) {
        rows->setReadOnly(QStringLiteral("CURWORK"), false);
        rows->setReadOnly(QStringLiteral("USEDEPT"), false);
    }
    sizeColumns(*grid, columns);
    // A stored layout that cannot be read is no reason to refuse the period; the widths set just
    // before remain. It is applied after sizeColumns, which would otherwise overwrite the
    // operator's own widths.
    try {
        grid->applyGridLayout(m_dm.main(), m_dm.state(), objectName());
    } catch (const db::DbError&) {
    }
    // The text in the filter box outlasts a change of period, so it is applied to the newly opened
    // rows.
    applyFilter();
    return true;
}

void AssetPeriodFrame::applyFilter()
{
    if (rows->isOpen())
        filterRows(*rows, {QStringLiteral("FACODE"), QStringLiteral("FANAME")}, Edit_Filter->text());
}

void AssetPeriodFrame::exportRows()
{
    // Until a period has been accepted m_period is empty, and title() would give a heading without
    // year and month.
    if (m_period.isEmpty() || !rows->isOpen())
        return;
    exportToExcel(*rows, title(), m_ui, this, QStringLiteral("黑体"), 18);
}

void AssetPeriodFrame::printRows()
{
    if (m_period.isEmpty() || !rows->isOpen())
        return;
    print::printDataSetTable(title(), {}, todayFooter(m_dm.state()), 0, 1, true, 9, *rows, this);
}

TFormFA_Depreciation::TFormFA_Depreciation(TFormDM& dm, Interaction& ui, QWidget* parent)
    : QWidget(parent), m_dm(dm), m_ui(ui)
{
    setObjectName(QStringLiteral("FormFA_Depreciation"));
    setWindowTitle(QStringLiteral("固定资产折旧"));
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    frame = new AssetPeriodFrame(dm, ui, false, this);
    // The frame takes the window's name because grid layouts are stored and looked up under
    // frame->objectName(), both in loadPeriod and in the column setup. It must be set before the
    // first loadPeriod below.
    frame->setObjectName(QStringLiteral("FormFA_Depreciation"));
    bar->addAction(QStringLiteral("生成折旧"), this, &TFormFA_Depreciation::tbGenerateClick)->setObjectName(QStringLiteral("tbGenerate"));
    bar->addAction(QStringLiteral("全部删除"), this, &TFormFA_Depreciation::tbDeleteClick)->setObjectName(QStringLiteral("tbDelete"));
    bar->addAction(QStringLiteral("审核通过"), this, &TFormFA_Depreciation::tbAduitClick)->setObjectName(QStringLiteral("tbAduit"));
    bar->addAction(QStringLiteral("取消审核"), this, &TFormFA_Depreciation::tbNotAuditClick)->setObjectName(QStringLiteral("tbNotAudit"));
    bar->addAction(QStringLiteral("生成凭证"), this, &TFormFA_Depreciation::btCreateClick)->setObjectName(QStringLiteral("btCreate"));
    bar->addAction(QStringLiteral("导出[&D]"), frame, &AssetPeriodFrame::exportRows);
    bar->addAction(QStringLiteral("打印[&P]"), frame, &AssetPeriodFrame::printRows);
    bar->addAction(QStringLiteral("表栏[&B]"), this, [this] {
        showGridSetup(*frame->grid, m_dm.main(), m_dm.state(), m_ui, frame->objectName(), {}, this);
    });
    bar->addAction(QStringLiteral("退出[&E]"), this, &QWidget::close);
    layout->addWidget(bar);
    layout->addWidget(frame, 1);
    frame->grid->setViewOnly(true);
    // The grid is view-only, and the voucher number column gets a button that opens the voucher of
    // its row.
    frame->grid->setButtonColumn(QStringLiteral("VOUCHERNUMBER"));
    connect(frame->grid, &DataGrid::buttonClicked, this, [this](int row, const QString&) { openVoucherOfRow(row); });
    frame->navigator->onDelete([this] { deleteCurrentRow(); });
    frame->loadPeriod();
}

void TFormFA_Depreciation::tbGenerateClick()
{
    // Loading first takes over the year and month now in the inputs, so the generation works on
    // the period the user sees. The second load, after success, shows the new rows.
    if (!frame->loadPeriod())
        return;
    if (frame->depreciation().generate(frame->period()))
        frame->loadPeriod();
}

void TFormFA_Depreciation::tbDeleteClick()
{
    if (frame->period().isEmpty())
        return;
    try {
        // A false result leaves the shown rows as they are. A database error is caught here and
        // reported with its reason.
        if (frame->depreciation().removePeriod(frame->period()))
            frame->loadPeriod();
    } catch (const db::DbError& e) {
        m_ui.message(kPromptCaption, QStringLiteral("删除失败！原因：") + e.message(), MsgIcon::Warning);
    }
}

// Deletes through the depreciation object and not through the grid's record set, passing on
// whether the row is audited, and then reads the period again. With no current row nothing
// happens.
void TFormFA_Depreciation::deleteCurrentRow()
{
    const RecordRow r = frame->rows->current();
    if (!r.isValid())
        return;
    try {
        if (frame->depreciation().removeRow(frame->period(), r.text(QStringLiteral("FACODE")),
                                            r.text(QStringLiteral("AUDIT")) == QStringLiteral("T")))
            frame->loadPeriod();
    } catch (const db::DbError& e) {
        m_ui.message(kPromptCaption, QStringLiteral("删除失败！原因：") + e.message(), MsgIcon::Warning);
    }
}

void TFormFA_Depreciation::tbAduitClick()
{
    // The audit marks are changed in the database behind the grid, so the period is loaded again
    // to show them.
    if (!frame->period().isEmpty() && frame->depreciation().audit(frame->period()))
        frame->loadPeriod();
}

void TFormFA_Depreciation::tbNotAuditClick()
{
    if (!frame->period().isEmpty() && frame->depreciation().unaudit(frame->period()))
        frame->loadPeriod();
}

// Makes the period's voucher, shows it and then settles it. exec() returns when the user has
// closed the window, so settleVoucher runs after whatever was done to the voucher there. The last
// load brings the voucher's word and number into the grid.
void TFormFA_Depreciation::btCreateClick()
{
    if (frame->period().isEmpty())
        return;
    const QString number = frame->depreciation().makeVoucher(frame->period());
    if (number.isEmpty())
        return;
    {
        TFormZW_JzpzShow show(m_dm, m_ui, number, this);
        show.exec();
    }
    frame->depreciation().settleVoucher(frame->period(), number);
    frame->loadPeriod();
}

void TFormFA_Depreciation::openVoucherOfRow(int row)
{
    // The row number comes from the grid's signal and is checked against the record set before
    // use. A row without a voucher number opens nothing.
    if (row < 0 || row >= frame->rows->rowCount())
        return;
    const QString number = frame->rows->row(row).text(QStringLiteral("VOUCHERNUMBER")).trimmed();
    if (number.isEmpty())
        return;
    TFormZW_JzpzShow show(m_dm, m_ui, number, this);
    show.exec();
}

TFormFA_InputWork::TFormFA_InputWork(TFormDM& dm, Interaction& ui, QWidget* parent) : QDialog(parent), m_ui(ui)
{
    setObjectName(QStringLiteral("FormFA_InputWork"));
    setWindowTitle(QStringLiteral("月工作量输入"));
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    frame = new AssetPeriodFrame(dm, ui, true, this);
    // Workload and depreciation store their column layouts apart, each under its own window's
    // name.
    frame->setObjectName(QStringLiteral("FormFA_InputWork"));
    bar->addAction(QStringLiteral("保存[&S]"), this, [this] { tbSaveClick(); })->setObjectName(QStringLiteral("tbSave"));
    bar->addAction(QStringLiteral("导出[&O]"), this, [this] {
        // Export and print save first, without the success message, and go on only when that
        // worked, so the output agrees with the stored figures.
        if (!frame->period().isEmpty() && tbSaveClick(true))
            frame->exportRows();
    });
    bar->addAction(QStringLiteral("打印[&P]"), this, [this] {
        if (!frame->period().isEmpty() && tbSaveClick(true))
            frame->printRows();
    });
    bar->addAction(QStringLiteral("退出[&E]"), this, &QDialog::reject);
    layout->addWidget(bar);
    layout->addWidget(frame, 1);
    frame->navigator->deleteButton()->hide();
    frame->grid->setEditableColumnsReadOnly(false);
    resize(980, 560);
    frame->loadPeriod();
    // Puts the cursor in the first row's workload cell, so typing can begin at once. columnOf
    // gives a negative index when the column is absent, and an empty period has no cell to go to.
    const int col = frame->grid->columnOf(QStringLiteral("CURWORK"));
    if (col >= 0 && frame->rows->rowCount() > 0)
        frame->grid->view()->setCurrentIndex(frame->grid->view()->model()->index(0, col));
    frame->grid->view()->installEventFilter(this);
}

// Enter in the grid goes down the column; past the last row it starts again
// at the first.
bool TFormFA_InputWork::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == frame->grid->view() && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            QTableView* view = frame->grid->view();
            const int count = view->model()->rowCount();
            const QModelIndex at = view->currentIndex();
            // The remainder makes the wrap: with 5 rows, row 3 goes to 4 and row 4 goes to 5 % 5 =
            // 0. The column stays the same.
            if (count > 0 && at.isValid())
                view->setCurrentIndex(view->model()->index((at.row() + 1) % count, at.column()));
            // Returning true consumes the key even when the grid is empty, so neither the table
            // nor the dialog reacts to Enter as well.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Stores the typed workload and tells the caller whether it may go on. A cell that cannot be
// committed counts as a failure, while having nothing to save counts as success. silent suppresses
// the success message for export and print.
bool TFormFA_InputWork::tbSaveClick(bool silent)
{
    if (!frame->grid->commitEditor())
        return false;
    if (!frame->rows->hasPendingChanges()) {
        if (!silent)
            m_ui.message(kPromptCaption, QStringLiteral("保存成功！"));
        return true;
    }
    return frame->depreciation().saveWorkload(*frame->rows, silent);
}

// The exit action, Esc and closing the window all come through here, because QDialog turns the
// last two into reject(). The open cell is committed first, so a value still being typed counts as
// an unsaved change and raises the question.
void TFormFA_InputWork::reject()
{
    frame->grid->commitEditor();
    if (frame->rows->hasPendingChanges()
        && !m_ui.ask(kPromptCaption, QStringLiteral("数据没有保存，您确信要退出吗")))
        return;
    QDialog::reject();
}

// --- lists ------------------------------------------------------------------------------------

AssetListWindow::AssetListWindow(TFormDM& dm, Interaction& ui, const QString& caption, const QString& name,
                                 const QList<AssetListColumn>& columns, QWidget* parent)
    : QWidget(parent), m_dm(dm), m_ui(ui), m_columns(columns)
{
    // Builds what both lists share and leaves m_inputs without a closing stretch, so that the
    // derived constructors can add their own inputs. The virtual runQuery and filterFields are
    // used only in handlers, which run after construction; called directly from here they would
    // not reach the derived class.
    setObjectName(name);
    setWindowTitle(caption);
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    bar->addAction(QStringLiteral("汇总[&H]"), this, &AssetListWindow::tbHZClick)->setObjectName(QStringLiteral("tbHZ"));
    bar->addAction(QStringLiteral("导出[&O]"), this, [this] {
        // m_loaded stays false until the first query has succeeded, and before that there are no
        // rows to export, print, filter or open.
        if (m_loaded)
            exportToExcel(*rows, windowTitle(), m_ui, this, QStringLiteral("黑体"), 18);
    });
    bar->addAction(QStringLiteral("打印[&P]"), this, [this] {
        if (m_loaded)
            print::printDataSetTable(windowTitle(), {}, todayFooter(m_dm.state()), 0, 1, true, 9, *rows, this);
    });
    bar->addAction(QStringLiteral("增加[&A]"), this, [this] { openCard(QStringLiteral("增加"), {}); });
    bar->addAction(QStringLiteral("减少[&C]"), this, [this] { openCard(QStringLiteral("减少"), {}); });
    bar->addAction(QStringLiteral("修改[&M]"), this, [this] {
        const RecordRow r = rows->current();
        // The asset list calls the code field CODE and the change list calls it FACODE, so the
        // field that is present decides. Without a current row the code is empty, and the card
        // opens waiting for one.
        openCard(QStringLiteral("修改"),
                 m_loaded && r.isValid() ? r.text(rows->fieldIndex(QStringLiteral("CODE")) >= 0 ? QStringLiteral("CODE")
                                                                                               : QStringLiteral("FACODE"))
                                         : QString());
    });
    bar->addAction(QStringLiteral("表栏[&B]"), this,
                   [this] { showGridSetup(*grid, m_dm.main(), m_dm.state(), m_ui, objectName(), {}, this); });
    bar->addAction(QStringLiteral("退出[&E]"), this, &QWidget::close);
    layout->addWidget(bar);
    m_inputs = new QHBoxLayout;
    auto* tl = new QLabel(QStringLiteral("资产类别："), this);
    ComboBox_Type = new QComboBox(this);
    ComboBox_Type->setObjectName(QStringLiteral("ComboBox_Type"));
    tl->setBuddy(ComboBox_Type);
    // The entry for all types carries "%", the SQL LIKE wildcard, as its data, so typeCode()
    // returns it like any other code without a special case.
    ComboBox_Type->addItem(QStringLiteral("全部"), QStringLiteral("%"));
    // If the categories cannot be read, the entry for all types is still there and the list
    // remains usable.
    try {
        for (const auto& [code, nameText] : assets::categories(dm.main()))
            ComboBox_Type->addItem(code + u' ' + nameText, code);
    } catch (const db::DbError&) {
    }
    m_inputs->addWidget(tl);
    m_inputs->addWidget(ComboBox_Type);
    layout->addLayout(m_inputs);
    auto* filterRow = new QHBoxLayout;
    auto* fl = new QLabel(QStringLiteral("过滤："), this);
    Edit_Filter = new QLineEdit(this);
    Edit_Filter->setObjectName(QStringLiteral("Edit_Filter"));
    fl->setBuddy(Edit_Filter);
    filterRow->addWidget(fl);
    filterRow->addWidget(Edit_Filter);
    filterRow->addStretch(1);
    layout->addLayout(filterRow);
    rows = new RecordSet(&ui, this);
    grid = new DataGrid(this);
    grid->setObjectName(QStringLiteral("DBGridEh1"));
    grid->setViewOnly(true);
    grid->setRecordSet(rows);
    layout->addWidget(grid, 1);
    connect(Edit_Filter, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (m_loaded)
            filterRows(*rows, filterFields(), t);
    });
    connect(grid->view(), &QTableView::doubleClicked, this, [this] {
        const RecordRow r = rows->current();
        // Takes the first filter field as the asset code, so each derived class must name its code
        // field first in filterFields().
        if (m_loaded && r.isValid())
            openCard(QStringLiteral("修改"), r.text(filterFields().first()));
    });
    EnterNavigator::install(this);
}

QString AssetListWindow::typeCode() const
{
    return ComboBox_Type->currentData().toString();
}

// Runs the query and prepares the result. The order counts: labels and widths need the opened
// fields, and the operator's layout comes after the default widths so that it wins. The filter
// text is applied last, because it may have been typed before the rows existed.
void AssetListWindow::tbHZClick()
{
    try {
        runQuery();
        labelColumns(*rows, m_columns);
        sizeColumns(*grid, m_columns);
        grid->applyGridLayout(m_dm.main(), m_dm.state(), objectName());
        m_loaded = true;
        filterRows(*rows, filterFields(), Edit_Filter->text());
    } catch (const db::DbError& e) {
        m_ui.message(kPromptCaption, e.message(), MsgIcon::Warning);
    }
}

void AssetListWindow::openCard(const QString& mode, const QString& code)
{
    TFormFA_Change card(m_dm, m_ui, mode, code, this);
    // The card is modal, and the list is not read again after it closes; the changes appear with
    // the next 汇总.
    card.exec();
}

TFormFA_Changes::TFormFA_Changes(TFormDM& dm, Interaction& ui, QWidget* parent)
    : AssetListWindow(dm, ui, QStringLiteral("固定资产变动情况"), QStringLiteral("FormFA_Changes"), assetChangeColumns(),
                      parent)
{
    // The range starts as the current year up to today: on 2024-05-17 it runs from 2024-01-01 to
    // 2024-05-17. The local clock stands in for an invalid server date.
    const QDate today = dm.state().serverToday.isValid() ? dm.state().serverToday : QDate::currentDate();
    DateTimePicker1 = dateBox(this, "DateTimePicker1");
    DateTimePicker1->setDate(QDate(today.year(), 1, 1));
    DateTimePicker2 = dateBox(this, "DateTimePicker2");
    DateTimePicker2->setDate(today);
    ComboBox_sd = new QComboBox(this);
    ComboBox_sd->setObjectName(QStringLiteral("ComboBox_sd"));
    ComboBox_sd->addItems(fillPeriodCombo());
    CheckBox1 = new QCheckBox(QStringLiteral("未记账"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    // The base constructor has already put the type box into the row, so the date inputs are
    // inserted at positions 0 to 4 to stand before it, while the check box goes after it.
    m_inputs->insertWidget(0, new QLabel(QStringLiteral("变动日期："), this));
    m_inputs->insertWidget(1, DateTimePicker1);
    m_inputs->insertWidget(2, new QLabel(QStringLiteral("至"), this));
    m_inputs->insertWidget(3, DateTimePicker2);
    m_inputs->insertWidget(4, ComboBox_sd);
    m_inputs->addWidget(CheckBox1);
    m_inputs->addStretch(1);
    connect(ComboBox_sd, &QComboBox::activated, this, [this] {
        // The two dates start from the boxes and are copied back only when the chosen entry yields
        // a period; otherwise the typed range stays.
        QDate a = DateTimePicker1->date(), b = DateTimePicker2->date();
        if (setPeriodDates(ComboBox_sd->currentText(), m_dm.state().serverToday, a, b)) {
            DateTimePicker1->setDate(a);
            DateTimePicker2->setDate(b);
        }
    });
}

void TFormFA_Changes::runQuery()
{
    openAssetChanges(m_dm.main(), *rows, DateTimePicker1->date(), DateTimePicker2->date(), typeCode(),
                     CheckBox1->isChecked());
}

// FACODE comes first because a double click opens the card with the first field; the kind of
// change can also be searched for.
QStringList TFormFA_Changes::filterFields() const
{
    return {QStringLiteral("FACODE"), QStringLiteral("FANAME"), QStringLiteral("CHANGETYPE")};
}

TFormFA_List::TFormFA_List(TFormDM& dm, Interaction& ui, QWidget* parent)
    : AssetListWindow(dm, ui, QStringLiteral("固定资产清单"), QStringLiteral("FormFA_List"), assetListColumns(), parent)
{
    ComboBox__UseState = new QComboBox(this);
    ComboBox__UseState->setObjectName(QStringLiteral("ComboBox__UseState"));
    ComboBox__UseState->addItem(QStringLiteral("全部"));
    ComboBox__UseState->addItems(assets::useStates());
    ComboBox_Dept = new QComboBox(this);
    ComboBox_Dept->setObjectName(QStringLiteral("ComboBox_Dept"));
    ComboBox_Dept->addItem(QStringLiteral("全部"));
    // A failed read leaves only the entry for all departments, so the query can still run.
    try {
        ComboBox_Dept->addItems(assets::departments(dm.main()));
    } catch (const db::DbError&) {
    }
    CheckBox1 = new QCheckBox(QStringLiteral("在册"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    // The list starts with the assets in the register only; retired ones are added by ticking the
    // second box.
    CheckBox1->setChecked(true);
    CheckBox2 = new QCheckBox(QStringLiteral("退役"), this);
    CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
    m_inputs->addWidget(new QLabel(QStringLiteral("使用状态："), this));
    m_inputs->addWidget(ComboBox__UseState);
    m_inputs->addWidget(new QLabel(QStringLiteral("使用部门："), this));
    m_inputs->addWidget(ComboBox_Dept);
    m_inputs->addWidget(CheckBox1);
    m_inputs->addWidget(CheckBox2);
    m_inputs->addStretch(1);
}

void TFormFA_List::runQuery()
{
    // The state and department go over as their visible texts, including 全部 for no restriction,
    // whereas the type goes over as the code from the item data.
    openAssetList(m_dm.main(), *rows, typeCode(), ComboBox__UseState->currentText(), ComboBox_Dept->currentText(),
                  CheckBox1->isChecked(), CheckBox2->isChecked());
}

QStringList TFormFA_List::filterFields() const
{
    // CODE comes first for the same reason as in the change list: the double click reads the asset
    // code from it.
    return {QStringLiteral("CODE"), QStringLiteral("NAME")};
}

} // namespace lc::books
