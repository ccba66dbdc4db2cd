/*
 * Shows a bill's partner in one row and passes what the user types or picks to HeaderPartner,
 * which does the lookup. The box, the picker button and enterCode each call the service, then
 * finish(), which redraws from the document and either emits partnerTaken or returns focus to the
 * box. The shared m_busy flag keeps these three entry points from running inside one another. The
 * labels show the document and the service's balances, so after a bill is loaded showPartner() has
 * to run to refresh them.
 */
#include "bills/forms/PartnerPanel.h"

#include "bills/BillDocument.h"
#include "core/db/DbError.h"
#include "core/forms/FormHelpers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace lc::bills {

PartnerPanel::PartnerPanel(const PickerContext& ctx, BillDocument& doc, QWidget* parent)
    : QWidget(parent), m_doc(doc), m_partner(ctx, doc)
{
    setObjectName(QStringLiteral("PartnerPanel"));
    DBEdit_DW = new QLineEdit(this);
    DBEdit_DW->setObjectName(QStringLiteral("DBEdit_DW"));
    btTS = new QPushButton(QStringLiteral("…"), this);
    btTS->setObjectName(QStringLiteral("btTS"));
    // Without a focus policy, a click on the button leaves focus in the code box, so a half-typed
    // code is not looked up just before the picker opens.
    btTS->setFocusPolicy(Qt::NoFocus);
    btTS->setFixedWidth(24);
    DBEdit_DWMC = new QLineEdit(this);
    DBEdit_DWMC->setObjectName(QStringLiteral("DBEdit_DWMC"));
    DBEdit_DWMC->setReadOnly(true);
    DBEdit_DWMC->setFocusPolicy(Qt::NoFocus);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(m_partner.roleWord() + QStringLiteral("："), this));
    layout->addWidget(DBEdit_DW);
    layout->addWidget(btTS);
    layout->addWidget(DBEdit_DWMC, 1);
    // The set of balance boxes is fixed here, from what the service lists at construction. Later
    // redraws change the value texts and find each box by its field name, so neither the order nor
    // the length of a later list matters.
    for (const PartnerBalance& b : m_partner.balances()) {
        // The short caption ("预收：") keeps the header row within a 1024-wide
        // window; the value's hint gives the full one.
        BalanceBox box{b.field, new QLabel(b.caption.left(2) + QStringLiteral("："), this), new QLabel(this)};
        box.caption->setObjectName(QStringLiteral("lb") + b.field);
        box.value->setObjectName(QStringLiteral("st") + b.field);
        box.value->setToolTip(b.caption);
        box.value->setStyleSheet(QStringLiteral("color: blue"));
        layout->addWidget(box.caption);
        layout->addWidget(box.value);
        m_balances.append(box);
    }

    // The code box and the button follow the bill's approval (the frame's SetState).
    setWidgetTag(DBEdit_DW, 9);
    setWidgetTag(btTS, 9);

    connect(DBEdit_DW, &QLineEdit::editingFinished, this, [this] { DBEdit_DWExit(); });
    connect(btTS, &QPushButton::clicked, this, [this] { btTSClick(); });
}

PartnerPanel::~PartnerPanel() = default;

void PartnerPanel::setEditable(bool editable)
{
    DBEdit_DW->setEnabled(editable);
    btTS->setEnabled(editable);
}

void PartnerPanel::setBalancesVisible(bool visible)
{
    for (const BalanceBox& box : m_balances) {
        box.caption->setVisible(visible);
        box.value->setVisible(visible);
    }
}

// Redraws from the document and the service's current balances without reading the partner again.
// A box whose field is missing from the balances gets an empty text rather than keeping the
// previous partner's figure.
void PartnerPanel::showHeader()
{
    const QString field = m_doc.descriptor().partnerFieldOrDefault();
    DBEdit_DW->setText(m_doc.text(field));
    DBEdit_DWMC->setText(m_doc.text(QStringLiteral("DWMC")));
    const PartnerBalances balances = m_partner.balances();
    for (const BalanceBox& box : m_balances) {
        QString text;
        for (const PartnerBalance& b : balances)
            if (b.field == box.field)
                text = b.text;
        box.value->setText(text);
    }
}

void PartnerPanel::showPartner()
{
    // The refresh comes before the redraw because showHeader() takes the balances as the service
    // holds them.
    try {
        m_partner.refresh();
    } catch (const db::DbError&) {
        // the balances stay empty; the bill itself is unaffected
    }
    showHeader();
}

// The redraw comes first, so after a failed or cancelled lookup the box shows the header's code
// again instead of the rejected text, and listeners of partnerTaken find the panel up to date.
// Other outcomes end with the redraw.
void PartnerPanel::finish(PartnerOutcome outcome)
{
    showHeader();
    if (outcome == PartnerOutcome::Taken)
        Q_EMIT partnerTaken();
    else if (outcome == PartnerOutcome::NotFound || outcome == PartnerOutcome::Cancelled)
        DBEdit_DW->setFocus(Qt::OtherFocusReason);
}

PartnerOutcome PartnerPanel::DBEdit_DWExit()
{
    const QString text = DBEdit_DW->text().trimmed();
    // Leaving the box without a change does no lookup. This also absorbs the second
    // editingFinished when Enter is pressed and the box then loses focus, as the text by then
    // equals the header's code.
    if (m_busy || text == m_doc.text(m_doc.descriptor().partnerFieldOrDefault()))
        return PartnerOutcome::Nothing;
    m_busy = true; // a message box takes the focus and finishes the edit again
    const PartnerOutcome outcome = m_partner.enter(text, PartnerEntry::Typed);
    m_busy = false;
    finish(outcome);
    return outcome;
}

PartnerOutcome PartnerPanel::btTSClick()
{
    if (m_busy)
        return PartnerOutcome::Nothing;
    m_busy = true;
    const PartnerOutcome outcome = m_partner.choose();
    m_busy = false;
    finish(outcome);
    return outcome;
}

PartnerOutcome PartnerPanel::enterCode(const QString& code)
{
    if (m_busy)
        return PartnerOutcome::Nothing;
    m_busy = true;
    const PartnerOutcome outcome = m_partner.enter(code, PartnerEntry::Programmatic);
    m_busy = false;
    finish(outcome);
    return outcome;
}

} // namespace lc::bills
