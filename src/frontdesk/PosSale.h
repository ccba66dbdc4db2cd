#pragma once
// The front-desk sale (前台销售), GUI-free: the counter (PosCounter) in its
// sale direction over a sales bill of kind XSD, settled (approved and posted)
// at once, held and taken back. PosSale adds what only the sale has: the scan
// box, the customer's balances, the received box on the display and the
// voice, the settle's open-amount and stored-value checks, the consumption
// SMS, the drawer and the previous amounts after the commit, hold and take.

#include "frontdesk/PosCounter.h"

#include <QColor>
#include <QString>

#include <memory>

namespace lc::bills {
class LineEntry;
}

namespace lc::frontdesk {

// The till's title line and message (GG_XTBL): the shop's advertising word
// (Adv_Word, else the company name) with its font, size and colour, and the
// announcement MSG. Reading never fails the till: a database error leaves
// the title and the message empty.
struct PosBanner {
    QString title;    // " - " + the word; empty after an error
    QString fontName; // empty: the window's font
    int fontSize = 0; // points; 0: the window's size
    QColor color;     // invalid: the window's colour
    QString message;
};
PosBanner readPosBanner(db::Database& db, const QString& companyName);

// Where the cursor goes after a scan-box entry.
enum class PosFocus {
    Stay,        // the scan box keeps it
    Salesperson, // the salesperson box
    Received,    // the received amount
    Allocation,  // the allocation dialog opens (a method of several accounts)
};

class PosSale : public PosCounter {
public:
    // Over a controller of posSaleBill() that the caller keeps (the window's).
    PosSale(bills::BillController& controller, PosOptions options = {}, PosDevices devices = {});
    // With a controller of its own.
    PosSale(db::Database& db, LoginState& state, Interaction& ui, PosOptions options = {}, PosDevices devices = {});
    ~PosSale() override;

    // The line entry of the scan box and the grid's columns (the window's
    // grid may hand its own).
    bills::LineEntry& lineEntry();
    void setLineEntry(bills::LineEntry* entry) { m_entry = entry; }

    // --- the scan box (Enter) -----------------------------------------------------
    // The text read as the first form that fits: empty (the cursor goes on);
    // "+" and a number of at most 12 characters (the current line's SL); a
    // number with "." of at most 12 characters while prices may be typed
    // (the current line's DJ); at most 2 characters naming a settlement
    // method (the method); under 14 characters a goods code or barcode; 14
    // or more a serial of the store's stock. `taken` tells whether the text
    // was used (the box is then emptied).
    PosFocus scan(const QString& text, bool* taken = nullptr);

    // The customer's balances as the window shows them (预收余额, 应收余额,
    // 应付余额, 累计积分, 剩余积分): caption and text, empty for 0.
    QList<std::pair<QString, QString>> customerBalances() const;

    // --- money ---------------------------------------------------------------------
    // The received amount SK typed; refused texts are told (false).
    bool setReceived(const QString& text) { return setPaid(text); }
    // Entering the received box: SK := YJS when 0, the total announced.
    void receivedEntered() { paidEntered(); }
    // SK typed (while the box has the focus): shown on the display.
    void receivedTyped();
    // Leaving it: the change on the display, received and change announced.
    void receivedLeft();

    // --- settle, hold, take ----------------------------------------------------------
    // "落单(&L)" (hot key 601; 600 with exact payment first): the counter's
    // posting with the open amount (refused without POS_AllowArrears, asked
    // with it) and the stored-value amount at most YJS checked before the
    // member card; after the commit the consumption SMS, the drawer, the
    // print, the display cleared, the previous amounts and the next bill.
    bool settle(bool exactPayment = false);
    // "挂单(&G)": the bill saved unapproved, then the next bill.
    bool hold();
    // "提单(&T)": a held bill chosen in the list, loaded; its maker becomes
    // the operator (saved with the bill's next save).
    bool take(const QString& number);

    // The previous bill's amount due, received and change (前单应收/收款/找零).
    struct Previous {
        Decimal due, received, change;
    };
    const Previous& previous() const { return m_previous; }

    // The texts.
    static QString arrearsRefusal();  // "有欠款，不能销售！"
    static QString arrearsQuestion(); // "有欠款，您确信要落单吗？"
    static QString cardAboveDueMessage(); // "[储值卡]结算金额不能大于[应收]金额！"

protected:
    bool confirmPosting() override;
    void posted() override;

private:
    std::unique_ptr<bills::LineEntry> m_ownEntry;
    bills::LineEntry* m_entry = nullptr;
    Previous m_previous;
};

} // namespace lc::frontdesk
