/*
 * Lets the user build a list of query conditions and turns it into a filter. Choosing an item on
 * the left shows the input page for its kind; adding collects that page's values into a
 * ConditionInput, which the ConditionBuilder checks and stores. The builder owns the items and
 * conditions, and the grid is only a copy redrawn after each change. Partner and goods codes count
 * once a lookup has put a name beside them. OK builds m_filter first, then saves the conditions
 * and the auto-save setting, and accepts.
 */
#include "reports/forms/CX_TJForm.h"

#include "core/DataModule.h"
#include "core/Dates.h"
#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/Lookups.h"
#include "core/Pickers.h"
#include "core/RecordSet.h"
#include "core/db/DbError.h"
#include "masterdata/GoodsLookups.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStackedWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace lc::reports {

namespace {

// The values are passed to Pages->setCurrentIndex, so they must follow the order in which the
// constructor adds the pages: GoodsPage is 2 and is the third page added.
enum Page { LookupPage, PartnerPage, GoodsPage, NumberPage, TextPage, DatePage };

// The four lookup kinds share one page. The result is -1 for a kind without a page, which
// ListBoxClick answers by hiding the pages and btAddClick by adding nothing.
int pageOf(InputKind kind)
{
    switch (kind) {
    case InputKind::Lookup1:
    case InputKind::Lookup2:
    case InputKind::Lookup3:
    case InputKind::Lookup4: return LookupPage;
    case InputKind::Partner: return PartnerPage;
    case InputKind::Goods: return GoodsPage;
    case InputKind::Numeric: return NumberPage;
    case InputKind::Text: return TextPage;
    case InputKind::Date: return DatePage;
    case InputKind::Unknown: break;
    }
    return -1;
}

// Builds a row of code box, choice button and name label. The new widgets are handed back through
// the reference parameters so the caller can connect them, while the page stays their parent and
// deletes them.
QWidget* codePage(QWidget* parent, QLineEdit*& edit, QLabel*& name, QToolButton*& button)
{
    auto* page = new QWidget(parent);
    auto* l = new QHBoxLayout(page);
    edit = new QLineEdit(page);
    button = new QToolButton(page);
    button->setText(QStringLiteral("..."));
    name = new QLabel(page);
    name->setMinimumWidth(120);
    l->addWidget(edit);
    l->addWidget(button);
    l->addWidget(name, 1);
    return page;
}

} // namespace

TFormCX_TJ::TFormCX_TJ(TFormDM& dm, Interaction& ui, const QString& key, QWidget* parent,
                       const QList<QPair<QString, QString>>& fields)
    : QDialog(parent), m_dm(dm), m_ui(ui), m_builder(std::make_unique<ConditionBuilder>(dm.main(), dm.state(), key))
{
    setObjectName(QStringLiteral("FormCX_TJ"));
    setWindowTitle(QStringLiteral("设置查询.检索.汇总条件"));
    auto* top = new QHBoxLayout(this);

    ListBox = new QListWidget(this);
    ListBox->setMaximumWidth(160);
    top->addWidget(ListBox);

    auto* middle = new QVBoxLayout;
    LabelItem = new QLabel(this);
    middle->addWidget(LabelItem);
    Pages = new QStackedWidget(this);
    // Lookup page.
    DBLookupComboBox1 = new QComboBox(Pages);
    Pages->addWidget(DBLookupComboBox1);
    QToolButton* btDW = nullptr;
    QToolButton* btSP = nullptr;
    Pages->addWidget(codePage(Pages, Edit_DWBM, StaticText_DWMC, btDW));
    Pages->addWidget(codePage(Pages, Edit_SPBM, StaticText_SPMC, btSP));
    {
        auto* page = new QWidget(Pages);
        auto* l = new QHBoxLayout(page);
        ComboBox_FH = new QComboBox(page);
        ComboBox_FH->addItems({QStringLiteral(" ="), QStringLiteral(" <"), QStringLiteral(" >")});
        Edit_Number = new QLineEdit(page);
        // Only digits and dots can be typed, so a minus sign or a comma is refused.
        Edit_Number->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]*")), Edit_Number));
        l->addWidget(ComboBox_FH);
        l->addWidget(Edit_Number, 1);
        Pages->addWidget(page);
    }
    Edit_Text = new QLineEdit(Pages);
    Pages->addWidget(Edit_Text);
    {
        auto* page = new QWidget(Pages);
        auto* l = new QGridLayout(page);
        // The workstation's date stands in when the server day is not valid.
        const QDate today = dm.state().serverToday.isValid() ? dm.state().serverToday : QDate::currentDate();
        DateTimePicker1 = new QDateEdit(today, page);
        DateTimePicker2 = new QDateEdit(today, page);
        for (QDateEdit* e : {DateTimePicker1, DateTimePicker2}) {
            e->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
            e->setCalendarPopup(true);
        }
        ComboBox_sd = new QComboBox(page);
        ComboBox_sd->addItems(fillPeriodCombo());
        ComboBox_sd->setMaxVisibleItems(PeriodComboVisibleItems);
        connect(ComboBox_sd, &QComboBox::activated, this, [this] {
            QDate from = DateTimePicker1->date(), to = DateTimePicker2->date();
            // The current picker dates go in and are changed in place; the pickers are touched
            // only when the call reports success.
            if (setPeriodDates(ComboBox_sd->currentText(), m_dm.state().serverToday, from, to)) {
                DateTimePicker1->setDate(from);
                DateTimePicker2->setDate(to);
            }
        });
        l->addWidget(new QLabel(QStringLiteral("起始日期"), page), 0, 0);
        l->addWidget(DateTimePicker1, 0, 1);
        l->addWidget(new QLabel(QStringLiteral("终止日期"), page), 1, 0);
        l->addWidget(DateTimePicker2, 1, 1);
        l->addWidget(ComboBox_sd, 2, 1);
        Pages->addWidget(page);
    }
    middle->addWidget(Pages);
    btAdd = new QPushButton(QStringLiteral("添加条件 >>"), this);
    btDel = new QPushButton(QStringLiteral("<< 删除条件"), this);
    btClear = new QPushButton(QStringLiteral("清除(&E)"), this);
    middle->addWidget(btAdd);
    middle->addWidget(btDel);
    middle->addWidget(btClear);
    middle->addStretch(1);
    top->addLayout(middle);

    auto* right = new QVBoxLayout;
    Grid = new QTableWidget(0, 3, this);
    Grid->setHorizontalHeaderLabels({QStringLiteral("条件项目"), QStringLiteral("符号"), QStringLiteral("值")});
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->horizontalHeader()->setStretchLastSection(true);
    right->addWidget(Grid, 1);
    CheckBox_AutoSave = new QCheckBox(QStringLiteral("自动保存查询条件"), this);
    right->addWidget(CheckBox_AutoSave);
    auto* buttons = new QHBoxLayout;
    btOK = new QPushButton(QStringLiteral("确定(&O)"), this);
    btCancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    buttons->addStretch(1);
    buttons->addWidget(btOK);
    buttons->addWidget(btCancel);
    right->addLayout(buttons);
    top->addLayout(right, 1);

    // Enter moves on (or adds nothing by itself): no button is pressed by it.
    for (QPushButton* b : {btAdd, btDel, btClear, btOK, btCancel})
        b->setAutoDefault(false);
    // Connected before the list is filled, because setCurrentRow(0) at the end of the constructor
    // relies on this signal to open the first item's page.
    connect(ListBox, &QListWidget::currentRowChanged, this, &TFormCX_TJ::ListBoxClick);
    connect(btAdd, &QPushButton::clicked, this, &TFormCX_TJ::btAddClick);
    connect(btDel, &QPushButton::clicked, this, &TFormCX_TJ::btDelClick);
    connect(btClear, &QPushButton::clicked, this, &TFormCX_TJ::btClearClick);
    connect(btOK, &QPushButton::clicked, this, &TFormCX_TJ::btOKClick);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(Edit_DWBM, &QLineEdit::editingFinished, this, &TFormCX_TJ::Edit_DWBMExit);
    connect(Edit_SPBM, &QLineEdit::editingFinished, this, &TFormCX_TJ::Edit_SPBMExit);
    // A name belongs to the code it was looked up for, so typing clears it. textEdited is not sent
    // by setText, so a lookup can write the code without wiping the name.
    connect(Edit_DWBM, &QLineEdit::textEdited, StaticText_DWMC, &QLabel::clear);
    connect(Edit_SPBM, &QLineEdit::textEdited, StaticText_SPMC, &QLabel::clear);
    connect(btDW, &QToolButton::clicked, this, &TFormCX_TJ::btDWClick);
    connect(btSP, &QToolButton::clicked, this, &TFormCX_TJ::btSPClick);

    if (m_builder->isPublic()) {
        CheckBox_AutoSave->setChecked(false);
        CheckBox_AutoSave->setEnabled(false);
    } else {
        CheckBox_AutoSave->setChecked(ConditionBuilder::autoSaveSetting(dm.defaultIni()));
    }
    try {
        if (fields.isEmpty())
            m_builder->load();
        else
            m_builder->loadForFields(fields);
    } catch (const db::DbError& e) {
        m_ui.message(QStringLiteral("提示："), e.message(), MsgIcon::Warning);
    }
    // Items are added in the builder's order, since currentItem uses the list row as the index
    // into items().
    for (const ConditionItem& it : m_builder->items())
        ListBox->addItem(it.caption);
    showConditions();
    if (ListBox->count() > 0)
        ListBox->setCurrentRow(0);
}

TFormCX_TJ::~TFormCX_TJ() = default;

// Null when no row is selected (currentRow is -1). The pointer goes into the builder's own list,
// so it must not be kept across a reload.
const ConditionItem* TFormCX_TJ::currentItem() const
{
    const int row = ListBox->currentRow();
    return row >= 0 && row < m_builder->items().size() ? &m_builder->items()[row] : nullptr;
}

// The value list is read again on each visit to a lookup item. Each entry shows the name and
// carries the code as its data, which btAddClick reads back.
void TFormCX_TJ::ListBoxClick()
{
    const ConditionItem* it = currentItem();
    if (!it)
        return;
    LabelItem->setText(it->caption + QStringLiteral("："));
    const int page = pageOf(it->kind);
    Pages->setVisible(page >= 0);
    if (page < 0)
        return;
    Pages->setCurrentIndex(page);
    if (page == LookupPage) {
        DBLookupComboBox1->clear();
        try {
            for (const ListRow& r : m_builder->valueList(*it))
                DBLookupComboBox1->addItem(r.name, r.code);
        } catch (const db::DbError& e) {
            m_ui.message(QStringLiteral("提示："), e.message(), MsgIcon::Warning);
        }
        // A combo box selects its first entry by itself when filled; -1 undoes that, so adding
        // without a choice gives an empty code and name.
        DBLookupComboBox1->setCurrentIndex(-1);
    }
}

void TFormCX_TJ::btAddClick()
{
    const ConditionItem* it = currentItem();
    if (!it)
        return;
    ConditionInput in;
    switch (pageOf(it->kind)) {
    case LookupPage:
        in.code = DBLookupComboBox1->currentData().toString();
        in.name = DBLookupComboBox1->currentText();
        break;
    case PartnerPage:
        // An empty name means the typed text was never matched, so no code is passed on. The goods
        // page follows the same rule.
        in.code = StaticText_DWMC->text().isEmpty() ? QString() : Edit_DWBM->text();
        in.name = StaticText_DWMC->text();
        break;
    case GoodsPage:
        in.code = StaticText_SPMC->text().isEmpty() ? QString() : Edit_SPBM->text();
        in.name = StaticText_SPMC->text();
        break;
    case NumberPage:
        in.number = Edit_Number->text();
        in.numberSymbol = ComboBox_FH->currentText().trimmed();
        break;
    case TextPage: in.text = Edit_Text->text(); break;
    case DatePage:
        in.from = DateTimePicker1->date();
        in.to = DateTimePicker2->date();
        break;
    default: return;
    }
    QString error;
    // A refusal without an error text leaves the list as it was and shows nothing.
    if (m_builder->add(*it, in, &error))
        showConditions();
    else if (!error.isEmpty())
        m_ui.message(QStringLiteral("提示："), error, MsgIcon::Warning);
}

void TFormCX_TJ::btDelClick()
{
    // Grid row and condition index are the same, because showConditions draws the list in order.
    m_builder->remove(Grid->currentRow());
    showConditions();
}

void TFormCX_TJ::btClearClick()
{
    m_builder->clear();
    showConditions();
}

// The filter is built before anything is saved: if that fails, the window stays open with its
// conditions and the stored settings are untouched. A disabled auto-save box counts as off.
void TFormCX_TJ::btOKClick()
{
    try {
        m_filter = m_builder->filter();
    } catch (const db::DbError& e) {
        m_ui.message(QStringLiteral("提示："), e.message(), MsgIcon::Warning);
        return;
    }
    const bool autoSave = CheckBox_AutoSave->isEnabled() && CheckBox_AutoSave->isChecked();
    m_builder->save(autoSave);
    ConditionBuilder::writeAutoSaveSetting(m_dm.defaultIni(), autoSave);
    accept();
}

// Redraws the whole grid from the builder; setItem deletes the cell item it replaces. The last row
// becomes current, row 2 of three conditions, so pressing delete repeatedly removes from the end.
void TFormCX_TJ::showConditions()
{
    const QList<Condition>& list = m_builder->conditions();
    Grid->setRowCount(int(list.size()));
    for (int i = 0; i < list.size(); ++i) {
        Grid->setItem(i, 0, new QTableWidgetItem(list[i].caption));
        Grid->setItem(i, 1, new QTableWidgetItem(list[i].symbol));
        Grid->setItem(i, 2, new QTableWidgetItem(list[i].shown));
    }
    if (!list.isEmpty())
        Grid->setCurrentCell(int(list.size()) - 1, 0);
}

// Replaces the typed text with the code and name of the chosen match. Empty text returns at once,
// and a database failure leaves the old name; from then on the name is cleared first, so no match
// or a cancelled choice ends without one.
void lookUpEntry(const PickerContext& ctx, QLineEdit* edit, QLabel* name, const CodeLookup& lookup, bool partner,
                 const QString& notFound, LookupBy by)
{
    const QString code = edit->text().trimmed();
    if (code.isEmpty())
        return;
    RecordSet matches(&ctx.ui);
    try {
        // The code, or initials that contain the typed text; several: the user chooses.
        openLookupMatches(ctx.db, matches, lookup, code, by);
    } catch (const db::DbError& e) {
        ctx.ui.message(QStringLiteral("提示："), e.message(), MsgIcon::Warning);
        return;
    }
    name->clear();
    if (matches.rowCount() == 0) {
        ctx.ui.message(QStringLiteral("提示："), notFound, MsgIcon::Warning);
        return;
    }
    // The pickers return true for a cancelled choice; otherwise the choice is read from the
    // current record of matches.
    const bool cancelled = partner ? pickPartnerFromMatches(ctx, matches) : pickGoodsFromMatches(ctx, matches);
    const RecordRow r = matches.isOpen() ? matches.current() : RecordRow();
    if (cancelled || !r.isValid())
        return; // the typed text stays, no name
    edit->setText(r.value(QStringLiteral("BM")).toString());
    name->setText(r.value(QStringLiteral("MC")).toString());
}

// With byCode the text is matched as a code only; without it, initials count too.
void TFormCX_TJ::lookUp(QLineEdit* edit, QLabel* name, bool partner, const QString& notFound, bool byCode)
{
    lookUpEntry(PickerContext{m_dm.main(), m_dm.state(), m_ui, this}, edit, name, partner ? partnerLookup() : goodsLookup(),
                partner, notFound, byCode ? LookupBy::Code : LookupBy::Typed);
}

void TFormCX_TJ::Edit_DWBMExit()
{
    lookUp(Edit_DWBM, StaticText_DWMC, true, QStringLiteral("无符合条件的往来单位！"));
}

void TFormCX_TJ::Edit_SPBMExit()
{
    lookUp(Edit_SPBM, StaticText_SPMC, false, QStringLiteral("无符合条件的商品！"));
}

// The picker returns code and name together, so no lookup is needed afterwards.
void TFormCX_TJ::btDWClick()
{
    QString code, name;
    if (choosePartner(PickerContext{m_dm.main(), m_dm.state(), m_ui, this}, code, name, QStringLiteral("GHS"))) {
        Edit_DWBM->setText(code);
        StaticText_DWMC->setText(name);
    }
}

// The goods picker returns only codes and may return several; the first is taken. Its name comes
// from a lookup by code, so initials containing the same text cannot bring in other goods.
void TFormCX_TJ::btSPClick()
{
    QStringList chosen;
    if (chooseGoods(PickerContext{m_dm.main(), m_dm.state(), m_ui, this}, chosen) && !chosen.isEmpty()) {
        Edit_SPBM->setText(chosen.first());
        lookUp(Edit_SPBM, StaticText_SPMC, false, QStringLiteral("无符合条件的商品！"), true);
    }
}

} // namespace lc::reports
