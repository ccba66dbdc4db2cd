/*
 * Edits gift promotions and decides which goods belong to them. In the dialog, edit boxes are tied
 * to record fields by name: typed text goes through editFinished into the record set, and
 * showCurrentRow copies the current record back into the boxes. In the management window, the
 * promotion box, category tree, tab and price conditions are passed to PromotionGoodsManager, and
 * btHZClick then reloads the goods. Both windows keep the data in those lists and not in the
 * widgets, so the widgets must be refreshed after a change. The dialog is opened from the
 * management window, which refills its promotion box afterwards.
 */
#include "masterdata/forms/ZpcxForms.h"

#include "core/DataModule.h"
#include "core/Interaction.h"
#include "core/Pickers.h"
#include "core/RecordSet.h"
#include "core/db/DbError.h"
#include "masterdata/forms/CategoryTreeLoads.h"
#include "core/forms/DataGrid.h"
#include "core/forms/SearchBar.h"
#include "masterdata/GiftPromotions.h"
#include "masterdata/forms/ListWindowParts.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace lc {

namespace {


// The button is made without a parent; the layout it is put into gives it to the widget that
// carries the layout.
QPushButton* zpcxButton(const QString& name, const QString& caption)
{
    auto* b = new QPushButton(caption);
    b->setObjectName(name);
    b->setAutoDefault(false); // Enter in a box finishes the box, it presses no button
    return b;
}

} // namespace

// --- the promotions ---------------------------------------------------------------------------

TFormZL_ZPCX::TFormZL_ZPCX(TFormDM& dm, Interaction& ui, QWidget* parent)
    : TFormCodeTable(dm, ui, std::make_unique<GiftPromotionList>(dm.main(), ui, dm.state().serverToday), parent)
    , m_promotions(static_cast<GiftPromotionList*>(&list()))
    , PageControl1(new QTabWidget)
{
    setObjectName(QStringLiteral("FormZL_ZPCX"));
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    // The two type columns stand after the name.
    DataGrid& g = *grid();
    const int nameColumn = g.columnOf(QStringLiteral("MC"));
    const int singleColumn = g.columnOf(GiftPromotionList::singleTypeField);
    const int combinedColumn = g.columnOf(GiftPromotionList::combinedTypeField);
    // All three columns must be present, otherwise the order is left alone. The position of the
    // name is looked up again for each move, because moving a column can shift it. With the name
    // at position 1, the single type goes to 2 and the combined type to 3.
    if (nameColumn >= 0 && singleColumn >= 0 && combinedColumn >= 0) {
        g.moveColumn(singleColumn, g.columnPosition(nameColumn) + 1);
        g.moveColumn(combinedColumn, g.columnPosition(nameColumn) + 2);
    }

    // 单品促销: the trigger, then the reward (money or a gift goods item).
    auto* single = new QWidget;
    single->setObjectName(QStringLiteral("tsSingle"));
    auto* sg = new QGridLayout(single);
    sg->addWidget(new QLabel(QStringLiteral("数量满：")), 0, 0);
    sg->addWidget(addEdit(single, QStringLiteral("MZSL")), 0, 1);
    sg->addWidget(new QLabel(QStringLiteral("或 金额满：")), 0, 2);
    sg->addWidget(addEdit(single, QStringLiteral("MZJE")), 0, 3);
    sg->addWidget(new QLabel(QStringLiteral("金额：")), 0, 4);
    sg->addWidget(addEdit(single, QStringLiteral("ZSJE")), 0, 5);
    sg->addWidget(new QLabel(QStringLiteral("或 如下商品(即赠品)：")), 1, 0, 1, 2);
    sg->addWidget(new QLabel(QStringLiteral("编码：")), 2, 0);
    auto* code = new QHBoxLayout;
    code->addWidget(addEdit(single, QStringLiteral("ZPBM")));
    auto* btChoiceCode = zpcxButton(QStringLiteral("btChoiceCode"), QStringLiteral("…"));
    btChoiceCode->setFixedWidth(28);
    code->addWidget(btChoiceCode);
    sg->addLayout(code, 2, 1);
    sg->addWidget(new QLabel(QStringLiteral("品名：")), 2, 2);
    // The boxes created with true only display details of the chosen gift. They get no
    // editingFinished handler, so nothing is written from them, but showCurrentRow fills them like
    // the others.
    sg->addWidget(addEdit(single, QStringLiteral("ZPMC"), true), 2, 3);
    sg->addWidget(new QLabel(QStringLiteral("配置：")), 2, 4);
    sg->addWidget(addEdit(single, QStringLiteral("PZMC"), true), 2, 5);
    sg->addWidget(new QLabel(QStringLiteral("产地：")), 3, 0);
    sg->addWidget(addEdit(single, QStringLiteral("CDMC"), true), 3, 1);
    sg->addWidget(new QLabel(QStringLiteral("颜色：")), 3, 2);
    auto* colour = new QHBoxLayout;
    colour->addWidget(addEdit(single, QStringLiteral("YSBM")));
    colour->addWidget(addEdit(single, QStringLiteral("YSMC"), true));
    auto* btChoiceColor = zpcxButton(QStringLiteral("btChoiceColor"), QStringLiteral("…"));
    btChoiceColor->setFixedWidth(28);
    colour->addWidget(btChoiceColor);
    sg->addLayout(colour, 3, 3);
    sg->addWidget(new QLabel(QStringLiteral("单位：")), 3, 4);
    sg->addWidget(addEdit(single, QStringLiteral("JLDW"), true), 3, 5);
    sg->addWidget(new QLabel(QStringLiteral("数量：")), 4, 0);
    sg->addWidget(addEdit(single, QStringLiteral("ZPSL")), 4, 1);
    auto* btClear = zpcxButton(QStringLiteral("btClear"), QStringLiteral("清空[&C]"));
    sg->addWidget(btClear, 4, 5);
    connect(btChoiceCode, &QPushButton::clicked, this, [this] { btChoiceCodeClick(); });
    connect(btChoiceColor, &QPushButton::clicked, this, [this] { btChoiceColorClick(); });
    connect(btClear, &QPushButton::clicked, this, [this] { btClearClick(); });

    // 组合促销: three steps of amount reached / amount taken off.
    auto* combined = new QWidget;
    combined->setObjectName(QStringLiteral("tsCombined"));
    auto* cg = new QGridLayout(combined);
    // The loop number is part of the field names, while grid rows count from 0: step 2 stands in
    // row 1 and edits JE2 and ZS2.
    for (int i = 1; i <= 3; ++i) {
        const QString n = QString::number(i);
        cg->addWidget(new QLabel(QStringLiteral("金额满：")), i - 1, 0);
        cg->addWidget(addEdit(combined, QStringLiteral("JE") + n), i - 1, 1);
        cg->addWidget(new QLabel(QStringLiteral("减：")), i - 1, 2);
        cg->addWidget(addEdit(combined, QStringLiteral("ZS") + n), i - 1, 3);
    }
    cg->addWidget(new QLabel(QStringLiteral("提示：触发条件从1到3的金额应由小到大填写。")), 3, 0, 1, 4);
    PageControl1->addTab(single, QStringLiteral("单品促销"));
    PageControl1->addTab(combined, QStringLiteral("组合促销"));
    // The cast needs the layout installed by the base dialog to be a QVBoxLayout; the pages are
    // added at its end.
    static_cast<QVBoxLayout*>(layout())->addWidget(PageControl1);

    RecordSet& rs = m_promotions->records();
    // The pages follow the record set, not the grid, so changes made in code show up too. A
    // changed value matters only in the current row. A reset or new layout always refreshes, since
    // another record may then stand in that row.
    connect(&rs, &RecordSet::currentRowChanged, this, [this] { showCurrentRow(); });
    connect(&rs, &RecordSet::valueChanged, this, [this](int r) {
        if (r == row())
            showCurrentRow();
    });
    connect(&rs, &RecordSet::wasReset, this, [this] { showCurrentRow(); });
    connect(&rs, &RecordSet::layoutChanged, this, [this] { showCurrentRow(); });
    // Enter in a box of the pages finishes it and moves on; no button of the
    // dialog (the navigator's insert among them) is pressed by it.
    for (QPushButton* b : findChildren<QPushButton*>())
        b->setAutoDefault(false);
    // Needed for the first fill: the connections above were made just now and missed whatever row
    // was set earlier.
    showCurrentRow();
    resize(820, 600);
}

// Registers the box in m_edits, which showCurrentRow walks to fill the pages; a box made any other
// way would stay empty. The object name matters too: giftColourEntered finds the gift code box as
// Edit_ZPBM.
QLineEdit* TFormZL_ZPCX::addEdit(QWidget* page, const QString& field, bool readOnly)
{
    auto* edit = new QLineEdit(page);
    edit->setObjectName(QStringLiteral("Edit_") + field);
    edit->setReadOnly(readOnly);
    if (!readOnly)
        connect(edit, &QLineEdit::editingFinished, this, [this, edit, field] { editFinished(edit, field); });
    // Moving the focus on Enter can make Qt send editingFinished twice, once for the lost focus
    // and once for the key. The modified flag tested in editFinished lets only the first one
    // write.
    connect(edit, &QLineEdit::returnPressed, this, [this] { focusNextChild(); });
    m_edits.append({edit, field});
    return edit;
}

int TFormZL_ZPCX::row() const
{
    return m_promotions->records().currentRow();
}

// Copies the current record into all boxes, or empties and disables them when there is no valid
// row. The has flag guards each read of the record, so the default RecordRow is never asked for a
// field.
void TFormZL_ZPCX::showCurrentRow()
{
    const int r = row();
    const bool has = r >= 0 && r < m_promotions->records().rowCount();
    const RecordRow current = has ? m_promotions->records().row(r) : RecordRow();
    for (const auto& [edit, field] : std::as_const(m_edits)) {
        // A box the user is typing in keeps its text when another field changes the record. The
        // rest are overwritten, and setText clears their modified flag, so filling a box never
        // counts as an edit.
        if (!edit->hasFocus() || !edit->isModified())
            edit->setText(has ? editBoxText(m_promotions->records(), r, field) : QString());
        edit->setEnabled(has);
    }
    const QString title = QStringLiteral("促销方案定义(") + (has ? current.text(QStringLiteral("MC")) : QString()) +
                          QStringLiteral(")");
    // Only LX "1" shows the combined page. Any other value, or no row, shows the single-goods
    // page. One tab is visible at a time, which is why both can carry the same title.
    const bool combined = has && current.text(QStringLiteral("LX")) == QLatin1String("1");
    PageControl1->setTabVisible(0, !combined);
    PageControl1->setTabVisible(1, combined);
    PageControl1->setCurrentIndex(combined ? 1 : 0);
    PageControl1->setTabText(0, title);
    PageControl1->setTabText(1, title);
}

// Writes one typed box into the current record. The gift code and colour need a lookup and have
// their own methods; other fields go through setText. Database errors from all three paths are
// caught here, so the two lookup methods may throw.
void TFormZL_ZPCX::editFinished(QLineEdit* edit, const QString& field)
{
    if (!edit->isModified())
        return;
    // Cleared before any work, because a message or picker opened below takes the focus and can
    // send editingFinished again; the second call then returns at the test above.
    edit->setModified(false);
    const int r = row();
    if (r < 0)
        return;
    const QString text = edit->text();
    try {
        if (field == QLatin1String("ZPBM"))
            giftCodeEntered(text);
        else if (field == QLatin1String("YSBM"))
            giftColourEntered(text.trimmed());
        else if (!m_promotions->records().setText(r, field, text)) {
            // A refused value is explained only if the record set gives a reason; with an empty
            // reason it is dropped silently.
            const QString why = m_promotions->records().lastError();
            if (!why.isEmpty())
                m_ui.message(kPromptCaption, why, MsgIcon::Warning);
        }
    } catch (const db::DbError& e) {
        m_ui.message(kPromptCaption, e.message(), MsgIcon::Warning);
    }
    // Shows what the record now holds. As the flag is already cleared, a refused entry is replaced
    // by the stored value even while its box has the focus.
    showCurrentRow();
}

void TFormZL_ZPCX::giftCodeEntered(const QString& text)
{
    const int r = row();
    if (r < 0)
        return;
    // Blank text, including spaces alone, removes the gift. Otherwise the text is passed on
    // untrimmed.
    if (text.trimmed().isEmpty()) {
        m_promotions->setGift(r, {});
        return;
    }
    RecordSet matches;
    m_promotions->openGiftMatches(matches, text);
    // Without a match the old gift stays in the record, and editFinished then puts its code back
    // into the box.
    if (matches.rowCount() == 0) {
        m_ui.message(kPromptCaption, QStringLiteral("无符合条件的商品！"));
        return;
    }
    if (matches.rowCount() > 1) {
        const PickerContext ctx{m_dm.main(), m_dm.state(), m_ui, this};
        if (pickGoodsFromMatches(ctx, matches) || matches.currentRow() < 0)
            return;
    }
    // The fallback to row 0 serves the single match, where no picker ran and there may be no
    // current row. With several matches a missing current row has already returned above.
    const int chosen = matches.currentRow() < 0 ? 0 : matches.currentRow();
    m_promotions->setGift(r, matches.row(chosen).text(QStringLiteral("BM")));
}

void TFormZL_ZPCX::giftColourEntered(const QString& text)
{
    const int r = row();
    if (r < 0)
        return;
    // When no colour may be set, the record stays unchanged. If the reason is a missing gift code,
    // the focus goes to the code box so that it can be filled first; in other cases the method
    // just returns.
    if (!m_promotions->giftColourAllowed(r)) {
        if (m_promotions->records().row(r).text(QStringLiteral("ZPBM")).isEmpty())
            if (auto* code = findChild<QLineEdit*>(QStringLiteral("Edit_ZPBM")))
                code->setFocus();
        return;
    }
    if (text.isEmpty()) {
        m_promotions->setGiftColour(r, {});
        return;
    }
    // One colour named by the text is taken; none or several open the picker on it.
    const QList<QPair<QString, QString>> matches = m_promotions->giftColourMatches(text);
    if (matches.size() == 1) {
        m_promotions->setGiftColour(r, matches.first().first);
        return;
    }
    QString code, name;
    const PickerContext ctx{m_dm.main(), m_dm.state(), m_ui, this};
    // If the picker returns false, the colour already stored is kept.
    if (chooseCode(ctx, code, name, QStringLiteral("商品颜色"), QStringLiteral("BM_YS"), text))
        m_promotions->setGiftColour(r, code);
}

void TFormZL_ZPCX::btChoiceCodeClick()
{
    const int r = row();
    if (r < 0)
        return;
    // The list is passed in as the starting selection and read back as the result. Only its first
    // entry becomes the gift, even if the picker returns more.
    QStringList selection = {QString(), QStringLiteral("0")};
    const PickerContext ctx{m_dm.main(), m_dm.state(), m_ui, this};
    try {
        if (chooseGoods(ctx, selection) && !selection.isEmpty())
            m_promotions->setGift(r, selection.first());
    } catch (const db::DbError& e) {
        m_ui.message(kPromptCaption, e.message(), MsgIcon::Warning);
    }
    showCurrentRow();
}

void TFormZL_ZPCX::btChoiceColorClick()
{
    const int r = row();
    if (r < 0)
        return;
    // The same rule as for a typed colour, but here the focus does not move.
    if (!m_promotions->giftColourAllowed(r))
        return;
    QString code, name;
    const PickerContext ctx{m_dm.main(), m_dm.state(), m_ui, this};
    try {
        if (chooseCode(ctx, code, name, QStringLiteral("商品颜色"), QStringLiteral("BM_YS")))
            m_promotions->setGiftColour(r, code);
    } catch (const db::DbError& e) {
        m_ui.message(kPromptCaption, e.message(), MsgIcon::Warning);
    }
    showCurrentRow();
}

void TFormZL_ZPCX::btClearClick()
{
    if (row() >= 0)
        m_promotions->clearSinglePromotion(row());
    showCurrentRow();
}

// --- the goods of a promotion -----------------------------------------------------------------

TFormZpcxManager::TFormZpcxManager(TFormDM& dm, Interaction& ui, QWidget* parent)
    : QWidget(parent)
    , m_dm(dm)
    , m_ui(ui)
    , m_manager(std::make_unique<PromotionGoodsManager>(dm.main(), ui))
    , DBLookupComboboxEh_FA(new QComboBox)
    , TC(new QTabBar)
    , m_conditionPanel(new QWidget)
    , ComboBox_FilterItems(new QComboBox)
    , Edit_FilterContent(new QLineEdit)
    , btAddOrMoveAll(zpcxButton(QStringLiteral("btAddOrMoveAll"), QStringLiteral("全部移出[&Y]")))
    , DBGridEh1(new DataGrid)
    , tv_lb(new CategoryTreeView)
{
    setObjectName(QStringLiteral("FormZpcxManager"));
    setWindowTitle(QStringLiteral("赠品促销管理"));
    DBLookupComboboxEh_FA->setObjectName(QStringLiteral("DBLookupComboboxEh_FA"));
    DBLookupComboboxEh_FA->setMinimumWidth(220);
    TC->setObjectName(QStringLiteral("TC"));
    TC->addTab(QStringLiteral("&1.当前方案适用商品"));
    TC->addTab(QStringLiteral("&2.待添加商品"));
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    tv_lb->setObjectName(QStringLiteral("tv_lb"));

    auto* btModify = zpcxButton(QStringLiteral("btModify"), QStringLiteral("编辑赠品促销方案[&B]"));
    auto* btExit = zpcxButton(QStringLiteral("btExit"), QStringLiteral("退出[&E]"));
    auto* btHZ = zpcxButton(QStringLiteral("btHZ"), QStringLiteral("汇总[&H]"));
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("当前赠品促销方案：")));
    top->addWidget(DBLookupComboboxEh_FA);
    top->addWidget(btModify);
    top->addStretch(1);
    top->addWidget(btHZ);
    top->addWidget(btAddOrMoveAll);
    top->addWidget(btExit);

    // "汇总条件：" price kind + "等于"/"大于"/"小于" + number.
    auto* conditions = new QHBoxLayout(m_conditionPanel);
    conditions->setContentsMargins(0, 0, 0, 0);
    conditions->addWidget(new QLabel(QStringLiteral("汇总条件：")));
    // The order of these words is also the order of m_conditions, and applyConditions passes on no
    // operator, only the position. Changing the order here would change what each number is
    // compared by.
    const QStringList ops = {QStringLiteral("等于"), QStringLiteral("大于"), QStringLiteral("小于")};
    for (int i = 0; i < ops.size(); ++i) {
        auto* kind = new QComboBox;
        kind->setObjectName(QStringLiteral("ComboBox_JG") + QString::number(i + 1));
        for (const auto& [column, caption] : goodsPriceKinds())
            kind->addItem(caption);
        // The index counts within goodsPriceKinds(), and applyConditions passes that same index
        // on, so the box must keep the order of that list.
        kind->setCurrentIndex(2);
        auto* value = new QLineEdit;
        value->setObjectName(QStringLiteral("Edit_JG") + QString::number(i + 1));
        value->setMaximumWidth(90);
        conditions->addWidget(kind);
        conditions->addWidget(new QLabel(ops.at(i)));
        conditions->addWidget(value);
        m_conditions.append({kind, value});
        connect(value, &QLineEdit::returnPressed, this, [this] { btHZClick(); });
    }
    conditions->addStretch(1);

    // "过滤(F1)：" narrows the loaded rows; another field clears the text.
    ComboBox_FilterItems->setObjectName(QStringLiteral("ComboBox_FilterItems"));
    Edit_FilterContent->setObjectName(QStringLiteral("Edit_FilterContent"));
    fillGoodsSearchFields(ComboBox_FilterItems, 0);
    auto* filterRow = new QHBoxLayout;
    filterRow->addWidget(new QLabel(QStringLiteral("过滤(F1)：")));
    filterRow->addWidget(ComboBox_FilterItems);
    filterRow->addWidget(Edit_FilterContent);
    filterRow->addStretch(1);
    auto refilter = [this] {
        m_manager->setFilterText(ComboBox_FilterItems->currentText(), Edit_FilterContent->text());
    };
    connect(Edit_FilterContent, &QLineEdit::textChanged, this, refilter);
    // Clearing the text sends textChanged, and that refilters the rows. If the text was already
    // empty no signal comes, and none is needed as no filter text was in force.
    connect(ComboBox_FilterItems, &QComboBox::currentIndexChanged, this, [this] { Edit_FilterContent->clear(); });
    new QShortcut(QKeySequence(Qt::Key_F1), this, [this] { Edit_FilterContent->setFocus(); });

    auto* right = new QWidget;
    auto* rl = new QVBoxLayout(right);
    rl->setContentsMargins(0, 0, 0, 0);
    rl->addWidget(m_conditionPanel);
    rl->addLayout(filterRow);
    rl->addWidget(TC);
    rl->addWidget(DBGridEh1, 1);
    auto* split = new QSplitter;
    split->addWidget(tv_lb);
    split->addWidget(right);
    split->setStretchFactor(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 6);
    layout->addLayout(top);
    layout->addWidget(split, 1);

    connect(btModify, &QPushButton::clicked, this, [this] { btModifyClick(); });
    connect(btExit, &QPushButton::clicked, this, [this] { close(); });
    connect(btHZ, &QPushButton::clicked, this, [this] { btHZClick(); });
    connect(btAddOrMoveAll, &QPushButton::clicked, this, [this] { btAddOrMoveAllClick(); });
    connect(TC, &QTabBar::currentChanged, this, [this](int tab) { tabChanged(tab); });
    connect(DBGridEh1->view(), &QTableView::doubleClicked, this, [this] { moveCurrent(); });
    connect(tv_lb, &CategoryTreeView::datumChanged, this, [this] { btHZClick(); });
    new QShortcut(QKeySequence(Qt::Key_Escape), this, [this] { close(); });

    // The goods are loaded before the grid is attached and laid out. The first error skips the
    // remaining steps: if the category tree cannot be read, the promotion box stays empty too, but
    // the window still opens.
    try {
        m_manager->reload();
        DBGridEh1->setRecordSet(&m_manager->goods());
        DBGridEh1->applyGridLayout(m_dm.main(), m_dm.state(), {});
        loadCategoryTree(*tv_lb, m_dm.main(), QStringLiteral("商品类别"), 2, QStringLiteral("BM_SPLB"));
        loadPromotions();
    } catch (const db::DbError& e) {
        m_ui.message(kPromptCaption, e.message(), MsgIcon::Warning);
    }
    connect(DBLookupComboboxEh_FA, &QComboBox::currentIndexChanged, this, [this] { promotionChosen(); });
    // The first tab is already current, so no currentChanged will come for it. This call sets the
    // button text, tool tip and manager mode and reads the first list.
    tabChanged(0);
    resize(1000, 620);
}

TFormZpcxManager::~TFormZpcxManager()
{
    // The manager is a member and is destroyed before QWidget deletes the child grid. Without this
    // the grid would still point at the manager's goods after they are gone.
    DBGridEh1->setRecordSet(nullptr);
}

// Refills the promotion box and keeps the chosen promotion if it is still offered. The blocker
// stops clear() and the inserts from running promotionChosen for entries that are current only for
// a moment.
void TFormZpcxManager::loadPromotions()
{
    const QString kept = m_manager->promotion();
    const QSignalBlocker block(DBLookupComboboxEh_FA);
    DBLookupComboboxEh_FA->clear();
    // The blank first entry stands for no promotion and carries an empty code, so an empty choice
    // is found again at index 0.
    DBLookupComboboxEh_FA->addItem(QString(), QString());
    for (const auto& [code, name] : m_manager->promotions())
        DBLookupComboboxEh_FA->addItem(code + QStringLiteral("  ") + name, code);
    const int at = DBLookupComboboxEh_FA->findData(kept);
    DBLookupComboboxEh_FA->setCurrentIndex(at < 0 ? 0 : at);
    // If the chosen promotion is no longer listed, findData gives -1 and the box falls back to the
    // blank entry. Signals are blocked, so the manager has to be told here or it would keep the
    // old code.
    if (at < 0)
        m_manager->setPromotion({});
}

void TFormZpcxManager::promotionChosen()
{
    m_manager->setPromotion(DBLookupComboboxEh_FA->currentData().toString());
    btHZClick();
}

// The common reload behind the promotion box, tree, tabs, summary button and Enter in a condition
// box. Category and conditions are handed over first, so that reload() works with the current
// ones.
void TFormZpcxManager::btHZClick()
{
    // With a promotion chosen but no category selected nothing is read and the present rows stay.
    // Without a promotion it goes on even if no category is selected.
    if (!tv_lb->currentItem() && !m_manager->promotion().isEmpty())
        return;
    m_manager->setCategory(tv_lb->currentDatum());
    applyConditions();
    try {
        m_manager->reload();
    } catch (const db::DbError& e) {
        m_ui.message(kPromptCaption, e.message(), MsgIcon::Warning);
    }
}

void TFormZpcxManager::applyConditions()
{
    QList<PriceCondition> list;
    // On the second tab the panel is disabled and an empty list is sent, which drops the earlier
    // conditions. The typed numbers stay in their boxes and count again on return to the first
    // tab.
    if (m_conditionPanel->isEnabled()) {
        // Each entry holds the price kind's index and the raw text; its place in the list tells
        // the comparison. Kind 2 with 100 in the second box becomes {2, "100"} at index 1, the
        // place of 大于.
        for (const auto& [kind, value] : std::as_const(m_conditions))
            list.append({kind->currentIndex(), value->text()});
    }
    m_manager->setPriceConditions(list);
}

// The panel and the manager's mode must be switched before btHZClick, because applyConditions
// looks at whether the panel is enabled and the reload depends on the mode.
void TFormZpcxManager::tabChanged(int tab)
{
    const bool members = tab == 0;
    m_conditionPanel->setEnabled(members);
    m_manager->setMembersTab(members);
    btAddOrMoveAll->setText(members ? QStringLiteral("全部移出[&Y]") : QStringLiteral("全部添加[&T]"));
    DBGridEh1->setToolTip(members ? QStringLiteral("双击=>将本品移出当前方案") : QStringLiteral("双击=>将本品添加到当前方案"));
    btHZClick();
}

void TFormZpcxManager::moveCurrent()
{
    try {
        m_manager->moveOne(m_manager->goods().currentRow());
    } catch (const db::DbError& e) {
        m_ui.message(kPromptCaption, e.message(), MsgIcon::Warning);
        // After a failed move the list is read again, so the grid shows what is stored and not a
        // half-finished change.
        btHZClick();
    }
}

void TFormZpcxManager::btAddOrMoveAllClick()
{
    try {
        // No direction is passed: whether the goods are added or moved out follows from the mode
        // set in tabChanged, as does the button's text.
        m_manager->moveAll();
    } catch (const db::DbError& e) {
        m_ui.message(kPromptCaption, e.message(), MsgIcon::Warning);
    }
}

void TFormZpcxManager::btModifyClick()
{
    TFormZL_ZPCX dialog(m_dm, m_ui, this);
    dialog.exec();
    try {
        // The dialog may have added, renamed or removed promotions, so the box is refilled once it
        // closes. The goods are then reloaded, even if the refill failed.
        loadPromotions();
    } catch (const db::DbError& e) {
        m_ui.message(kPromptCaption, e.message(), MsgIcon::Warning);
    }
    btHZClick();
}

} // namespace lc
