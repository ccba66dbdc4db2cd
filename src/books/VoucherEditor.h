#pragma once

#include "books/AccountLines.h"
#include "books/Vouchers.h"

#include <functional>

namespace lc {
class Interaction;
struct LoginState;
} // namespace lc

namespace lc::books {

// Editing one voucher by hand: the state behind the voucher entry window and
// the single voucher window. Every rule lives here, not in the windows: an
// audited voucher refuses every change, whatever the window shows; a save
// runs the header and line checks; audit, un-audit and delete keep their
// rights and refusals. Messages and questions go to the Interaction (caption
// "提示："); a refused action returns false and changes nothing. Nothing
// dated in a closed period (ClosedPeriod) is saved, audited, un-audited or
// deleted, neither the voucher's new date nor the date it is stored with:
// the session's period is asked first, the set's again inside the write's
// transaction (another station may have closed the month since the login;
// the session then follows the set).
class VoucherEditor {
public:
    enum class State { None, New, Unaudited, Audited };
    enum class Side { Debit, Credit };

    // The field a failed check points at.
    enum class Field { None, Word, Summary, Account, Amount };
    struct Problem {
        QString message;
        int row = -1; // the failing line, -1 for the header or the whole voucher
        Field field = Field::None;
        bool ok() const { return message.isEmpty(); }
    };

    static const QString kind; // "JZPZ": rights, numbers, print formats, hot keys
    static const QString manualSource; // "SG"

    VoucherEditor(db::Database& db, LoginState& state, Interaction& ui);

    State state() const { return m_state; }
    bool isOpen() const { return m_state != State::None; }
    bool isEditable() const { return m_state == State::New || m_state == State::Unaudited; }
    // Whether anything changed since the voucher was loaded or saved.
    bool isModified() const { return m_modified; }
    const Voucher& voucher() const { return m_voucher; }
    const QList<VoucherLine>& lines() const { return m_voucher.lines; }

    // Opens the voucher of the number: an existing one as stored, an unknown
    // one as a new voucher dated `newDate` (word "记帐", one attachment,
    // the operator as maker, source "SG", not audited, no lines). Needs the
    // bill right to see, for another maker's voucher the right SEE_ALL_DJ,
    // for a new one the right to add; refused, nothing is open. An empty
    // number closes the voucher.
    bool open(const QString& number, const QDate& newDate);
    void close();
    // The number for a new voucher (empty when the day's serials are used up).
    QString nextNumber();
    // The number of the neighbouring voucher the user may see.
    QString adjacentNumber(bool next);

    // Header edits.
    bool setDate(const QDate& date);
    bool setWord(const QString& word);
    bool setAttachments(int count);

    // Line edits. Rows are 0-based positions in the voucher.
    int appendLine();              // -1 when refused
    int insertLine(int row);       // -1 when refused
    bool removeLine(int row);
    bool setSummary(int row, const QString& summary);
    // Fills the account columns from the chart (and the auxiliary item one
    // level below it); the line's other auxiliary codes are cleared.
    bool setAccount(int row, const QString& account, const AuxItem& item = {});
    bool setAmount(int row, Side side, const std::optional<Decimal>& amount);
    // Replaces every line by the template's lines, each with its summary.
    bool replaceLines(const QList<VoucherLine>& lines, const QString& summary);

    // Fills the lines from a template, asking first ("您确信要使用[name]模板
    //吗?", or, with unsaved edits, whether to drop them). The template's
    // summary becomes the remembered one.
    bool applyTemplate(const QString& code);
    // With unsaved edits of an editable voucher, asks whether to drop them;
    // true when there are none or the user agrees.
    bool confirmDiscard();

    // The summary every new line starts with: the last one written into a
    // line, or the summary of the template applied last.
    QString rememberedSummary() const { return m_rememberedSummary; }
    void setRememberedSummary(const QString& s) { m_rememberedSummary = s; }
    // A typed summary: a phrase code (BM_ZY) or a piece of a phrase's
    // pinyin initials, in either case, stands for the phrase when exactly
    // one phrase matches; otherwise the text stays as typed.
    QString resolveSummary(const QString& typed);
    // The phrases (BM_ZY names) a typed summary stands for, at most two:
    // none keeps the text, one replaces it, two ask the user to choose.
    static QStringList summaryMatches(db::Database& db, const QString& typed);

    // The chart's answer for a typed account code: whether it holds the
    // account, and its auxiliary accounting ("DW", "CK", "BM", "YG" or empty).
    bool accountExists(const QString& account) { return m_accounts.exists(account.trimmed()); }
    QString accountAuxKind(const QString& account) { return m_accounts.auxKind(account.trimmed()); }
    // A line's current auxiliary code of a kind ("DW" partner, "CK"
    // warehouse, "BM" department, "YG" employee).
    QString auxCode(int row, const QString& auxKind) const;

    Decimal total(Side side) const;
    Decimal debitTotal() const { return total(Side::Debit); }
    Decimal creditTotal() const { return total(Side::Credit); }

    // The header and line checks, in their order. Lines without an account
    // and without amounts are dropped; passing lines are numbered 1..n.
    // Nothing is shown.
    Problem check();
    // Checks and writes the voucher in one transaction; not silent: "保存成功！".
    bool save(bool silent = false);
    // Writes the difference of the totals into the first line without
    // amounts (a new line when there is none): a credit when the debits are
    // higher, a debit otherwise. Returns the row, -1 when nothing was done.
    int balance();
    // Saves silently, then marks the voucher audited.
    bool audit();
    // Hand-made vouchers only.
    bool unaudit();
    // Asks first; deletes the header and its lines in one transaction.
    bool remove();

private:
    bool editableRow(int row) const;
    // Shows the refusal when the date lies in a closed period.
    bool periodRefuses(const QDate& date, const QString& action);
    // Runs `work` in one transaction, once the set's period (read inside it)
    // allows `periodAction` on the dates (invalid ones skipped). The refusal,
    // or `failed` and the failure, is shown after the transaction ended;
    // false then.
    bool writeInOpenPeriod(std::initializer_list<QDate> dates, const QString& periodAction, const QString& failed,
                           const std::function<void()>& work);
    void changed() { m_modified = true; }
    bool markAudited(bool audited);
    VoucherLine newLine() const;

    db::Database& m_db;
    LoginState& m_login;
    Interaction& m_ui;
    AccountLines m_accounts;
    State m_state = State::None;
    Voucher m_voucher;
    QDate m_storedDate; // the date the stored voucher has
    QString m_rememberedSummary;
    bool m_modified = false;
};

} // namespace lc::books
