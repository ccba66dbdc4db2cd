#pragma once

#include "bills/BillDocument.h"
#include "bills/BillGuards.h"
#include "bills/BillStore.h"
#include "core/BillRegistry.h"
#include "engines/BillNumbers.h"

namespace lc {
class Interaction;
struct LoginState;
namespace db {
class Database;
}
} // namespace lc

namespace lc::bills {

// The life of one bill window without the window: the loader contract
// (ComboBox1Change arms, ComboBox1Exit loads), new bill, checks, save,
// delete, approve, un-approve, prior/next. Every handler checks its right
// itself and shows its messages through the Interaction; none throws.
class BillController : public BillLoader {
public:
    BillController(db::Database& db, LoginState& state, Interaction& ui, const BillDescriptor& descriptor);

    const BillDescriptor& descriptor() const { return m_descriptor; }
    db::Database& database() { return m_db; }
    LoginState& state() { return m_state; }
    Interaction& interaction() { return m_ui; }
    BillDocument& document() { return m_doc; }
    const BillDocument& document() const { return m_doc; }
    BillStore& store() { return m_store; }

    // BillLoader: the dispatcher asked about pending edits already.
    QString billNumber() const override { return m_boxText; }
    bool hasPendingChanges() const override;
    void loadBill(const QString& billNo) override;

    // The number box: a change closes the bill and arms the load; leaving
    // the box loads (or starts) the bill of its text when armed. Rights: See;
    // another operator's bill needs SEE_ALL_DJ; a number not stored yet
    // needs Add. A refusal empties the box. True when a bill is open.
    void numberChanged(const QString& text);
    bool numberLeft();

    // The most characters of a bill number (the header's ID column); a
    // longer typed number is cut to it. -1 when unknown.
    int numberWidth();

    // "新增[&A]": the next number of the own series, always as a new bill
    // (rights See and Add).
    bool newBill();
    // Prior/next bill (Ctrl+PageUp/PageDown).
    bool step(BillDirection direction);
    // Another bill by number, asking first when edits would be lost.
    bool moveTo(const QString& number);

    // CheckZB + CheckMX and the kind's checks, in one runner: the owner's
    // typed input taken into the bill (setInputCommit), the header (a
    // required partner, the warehouses and a pair that must differ, then
    // requiredHeader in its order), the line walk (empty lines dropped, the
    // first incomplete line refused), the derived header values (totals,
    // beforeSave, the summary, the money model), then the descriptor's
    // checks. Shows the refusal, makes a
    // refused line current and keeps the refusal (lastRefusal) so that a
    // window can put the cursor on its field.
    bool checkBill();
    // A new bill whose number another station took meanwhile is saved under
    // the next free number; billNumber() follows and the message says so
    // (also when quiet).
    // The kind's checks are told the reason; save(bool) is a user's save
    // (with "保存成功！") or, quiet, the save in front of an approval. An
    // approved bill is refused ("该单已审核通过，不能修改！") unless its kind
    // names approvedLineFields: then those of its changed lines are written.
    bool save(bool quiet = false);
    bool save(SaveReason reason, bool quiet);
    bool deleteBill();
    // Approval in the descriptor's approvalSequence; after the commit the
    // afterCommit actions run, their failures reported without undoing it.
    bool approve();
    bool unapprove();
    // Shown after "...失败！原因：" when another station held the rows an
    // approval needs twice running: "其他站点正在处理相同的数据，请稍后再试！".
    static QString lockConflictMessage();
    // A save or approval whose commit got no answer (the connection broke
    // after the commit was sent) while the bill cannot be read again: the
    // server may have stored it. Told instead of a failure; the next command
    // on the bill reads it again first and tells what is stored:
    //   "<action>的结果还不知道：..." / "上次<action>已经成功！" / "上次<action>没有完成！"
    static QString outcomeUnknownMessage(const QString& action);
    static QString outcomeKnownMessage(const QString& action, bool done);
    // Shown after a store (LoginState::accountSetType not 0) un-approves a
    // bill that had been approved: the head office may hold it as sent.
    static QString sentBillUnapprovedMessage();

    // Writes named header fields of a stored bill (a HeaderFieldWrite of the
    // descriptor: only its fields, its right, on an approved or a not
    // approved bill as it says) in one transaction; the bill's state is
    // checked again in the database. Other pending edits stay pending.
    bool writeHeaderFields(const QString& name, const QVariantMap& values);
    // Sets (on) or clears a second stamp of an approved bill (BillStamp):
    // right, question, guards, then one transaction with the flag, its
    // operator and the stamp's effects.
    bool changeStamp(const QString& name, bool on);

    // The declared totals (computeTotals) and the kind's own recalcTotals,
    // on an open bill that is not approved while recalculation is allowed:
    // after the program filled lines with the switch held off.
    void recalcTotals();

    // A line added from the keyboard after line `after` (at the end after
    // the last): none on a bill that cannot change, and none after a line
    // whose key field (lineKeyField) is still blank, which is the line to
    // fill first. The new line's row, or -1.
    int addLineAfter(int after);

    // Asked before unsaved edits are dropped; true to go on. The window's
    // close asks the same.
    bool confirmDiscard();

    // Before an export: an open bill, the right Export and a quiet save of a
    // bill that is not approved.
    bool prepareExport();
    // The action of a hot-key command when it may run now (bill open, not
    // approved, as the kind's table says); empty otherwise.
    QString hotKeyAction(int command) const;

    // A stored bill the operator may look at but not change (a kind with
    // editNeedsAddRight, loaded by a user without its Add right).
    bool readOnly() const { return m_readOnly; }

    // What the last check (checkBill, a save) refused with and where the
    // cursor belongs; empty after a check that passed.
    const BillRefusal& lastRefusal() const { return m_lastRefusal; }

    // Takes what the owner (a window) still holds as typed text into the
    // bill before any check runs; it tells the user itself why a text cannot
    // be taken, and false refuses the save. Rules of the kind belong in
    // BillDescriptor::checks.
    void setInputCommit(std::function<bool()> commit) { m_inputCommit = std::move(commit); }

private:
    void updateReadOnly();
    bool changeApproval(bool approve);
    bool saveBeforeApproval();
    // A save for an approval that did not end approved left its digest for
    // later: the bill is read again as stored and remembered.
    void settlePendingDigest();
    // A stamp whose outcome was not known: reads the bill again and tells
    // what is stored. False when the command that asked must stop (told,
    // or the bill still cannot be read).
    bool settleUnknownOutcome();
    bool saveApprovedLineFields(bool quiet);
    // Runs a write of the store; a failure is shown as "保存失败！原因：...".
    bool storeWrite(const std::function<void()>& write);
    // The save checks in their one order (see checkBill): the first
    // refusal, empty when the bill passes.
    BillRefusal runChecks(SaveReason reason);
    BillRefusal headerRefusal() const;
    BillRefusal lineRefusal();
    void deriveHeader();
    bool rightMissing(const ActionRight& right);
    void runAfterCommit(bool approve);
    // The approval or a second stamp in one transaction: `guards` and
    // `proceed` (questions; false ends silently) first, then `stamp` (an
    // update that locks the header), the bill read again, the lock step
    // (lockApprovalRows), the guards once more and the effects (backward
    // unless `forward`). A transaction the server broke off for a lock
    // conflict (deadlock, serialization) runs once more; a second conflict
    // fails with lockConflictMessage(). A refusal or failure reads the bill
    // again as stored (`restore` when that fails too) and is shown; when the
    // connection broke and the bill as read again shows the stamp done
    // (`landed`), the commit went through and only its answer was lost. True
    // when committed. The transaction, its reads back and its runs again
    // are BillStore::runStamping's.
    bool commitStamp(const QString& action, bool forward, const std::function<QString()>& guards,
                     const std::function<bool()>& proceed, const std::function<void(BillStore::Stamping&)>& stamp,
                     const QList<ApprovalEffect>& effects, const std::function<bool()>& landed,
                     const std::function<void()>& restore);
    static QString fieldWriteStateMessage(const HeaderFieldWrite& write);
    QString guardRefusal(bool approve);
    QString guardRefusal(const QList<BillGuard>& guards);
    static QString notApprovedMessage(const QString& action); // "该单还没有审核通过，不能[...]！"
    void attachFrameworkHooks();
    void attachTotalsHooks();
    void closeBill();
    void startNewBill(const QString& number);
    void warn(const QString& text);

    db::Database& m_db;
    LoginState& m_state;
    Interaction& m_ui;
    const BillDescriptor& m_descriptor;
    BillStore m_store;
    BillDocument m_doc;
    QString m_boxText;
    bool m_armed = false;
    SaveReason m_saveReason = SaveReason::User;
    bool m_digestLater = false; // the save is the approval's first step
    // The stamp ("审核通过", "取消审核") whose commit answer was lost, until
    // the bill is read again (settleUnknownOutcome).
    QString m_unsettledStamp;
    bool m_unsettledApproved = false; // what that stamp set
    static constexpr int kWidthUnknown = -2;
    int m_numberWidth = kWidthUnknown;
    bool m_readOnly = false;
    std::function<bool()> m_inputCommit;
    BillRefusal m_lastRefusal;
};

// Keeps the header's money relation of the descriptor's money model (see
// MoneyModel) on an open bill that is not approved; fields the header lacks
// are left out. The controller calls it on every change of the model's
// inputs and at the check before a save.
void applyMoneyModel(BillDocument& doc);

QString discardQuestion(); // "数据还没有保存，您确信要退出吗？"

} // namespace lc::bills
