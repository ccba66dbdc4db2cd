/*
 * Lets a clerk build a bill of new selling prices that apply to one store or all stores over a
 * period. Goods come in through a code typed into a line or through a category fetched by the
 * first button, and the second button then works out one new price from a percentage. The window
 * itself calculates nothing: it passes the bill document, the contents of its boxes and the
 * message outlet to the adjustment helpers. Both buttons do nothing unless the bill is editable.
 * The period boxes are bound to the document, and a new bill takes its period from them.
 */
#include "stock/forms/KC_TJDForm.h"

#include "bills/BillDocument.h"
#include "bills/LineEntry.h"
#include "core/DataModule.h"
#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/Lookups.h"
#include "core/RecordSet.h"
#include "core/db/DbError.h"
#include "core/forms/DataGrid.h"
#include "core/forms/FormHelpers.h"
#include "stock/PriceAdjustment.h"
#include "stock/StockBills.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QToolBar>
#include <QToolButton>

namespace lc::stock {

using namespace lc::bills;

namespace {
// Makes two columns from one price: the old value, which has no editable flag, and the new value,
// which can be typed. LC_TJD_PRICE("PFJ", "批发价", true) gives the fields PFJ_OLD and PFJ under the
// titles 批发价|旧 and 批发价|新. The arguments f and t are joined to other literals by the compiler, so
// they must be string literals themselves.
#define LC_TJD_PRICE(f, t, s)                                                                                   \
    {.field = f "_OLD", .title = t "|旧", .width = 7, .shown = s},                                               \
        {.field = f, .title = t "|新", .width = 7, .editable = true, .shown = s, .numeric = true}

constexpr GridColumn kTjdColumns[] = {
    {.field = "XH", .title = "序号", .width = 3},
    {.field = "SPBM", .title = "商品编码", .width = 11, .editable = true, .button = true},
    {.field = "SPMC", .title = "商品名称", .width = 15},
    {.field = "PZMC", .title = "配置", .width = 8},
    {.field = "CDMC", .title = "产地", .width = 6},
    {.field = "JLDW", .title = "单位", .width = 4},
    {.field = "JJ", .title = "最近一次进货价", .width = 9, .cost = true},
    LC_TJD_PRICE("PFJ", "批发价", true),
    LC_TJD_PRICE("LSJ", "零售价", true),
    LC_TJD_PRICE("HYJ", "会员价", true),
    LC_TJD_PRICE("P1", "售价一", false),
    LC_TJD_PRICE("P2", "售价二", false),
    LC_TJD_PRICE("P3", "售价三", false),
    LC_TJD_PRICE("P4", "售价四", false),
    LC_TJD_PRICE("P5", "售价五", false),
    {.field = "ID", .shown = false},
};
#undef LC_TJD_PRICE

constexpr BillHeaderField kTjdHeader[] = {
    {.kind = BillHeaderField::Kind::Warehouse,
     .field = "CKBM",
     .nameField = "CKMC",
     .caption = "仓  库：",
     .objectName = "DBLookupComboboxEh_CK",
     .width = 10,
     .hotKeyAction = "focusWarehouse"},
};

constexpr BillLayout kTjdLayout{.columns = kTjdColumns, .header = kTjdHeader};

QDateEdit* dateBox(QWidget* owner, const char* name, const QDate& date)
{
    auto* box = new QDateEdit(owner);
    box->setObjectName(QString::fromLatin1(name));
    box->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    box->setCalendarPopup(true);
    box->setDate(date);
    setWidgetTag(box, 5);
    return box;
}
} // namespace

TFormKC_TJD::TFormKC_TJD(TFormDM& dm, Interaction& ui, QWidget* parent)
    : TStockBillWindow(dm, ui, priceAdjustmentBill(), kTjdLayout, parent)
{
    setObjectName(QStringLiteral("FormKC_TJD"));
    // Every store: '%' "全部" on top of the store list.
    if (QComboBox* store = headerCombo(QStringLiteral("CKBM"))) {
        // Inserted at index 0, so the stores already listed each move down one place; read the
        // choice by its data, not by its index.
        store->insertItem(0, QStringLiteral("全部"), allRowCode());
        connect(store, &QComboBox::activated, this, [this, store] {
            // allRowCode() stands for every store and is no store's code, so the name to show is
            // written here directly. Any other choice is left alone by this handler.
            if (editable() && store->currentData().toString() == allRowCode())
                m_controller.document().setValue(QStringLiteral("CKMC"), QStringLiteral("全部"));
        });
    }
    // The server's date comes first, so a wrong clock on the workstation does not shift the
    // period; the local date serves when no server date is known.
    const QDate today = dm.state().serverToday.isValid() ? dm.state().serverToday : QDate::currentDate();
    DateTimePicker_SX1 = dateBox(this, "DateTimePicker_SX1", today);
    // The end date is 30 days after the start, so a period proposed on 1 March runs to 31 March.
    DateTimePicker_SX2 = dateBox(this, "DateTimePicker_SX2", today.addDays(30));
    auto* from = new QLabel(QStringLiteral("生效日期："), this);
    from->setBuddy(DateTimePicker_SX1);
    addHeaderWidget(from);
    addHeaderWidget(DateTimePicker_SX1);
    addHeaderWidget(new QLabel(QStringLiteral("至"), this));
    addHeaderWidget(DateTimePicker_SX2);
    binder().date(DateTimePicker_SX1, QStringLiteral("SSSJ1"));
    binder().date(DateTimePicker_SX2, QStringLiteral("SSSJ2"));

    QToolBar* bar = lineToolBar();
    bar->addSeparator();
    bar->addWidget(new QLabel(QStringLiteral("商品类别："), this));
    DBLookupComboboxEh_LB = goodsCategoryBox(this, dm.main());
    setWidgetTag(DBLookupComboboxEh_LB, 9);
    bar->addWidget(DBLookupComboboxEh_LB);
    auto addButton = [&](const char* name, const QString& caption) {
        auto* b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(caption);
        setWidgetTag(b, 9);
        bar->addWidget(b);
        return b;
    };
    connect(addButton("BitBtn1", QStringLiteral("提取[&T]")), &QToolButton::clicked, this, &TFormKC_TJD::BitBtn1Click);
    bar->addSeparator();
    ComboBox_ZK = new QComboBox(this);
    ComboBox_ZK->setObjectName(QStringLiteral("ComboBox_ZK"));
    ComboBox_ZK->addItems(adjustmentChoices());
    // Index 1 is the second of adjustmentChoices(). BitBtn2Click passes the index and not the
    // text, so the order of that list carries meaning.
    ComboBox_ZK->setCurrentIndex(1);
    setWidgetTag(ComboBox_ZK, 9);
    bar->addWidget(ComboBox_ZK);
    bar->addWidget(new QLabel(QStringLiteral("等于"), this));
    Edit_ZK = new QLineEdit(this);
    Edit_ZK->setObjectName(QStringLiteral("Edit_ZK"));
    Edit_ZK->setMaximumWidth(60);
    setWidgetTag(Edit_ZK, 9);
    bar->addWidget(Edit_ZK);
    bar->addWidget(new QLabel(QStringLiteral("%"), this));
    connect(addButton("BitBtn2", QStringLiteral("执行[&R]")), &QToolButton::clicked, this, &TFormKC_TJD::BitBtn2Click);

    // A goods typed into a line brings its purchase and selling prices.
    m_controller.document().lines().onSetText({QStringLiteral("SPBM")}, [this](RecordSet&, const FieldChange& c) {
        // Stays false unless enterGoods takes the code. A database error in either call, even
        // after the goods were taken, warns the clerk and refuses the typed code.
        bool taken = false;
        try {
            taken = lineEntry().enterGoods(c.row, c.newValue.toString(), EntryBy::Typed);
            if (taken)
                fillAdjustmentLine(m_dm.main(), m_controller.document(), c.row);
        } catch (const db::DbError& e) {
            m_ui.message(QStringLiteral("提示："), e.message(), MsgIcon::Warning);
            taken = false;
        }
        return taken ? Verdict::accept() : Verdict::refuse();
    });
    SetState();
}

// Copies from the boxes into the document, the opposite direction to showing a stored bill, so a
// period the clerk has already set carries over to the next new bill.
void TFormKC_TJD::fillNewBill()
{
    // A new bill keeps the period the window shows.
    setAdjustmentPeriod(m_controller.document(), DateTimePicker_SX1->date(), DateTimePicker_SX2->date());
}

void TFormKC_TJD::runHotKey(const QString& action)
{
    if (action == QLatin1String("focusPeriod"))
        DateTimePicker_SX1->setFocus();
    else
        TStockBillWindow::runHotKey(action);
}

void TFormKC_TJD::BitBtn1Click()
{
    if (!editable())
        return;
    // Ends the cell edit before the lines change, so that a value still being typed is handled
    // first.
    DBGridEh1->commitEditor();
    try {
        fetchAdjustmentCategory(m_dm.main(), m_controller.document(), DBLookupComboboxEh_LB->currentData().toString(),
                                m_ui);
    } catch (const db::DbError& e) {
        m_ui.message(QStringLiteral("提示："), e.message(), MsgIcon::Warning);
    }
}

void TFormKC_TJD::BitBtn2Click()
{
    if (!editable())
        return;
    DBGridEh1->commitEditor();
    // The percentage goes over as the raw text of the box, so reading it and reporting bad input
    // are left to the helper, which also receives the number of price decimals and the message
    // outlet.
    applyAdjustmentPercentage(m_controller.document(), ComboBox_ZK->currentIndex(), Edit_ZK->text(),
                              m_dm.state().priceDecimals, m_ui);
}

} // namespace lc::stock
