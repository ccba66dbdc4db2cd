#include "bills/forms/XS_QDYHForm.h"

#include "bills/BillDocument.h"
#include "bills/SalesBills.h"
#include "core/GridColumn.h"
#include "core/Interaction.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace lc::bills {

namespace {
// Numbers show 2 decimals, right-aligned; only the price is typed into.
constexpr GridColumn kColumns[] = {{.field = "XH", .title = "序号"},
                                   {.field = "SPBM", .title = "商品编码"},
                                   {.field = "SPMC", .title = "商品名称"},
                                   {.field = "YSMC", .title = "颜色"},
                                   {.field = "SL", .title = "数量", .decimals = 2},
                                   {.field = "YJ", .title = "原价", .decimals = 2},
                                   {.field = "DJ", .title = "单价", .editable = true, .decimals = 2},
                                   {.field = "JE", .title = "金额", .decimals = 2}};
constexpr int kPriceColumn = 6;
static_assert(kColumns[kPriceColumn].editable);
} // namespace

TFormXS_QDYH::TFormXS_QDYH(TFormDM& dm, Interaction& ui, SalesBill& sale, QWidget* parent)
    : QDialog(parent), m_dm(dm), m_ui(ui), m_sale(sale)
{
    setObjectName(QStringLiteral("FormXS_QDYH"));
    setWindowTitle(QStringLiteral("店长签单优惠"));
    auto* root = new QVBoxLayout(this);
    DBGridEh1 = new QTableWidget(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    const RecordSet& set = sale.document().lines();
    DBGridEh1->setColumnCount(int(std::size(kColumns)));
    DBGridEh1->setRowCount(set.rowCount());
    for (int c = 0; c < int(std::size(kColumns)); ++c) {
        const GridColumn& column = kColumns[c];
        auto* title = new QTableWidgetItem(column.titleText());
        if (column.editable)
            title->setForeground(Qt::blue);
        DBGridEh1->setHorizontalHeaderItem(c, title);
        const QString field = column.fieldName();
        const bool number = column.decimals >= 0;
        for (int r = 0; r < set.rowCount(); ++r) {
            const RecordRow line = set.row(r);
            auto* item = new QTableWidgetItem(number ? line.decimal(field).toString(column.decimals) : line.text(field));
            if (!column.editable)
                item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            if (number)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            DBGridEh1->setItem(r, c, item);
        }
    }
    DBGridEh1->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    root->addWidget(DBGridEh1, 1);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(QStringLiteral("签单人(F1)："), this));
    Edit_UserCode = new QLineEdit(this);
    Edit_UserCode->setObjectName(QStringLiteral("Edit_UserCode"));
    Edit_UserCode->setMaxLength(4);
    bottom->addWidget(Edit_UserCode);
    Edit_UserName = new QLabel(this);
    Edit_UserName->setObjectName(QStringLiteral("Edit_UserName"));
    Edit_UserName->setMinimumWidth(80);
    bottom->addWidget(Edit_UserName);
    bottom->addWidget(new QLabel(QStringLiteral("密码："), this));
    Edit_Password = new QLineEdit(this);
    Edit_Password->setObjectName(QStringLiteral("Edit_Password"));
    Edit_Password->setEchoMode(QLineEdit::Password);
    bottom->addWidget(Edit_Password);
    bottom->addStretch(1);
    auto* ok = new QPushButton(QStringLiteral("确认[&O]"), this);
    ok->setObjectName(QStringLiteral("BitBtn1"));
    auto* quit = new QPushButton(QStringLiteral("退出[&E]"), this);
    quit->setObjectName(QStringLiteral("BitBtn2"));
    bottom->addWidget(ok);
    bottom->addWidget(quit);
    root->addLayout(bottom);
    resize(760, 360);
    connect(ok, &QPushButton::clicked, this, &TFormXS_QDYH::BitBtn1Click);
    connect(Edit_UserCode, &QLineEdit::textChanged, Edit_UserName, &QLabel::clear);
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);
}

void TFormXS_QDYH::BitBtn1Click()
{
    QList<std::pair<int, Decimal>> prices;
    for (int r = 0; r < DBGridEh1->rowCount(); ++r) {
        const QString text = DBGridEh1->item(r, kPriceColumn)->text().trimmed();
        const std::optional<Decimal> price = Decimal::tryParse(text);
        if (!price) {
            m_ui.message(QStringLiteral("提示："), QStringLiteral("[单价]不是有效的数值！"), MsgIcon::Warning);
            DBGridEh1->setCurrentCell(r, kPriceColumn);
            return;
        }
        prices.append({r, *price});
    }
    if (m_sale.signOff(Edit_UserCode->text(), Edit_Password->text(), prices))
        accept();
    else
        Edit_Password->setFocus();
}

} // namespace lc::bills
