/*
 * Builds the opening account balance window around the layout TBillWindow supplies: an account
 * tree beside the line grid and a row of totals beneath it. Clicking a tree node loads its child
 * accounts, and selecting one moves the grid to that account's line. Each move of the current line
 * then decides whether the fetch button shows and what it says. The amounts live in the document's
 * lines, so the tree, fetch and totals handlers first commit the grid's open editor.
 */
#include "bills/forms/QC_KMDForm.h"
#include "core/db/DbError.h"

#include "core/AmountInWords.h"
#include "core/DataModule.h"
#include "core/Interaction.h"
#include "core/RecordSet.h"
#include "core/forms/DataGrid.h"

#include <QAction>
#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QToolBar>
#include <QTreeWidget>

namespace lc::bills {

namespace {
// Tree items keep their account id under this role. The root item has none, and the tree handlers
// ignore an item with an empty id.
constexpr int kIdRole = Qt::UserRole;
}

TFormQC_KMD::TFormQC_KMD(TFormDM& dm, Interaction& ui, QWidget* parent)
    : TBillWindow(dm, ui, openingAccountBill(), parent)
{
    setObjectName(QStringLiteral("FormQC_KMD"));
    setWindowTitle(QStringLiteral("期初会计科目余额单"));
    RecordSet& lines = m_controller.document().lines();
    const QList<std::pair<const char*, const char*>> titles = {
        {"KMBM", "科目编码"},        {"KMMC", "科目名称"},        {"NC_JF", "本年年初|借方"}, {"NC_DF", "本年年初|贷方"},
        {"LJ_JF", "本年累计|借方"}, {"LJ_DF", "本年累计|贷方"}, {"YE_JF", "期初余额|借方"}, {"YE_DF", "期初余额|贷方"}};
    for (const auto& [field, title] : titles)
        lines.setLabel(QString::fromLatin1(field), QString::fromUtf8(title));
    for (const char* f : {"ID", "KMID", "FL", "FX", "DWBM", "CKBM", "BMBM", "YGBM"})
        lines.setVisible(QString::fromLatin1(f), false);
    // The YE_ balances are shown but not typed, which leaves the NC_ and LJ_ amounts as the ones
    // to enter.
    for (const char* f : {"KMBM", "KMMC", "YE_JF", "YE_DF"})
        lines.setReadOnly(QString::fromLatin1(f), true);
    for (const char* f : {"NC_JF", "NC_DF", "LJ_JF", "LJ_DF", "YE_JF", "YE_DF"})
        lines.setDisplayFormat(QString::fromLatin1(f), QStringLiteral("0.00"));
    Edit_ZY->setReadOnly(true);

    // No typed lines: the program adds them; no column set-up.
    for (QAction* a : lineToolBar()->actions())
        if (a->objectName() == QLatin1String("nvInsert") || a->text() == QStringLiteral("表栏[&B]"))
            a->setVisible(false);
    btGetData = new QPushButton(this);
    btGetData->setObjectName(QStringLiteral("btGetData"));
    btGetData->setText(QStringLiteral("提取数据(&T)"));
    btGetData->setVisible(false);
    connect(btGetData, &QPushButton::clicked, this, &TFormQC_KMD::btGetDataClick);
    auto* box = qobject_cast<QBoxLayout*>(layout());
    // The fetch button beside the line tool bar.
    const int barAt = box->indexOf(lineToolBar());
    // The tool bar has to leave the box before it joins the new row. Its index was read
    // beforehand, so the row goes back in at the same place.
    box->removeWidget(lineToolBar());
    auto* barRow = new QHBoxLayout;
    barRow->addWidget(lineToolBar());
    barRow->addWidget(btGetData);
    barRow->addStretch(1);
    box->insertLayout(barAt, barRow);

    // The account tree on the left of the grid.
    tv_km = new QTreeWidget(this);
    tv_km->setObjectName(QStringLiteral("tv_km"));
    tv_km->setHeaderHidden(true);
    // The same swap for the grid: its index is read before removal, so the splitter takes its
    // place and its stretch of 1.
    const int at = box->indexOf(DBGridEh1);
    box->removeWidget(DBGridEh1);
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(tv_km);
    split->addWidget(DBGridEh1);
    // Index 1 is the grid, so extra width goes to it and the tree stays narrow.
    split->setStretchFactor(1, 1);
    split->setSizes({180, 700});
    box->insertWidget(at, split, 1);
    // The tree is filled before its signals are connected, so selecting the root here does not
    // reach tv_kmChange.
    buildTree();
    connect(tv_km, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { tv_kmClick(item); });
    connect(tv_km, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) { tv_kmChange(item); });

    // The trial balance below the grid.
    auto* sums = new QHBoxLayout;
    ButtonTest = new QPushButton(QStringLiteral("试算平衡(&P)"), this);
    ButtonTest->setObjectName(QStringLiteral("ButtonTest"));
    sums->addWidget(ButtonTest);
    // The pairs hold the addresses of the member pointers, so the loop can create each box and
    // store it in its field.
    const QList<std::pair<QLineEdit**, const char*>> boxes = {
        {&Edit_ZC, "资产合计："}, {&Edit_FZ, "负债合计："}, {&Edit_QY, "权益合计："}, {&Edit_CE, "资产－负债－权益："}};
    for (const auto& [edit, caption] : boxes) {
        sums->addWidget(new QLabel(QString::fromUtf8(caption), this));
        *edit = new QLineEdit(this);
        (*edit)->setReadOnly(true);
        (*edit)->setAlignment(Qt::AlignRight);
        sums->addWidget(*edit);
    }
    box->insertLayout(box->indexOf(split) + 1, sums);
    connect(ButtonTest, &QPushButton::clicked, this, [this] { ButtonTestClick(true); });
    // OK refreshes the four boxes without a message.
    connect(btOK, &QPushButton::clicked, this, [this] { ButtonTestClick(false); });

    // Connected before the first bill is loaded below, so row changes during that load already
    // update the fetch button.
    connect(&lines, &RecordSet::currentRowChanged, this, [this](int) { SQL_MXAfterScroll(); });

    // The window opens on the latest bill (the list is ordered by date, then number).
    if (ComboBox1->count() > 0 && ComboBox1->currentText().isEmpty())
        loadBill(ComboBox1->itemText(ComboBox1->count() - 1));
}

// Only the root and five fixed classes with ids "1" to "5" are made here; deeper accounts are
// added by tv_kmClick when their parent is clicked.
void TFormQC_KMD::buildTree()
{
    tv_km->clear();
    auto* root = new QTreeWidgetItem(tv_km, {QStringLiteral("会计科目快速定位")});
    const QList<std::pair<const char*, const char*>> classes = {
        {"1", "1.资产类"}, {"2", "2.负债类"}, {"3", "3.权益类"}, {"4", "4.成本类"}, {"5", "5.损益类"}};
    for (const auto& [id, caption] : classes) {
        auto* item = new QTreeWidgetItem(root, {QString::fromUtf8(caption)});
        item->setData(0, kIdRole, QString::fromLatin1(id));
    }
    root->setExpanded(true);
    tv_km->setCurrentItem(root);
}

void TFormQC_KMD::tv_kmClick(QTreeWidgetItem* item)
{
    // An item that already has children is left alone, otherwise a second click would append them
    // again. An account without children is simply asked for again.
    if (!item || item->childCount() > 0)
        return;
    const QString id = item->data(0, kIdRole).toString();
    if (id.isEmpty())
        return;
    try {
        for (const AccountNode& n : childAccounts(m_dm.main(), id)) {
            // Code and name are joined for display, so code 1001 with name 现金 reads "1001.现金". The
            // id goes into the item's data so that the child can be expanded in its turn.
            auto* child = new QTreeWidgetItem(item, {n.code + QLatin1Char('.') + n.name});
            child->setData(0, kIdRole, n.id);
        }
        item->setExpanded(true);
    } catch (const std::exception& e) {
        m_ui.message(QStringLiteral("提示："), db::failureText(e), MsgIcon::Warning);
    }
}

// Runs for keyboard moves as well as clicks. The item is null when the tree has no current item,
// and that case and the root both end here with an empty id.
void TFormQC_KMD::tv_kmChange(QTreeWidgetItem* item)
{
    const QString id = item ? item->data(0, kIdRole).toString() : QString();
    RecordSet& lines = m_controller.document().lines();
    // The editor is committed before the current row moves; if that fails, the grid stays on the
    // line being typed.
    if (id.isEmpty() || !lines.isOpen() || !DBGridEh1->commitEditor())
        return;
    try {
        const int r = ensureOpeningAccountLine(m_dm.main(), lines, m_controller.document().number(), id);
        // A negative row means there is no line to go to, and the current one is kept.
        if (r >= 0)
            lines.setCurrentRow(r);
    } catch (const std::exception& e) {
        m_ui.message(QStringLiteral("提示："), db::failureText(e), MsgIcon::Warning);
    }
}

// Returns an empty balance when no bill is open, or when an approved bill is tested with the
// button. With `tell` false an approved bill still gets its totals.
TrialBalance TFormQC_KMD::ButtonTestClick(bool tell)
{
    BillDocument& doc = m_controller.document();
    if (!doc.isOpen() || (tell && doc.isApproved()))
        return {};
    // An amount still in the editor has to reach its line first, or the sums would miss it.
    DBGridEh1->commitEditor();
    const TrialBalance t = trialBalance(doc.lines());
    Edit_ZC->setText(formatNumberText(12, 2, false, t.assets));
    Edit_FZ->setText(formatNumberText(12, 2, false, t.liabilities));
    Edit_QY->setText(formatNumberText(12, 2, false, t.equity));
    Edit_CE->setText(formatNumberText(12, 2, false, t.difference));
    if (tell)
        m_ui.message(QStringLiteral("提示："), t.message(), t.balanced() ? MsgIcon::Information : MsgIcon::Warning);
    return t;
}

// The account name of the current line decides through fetchCaption: an empty caption, or no
// current line, hides the button.
void TFormQC_KMD::SQL_MXAfterScroll()
{
    const RecordSet& lines = m_controller.document().lines();
    const RecordRow line = lines.current();
    const QString caption = line.isValid() ? fetchCaption(line.text(QStringLiteral("KMMC"))) : QString();
    btGetData->setVisible(!caption.isEmpty());
    if (!caption.isEmpty())
        btGetData->setText(caption);
}

// Works only on an editable bill whose open editor could be committed. The account is passed on by
// its name, the same KMMC text that gave the button its caption.
void TFormQC_KMD::btGetDataClick()
{
    BillDocument& doc = m_controller.document();
    if (!editable() || !DBGridEh1->commitEditor())
        return;
    const RecordRow line = doc.lines().current();
    if (!line.isValid())
        return;
    try {
        fetchOpeningFor(m_dm.main(), doc.lines(), doc.number(), line.text(QStringLiteral("KMMC")), &m_ui);
    } catch (const std::exception& e) {
        m_ui.message(QStringLiteral("提示："), db::failureText(e), MsgIcon::Warning);
    }
    // Runs after a failure too, so the button matches whatever line is current by then.
    SQL_MXAfterScroll();
}

// Only the amount column key is handled here; other actions go to the base window.
void TFormQC_KMD::runHotKey(const QString& action)
{
    if (action == QLatin1String("focusAmountColumn"))
        focusLineColumn(QStringLiteral("NC_JF"));
    else
        TBillWindow::runHotKey(action);
}

void TFormQC_KMD::prepareGrid()
{
    // With a bill open, the cursor then starts on NC_JF, the first amount column that takes
    // typing.
    DBGridEh1->markEditableColumns();
    if (m_controller.document().lines().isOpen())
        focusLineColumn(QStringLiteral("NC_JF"));
    SQL_MXAfterScroll();
}

} // namespace lc::bills
