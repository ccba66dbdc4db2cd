/*
 * Lets the user gather goods by category, store and price conditions, reprice them by percentages
 * over a base price and save the result. The window holds only widgets; PriceManager owns the
 * record set and does the summary, repricing, search and saving. A change of tree node or store,
 * or the summary command, reloads the set and attaches it to the grid again. Open cell edits are
 * committed before each of these actions, so that the manager works on what the user sees.
 * Percentages and store are read from the ini file on opening and written back on closing.
 */
#include "masterdata/forms/PriceManagerForm.h"

#include "core/DataModule.h"
#include "core/Interaction.h"
#include "core/RecordSet.h"
#include "core/db/DbError.h"
#include "masterdata/forms/CategoryTreeLoads.h"
#include "core/forms/DataGrid.h"
#include "core/forms/GridLayout.h"
#include "masterdata/PriceManager.h"
#include "masterdata/forms/ListWindowParts.h"
#include "platform/IniFile.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QVBoxLayout>

namespace lc {

namespace {

// The column setup dialog and applyGridLayout both use this name; if they differed, a layout saved
// by the user would not be found again.
const QString kLayoutName = QStringLiteral("FormPriceManager");
const QString kSection = QStringLiteral("PriceManager");
// The order is that of the percentage boxes: entry i belongs to m_percent[i]. It must also match
// the names in the constructor and the price kinds from index 1 on, or saved values land in the
// wrong box.
const QStringList kPercentKeys = {QStringLiteral("PFJ"), QStringLiteral("LSJ"), QStringLiteral("HYJ"),
                                  QStringLiteral("P1"),  QStringLiteral("P2"),  QStringLiteral("P3"),
                                  QStringLiteral("P4"),  QStringLiteral("P5")};

} // namespace

TFormPriceManager::TFormPriceManager(TFormDM& dm, Interaction& ui, QWidget* parent)
    : QWidget(parent)
    , m_dm(dm)
    , m_ui(ui)
    , m_manager(std::make_unique<PriceManager>(dm.main(), dm.state(), ui))
    , m_toolBar(new ListToolBar(this))
    , tv_lb(new CategoryTreeView)
    , DBGridEh1(new DataGrid)
    , ComboBox_JZJ(new QComboBox)
    , DBLookupComboboxEh_CK(new QComboBox)
    , ComboBox_FilterItems(new QComboBox)
    , Edit_FilterContent(new QLineEdit)
{
    setObjectName(QStringLiteral("FormPriceManager"));
    setWindowTitle(QStringLiteral("定价管理"));
    tv_lb->setObjectName(QStringLiteral("tv_lb"));
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    ComboBox_JZJ->setObjectName(QStringLiteral("ComboBox_JZJ"));
    DBLookupComboboxEh_CK->setObjectName(QStringLiteral("DBLookupComboboxEh_CK"));
    m_toolBar->addCommand(QStringLiteral("tbHZ"), QStringLiteral("汇总[&H]"), [this] { tbHZClick(); });
    m_toolBar->addCommand(QStringLiteral("tbPrice"), QStringLiteral("调价[&T]"), [this] { tbPriceClick(); });
    m_toolBar->addCommand(QStringLiteral("tbSave"), QStringLiteral("保存[&S]"), [this] { tbSaveClick(); });
    m_toolBar->addCommand(QStringLiteral("tbBL"), QStringLiteral("表栏[&B]"), [this] {
        DBGridEh1->commitEditor();
        showGridSetup(*DBGridEh1, m_dm.main(), m_dm.state(), m_ui, kLayoutName, {}, this);
    });
    m_toolBar->addCommand(QStringLiteral("tbExit"), QStringLiteral("退出[&E]"), [this] { close(); });

    const QStringList kinds = PriceManager::priceKindLabels();
    ComboBox_JZJ->addItems(kinds);
    ComboBox_JZJ->setCurrentIndex(0);
    // The name is shown and the code kept as item data; the summary and the saved setting both use
    // the code.
    for (const ListRow& w : m_manager->warehouses())
        DBLookupComboboxEh_CK->addItem(w.name, w.code);

    auto* conditions = new QGridLayout;
    conditions->addWidget(new QLabel(QStringLiteral("汇总条件：")), 0, 0);
    const QStringList ops = {QStringLiteral("等于"), QStringLiteral("大于"), QStringLiteral("小于")};
    // The operator belongs to the row, not to a choice: row 0 is equal, row 1 greater, row 2 less.
    // tbHZClick passes it on as i + 1, so reordering the rows changes what the conditions mean.
    for (int i = 0; i < 3; ++i) {
        m_conditionKinds[i] = new QComboBox;
        m_conditionKinds[i]->setObjectName(QStringLiteral("ComboBox_JG%1").arg(i + 1));
        m_conditionKinds[i]->addItems(kinds);
        // Needs at least three price kinds; with fewer, the box would have no selection and its
        // index would be -1.
        m_conditionKinds[i]->setCurrentIndex(2);
        m_conditionValues[i] = new QLineEdit;
        m_conditionValues[i]->setObjectName(QStringLiteral("Edit_JG%1").arg(i + 1));
        conditions->addWidget(m_conditionKinds[i], i, 1);
        conditions->addWidget(new QLabel(ops.at(i)), i, 2);
        conditions->addWidget(m_conditionValues[i], i, 3);
    }
    auto* choice = new QFormLayout;
    choice->addRow(QStringLiteral("基准价格："), ComboBox_JZJ);
    choice->addRow(QStringLiteral("仓    库："), DBLookupComboboxEh_CK);

    ComboBox_FilterItems->setObjectName(QStringLiteral("ComboBox_FilterItems"));
    ComboBox_FilterItems->addItems(PriceManager::searchFieldLabels());
    Edit_FilterContent->setObjectName(QStringLiteral("Edit_FilterContent"));
    auto* filter = new QHBoxLayout;
    filter->addWidget(ComboBox_FilterItems);
    filter->addWidget(Edit_FilterContent, 1);
    choice->addRow(QStringLiteral("过滤(F1)："), filter);

    auto* percents = new QGroupBox(QStringLiteral("在[基准价格]基础上的调价幅度(%)"));
    auto* pl = new QGridLayout(percents);
    const QStringList names = {QStringLiteral("PFJ"), QStringLiteral("LSJ"), QStringLiteral("HYJ"), QStringLiteral("P1"),
                               QStringLiteral("P2"),  QStringLiteral("P3"),  QStringLiteral("P4"),  QStringLiteral("P5")};
    // Price kind 0 gets no percentage box, hence kinds.at(i + 1), which needs at least nine
    // labels. Four label and box pairs fill a row: i = 5 goes to row 1 with its label in column 2
    // and its box in column 3.
    for (int i = 0; i < 8; ++i) {
        m_percent[i] = new QLineEdit;
        m_percent[i]->setObjectName(QStringLiteral("Edit_") + names.at(i));
        pl->addWidget(new QLabel(kinds.at(i + 1)), i / 4, (i % 4) * 2);
        pl->addWidget(m_percent[i], i / 4, (i % 4) * 2 + 1);
    }
    auto* spClear = new QPushButton(QStringLiteral("清空幅度[&C]"));
    spClear->setObjectName(QStringLiteral("spClear"));
    // Column 8 is the first one free after the four pairs, and the button spans both rows.
    pl->addWidget(spClear, 0, 8, 2, 1);
    connect(spClear, &QPushButton::clicked, this, [this] { spClearClick(); });

    auto* top = new QHBoxLayout;
    top->addLayout(conditions);
    top->addLayout(choice);
    top->addWidget(percents, 1);

    auto* splitter = new QSplitter;
    splitter->addWidget(tv_lb);
    splitter->addWidget(DBGridEh1);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({200, 900});

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 6);
    layout->addWidget(m_toolBar);
    layout->addLayout(top);
    layout->addWidget(splitter, 1);

    // Saved settings: the percentages and the store.
    const IniFile& ini = m_dm.defaultIni();
    // Settings go in before the signals are connected, so restoring the store does not start a
    // summary of its own.
    for (int i = 0; i < 8; ++i)
        m_percent[i]->setText(ini.readString(kSection, kPercentKeys.at(i)));
    // Without a saved store the code "%" is looked up. If the code is not in the list, the box
    // stays on its first entry.
    const int storeIndex = DBLookupComboboxEh_CK->findData(ini.readString(kSection, QStringLiteral("MRCK"), QStringLiteral("%")));
    if (storeIndex >= 0)
        DBLookupComboboxEh_CK->setCurrentIndex(storeIndex);

    connect(Edit_FilterContent, &QLineEdit::textChanged, this, [this] { applySearch(); });
    // Clearing a filled box emits textChanged and so lifts the search; clearing an empty one emits
    // nothing.
    connect(ComboBox_FilterItems, &QComboBox::currentIndexChanged, this, [this] { Edit_FilterContent->clear(); });
    // A changed condition kind clears the search text but does not reload; the condition takes
    // effect at the next summary.
    for (QComboBox* box : m_conditionKinds)
        connect(box, &QComboBox::currentIndexChanged, this, [this] { Edit_FilterContent->clear(); });
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Goes through close(), like the exit command, so closeEvent still stores the settings.
    connect(esc, &QShortcut::activated, this, [this] { close(); });
    auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(f1, &QShortcut::activated, this, [this] { Edit_FilterContent->setFocus(); });

    connect(tv_lb, &CategoryTreeView::datumChanged, this, [this] { tbHZClick(); });
    connect(DBLookupComboboxEh_CK, &QComboBox::currentIndexChanged, this, [this] { tbHZClick(); });
    // A failed load is reported and the window opens all the same, with whatever the tree holds by
    // then.
    try {
        loadCategoryTree(*tv_lb, m_dm.main(), QStringLiteral("商品类别"), 2, QStringLiteral("BM_SPLB"));
    } catch (const db::DbError& e) {
        m_ui.message(QStringLiteral("提示："), e.message(), MsgIcon::Warning);
    }
    // Gives the first list without waiting for a click; it returns at once if the tree has no
    // current node.
    tbHZClick();
}

TFormPriceManager::~TFormPriceManager()
{
    // Members such as m_manager are destroyed before the QWidget base deletes its child widgets,
    // so the grid would outlive the record set it points to. Detaching it here prevents that.
    DBGridEh1->setRecordSet(nullptr);
}

// Reloads the goods for the current node, conditions and store. The grid is detached before the
// reload and attached again only on success, so it never shows a set that is being rebuilt; after
// a database error it stays empty.
void TFormPriceManager::tbHZClick()
{
    if (tv_lb->currentItem() == nullptr)
        return;
    QList<PriceManager::Condition> conditions;
    for (int i = 0; i < 3; ++i)
        conditions << PriceManager::Condition{m_conditionKinds[i]->currentIndex(), i + 1, m_conditionValues[i]->text()};
    DBGridEh1->commitEditor();
    DBGridEh1->setRecordSet(nullptr);
    try {
        m_manager->reload(tv_lb->currentDatum(), conditions, DBLookupComboboxEh_CK->currentData().toString());
    } catch (const db::DbError& e) {
        m_ui.message(QStringLiteral("提示："), e.message(), MsgIcon::Warning);
        return;
    }
    // A reload can end without an error and still leave no open set; the grid then stays detached.
    if (!m_manager->records().isOpen())
        return;
    // The set comes first, since the layout and the marking of editable columns are applied to the
    // grid that shows it.
    DBGridEh1->setRecordSet(&m_manager->records());
    DBGridEh1->applyGridLayout(m_dm.main(), m_dm.state(), kLayoutName);
    DBGridEh1->markEditableColumns();
}

void TFormPriceManager::tbPriceClick()
{
    // If the open cell refuses its value, repricing stops here, so that it does not run over an
    // unfinished edit.
    if (!DBGridEh1->commitEditor())
        return;
    QStringList texts;
    for (QLineEdit* e : m_percent)
        texts << e->text();
    // The percentages go over as raw text in box order, with the base price as its index in the
    // price kind list. Reading the texts is left to the manager.
    m_manager->reprice(ComboBox_JZJ->currentIndex(), texts);
}

void TFormPriceManager::tbSaveClick()
{
    if (DBGridEh1->commitEditor())
        m_manager->save();
}

// Runs on each change of the search text. Unlike repricing and saving, it goes on even if the open
// edit could not be committed. The field is passed as its index in searchFieldLabels().
void TFormPriceManager::applySearch()
{
    DBGridEh1->commitEditor();
    m_manager->setSearch(ComboBox_FilterItems->currentIndex(), Edit_FilterContent->text());
}

void TFormPriceManager::closeEvent(QCloseEvent* event)
{
    DBGridEh1->commitEditor();
    IniFile& ini = m_dm.defaultIni();
    // One try block covers all the writes, so the first failure skips the remaining settings.
    try {
        for (int i = 0; i < 8; ++i)
            ini.writeString(kSection, kPercentKeys.at(i), m_percent[i]->text());
        ini.writeString(kSection, QStringLiteral("MRCK"), DBLookupComboboxEh_CK->currentData().toString());
    } catch (const IniFileError& e) {
        // The window closes all the same; only its settings are lost.
        m_ui.message(QStringLiteral("提示："), QStringLiteral("保存设置失败！原因：") + QString::fromUtf8(e.what()),
                     MsgIcon::Warning);
    }
    event->accept();
}

// Empties only the boxes on screen; the stored percentages change when the window closes.
void TFormPriceManager::spClearClick()
{
    for (QLineEdit* e : m_percent)
        e->clear();
}

} // namespace lc
