/*
 * Makes vouchers from the ticked kinds of bills for a chosen date, or takes back those of the last
 * make date. Both buttons go through run, which differs between them only in the date, its label
 * and the VoucherGenerator method it calls. It checks the period first, runs the step
 * synchronously while lbTS shows the progress, and passes the outcomes to report, which also
 * refreshes the last make date.
 */
#include "books/forms/ZW_MakeJzpzForm.h"

#include "books/VoucherGenerator.h"
#include "core/DataModule.h"
#include "core/Interaction.h"
#include "core/LoginState.h"

#include <QApplication>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QTableWidget>
#include <QVBoxLayout>

namespace lc::books {

namespace {
// Serves both as the minimum of DateTimePicker_rq2 and as the value showLastMakeDate sets when
// there is no date. The two must stay equal, because Qt shows the special value text only at the
// minimum.
const QDate zeroDate(1899, 12, 30);
}

TFormZW_MakeJzpz::TFormZW_MakeJzpz(TFormDM& dm, Interaction& ui, QWidget* parent)
    : QDialog(parent), m_dm(dm), m_ui(ui)
{
    setObjectName(QStringLiteral("FormZW_MakeJzpz"));
    setWindowTitle(QStringLiteral("编制记账凭证"));
    auto* layout = new QVBoxLayout(this);
    auto* dates = new QGridLayout;
    DateTimePicker_rq1 = new QDateEdit(this);
    DateTimePicker_rq1->setObjectName(QStringLiteral("DateTimePicker_rq1"));
    DateTimePicker_rq1->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    DateTimePicker_rq1->setCalendarPopup(true);
    DateTimePicker_rq2 = new QDateEdit(this);
    DateTimePicker_rq2->setObjectName(QStringLiteral("DateTimePicker_rq2"));
    DateTimePicker_rq2->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    DateTimePicker_rq2->setMinimumDate(zeroDate);
    // Before the first voucher is made there is no last make date: the box
    // shows nothing (its minimum, zeroDate, stands for none).
    DateTimePicker_rq2->setSpecialValueText(QStringLiteral(" "));
    // Only showLastMakeDate sets this box, so btFJGClick works on the date the generator reported
    // and not on one typed by the user.
    DateTimePicker_rq2->setEnabled(false);
    dates->addWidget(new QLabel(QStringLiteral("编制日期："), this), 0, 0);
    dates->addWidget(DateTimePicker_rq1, 0, 1);
    dates->addWidget(new QLabel(QStringLiteral("上次编制日期："), this), 0, 2);
    dates->addWidget(DateTimePicker_rq2, 0, 3);
    layout->addLayout(dates);

    const QList<KindRule>& kinds = voucherKinds();
    DBGridEh1 = new QTableWidget(int(kinds.size()), 2, this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setHorizontalHeaderLabels({QStringLiteral("单据名称"), QStringLiteral("选择")});
    DBGridEh1->verticalHeader()->hide();
    DBGridEh1->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    DBGridEh1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Arrows move in the list and Space ticks a row; Tab goes on to 全选
    // and 全撤, and Ctrl+A ticks every kind.
    DBGridEh1->setTabKeyNavigation(false);
    // The stored default ticks of the kinds.
    const QSet<QString> ticked = kindsMadeByDefault(dm.main());
    for (int r = 0; r < kinds.size(); ++r) {
        auto* name = new QTableWidgetItem(kinds[r].name);
        // The code travels with the row, so tickedKinds returns codes and does not depend on the
        // displayed name.
        name->setData(Qt::UserRole, kinds[r].code);
        DBGridEh1->setItem(r, 0, name);
        auto* tick = new QTableWidgetItem;
        // Without the editable and selectable flags the cell is a plain check box. Each row gets
        // both items here, which is why setAllTicks and tickedKinds use item() without a null
        // check.
        tick->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        tick->setCheckState(ticked.contains(kinds[r].code) ? Qt::Checked : Qt::Unchecked);
        DBGridEh1->setItem(r, 1, tick);
    }
    layout->addWidget(DBGridEh1);
    lbTS = new QLabel(this);
    lbTS->setObjectName(QStringLiteral("lbTS"));
    layout->addWidget(lbTS);
    auto* buttons = new QHBoxLayout;
    auto button = [&](QPushButton*& b, const char* name, const char* text) {
        b = new QPushButton(QString::fromUtf8(text), this);
        b->setObjectName(QString::fromLatin1(name));
        // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in a date
        // box could then press one of them.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    };
    button(BitBtn1, "BitBtn1", "全选");
    button(BitBtn2, "BitBtn2", "全撤");
    buttons->addStretch();
    button(btJG, "btJG", "编制[&B]");
    button(btFJG, "btFJG", "反编制[&F]");
    button(btExit, "btExit", "退出[&E]");
    layout->addLayout(buttons);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { setAllTicks(true); });
    BitBtn1->setToolTip(QStringLiteral("全选(Ctrl+A)"));
    auto* tickAll = new QShortcut(QKeySequence::SelectAll, this);
    tickAll->setContext(Qt::WidgetWithChildrenShortcut);
    connect(tickAll, &QShortcut::activated, this, [this] { setAllTicks(true); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { setAllTicks(false); });
    connect(btJG, &QPushButton::clicked, this, &TFormZW_MakeJzpz::btJGClick);
    connect(btFJG, &QPushButton::clicked, this, &TFormZW_MakeJzpz::btFJGClick);
    connect(btExit, &QPushButton::clicked, this, &QDialog::reject);
    resize(460, 560);

    // The make date opens today, moved into the open period.
    const LoginState& st = dm.state();
    QDate today = st.serverToday.isValid() ? st.serverToday : QDate::currentDate();
    const QDate first(st.accountYear, st.currentMonth, 1);
    // The clamp needs an enabled account set and a valid year and month. For 2024 and month 2 the
    // period is 2024-02-01 to 2024-02-29 (March 1 less a day), so 2024-03-10 becomes 2024-02-29
    // and 2024-01-15 becomes 2024-02-01.
    if (st.accountSetEnabled && first.isValid()) {
        const QDate last = first.addMonths(1).addDays(-1);
        today = std::clamp(today, first, last);
    }
    DateTimePicker_rq1->setDate(today);
    showLastMakeDate();
}

void TFormZW_MakeJzpz::setAllTicks(bool on)
{
    for (int r = DBGridEh1->rowCount() - 1; r >= 0; --r)
        DBGridEh1->item(r, 1)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

QStringList TFormZW_MakeJzpz::tickedKinds() const
{
    QStringList kinds;
    for (int r = 0; r < DBGridEh1->rowCount(); ++r)
        if (DBGridEh1->item(r, 1)->checkState() == Qt::Checked)
            kinds << DBGridEh1->item(r, 0)->data(Qt::UserRole).toString();
    return kinds;
}

// Asks a fresh generator each time, so the box follows what the latest run changed.
void TFormZW_MakeJzpz::showLastMakeDate()
{
    const QDate last = VoucherGenerator(m_dm.main(), m_dm.state()).lastMakeDate();
    DateTimePicker_rq2->setDate(last.isValid() ? last : zeroDate);
}

// Each failed kind gets its own warning, while the notices of all kinds, failed ones included, are
// gathered into one message. Three outcomes with two failures and one notice each give two
// warnings, then one box with three lines.
void TFormZW_MakeJzpz::report(const QList<KindOutcome>& outcomes)
{
    QStringList notices;
    for (const KindOutcome& o : outcomes) {
        if (!o.ok())
            m_ui.message(QStringLiteral("提示："), o.error, MsgIcon::Warning);
        notices += o.notices;
    }
    // What the run mended, at once after the failures.
    if (!notices.isEmpty())
        m_ui.message(QStringLiteral("提示："), notices.join(QStringLiteral("\r\n")), MsgIcon::Information);
    showLastMakeDate();
    lbTS->setText(QStringLiteral("完成！！"));
}

void TFormZW_MakeJzpz::btJGClick()
{
    run(DateTimePicker_rq1->date(), QStringLiteral("编制日期"), &VoucherGenerator::generate);
}

void TFormZW_MakeJzpz::btFJGClick()
{
    run(DateTimePicker_rq2->date(), QStringLiteral("上次编制日期"), &VoucherGenerator::unmake);
}

// The step is a pointer to a VoucherGenerator method, so generate and unmake share the same
// checks, progress display and reporting.
void TFormZW_MakeJzpz::run(const QDate& date, const QString& label,
                           QList<KindOutcome> (VoucherGenerator::*step)(const QDate&, const QStringList&))
{
    // An empty text means the date is accepted; otherwise the text is shown and no generator is
    // created. The label names the date box concerned.
    const QString refusal = VoucherGenerator::periodRefusal(m_dm.state(), date, label);
    if (!refusal.isEmpty()) {
        m_ui.message(QStringLiteral("提示："), refusal, MsgIcon::Warning);
        return;
    }
    VoucherGenerator g(m_dm.main(), m_dm.state());
    g.progress = [this](const QString& text) {
        lbTS->setText(text);
        // The step blocks the event loop, so the label would not repaint without this call. User
        // input is held back until later, which keeps a click from starting a second run inside
        // this one.
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto outcomes = (g.*step)(date, tickedKinds());
    // Restored before report, whose message boxes wait for the user.
    QApplication::restoreOverrideCursor();
    report(outcomes);
}

} // namespace lc::books
