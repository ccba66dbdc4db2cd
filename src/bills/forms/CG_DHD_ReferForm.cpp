/*
 * Asks for a category, a brand and, on the sales basis, a number of days, and turns them into a
 * list of proposed order lines that the caller reads through proposal(). The basis given at
 * construction decides the title, the days input, the suggestion function called and the table's
 * columns. Each generation replaces m_rows, and showRows() rebuilds the table from it, so table
 * and proposal stay the same list. Closing with either result keeps m_rows, so the caller must
 * look at the dialog's result before using the proposal.
 */
#include "bills/forms/CG_DHD_ReferForm.h"
#include "core/db/DbError.h"

#include "core/DataModule.h"
#include "core/Interaction.h"
#include "core/LoginState.h"
#include "platform/IniFile.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace lc::bills {

namespace {
// The constructor reads the days under this section and key and done() writes them back, so both
// must use the same pair.
const QString kReferSection = QStringLiteral("DHD");
const QString kDays = QStringLiteral("Days2");
} // namespace

TFormCG_DHD_Refer::TFormCG_DHD_Refer(TFormDM& dm, Interaction& ui, SuggestionBasis basis, const QString& supplier,
                                     QWidget* parent)
    : QDialog(parent)
    , m_dm(dm)
    , m_ui(ui)
    , m_basis(basis)
    , m_supplier(supplier)
{
    const bool sales = basis == SuggestionBasis::Sales;
    setObjectName(sales ? QStringLiteral("FormCG_DHD_ReferXS") : QStringLiteral("FormCG_DHD_ReferKC"));
    setWindowTitle(sales ? QStringLiteral("根据期间销售数量生成订单") : QStringLiteral("根据最高与最低库存设置生成订单"));
    auto* root = new QVBoxLayout(this);
    auto* filters = new QHBoxLayout;
    // The buddy link lets a mnemonic in the label's text move the focus to its input.
    auto labelled = [this, filters](const char* text, QWidget* w) {
        auto* label = new QLabel(QString::fromUtf8(text), this);
        label->setBuddy(w);
        filters->addWidget(label);
        filters->addWidget(w);
    };
    ComboBox_LB = new QComboBox(this);
    ComboBox_LB->setObjectName(QStringLiteral("ComboBox_LB"));
    ComboBox_LB->setMinimumContentsLength(12);
    labelled("商品类别：", ComboBox_LB);
    ComboBox_PP = new QComboBox(this);
    ComboBox_PP->setObjectName(QStringLiteral("ComboBox_PP"));
    ComboBox_PP->setMinimumContentsLength(10);
    labelled("品牌：", ComboBox_PP);
    // Edit_Days exists on the sales basis only and stays null otherwise; done() tests the pointer,
    // while tbGenerateClick() relies on m_basis agreeing with it.
    if (sales) {
        Edit_Days = new QLineEdit(dm.defaultIni().readString(kReferSection, kDays, QStringLiteral("30")), this);
        Edit_Days->setObjectName(QStringLiteral("Edit_Days"));
        Edit_Days->setMaximumWidth(Edit_Days->fontMetrics().horizontalAdvance(QStringLiteral("00000")));
        labelled("根据近", Edit_Days);
        filters->addWidget(new QLabel(QStringLiteral("天销售数量生成"), this));
    }
    filters->addStretch(1);
    auto* generate = new QPushButton(QStringLiteral("生成[&G]"), this);
    generate->setObjectName(QStringLiteral("tbGenerate"));
    auto* ok = new QPushButton(QStringLiteral("确定[&O]"), this);
    ok->setObjectName(QStringLiteral("tbOK"));
    auto* exit = new QPushButton(QStringLiteral("退出[&E]"), this);
    exit->setObjectName(QStringLiteral("tbExit"));
    // Buttons in a QDialog are auto-default unless told otherwise; without this, Enter in the days
    // field would press one of them.
    for (QPushButton* b : {generate, ok, exit}) {
        b->setAutoDefault(false);
        filters->addWidget(b);
    }
    root->addLayout(filters);
    DBGridEh1 = new QTableWidget(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridEh1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridEh1->verticalHeader()->setVisible(false);
    root->addWidget(DBGridEh1, 1);

    // A failed query must not keep the dialog from opening. Categories load first, so a failure in
    // the brands leaves them usable. The code travels as item data and the name is only shown.
    try {
        for (const ListRow& r : suggestionCategories(dm.main()))
            ComboBox_LB->addItem(r.name, r.code);
        for (const ListRow& r : suggestionBrands(dm.main()))
            ComboBox_PP->addItem(r.name, r.code);
    } catch (const std::exception&) {
        // the lists stay empty: every goods
    }
    connect(generate, &QPushButton::clicked, this, &TFormCG_DHD_Refer::tbGenerateClick);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
    resize(900, 520);
    // m_rows is still empty here, so this call just puts up the headings of the chosen basis.
    showRows();
}

// Runs one generation with the current inputs. An empty combo box gives an invalid QVariant, hence
// an empty code in the filter.
void TFormCG_DHD_Refer::tbGenerateClick()
{
    const SuggestionFilter filter{ComboBox_LB->currentData().toString(), ComboBox_PP->currentData().toString(),
                                  m_supplier};
    // Override cursors form a stack, so this one is taken off exactly once on each path, and on
    // failure before the message opens, so that it does not appear under a wait cursor.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        if (m_basis == SuggestionBasis::Sales) {
            // The number really used is written back to the field, so the user sees what the
            // proposal is based on even if the typed text was read differently.
            const int days = suggestionDays(Edit_Days->text());
            Edit_Days->setText(QString::number(days));
            m_rows = suggestFromSales(m_dm.main(), m_dm.state(), filter, days);
        } else {
            m_rows = suggestFromStockLimits(m_dm.main(), m_dm.state(), filter);
        }
    } catch (const std::exception& e) {
        // Rows of an earlier successful run would otherwise survive the failure, and OK would hand
        // them back as if they matched the new filter.
        m_rows.clear();
        QApplication::restoreOverrideCursor();
        m_ui.message(QStringLiteral("提示："), db::failureText(e), MsgIcon::Warning);
        showRows();
        return;
    }
    QApplication::restoreOverrideCursor();
    showRows();
}

// Headings and cells are built by the same two conditions, basis and price right, in the same
// order. A column added to one list must be added to the other at the same place.
void TFormCG_DHD_Refer::showRows()
{
    const bool sales = m_basis == SuggestionBasis::Sales;
    QStringList titles{QStringLiteral("商品编码"), QStringLiteral("商品名称"), QStringLiteral("配置"),
                       QStringLiteral("产地"), QStringLiteral("单位")};
    if (sales)
        titles << QStringLiteral("颜色");
    else
        titles << QStringLiteral("最高库存") << QStringLiteral("最低库存") << QStringLiteral("当前库存");
    titles << QStringLiteral("建议订货数量");
    const bool price = suggestionShowsPrice(m_dm.state());
    if (price)
        titles << QStringLiteral("建议订货单价");
    // clear() deletes the old items and headings but keeps the dimensions, so both counts are set
    // again afterwards.
    DBGridEh1->clear();
    DBGridEh1->setColumnCount(int(titles.size()));
    DBGridEh1->setHorizontalHeaderLabels(titles);
    DBGridEh1->setRowCount(int(m_rows.size()));
    const int quantityDecimals = m_dm.state().qtyDecimals;
    for (int r = 0; r < m_rows.size(); ++r) {
        const SuggestionRow& s = m_rows.at(r);
        QStringList cells{s.goods, s.name, s.configuration, s.origin, s.unit};
        if (sales)
            cells << s.colourName;
        else
            cells << s.maxStock.toString(quantityDecimals) << s.minStock.toString(quantityDecimals)
                  << s.stock.toString(quantityDecimals);
        cells << s.quantity.toString(quantityDecimals);
        if (price)
            cells << s.price.toString(2);
        // Five text columns come first. By sales, colour is column 5 and the quantity column 6; by
        // stock limits, the maximum is already column 5. From this index on cells are
        // right-aligned.
        const int firstNumber = sales ? 6 : 5; // the quantities and the price
        for (int c = 0; c < cells.size(); ++c) {
            auto* item = new QTableWidgetItem(cells.at(c));
            if (c >= firstNumber)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            DBGridEh1->setItem(r, c, item);
        }
    }
    DBGridEh1->resizeColumnsToContents();
    // A floor under the fitted widths, in pixels: a name column fitted to 90 becomes 160, a unit
    // column fitted to 30 becomes 80, and one fitted to 200 stays.
    for (int c = 0; c < DBGridEh1->columnCount(); ++c) // room for a name, a code, a number
        DBGridEh1->setColumnWidth(c, qMax(DBGridEh1->columnWidth(c), c == 1 ? 160 : 80));
}

// accept() and reject() both end here, so the days are remembered after leaving with either
// button. They pass through suggestionDays() first, so the setting holds the interpreted number
// and not the raw text.
void TFormCG_DHD_Refer::done(int result)
{
    if (Edit_Days)
        m_dm.defaultIni().writeString(kReferSection, kDays, QString::number(suggestionDays(Edit_Days->text())));
    QDialog::done(result);
}

} // namespace lc::bills
