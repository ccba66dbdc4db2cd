/*
 * Shows transfers in an upper grid and the lines of the selected one in a lower grid, and confirms
 * or cancels the selected transfer. tbHZClick reads the filter widgets and reopens SQL_ZB;
 * SQL_ZBAfterScroll then follows the current row, reopens SQL_MX and sets the command's caption
 * and state. sbCmdClick derives the direction from the row's QR, leaves the work to
 * confirmTransfer and lists again. Both record sets are reopened in place, so the grids stay bound
 * to them.
 */
#include "stock/forms/KC_DRQRForm.h"

#include "core/DataModule.h"
#include "core/GridColumn.h"
#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/Lookups.h"
#include "core/RecordSet.h"
#include "core/db/DbError.h"
#include "core/forms/DataGrid.h"
#include "core/forms/FormHelpers.h"
#include "stock/TransferConfirmation.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSplitter>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <span>

namespace lc::stock {

namespace {

// The two grids' columns; only these are shown, cost columns hidden from
// users who may not see costs.
constexpr GridColumn kBillColumns[] = {{.field = "RQ", .title = "开单日期", .format = ColumnFormat::Date},
                                       {.field = "ID", .title = "单据编号"},
                                       {.field = "DCCKMC", .title = "调出仓库"},
                                       {.field = "DRCKMC", .title = "调入仓库"},
                                       {.field = "ZSL", .title = "总数量"},
                                       {.field = "ZJE", .title = "总金额", .cost = true, .decimals = 2},
                                       {.field = "QR", .title = "已确认", .format = ColumnFormat::Flag},
                                       {.field = "QRR", .title = "确认人"},
                                       {.field = "BZ", .title = "备注"}};
// With costs hidden, price and amount disappear and the quantity remains.
constexpr GridColumn kLineColumns[] = {{.field = "XH", .title = "序号"},
                                       {.field = "SPBM", .title = "商品编码"},
                                       {.field = "SPMC", .title = "商品名称"},
                                       {.field = "PZMC", .title = "配置"},
                                       {.field = "CDMC", .title = "产地"},
                                       {.field = "YSMC", .title = "颜色"},
                                       {.field = "CHKH", .title = "串号卡号"},
                                       {.field = "JLDW", .title = "单位"},
                                       {.field = "SL", .title = "数量"},
                                       {.field = "DJ", .title = "单价", .cost = true, .decimals = 2},
                                       {.field = "JE", .title = "金额", .cost = true, .decimals = 2}};

// The queries select every field of their tables; onlyListed keeps those without an entry in the
// column arrays out of sight.
GridColumnRules listedOnly(bool hideCost)
{
    GridColumnRules rules;
    rules.hideCost = hideCost;
    rules.onlyListed = true;
    return rules;
}

// The listed columns first, in their designed order (the query brings the
// table's order).
void orderColumns(DataGrid* grid, std::span<const GridColumn> columns)
{
    // The position advances only for a column the grid really has. If the second of three is
    // missing, the third moves to position 1 and no gap is left.
    int position = 0;
    for (const GridColumn& c : columns)
        if (const int column = grid->columnOf(c.fieldName()); column >= 0)
            grid->moveColumn(column, position++);
}

QToolButton* toolButton(QWidget* owner, QBoxLayout* row, const char* name, const QString& text)
{
    auto* b = new QToolButton(owner);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    row->addWidget(b);
    return b;
}

} // namespace

TFormKC_DRQR::TFormKC_DRQR(TFormDM& dm, Interaction& ui, QWidget* parent) : QWidget(parent), m_dm(dm), m_ui(ui)
{
    setObjectName(QStringLiteral("FormKC_DRQR"));
    setWindowTitle(QStringLiteral("调入确认"));
    SQL_ZB = new RecordSet(&ui, this);
    SQL_MX = new RecordSet(&ui, this);

    auto* root = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    tbHZ = toolButton(this, bar, "tbHZ", QStringLiteral("汇总[&H]"));
    sbCmd = toolButton(this, bar, "sbCmd", QStringLiteral("确认调入[&Q]"));
    tbExit = toolButton(this, bar, "tbExit", QStringLiteral("退出[&E]"));
    bar->addStretch(1);
    root->addLayout(bar);

    auto* filter = new QHBoxLayout;
    // The server's date is preferred, so a wrong station clock does not shift the range; the local
    // date serves only when the server's is invalid.
    const QDate today = dm.state().serverToday.isValid() ? dm.state().serverToday : QDate::currentDate();
    filter->addWidget(new QLabel(QStringLiteral("日期范围："), this));
    const PeriodInputs period = makePeriodInputs(this, today);
    ComboBox_sd = period.period;
    ComboBox_sd->setObjectName(QStringLiteral("ComboBox_sd"));
    DateTimePicker1 = period.from;
    DateTimePicker2 = period.to;
    // Replaces the start date set by makePeriodInputs: opened on the 17th, the range begins on the
    // 1st of that month.
    DateTimePicker1->setDate(QDate(today.year(), today.month(), 1));
    filter->addWidget(DateTimePicker1);
    filter->addWidget(new QLabel(QStringLiteral("至"), this));
    filter->addWidget(DateTimePicker2);
    filter->addWidget(ComboBox_sd);
    filter->addWidget(new QLabel(QStringLiteral("调入仓库："), this));
    DBLookupComboBox_CK = new QComboBox(this);
    DBLookupComboBox_CK->setObjectName(QStringLiteral("DBLookupComboBox_CK"));
    DBLookupComboBox_CK->setMinimumContentsLength(10);
    // If the list cannot be read at all, the combo stays empty, findData gives -1 and the current
    // data is an empty text. The filter takes that as every warehouse, still limited by the
    // operator's rights, so the window remains usable.
    try {
        // The item data holds the bare code used by the filter, while the text is for reading:
        // code 01 named Main shows as "01 Main". The all-warehouses row shows its name alone.
        for (const ListRow& row : openWarehouseList(dm.main(), dm.state(), ListMode::WithAll))
            DBLookupComboBox_CK->addItem(row.code == allRowCode() ? row.plainName : row.code + QLatin1Char(' ') + row.plainName,
                                         row.code);
    } catch (const std::exception&) {
    }
    DBLookupComboBox_CK->setCurrentIndex(DBLookupComboBox_CK->findData(allRowCode()));
    filter->addWidget(DBLookupComboBox_CK);
    rb1 = new QRadioButton(QStringLiteral("待确认调拨单"), this);
    rb1->setObjectName(QStringLiteral("rb1"));
    rb2 = new QRadioButton(QStringLiteral("已确认调拨单"), this);
    rb2->setObjectName(QStringLiteral("rb2"));
    // Both buttons share this form as parent, so Qt lets only one be checked, and testing rb2
    // alone is enough in tbHZClick.
    rb1->setChecked(true);
    filter->addWidget(rb1);
    filter->addWidget(rb2);
    filter->addStretch(1);
    root->addLayout(filter);

    auto* split = new QSplitter(Qt::Vertical, this);
    DBGridEh1 = new DataGrid(split);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setRecordSet(SQL_ZB);
    DBGridEh2 = new DataGrid(split);
    DBGridEh2->setObjectName(QStringLiteral("DBGridEh2"));
    DBGridEh2->setRecordSet(SQL_MX);
    split->addWidget(DBGridEh1);
    split->addWidget(DBGridEh2);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);
    root->addWidget(split, 1);

    // The list's columns are defined before its first open, so 已确认 is a tick.
    applyGridColumns(*SQL_ZB, kBillColumns, listedOnly(m_dm.state().hideCost));
    DBGridEh2->setFooterLabelText(QStringLiteral("合  计"));
    DBGridEh2->setGridFooter(QStringLiteral("SPBM"), {QStringLiteral("SL"), QStringLiteral("JE")}, true);

    connect(tbHZ, &QToolButton::clicked, this, &TFormKC_DRQR::tbHZClick);
    // The clicked signal comes once per user choice. With toggled, a switch would fire for both
    // buttons and run the query twice. Clicking the button already checked also refreshes the
    // list.
    connect(rb1, &QRadioButton::clicked, this, &TFormKC_DRQR::tbHZClick);
    connect(rb2, &QRadioButton::clicked, this, &TFormKC_DRQR::tbHZClick);
    connect(sbCmd, &QToolButton::clicked, this, &TFormKC_DRQR::sbCmdClick);
    connect(tbExit, &QToolButton::clicked, this, &QWidget::close);
    connect(DBGridEh1->view(), &QTableView::doubleClicked, this, &TFormKC_DRQR::sbCmdClick);
    // Connected before the first listing below, so row changes during that listing already reach
    // the handler.
    connect(SQL_ZB, &RecordSet::currentRowChanged, this, &TFormKC_DRQR::SQL_ZBAfterScroll);
    tbHZClick();
}

TFormKC_DRQR::~TFormKC_DRQR() = default;

void TFormKC_DRQR::tbHZClick()
{
    TransferListFilter f;
    f.from = DateTimePicker1->date();
    f.to = DateTimePicker2->date();
    f.warehouse = DBLookupComboBox_CK->currentData().toString();
    f.confirmed = rb2->isChecked();
    try {
        openTransfersToConfirm(m_dm.main(), m_dm.state(), *SQL_ZB, f);
        // Each open brings back the table's own fields and order, so the column rules and then the
        // order are applied again.
        applyGridColumns(*SQL_ZB, kBillColumns, listedOnly(m_dm.state().hideCost));
        orderColumns(DBGridEh1, kBillColumns);
        if (SQL_ZB->rowCount() > 0)
            SQL_ZB->setCurrentRow(0);
    } catch (const db::DbError& e) {
        // With the list closed, the call below finds no row and disables the command.
        SQL_ZB->close();
        m_ui.message(QStringLiteral("提示："), QStringLiteral("查询单据失败！原因：") + e.message(), MsgIcon::Warning);
    }
    // Called directly because an empty or failed list need not report a row change, and the lower
    // grid would keep the lines of the previous transfer.
    SQL_ZBAfterScroll();
}

void TFormKC_DRQR::SQL_ZBAfterScroll()
{
    // Guards current(), which is read only when the list is open and the row lies within it.
    const bool any = SQL_ZB->isOpen() && SQL_ZB->currentRow() >= 0 && SQL_ZB->currentRow() < SQL_ZB->rowCount();
    const QString number = any ? SQL_ZB->current().text(QStringLiteral("ID")) : QString();
    const bool confirmed = any && SQL_ZB->current().text(QStringLiteral("QR")) == QLatin1String("T");
    // Uses the same QR test as sbCmdClick, so the caption names what a click will do: 'T' offers
    // the cancellation, anything else the confirmation.
    sbCmd->setText(confirmed ? QStringLiteral("取消确认[&Q]") : QStringLiteral("调入确认[&Q]"));
    sbCmd->setEnabled(any);
    try {
        // Runs even with no selected row; the number is then empty and the lower grid is refreshed
        // all the same.
        openTransferLines(m_dm.main(), *SQL_MX, number);
        applyGridColumns(*SQL_MX, kLineColumns, listedOnly(m_dm.state().hideCost));
        orderColumns(DBGridEh2, kLineColumns);
    } catch (const db::DbError& e) {
        SQL_MX->close();
    }
}

void TFormKC_DRQR::sbCmdClick()
{
    // A double click on the grid arrives here without passing the button, so the button's disabled
    // state does not protect this path and the row is checked again.
    if (!SQL_ZB->isOpen() || SQL_ZB->currentRow() < 0 || SQL_ZB->currentRow() >= SQL_ZB->rowCount())
        return;
    const QString number = SQL_ZB->current().text(QStringLiteral("ID"));
    // The target is the opposite of the listed state: 'F' gives true and confirms, 'T' gives false
    // and cancels. The row may be out of date by now, which the stamp in confirmTransfer settles
    // against the stored header.
    const bool on = SQL_ZB->current().text(QStringLiteral("QR")) != QLatin1String("T");
    confirmTransfer(m_dm.main(), m_dm.state(), m_ui, number, on);
    // Lists again whatever the outcome. After a success the transfer belongs under the other radio
    // button, and after a refusal the list picks up what another station may have changed.
    tbHZClick();
}

} // namespace lc::stock
