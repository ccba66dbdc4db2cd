/*
 * Edits one stock row in a dialog and writes the entries back. The constructor fills the boxes
 * from loadStockRow and sets m_loaded; without a row the connections that recompute the amount are
 * not made and saving returns at once. While the user types, quantity and cost drive the amount.
 * BitBtn1Click gathers the texts through values(), parses the three numbers itself and hands all
 * of it to saveStockRow together with m_key, which must name the row as it is stored now.
 */
#include "stock/forms/KC_KCTZForm.h"

#include "core/DataModule.h"
#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/forms/FormHelpers.h"
#include "engines/LinePricing.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace lc::stock {

namespace {
QString text(const Decimal& d)
{
    return d.normalized().toString();
}
} // namespace

TFormKC_KCTZ::TFormKC_KCTZ(TFormDM& dm, Interaction& ui, const StockRowKey& key, const QString& warehouseName,
                           const QString& goodsName, QWidget* parent)
    : QDialog(parent), m_dm(dm), m_ui(ui), m_key(key)
{
    setObjectName(QStringLiteral("FormKC_KCTZ"));
    setWindowTitle(QStringLiteral("库存调整(仓库:") + warehouseName.trimmed() + QStringLiteral("  品名:")
                   + goodsName.trimmed() + QLatin1Char(')'));
    setMinimumWidth(400); // room for the caption with the warehouse and goods names
    auto* root = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    DBLookupComboboxEh_YS = new QComboBox(this);
    DBLookupComboboxEh_YS->setObjectName(QStringLiteral("DBLookupComboboxEh_YS"));
    // As wide as a colour code whether or not the row has one.
    DBLookupComboboxEh_YS->setMinimumContentsLength(8);
    // With this policy the width follows the minimum length set above instead of the longest
    // entry, so the colours loaded later do not resize the box.
    DBLookupComboboxEh_YS->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    Label_YSMC = new QLabel(this);
    auto* colourRow = new QHBoxLayout;
    colourRow->addWidget(DBLookupComboboxEh_YS);
    colourRow->addWidget(Label_YSMC, 1);
    form->addRow(QStringLiteral("颜色："), colourRow);
    auto edit = [&](const char* name, const QString& caption) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        form->addRow(caption, e);
        return e;
    };
    DBEdit_CHKH = edit("DBEdit_CHKH", QStringLiteral("串号卡号："));
    DBEdit_KCSL = edit("DBEdit_KCSL", QStringLiteral("库存数量："));
    DBEdit_CBJJ = edit("DBEdit_CBJJ", QStringLiteral("成本均价："));
    DBEdit_KCJE = edit("DBEdit_KCJE", QStringLiteral("库存金额："));
    root->addLayout(form);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* save = new QPushButton(QStringLiteral("保存(&S)"), this);
    save->setObjectName(QStringLiteral("BitBtn1"));
    auto* exit = new QPushButton(QStringLiteral("退出(&E)"), this);
    exit->setObjectName(QStringLiteral("BitBtn2"));
    buttons->addWidget(save);
    buttons->addWidget(exit);
    root->addLayout(buttons);
    connect(save, &QPushButton::clicked, this, &TFormKC_KCTZ::BitBtn1Click);
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
    // Enter goes on to the next box; only the buttons save or close.
    save->setAutoDefault(false);
    // A push button in a QDialog is auto-default unless told otherwise, so Enter in an edit would
    // press one of them.
    exit->setAutoDefault(false);
    EnterNavigator::install(this);

    // Declared outside the try so that a failure leaves it empty. The colours are read first in
    // the same block, so a failing colour query also means no row.
    std::optional<StockRowValues> row;
    try {
        for (const ListRow& c : openActiveColours(dm.main()))
            DBLookupComboboxEh_YS->addItem(c.code, c.plainName);
        row = loadStockRow(dm.main(), key);
    } catch (const std::exception&) {
    }
    m_loaded = row.has_value();
    if (!row)
        return;
    // The list holds active colours only. A row with another colour gets its own entry, since
    // setCurrentText on a box that is not editable selects existing texts only and would otherwise
    // leave a wrong colour to be saved.
    if (DBLookupComboboxEh_YS->findText(row->colour) < 0)
        DBLookupComboboxEh_YS->addItem(row->colour, row->colourName);
    DBLookupComboboxEh_YS->setCurrentText(row->colour);
    Label_YSMC->setText(row->colourName);
    DBEdit_CHKH->setText(row->serial);
    DBEdit_KCSL->setText(text(row->quantity));
    DBEdit_CBJJ->setText(text(row->cost));
    DBEdit_KCJE->setText(text(row->amount));
    // Card and fee goods take no colour; accessories and the like no serial.
    DBLookupComboboxEh_YS->setEnabled(canEnterColour(row->attribute, nullptr, false));
    if (!canEnterSerialNo(row->attribute, nullptr, false)) {
        DBEdit_CHKH->setReadOnly(true);
        DBEdit_CHKH->setFocusPolicy(Qt::ClickFocus);
        DBEdit_CHKH->setStyleSheet(QStringLiteral("background: palette(button);"));
    }
    connect(DBLookupComboboxEh_YS, &QComboBox::activated, this,
            [this] { Label_YSMC->setText(DBLookupComboboxEh_YS->currentData().toString()); });
    // textEdited fires for typing but not for setText, so the stored amount filled in above is
    // shown untouched. The amount box has no such connection: a typed amount stands until quantity
    // or cost is edited again.
    connect(DBEdit_KCSL, &QLineEdit::textEdited, this, &TFormKC_KCTZ::recomputeAmount);
    connect(DBEdit_CBJJ, &QLineEdit::textEdited, this, &TFormKC_KCTZ::recomputeAmount);
}

void TFormKC_KCTZ::recomputeAmount()
{
    const std::optional<Decimal> qty = Decimal::tryParse(DBEdit_KCSL->text().trimmed());
    const std::optional<Decimal> cost = Decimal::tryParse(DBEdit_CBJJ->text().trimmed());
    // If either text does not parse, as with an emptied box, the amount shown before stays.
    if (qty && cost)
        DBEdit_KCJE->setText(stockRowAmount(*qty, *cost, nullptr).normalized().toString());
}

// Fills the text members only; quantity, cost and amount are left for BitBtn1Click, which can
// report a number that does not parse.
StockRowValues TFormKC_KCTZ::values() const
{
    StockRowValues v;
    v.colour = DBLookupComboboxEh_YS->currentText();
    v.colourName = Label_YSMC->text();
    v.serial = DBEdit_CHKH->text().trimmed();
    return v;
}

void TFormKC_KCTZ::BitBtn1Click()
{
    if (!m_loaded)
        return;
    StockRowValues v = values();
    // Each entry ties a box to its caption and to the member of v it fills. The order decides
    // which bad number is reported first.
    const struct {
        QLineEdit* edit;
        const char* label;
        Decimal* target;
    } numbers[] = {{DBEdit_KCSL, "库存数量", &v.quantity}, {DBEdit_CBJJ, "成本均价", &v.cost}, {DBEdit_KCJE, "库存金额", &v.amount}};
    for (const auto& n : numbers) {
        const std::optional<Decimal> d = Decimal::tryParse(n.edit->text().trimmed());
        if (!d) {
            m_ui.message(QStringLiteral("提示："),
                         QStringLiteral("[") + QString::fromUtf8(n.label) + QStringLiteral("]不是有效的数值！"),
                         MsgIcon::Warning);
            n.edit->setFocus();
            // Leaves before saveStockRow, so one bad number means nothing is written.
            return;
        }
        *n.target = *d;
    }
    if (saveStockRow(m_dm.main(), m_dm.state(), m_ui, m_key, v)) {
        m_saved = true;
        // Colour and serial are part of the key. After a change from colour 01 to 02 the next save
        // from the still open dialog has to look for 02.
        m_key.colour = v.colour;
        m_key.serial = v.serial;
    }
}

} // namespace lc::stock
