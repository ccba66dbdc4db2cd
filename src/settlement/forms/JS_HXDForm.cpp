/*
 * Shows one set of write-off lines in two grids, the POS 1 rows in the upper one and the POS 2
 * rows in the lower. Taking a partner, choosing a kind or pressing a refresh ends in rebuild,
 * which commits open editors and has buildWriteOffSides fill the lines while m_building lets rows
 * in. Changes of the rows in either grid's model queue one pass of showSides, which hides in each
 * grid what belongs to the other. Changed amounts lead to showTotals, which sums each side from
 * the document.
 */
#include "settlement/forms/JS_HXDForm.h"
#include "core/db/DbError.h"

#include "bills/forms/PartnerPanel.h"
#include "bills/forms/HeaderBinder.h"
#include "bills/forms/PartnerBillHeader.h"
#include "core/DataModule.h"
#include "core/Interaction.h"
#include "core/NumericEntry.h"
#include "core/RecordSet.h"
#include "core/forms/DataGrid.h"
#include "core/forms/MemoBox.h"
#include "settlement/SettlementBills.h"
#include "settlement/forms/JS_SKDForm.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSplitter>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include <tuple>

namespace lc::settlement {

using bills::BillDocument;
using bills::PartnerBillHeader;

TFormJS_HXD::TFormJS_HXD(TFormDM& dm, Interaction& ui, QWidget* parent)
    : TBillWindow(dm, ui, writeOffBill(), parent)
{
    setObjectName(QStringLiteral("FormJS_HXD"));
    // The cast is unchecked, so the base constructor must already have set a QVBoxLayout. The
    // fixed position 2 and the count() - 1 below also depend on the items it placed there.
    auto* root = static_cast<QVBoxLayout*>(layout());
    BillDocument& doc = m_controller.document();
    // The empty list stands where the money bills pass their settlement method types. The header
    // has a settlement box all the same, so it is hidden below instead of being placed in a row.
    m_header = new PartnerBillHeader(dm, ui, doc, binder(), this, {});
    m_header->settlement()->hide();
    headerRow()->insertWidget(0, m_header->partner());
    if (QAction* dc = ToolBar1->findChild<QAction*>(QStringLiteral("tbDC")))
        dc->setVisible(false); // a write-off is not exported

    auto* row2 = new QHBoxLayout;
    PartnerBillHeader::labelled(row2, "部门：", m_header->department());
    PartnerBillHeader::labelled(row2, "经办人：", m_header->handler());
    ComboBox_LX = PartnerBillHeader::combo(this, "ComboBox_LX", 10);
    ComboBox_LX->addItems(writeOffKindCaptions());
    PartnerBillHeader::labelled(row2, "核销类型：", ComboBox_LX);
    row2->addStretch(1);
    root->insertLayout(2, row2);

    auto* row3 = new QHBoxLayout;
    stLeft = PartnerBillHeader::amount(this, "stLeft");
    PartnerBillHeader::labelled(row3, "左方核销：", stLeft);
    stRight = PartnerBillHeader::amount(this, "stRight");
    PartnerBillHeader::labelled(row3, "右方核销：", stRight);
    row3->addStretch(1);
    // Inserting at count() - 1 puts the row in front of the layout's last item: with 6 items it
    // takes index 5 and the former last one moves to 6.
    root->insertLayout(root->count() - 1, row3);

    // The left side's grid is the frame's; the right side's is below it,
    // beyond a splitter. Under each: 自动分配 and 刷新 of that side.
    ToolBar3 = new QToolBar(this);
    ToolBar3->setObjectName(QStringLiteral("ToolBar3"));
    ToolBar3->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Each row pairs a bar with a member function of this class, so one loop wires both sides; a
    // new action needs only a row here and its handler.
    const QList<std::tuple<QToolBar*, const char*, const char*, void (TFormJS_HXD::*)()>> actions = {
        {lineToolBar(), "tbAuto1", "自动分配", &TFormJS_HXD::tbAuto1Click},
        {lineToolBar(), "tbRefresh1", "刷新", &TFormJS_HXD::tbRefresh1Click},
        {ToolBar3, "tbAuto2", "自动分配", &TFormJS_HXD::tbAuto2Click},
        {ToolBar3, "tbRefresh2", "刷新", &TFormJS_HXD::tbRefresh2Click}};
    for (const auto& [bar, name, text, handler] : actions) {
        QAction* a = bar->addAction(QString::fromUtf8(text));
        a->setObjectName(QLatin1String(name));
        a->setProperty(kEditsLines, true);
        connect(a, &QAction::triggered, this, handler);
    }
    DBGridEh2 = new DataGrid(this);
    DBGridEh2->setObjectName(QStringLiteral("DBGridEh2"));
    DBGridEh2->setRecordSet(&doc.lines());
    auto* right = new QWidget(this);
    auto* rightColumn = new QVBoxLayout(right);
    rightColumn->setContentsMargins(0, 0, 0, 0);
    rightColumn->addWidget(ToolBar3);
    rightColumn->addWidget(DBGridEh2, 1);
    // The index is read before the grid is taken out, so the splitter lands in the very slot the
    // grid had. Adding the grid to the splitter then reparents it.
    const int gridAt = root->indexOf(DBGridEh1);
    root->removeWidget(DBGridEh1);
    auto* split = new QSplitter(Qt::Vertical, this);
    split->setObjectName(QStringLiteral("Splitter1"));
    split->addWidget(DBGridEh1);
    split->addWidget(right);
    root->insertWidget(gridAt, split, 1);
    // Row hiding belongs to the view, not to the record set, and rows new to a view start out
    // visible. The hiding must therefore be done again after each of these signals.
    for (DataGrid* g : {DBGridEh1, DBGridEh2}) {
        QAbstractItemModel* m = g->view()->model();
        connect(m, &QAbstractItemModel::modelReset, this, &TFormJS_HXD::sidesLater);
        connect(m, &QAbstractItemModel::layoutChanged, this, &TFormJS_HXD::sidesLater);
        connect(m, &QAbstractItemModel::rowsInserted, this, &TFormJS_HXD::sidesLater);
        connect(m, &QAbstractItemModel::rowsRemoved, this, &TFormJS_HXD::sidesLater);
    }

    RecordSet& lines = doc.lines();
    const QList<std::pair<const char*, const char*>> titles = {
        {"POS", "方向"},        {"XH", "序号"},         {"DJRQ", "单据日期"}, {"DJID", "单据编号"},
        {"ZY", "摘要"},         {"YJS", "应结算金额"},  {"EJS", "已结算金额"}, {"WJS", "未结算金额"},
        {"XJS", "本次核销金额"}, {"BMMC", "部门"},       {"JBRMC", "经办人"},   {"ZDR", "制单人"},
        {"SHR", "审核人"},      {"BZ", "备注"}};
    for (const auto& [field, title] : titles)
        lines.setLabel(QString::fromLatin1(field), QString::fromUtf8(title));
    for (const char* f : {"ID", "DJLX", "POS"}) // each side has its own grid
        lines.setVisible(QString::fromLatin1(f), false);
    for (const char* f : {"POS", "XH", "DJRQ", "DJID", "ZY", "YJS", "EJS", "WJS", "BMMC", "JBRMC", "ZDR", "SHR", "BZ"})
        lines.setReadOnly(QString::fromLatin1(f), true);
    lines.setDisplayFormat(QStringLiteral("DJRQ"), QStringLiteral("yyyy/MM/dd"));
    // A typed amount is stored and, when the other side has one line only,
    // copied there: a one-to-one write-off is typed once.
    lines.onSetText({QStringLiteral("XJS")}, [this](RecordSet& set, const FieldChange& c) {
        // The text is stored first and the amount read back from the line, so the other side is
        // given the stored number and not a second parse. Cleared text skips typeWriteOffAmount
        // and leaves the other side as it is.
        const QString text = c.newValue.toString().trimmed();
        if (!setNumericFieldText(set, c.row, QStringLiteral("XJS"), text, QStringLiteral("本次核销金额")))
            return Verdict::refuse();
        if (!text.isEmpty())
            typeWriteOffAmount(m_controller.document(), c.row, set.row(c.row).decimal(QStringLiteral("XJS")));
        return Verdict::accept();
    });
    // Rows may enter only while rebuild has m_building set; an insert at other times, such as one
    // tried from a grid, is refused.
    lines.beforeInsert([this](RecordSet&, int) { return m_building ? Verdict::accept() : Verdict::refuse(); });

    binder().index(ComboBox_LX, QStringLiteral("LX")); // stored before the sides are built again
    connect(m_header->partner(), &bills::PartnerPanel::partnerTaken, this, [this] { rebuild(); });
    connect(ComboBox_LX, &QComboBox::activated, this, &TFormJS_HXD::ComboBox_LXChange);
    connect(&lines, &RecordSet::valueChanged, this, &TFormJS_HXD::showTotals);
    SetState();
}

void TFormJS_HXD::sidesLater()
{
    // If ten rowsInserted signals come in before the event loop runs, the first queues a call and
    // the other nine return here.
    if (m_sidesPending)
        return;
    m_sidesPending = true;
    // The queued call runs once control is back in the event loop, when the model has finished its
    // change and the views have taken it in.
    QMetaObject::invokeMethod(this, &TFormJS_HXD::showSides, Qt::QueuedConnection);
}

void TFormJS_HXD::showSides()
{
    // Cleared before the work, so that a signal arriving during the hiding can queue another pass.
    m_sidesPending = false;
    const RecordSet& lines = m_controller.document().lines();
    // With the lines closed or no POS field, pos is -1 and both grids hide all their rows.
    const int pos = lines.isOpen() ? lines.fieldIndex(QStringLiteral("POS")) : -1;
    for (const auto& [grid, side] : {std::pair{DBGridEh1, 1}, std::pair{DBGridEh2, 2}}) {
        QTableView* view = grid->view();
        const int rows = view->model() ? view->model()->rowCount() : 0;
        // View row r is read as line r, so the model must list the lines in record order. A line
        // with POS 2 is hidden in DBGridEh1 and shown in DBGridEh2; a view row beyond the last
        // line is hidden in both.
        for (int r = 0; r < rows; ++r)
            view->setRowHidden(r, pos < 0 || r >= lines.rowCount() || lines.row(r).value(pos).toInt() != side);
    }
}

void TFormJS_HXD::showTotals()
{
    const BillDocument& doc = m_controller.document();
    auto text = [](const Decimal& d) { return d.isZero() ? QString() : d.rounded(2).toString(2); };
    stLeft->setText(text(allocatedTotal(doc, 1)));
    stRight->setText(text(allocatedTotal(doc, 2)));
}

// Side 1 or 2 is passed on to build that side alone; the default 0 stands for both.
void TFormJS_HXD::rebuild(int side)
{
    if (!editable())
        return;
    // Both grids edit the same lines, so both editors are closed before rows are replaced, even
    // when one side is rebuilt.
    DBGridEh1->commitEditor();
    DBGridEh2->commitEditor();
    m_building = true;
    // A failure is caught and shown here, so control still reaches the lines that close the insert
    // guard and recount the totals.
    try {
        buildWriteOffSides(m_dm.main(), m_controller.document(), side);
    } catch (const std::exception& e) {
        m_ui.message(QStringLiteral("提示："), db::failureText(e), MsgIcon::Warning);
    }
    m_building = false;
    showTotals();
}

void TFormJS_HXD::ComboBox_LXChange()
{
    rebuild();
}

void TFormJS_HXD::tbRefreshClick()
{
    rebuild();
}

void TFormJS_HXD::tbRefresh1Click()
{
    rebuild(1);
}

void TFormJS_HXD::tbRefresh2Click()
{
    rebuild(2);
}

void TFormJS_HXD::tbAuto1Click()
{
    if (!editable())
        return;
    // An amount still in an editor has to reach the document first, or the allocation would work
    // without it.
    DBGridEh1->commitEditor();
    DBGridEh2->commitEditor();
    autoAssignWriteOff(m_controller.document(), 1);
    showTotals();
}

void TFormJS_HXD::tbAuto2Click()
{
    if (!editable())
        return;
    DBGridEh1->commitEditor();
    DBGridEh2->commitEditor();
    autoAssignWriteOff(m_controller.document(), 2);
    showTotals();
}

void TFormJS_HXD::billShown()
{
    ComboBox_LX->setEnabled(editable());
    showSides();
    showTotals();
}

void TFormJS_HXD::prepareGrid()
{
    // The designed widths go in first because the layout applied after them may override them; if
    // applying it throws, they remain.
    for (const auto& [grid, side] : {std::pair{DBGridEh1, 1}, std::pair{DBGridEh2, 2}}) {
        designedListWidths(grid);
        try {
            grid->applyGridLayout(m_dm.main(), m_dm.state(), QString(), QString());
        } catch (const std::exception&) {
            // the designed layout stays
        }
        // The kind of each listed document beside its number: a sale and a
        // return of the same day look alike otherwise.
        const int kindColumn = grid->columnOf(QStringLiteral("DJLXMC"));
        const int numberColumn = grid->columnOf(QStringLiteral("DJID"));
        // With DJID at position 3 and DJLXMC at 9, the kind column moves to 4. If it is at 4
        // already, or either column is absent, nothing moves.
        if (kindColumn >= 0 && numberColumn >= 0
            && grid->columnPosition(kindColumn) != grid->columnPosition(numberColumn) + 1)
            grid->moveColumn(kindColumn, grid->columnPosition(numberColumn) + 1);
        grid->markEditableColumns();
        // The footer: the side's written-off total under its amount column.
        grid->setGridFooter(QStringLiteral("DJID"), {QStringLiteral("XJS")}, true);
        grid->setFooterLabelText(QStringLiteral("合 计"));
        // Each grid's record set holds the lines of both sides, so the footer asks allocatedTotal
        // for its own side. The side is copied into the function, which is called after the loop
        // has ended.
        grid->setFooterTextFunction([this, s = side](const QString& field) -> std::optional<QString> {
            if (field != QLatin1String("XJS"))
                return std::nullopt;
            const Decimal total = allocatedTotal(m_controller.document(), s);
            return total.isZero() ? QString() : total.rounded(2).toString(2);
        });
    }
    showSides();
}

void TFormJS_HXD::focusLineColumn(const QString& field)
{
    const RecordSet& lines = m_controller.document().lines();
    const int row = lines.isOpen() ? lines.currentRow() : -1;
    // The base window knows the upper grid, so it handles POS 1 lines and the case of no current
    // line; only a POS 2 line goes on to the lower grid.
    if (row < 0 || lines.row(row).value(QStringLiteral("POS")).toInt() != 2) {
        TBillWindow::focusLineColumn(field);
        return;
    }
    QTableView* view = DBGridEh2->view();
    view->setFocus();
    const int column = DBGridEh2->columnOf(field.isEmpty() ? QStringLiteral("XH") : field);
    // For a field without a column the grid still takes the focus, but its current cell stays.
    if (column >= 0)
        view->setCurrentIndex(view->model()->index(row, column));
}

void TFormJS_HXD::runHotKey(const QString& action)
{
    // The header gets the action first, with the widgets this window adds for it; the base window
    // sees only what the header did not handle.
    if (!m_header->runHotKey(action, {{"focusDepartment", m_header->department()},
                                      {"focusSummary", Edit_ZY},
                                      {"focusRemark", Edit_BZ}}))
        TBillWindow::runHotKey(action);
}

} // namespace lc::settlement
