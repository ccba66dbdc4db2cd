/*
 * Builds the title strip of a point-of-sale window and supplies helpers for printing a bill,
 * closing the surrounding dialog, moving focus by name and asking for a bill-wide discount. The
 * functions keep no state between calls: each works on the widgets, document or data module passed
 * in. Outcomes go back through return values, so the caller decides what follows a failed print,
 * an unknown name or a cancelled prompt.
 */
#include "frontdesk/forms/PosWindowParts.h"

#include "bills/SalesBills.h"
#include "bills/forms/BillPrint.h"
#include "bills/forms/BillWindow.h"
#include "core/DataModule.h"
#include "core/Decimal.h"
#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/Pickers.h"
#include "print/Receipts.h"

#include <QDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPalette>
#include <QTimer>
#include <QVBoxLayout>

namespace lc::frontdesk {

PosTitlePanel addPosTitlePanel(QVBoxLayout* root, QWidget* owner, TFormDM& dm, const QString& fallback)
{
    PosTitlePanel t;
    t.banner = readPosBanner(dm.main(), dm.state().companyName);
    t.panel = new QFrame(owner);
    t.panel->setObjectName(QStringLiteral("Panel_Title"));
    // Without auto-fill a plain child frame would not paint the Window brush set below, and the
    // gradient would not show.
    t.panel->setAutoFillBackground(true);
    {
        QPalette pal = t.panel->palette();
        const QColor base = pal.color(QPalette::Highlight);
        QLinearGradient g(0, 0, 1, 0);
        // Object mode makes the coordinates fractions of the panel, so 0 to 1 spans its full width
        // at whatever size it is laid out.
        g.setCoordinateMode(QGradient::ObjectMode);
        g.setColorAt(0, base.darker(140));
        g.setColorAt(1, base.lighter(125));
        pal.setBrush(QPalette::Window, g);
        t.panel->setPalette(pal);
    }
    auto* titleRow = new QHBoxLayout(t.panel);
    titleRow->setContentsMargins(12, 4, 12, 4);
    t.image = new QLabel(dm.branding().productTitle.isEmpty() ? fallback : dm.branding().productTitle, t.panel);
    t.image->setObjectName(QStringLiteral("Image_Title"));
    QFont titleFont = t.image->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.5);
    titleFont.setBold(true);
    t.image->setFont(titleFont);
    t.image->setStyleSheet(QStringLiteral("color: white;"));
    titleRow->addWidget(t.image, 0, Qt::AlignVCenter);
    t.title = new QLabel(t.banner.title, t.panel);
    t.title->setObjectName(QStringLiteral("lbTitle"));
    // Starts from the enlarged bold font, so a banner that sets only a family or only a size keeps
    // the rest. A size of 40 is cut to 28, while 0 leaves the enlarged size.
    QFont advert = titleFont;
    if (!t.banner.fontName.isEmpty())
        advert.setFamily(t.banner.fontName);
    if (t.banner.fontSize > 0)
        advert.setPointSize(qMin(t.banner.fontSize, 28));
    t.title->setFont(advert);
    QPalette advertPalette = t.title->palette();
    advertPalette.setColor(QPalette::WindowText, t.banner.color.isValid() ? t.banner.color : QColor(Qt::white));
    t.title->setPalette(advertPalette);
    titleRow->addWidget(t.title, 1, Qt::AlignVCenter);
    // Index 0 puts the strip above whatever the layout already holds.
    root->insertWidget(0, t.panel);
    return t;
}

// True means that every receipt copy was printed here; false covers a missing format, a failed
// copy and the report route alike, so it does not by itself mean an error.
bool printPosBill(TFormDM& dm, Interaction& ui, bills::BillDocument& doc, QWidget* owner, const QString& printKind,
                  const QString& costList)
{
    const bills::BillPrintFormat format =
        bills::billPrintFormat(dm.main(), dm.state(), dm.home(), dm.printFormatIni(), printKind);
    if (format.fileName.isEmpty())
        return false; // nothing to print with
    if (QFileInfo(format.fileName).suffix().compare(QLatin1String("jcf"), Qt::CaseInsensitive) == 0) {
        // A receipt: printed as many times as the format's copies; a printer
        // fault is told by the receipt printer and the bill stands.
        const ReceiptFormat receipt = readReceiptFormat(format.fileName);
        // A copy count of 0 still prints once. If the second of three copies fails, the third is
        // not tried and the result is false, although one is already out.
        for (int i = 0; i < qMax(1, format.copies); ++i)
            if (!printReceipt(receipt, doc.header(), doc.lines(), dm.state(), &dm.main(), ui,
                              bills::takenMemberCard(doc)))
                return false;
        return true;
    }
    bills::printBillDocument(dm, ui, doc, owner, costList);
    return false; // the report printer reports itself
}

void closePosFrame(QWidget* window)
{
    // The zero timer delays the reject until control returns to the event loop, so the calling
    // handler finishes first. A window that is itself the top-level dialog is left alone.
    if (auto* frame = qobject_cast<QDialog*>(window->window()); frame && frame != window)
        QTimer::singleShot(0, frame, &QDialog::reject);
}

// A matching name returns true even when its box is disabled and focus stays put; false means only
// that no name matched.
bool focusNamedBox(const QString& action, const QList<std::pair<const char*, QWidget*>>& boxes)
{
    for (const auto& [name, widget] : boxes) {
        if (action == QLatin1String(name)) {
            if (widget->isEnabled() && widget->focusPolicy() != Qt::NoFocus)
                widget->setFocus();
            return true;
        }
    }
    return false;
}

// Cancelling gives nullopt, whereas text that does not parse gives 100, so callers must tell the
// two apart. An entry of 87.456 comes back as 87.46.
std::optional<Decimal> askBillDiscount(const PickerContext& ctx, const QString& current)
{
    QString text = current;
    if (!inputText(ctx, QStringLiteral("整单折扣"), QStringLiteral("请输入整单折扣："), 0, text))
        return std::nullopt;
    const auto value = Decimal::tryParse(text.trimmed());
    return value ? value->rounded(2) : Decimal(100);
}

} // namespace lc::frontdesk
