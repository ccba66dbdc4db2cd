/*
 * Builds a modal viewer that turns one voucher number into a list of ids and the chosen id into a
 * grid of lines with a totals row. The constructor and later choices draw through the same
 * ComboBox_IDChange, which loads the voucher from the database each time.
 */
#include "books/forms/CX_JZPZForm.h"

#include "books/Vouchers.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace lc::books {

TFormCX_JZPZ::TFormCX_JZPZ(db::Database& db, const QString& number, QWidget* parent) : QDialog(parent), m_db(db)
{
    setObjectName(QStringLiteral("FormCX_JZPZ"));
    setWindowTitle(QStringLiteral("调阅记账凭证"));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("凭证编号："), this));
    ComboBox_ID = new QComboBox(this);
    ComboBox_ID->setObjectName(QStringLiteral("ComboBox_ID"));
    ComboBox_ID->setMinimumWidth(220);
    top->addWidget(ComboBox_ID);
    top->addStretch();
    layout->addLayout(top);
    DBGridEh1 = new QTableWidget(0, 5, this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setHorizontalHeaderLabels({QStringLiteral("摘要"), QStringLiteral("科目编码"), QStringLiteral("科目全称"),
                                          QStringLiteral("借方金额"), QStringLiteral("贷方金额")});
    DBGridEh1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridEh1->verticalHeader()->hide();
    DBGridEh1->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    DBGridEh1->setColumnWidth(0, 160);
    DBGridEh1->setColumnWidth(1, 110);
    layout->addWidget(DBGridEh1);
    auto* close = new QPushButton(QStringLiteral("退出(&E)"), this);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(close);
    layout->addLayout(bottom);
    resize(760, 360);

    // The ids go in before the signal is connected, so filling the list starts no load; the
    // explicit call below then draws the first voucher once.
    ComboBox_ID->addItems(VoucherStore(m_db).idsForNumber(number));
    connect(ComboBox_ID, &QComboBox::currentIndexChanged, this, &TFormCX_JZPZ::ComboBox_IDChange);
    ComboBox_IDChange();
}

void TFormCX_JZPZ::showVoucher(const QString& id)
{
    int i = ComboBox_ID->findText(id);
    if (i < 0) {
        ComboBox_ID->addItem(id);
        i = ComboBox_ID->count() - 1;
    }
    ComboBox_ID->setCurrentIndex(i);
    // setCurrentIndex emits nothing when the index stays the same, so this call makes sure that
    // the grid is drawn in that case too.
    ComboBox_IDChange();
}

void TFormCX_JZPZ::ComboBox_IDChange()
{
    // Clearing first leaves an empty grid when the id is empty or no voucher is found.
    DBGridEh1->setRowCount(0);
    const auto v = VoucherStore(m_db).load(ComboBox_ID->currentText());
    if (!v)
        return;
    Decimal debit, credit;
    // A missing amount stays blank instead of reading 0.00, while the sums below count it as zero.
    auto money = [](const std::optional<Decimal>& d) { return d ? d->toString(2) : QString(); };
    auto put = [&](int row, int col, const QString& text, bool right = false) {
        auto* item = new QTableWidgetItem(text);
        if (right)
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        DBGridEh1->setItem(row, col, item);
    };
    // The extra row holds the totals: three lines make four rows, and r ends at 3, the index of
    // the last one.
    DBGridEh1->setRowCount(int(v->lines.size()) + 1);
    int r = 0;
    for (const VoucherLine& l : v->lines) {
        put(r, 0, l.summary);
        put(r, 1, l.account);
        put(r, 2, l.fullName);
        put(r, 3, money(l.debit), true);
        put(r, 4, money(l.credit), true);
        debit += l.debit.value_or(Decimal());
        credit += l.credit.value_or(Decimal());
        ++r;
    }
    put(r, 0, QStringLiteral("合  计"));
    put(r, 3, debit.toString(2), true);
    put(r, 4, credit.toString(2), true);
}

} // namespace lc::books
