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
    btTS->setFocusPolicy(Qt::NoFocus);
    btTS->setFixedWidth(24);
    DBEdit_DWMC = new QLineEdit(this);
    DBEdit_DWMC->setObjectName(QStringLiteral("DBEdit_DWMC"));
    DBEdit_DWMC->setReadOnly(true);
    DBEdit_DWMC->setFocusPolicy(Qt::NoFocus);
    auto label = [this](const char* name, const char* hint) {
        auto* l = new QLabel(this);
        l->setObjectName(QLatin1String(name));
        l->setToolTip(QString::fromUtf8(hint));
        l->setStyleSheet(QStringLiteral("color: blue"));
        return l;
    };
    stYUFYE = label("stYUFYE", "预付余额");
    stYINFYE = label("stYINFYE", "应付余额");
    stYINSYE = label("stYINSYE", "应收余额");

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(m_partner.roleWord() + QStringLiteral("："), this));
    layout->addWidget(DBEdit_DW);
    layout->addWidget(btTS);
    layout->addWidget(DBEdit_DWMC, 1);
    layout->addWidget(stYUFYE);
    layout->addWidget(stYINFYE);
    layout->addWidget(stYINSYE);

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

void PartnerPanel::showHeader()
{
    const QString field = m_doc.descriptor().partnerFieldOrDefault();
    DBEdit_DW->setText(m_doc.text(field));
    DBEdit_DWMC->setText(m_doc.text(QStringLiteral("DWMC")));
    const PartnerBalances b = m_partner.balances();
    stYUFYE->setText(b.advancePaid);
    stYINFYE->setText(b.payable);
    stYINSYE->setText(b.receivable);
}

void PartnerPanel::showPartner()
{
    try {
        m_partner.refresh();
    } catch (const db::DbError&) {
        // the balances stay empty; the bill itself is unaffected
    }
    showHeader();
}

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

} // namespace lc::bills
