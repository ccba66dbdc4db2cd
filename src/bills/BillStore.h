#pragma once

#include "bills/BillDocument.h"

#include <QStringList>

#include <functional>
#include <optional>
#include <stdexcept>

namespace lc {
struct LoginState;
namespace db {
class Database;
class HeldWrites;
class Transaction;
} // namespace db
} // namespace lc

namespace lc::bills {

// A store refusal that is not a database error (an approved bill, a bill
// that another station changed meanwhile); message() is shown after
// "...失败！原因：".
class BillRefused : public std::runtime_error {
public:
    explicit BillRefused(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// What BillStore knows of a document's bill as stored, kept with the
// document (BillDocument holds it; only the store reads or writes it).
struct StoredBill {
    QByteArray digest; // what the store last knew to be stored
    // A save whose commit got no answer (the connection broke): the number
    // it wrote and the digest of what it wrote, until a later save or the
    // save itself finds out whether the server stored it.
    QString unconfirmedNumber;
    QByteArray unconfirmedDigest;
    // A save that left the stored lines exactly as the document holds them
    // (see BillStore::linesStoredAsHeld): on SQLite the file's change mark,
    // on PostgreSQL the save's transaction mark.
    std::optional<db::ChangeMark> heldAsStored;
    QByteArray heldAsStoredXact;
    // PostgreSQL: that save left the header row as the document holds it
    // too (see BillStore::stampAsSaved).
    bool headerHeldAsStored = false;
};

// Numbers an approval of the bill `number` (header table `headerTable`) in
// the order of the set's approvals: SHXH takes the set's next approval
// number (engines/ApprovalOrder.h), DJBS the bill's identity unless it has
// one from an earlier approval (`identity`, the one the caller read, else a
// new one). One write, inside the approval's transaction as its last: on
// PostgreSQL held while a HeldWrites holds, so that it goes with the commit
// and nothing waits for it; `numbered` gets the number once it is known
// (at once on SQLite, with the commit on PostgreSQL). Returns the identity
// stored; nothing (nullopt) on a set without the columns.
std::optional<QString> recordApprovalOrder(db::Database& db, const QString& headerTable, const QString& number,
                                           const QString& identity = {},
                                           const std::function<void(qint64)>& numbered = {});

// Reads and writes the bills of one kind. Every write is one transaction.
class BillStore {
public:
    BillStore(db::Database& db, const BillDescriptor& descriptor);

    // Whether a header row with the number exists, and who made it.
    bool exists(const QString& number);
    QStringList numbers(); // in the descriptor's list order
    // Whether the stored header is approved (SH 'T').
    bool isApprovedInDatabase(const QString& number);

    // Opens the bill: header and lines (ordered by XH); an unknown number
    // leaves the document open on an empty header (not new: the caller
    // decides, see startNew).
    void load(BillDocument& doc, const QString& number);
    // A new bill under the number: an inserted header row (ID, ZDR, SH 'F')
    // and no lines, even when another station saved a bill under the number
    // meanwhile; the caller adds the kind's defaults.
    void startNew(BillDocument& doc, const QString& number, const LoginState& state);
    // The most characters a bill number may have (the header's ID column);
    // -1 when the column has no width.
    int numberWidth();

    // One stamping of a bill (its approval or un-approval, or a second
    // stamp) as one transaction, given to the work of runStamping. The
    // stamp locks the header; the bill is then what is stored, and stays so
    // until the commit: the header and lines are read back under it, except
    // what the approval's own save left exactly as the document holds it.
    class Stamping {
    public:
        Stamping(const Stamping&) = delete;
        Stamping& operator=(const Stamping&) = delete;

        // The approval's stamp (SH 'F' -> 'T' with SHR, or back), as
        // stamp(), the bill read back under it.
        void approval(bool approve, const QString& operatorName);
        // A second stamp's flag (as stampFlag), the bill read back under it.
        void flag(const BillStamp& stamp, bool on, const QString& operatorName);
        // Runs `locks` (the rows the guards and effects work on, in the one
        // order) with their writes held. On PostgreSQL what is held so far
        // (the stamp, its reads back, the locks) then goes to the server at
        // once and runs while the caller checks its guards; the answers, a
        // failure too, come with the next statement.
        void lockRows(const std::function<void()>& locks);
        // Runs the approval's effects in their order, or reversed where
        // `ctx` goes backwards (an un-approval); on PostgreSQL each one's
        // held writes go to the server as it ends, and run while the next
        // one works out its own. What an effect throws (ApprovalRefused,
        // a database error) leaves the rest undone.
        void runEffects(const QList<ApprovalEffect>& effects, ApprovalContext& ctx);
        // Remembers the bill as stored (rememberStored) and commits. An
        // approval takes the set's next approval number (SHXH) and, at its
        // first approval, the bill's identity (DJBS), last of all: a bill
        // whose approval rests on another's is numbered after it.
        void commit();

    private:
        friend class BillStore;
        Stamping(BillStore& store, BillDocument& doc) : m_store(store), m_doc(doc) {}
        // The stamp `write` with the reads back around it: `asSaved`, the
        // write is the approval's (stampAsSaved, else stamp), whose writes
        // `stamped` the header takes where the stamp found it as saved.
        void stampWith(bool asSaved, const db::Values& stamped, const std::function<void()>& write);
        BillStore& m_store;
        BillDocument& m_doc;
        db::Transaction* m_transaction = nullptr;
        bool m_approves = false;
    };
    // Runs `work` as one stamping transaction (a Stamping given to it);
    // work that returns without Stamping::commit() is rolled back. Where
    // the approval's held stamp found the bill changed since its save, the
    // transaction runs once more, reading the bill back; where the server
    // broke it off for a lock conflict (deadlock, serialization), once more
    // too. Throws what the last run threw (a second lock conflict
    // included), after its rollback.
    void runStamping(BillDocument& doc, const std::function<void(Stamping&)>& work);
    // After a runStamping that did not commit (refused, failed, or its
    // commit's answer lost): a stamping that had read the bill back under
    // its stamp left the document with what the rolled back transaction
    // read, and it is read again as stored (readAgain), which may fail too;
    // otherwise the document is as it was.
    enum class AfterStamping { Unchanged, ReadAgain, ReadFailed };
    AfterStamping settleAfterStamping(BillDocument& doc);

    // Header, lines and settlement lines in one transaction. Lines are
    // written as delete-all plus insert, with XH renumbered 1..n in grid
    // order (per side with lineSideField); a new bill's without the delete,
    // unless lines were left under its number. An existing header is written
    // only while it is not approved (SH = 'F', checked in the database):
    // otherwise BillRefused; and only while the stored bill is as the
    // document read it (rememberStored), else BillRefused with
    // changedElsewhereMessage(). A new bill
    // whose number another station took meanwhile is saved, in the same
    // transaction, under the next free number of the operator's series
    // (doc.number() tells which); it moves the number series
    // (saveBillSerial); the operator's number series is held from before the
    // free number is looked for until the commit (lockBillSeries), so that
    // stations of one login never collide on a number. Throws db::DbError or
    // BillRefused after rolling back; the document keeps its edits and its
    // number. Each warehouse code of the descriptor's warehouseFields (CKBM,
    // DCCKBM ...) that names a warehouse is saved with that warehouse's name
    // in its name field (CKMC, DCCKMC ...), however the code got into the bill.
    // A commit whose answer is lost (the connection broke) may have stored
    // the bill: the save remembers the number and the digest of what it
    // wrote. When the connection is back at once and the stored bill is that,
    // the save has succeeded; otherwise the next save of the document looks
    // first and, finding its own copy, writes over it (never a second bill).
    // With `digestLater` (an approval follows at once and reads the bill
    // back under its stamp) the change check's digest is not taken; the
    // document remembers a digest no stored bill has until settleDigest()
    // (a later save refuses meanwhile). On PostgreSQL such a save keeps its
    // transaction instead, to tell a commit whose answer was lost; SQLite's
    // commits always answer (see digestCanWait).
    void save(BillDocument& doc, const LoginState& state, bool digestLater = false);
    // Whether a save on this connection may leave its digest for later.
    bool digestCanWait() const;
    // Whether the document's last save left its digest for later.
    static bool digestPending(const BillDocument& doc);
    // After a save that left its digest: readAgain in one transaction. The
    // window then shows what is stored, also what another station wrote
    // since the save.
    void settleDigest(BillDocument& doc);
    // The header, lines and settlement lines read again as stored and
    // remembered (rememberStored).
    void readAgain(BillDocument& doc);
    // Reads the header row again.
    void reloadHeader(BillDocument& doc);
    // The descriptor's approvedLineFields of the changed lines of an approved
    // bill, by ID and XH, in one transaction while the stored bill is
    // approved (else BillRefused); the lines then hold nothing pending.
    void saveApprovedLineFields(BillDocument& doc);
    // Deletes lines and header of a bill that is not approved (checked in the
    // database); BillRefused otherwise.
    void remove(const QString& number);

    // Stamps the approval (SH 'F' -> 'T', SHR) or takes it back ('T' -> 'F')
    // inside the caller's transaction; the update must hit exactly one row,
    // else BillRefused: another station or window got there first.
    void stamp(const QString& number, bool approve, const QString& operatorName);

    // Sets or clears a second stamp (flag 'T'/'F' and its operator field) of
    // an approved bill inside the caller's transaction; the flag must have
    // been the other way round, else BillRefused.
    void stampFlag(const QString& number, const BillStamp& stamp, bool on, const QString& operatorName);
    // Writes header fields of the stored bill in one transaction while its
    // SH is 'T' (approved) or 'F'; BillRefused when the bill is absent or
    // in the other state.
    void writeFields(BillDocument& doc, const QVariantMap& values, bool approved);

    // Remembers what is stored of the document's bill (header, lines and
    // settlement lines) now; a later save refuses when the stored bill is no
    // longer so (another station saved it meanwhile). load() remembers by
    // itself; a caller that writes the bill otherwise calls this inside its
    // transaction. Nothing is read for an approved bill, which is not saved
    // (its un-approval remembers it again).
    void rememberStored(BillDocument& doc);

    static QString approvedMessage();  // "该单已审核通过，不能修改！"
    // Shown after a new bill was saved under another number than it had.
    static QString renumberedMessage(const QString& drawn, const QString& saved);
    static QString staleStampMessage(bool approve);
    // "该单已被其他用户修改，请重新打开后再保存！"
    static QString changedElsewhereMessage();
    // "该单不存在或已被删除，请重新打开该单！"
    static QString missingBillMessage();

    // "单号[...]已被其他单据使用，请重新保存！": a new bill lost its number
    // to other saves too often in a row.
    static QString numberTakenMessage(const QString& number);

    // A new header's insert for one set of written fields (their flags over
    // the header's fields): its text, and each value's field and scale.
    struct HeaderInsert {
        QString sql;
        std::vector<int> fields;
        std::vector<int> scales;
    };

    // The fields of a set stored in a table that have a default there, with
    // its plain value (invalid for any other default); not `complete` where
    // a stored field has no column.
    struct ColumnDefaults {
        int fieldCount = -1;
        bool complete = false;
        std::vector<std::pair<int, QVariant>> withDefault;
    };

private:
    // PostgreSQL, first in a bill's save or approval transaction: every
    // statement there finds rows by key, so the server may reuse its plans
    // until the transaction ends (the connection otherwise forces custom
    // plans, which its list searches need). Nothing elsewhere.
    static void reusePlansInTransaction(db::Database& db);
    // Reads the lines (and settlement lines) again; the approval does this
    // after its stamp, so the effects post what is stored, not what a stale
    // window holds.
    void reloadLines(BillDocument& doc);
    // Whether the stored lines and settlement lines are, for certain, what
    // the document holds: its last save (of a new bill, one that left its
    // digest) wrote every value of them as held (no column left to its
    // default), the document has changed nothing since, and nothing has
    // written them since that save's commit. The approval then skips reading
    // them back. Asked once per such save, inside the approval's
    // transaction: on SQLite before its stamp (no other connection can
    // write there, and the stamp would count: the file's change mark), on
    // PostgreSQL after it (the header's lock keeps other saves out; the
    // rows' transaction, rowsAsWritten). See asksBeforeStamp.
    bool linesStoredAsHeld(BillDocument& doc);
    static bool asksBeforeStamp(const BillDocument& doc);
    // PostgreSQL: the header's read and, with `lines`, the check of
    // linesStoredAsHeld or else the lines' and settlement lines' reads of
    // reloadLines go in the round trip of the next statement (the
    // approval's stamp), after it.
    //
    // `asSavedStamp`: the stamp is stampAsSaved's, and the header is read
    // only where that cannot find it as saved; where it can, the lines'
    // check is that stamp's own condition, and nothing is read.
    void readBackWithNext(const BillDocument& doc, bool lines, bool asSavedStamp = false);
    // PostgreSQL: the approval's stamp (as stamp()) of a header that the
    // document's last save (of a new bill, for this approval) left as the
    // document holds it, taken only where the row is still the one that
    // save wrote; false, and nothing written, otherwise (then stamp()).
    // After readBackWithNext left the lines' check to it, the stamp goes
    // held, on the condition that the lines too are as saved, and is taken
    // to have stamped: where it does not, it fails the transaction, and
    // takeStampMissed() says so.
    bool stampAsSaved(const BillDocument& doc, bool approve, const QString& operatorName);
    // After a failed transaction: whether stampAsSaved's held stamp found
    // the bill changed since its save. The document then forgets what its
    // save left as stored, so that the approval, run again, reads it back.
    bool takeStampMissed(BillDocument& doc);
    // After the stamp: whether stampAsSaved stamped the row the last save
    // wrote, which the document then holds with the stamp's writes
    // (`stamped`, taken as though read); false, and nothing taken, when the
    // header must be read again (reloadHeader). Once per such save.
    bool headerStampedAsSaved(BillDocument& doc, const db::Values& stamped);
    void openSets(BillDocument& doc, const QString& number, bool withRows);
    void fillWarehouseNames(BillDocument& doc);
    // The header's warehouse name fields fillWarehouseNames fills (a field
    // of the header whose code field names a warehouse), with those codes,
    // in its order.
    struct WarehouseName {
        QString nameField;
        QString code;
    };
    QList<WarehouseName> warehouseNames(const BillDocument& doc) const;
    // ZY := billSummary(summaryKind, the first line's SPMC), where the kind
    // has a summary and the bill lines.
    void fillSummary(BillDocument& doc);
    // The summary fillSummary would write with the kind's name it read last
    // (nullopt before it read one).
    std::optional<QString> lastSummary(const BillDocument& doc) const;
    // The save's transaction, in named steps: prepareSave (the names and
    // summary read first, whether the rows go in as held); a new bill's
    // number and header (numberNewBill), else the stored bill's guard
    // (guardStoredBill) and its header (writeStoredHeader); what the
    // header's round trip read (takeHeaderTrip); then, held, the names
    // filled after the insert (writeFilledNames), the lines, the
    // settlement lines and the serial; last the digest and the commit
    // (commitWithDigest). SaveRun carries the save's state between them.
    struct SaveRun;
    void writeBill(BillDocument& doc, const LoginState& state, bool digestLater);
    void prepareSave(BillDocument& doc, SaveRun& run);
    // Locks the stored header, which must be unapproved (else BillRefused)
    // and as the document read it (else BillRefused, changedElsewhereMessage()).
    void guardStoredBill(BillDocument& doc);
    void writeStoredHeader(BillDocument& doc);
    // Queues the read of the header's round trip (headerTripRead) and
    // inserts the header under a free number (insertNewHeader).
    void numberNewBill(BillDocument& doc, const LoginState& state, SaveRun& run, db::HeldWrites& held);
    void takeHeaderTrip(BillDocument& doc, SaveRun& run);
    void writeFilledNames(BillDocument& doc, SaveRun& run);
    void writeLines(BillDocument& doc, const SaveRun& run);
    void writeSettlement(BillDocument& doc, const SaveRun& run);
    // The digest (or what stands for it until its commit is answered), the
    // commit, and the document as saved.
    void commitWithDigest(BillDocument& doc, SaveRun& run, db::Transaction& tr);
    // What a new bill's save reads in the round trip of its header's insert,
    // as one statement of one row, each column by its name: the transaction's
    // id (withTransactionId); whether any line or settlement line is stored
    // under `number` (1 or 0; no column for a kind without either); the name
    // of each of `warehouses` (NULL for a code that is no warehouse); the
    // kind's name for the summary when `summaryKind` is given (NULL when
    // there is none). Each flag says whether its column is read; the read is
    // empty when it would read nothing.
    struct HeaderTripRead {
        db::Database::Read read;
        bool transactionId = false;
        bool linesLeft = false;
        bool summaryKind = false;
    };
    HeaderTripRead headerTripRead(const QString& number, bool withTransactionId,
                                  const QList<WarehouseName>& warehouses, const QString& summaryKind) const;
    // Sets a warehouse name field of the header to `name` as read (trimmed,
    // cut to the field's width), where it differs.
    static void setWarehouseName(RecordSet& header, const QString& nameField, QString name);
    // Takes the kind's name for the summary as billSummary gives it
    // (nullopt: the kind has none) and writes the summary it makes, as
    // fillSummary does.
    void takeSummaryKind(BillDocument& doc, const std::optional<QString>& kindName);
    // Inserts a new bill's header, under the next free number when its own
    // is taken (inside the save's transaction). The number series' lock is
    // one of the writes `held` holds; holding ends before the header's insert,
    // whose answer it reads. Answers the number the lock raised the series
    // to (PostgreSQL), empty when it raised nothing: a save that kept that
    // number has its serial saved already.
    QString insertNewHeader(BillDocument& doc, const LoginState& state, db::HeldWrites& held);
    void renumber(BillDocument& doc, const QString& number);
    // An earlier save of the document got no commit answer: true (and the
    // document takes the number and is no longer new) when the stored bill
    // is what that save wrote. Forgets the earlier save either way; throws
    // db::DbError (remembering it still) while the database cannot be read.
    bool adoptUnconfirmedSave(BillDocument& doc);
    // A PostgreSQL save that left its digest and lost its commit's answer
    // (`digest` holds its transaction mark): whether the server committed
    // it; when it did, `digest` becomes the stored bill's digest while every
    // row is still as that save wrote it (else the pending one). Throws
    // db::DbError while the outcome is not known yet.
    bool committedAsWritten(const QString& number, QByteArray& digest);
    // PostgreSQL: whether the bill's rows are still as the save of the
    // transaction mark ("xact:<txid>:<lines>:<settlement lines>") wrote
    // them, in one statement: as many rows as it wrote in each table, every
    // one still carrying that transaction (xmin). The header too with
    // `withHeader`.
    bool rowsAsWritten(const QString& number, const QByteArray& mark, bool withHeader);
    // Its statement (none when there is nothing to check).
    db::Database::Read asWrittenCheck(const QString& number, const QByteArray& mark, bool withHeader) const;
    // The transaction of a save's mark, as its rows' xmin reads.
    static QString transactionOf(const QByteArray& mark);
    static bool headerMayBeAsSaved(const BillDocument& doc);
    void writeHeaderAgain(BillDocument& doc);
    // The document after its save committed: the sets mirror what was
    // written, nothing pending, not new.
    void markSaved(BillDocument& doc, const QByteArray& stored);
    // A digest of the stored header, lines and settlement lines of a bill.
    QByteArray storedDigest(const QString& number);
    QString lineOrderBy() const;
    // Saved, and nothing changed in the document since.
    static bool unchangedSinceSave(const BillDocument& doc);
    // The reads of a bill's header, lines and settlement lines by number,
    // `rows` added to their condition.
    QString headerRead(const QString& rows = {}) const;
    QString linesRead(const QString& rows = {}) const;
    QString settlementRead(const QString& rows = {}) const;

    db::Database& m_db;
    const BillDescriptor& m_descriptor;
    // stampAsSaved found the row the save wrote.
    bool m_headerAsSaved = false;
    // readBackWithNext left the lines' check to stampAsSaved's stamp; that
    // stamp went held with it (linesStoredAsHeld then reads nothing); and
    // a stamp so held found the bill changed.
    bool m_stampChecksLines = false;
    bool m_linesCheckedByStamp = false;
    bool m_stampMissed = false;
    // The last runStamping read the bill back under its stamp.
    bool m_stampReadBack = false;
    // The kind's name in the summary as fillSummary read it last: a new
    // bill's header goes in with it on PostgreSQL, so that its summary needs
    // no second write after the insert unless the name changed meanwhile.
    std::optional<QString> m_summaryKindName;
    // The new header's inserts made so far, by the fields they write.
    QHash<QByteArray, HeaderInsert> m_headerInserts;
    // By table: what writesAsHeld looks up of its columns.
    QHash<QString, ColumnDefaults> m_columnDefaults;
    // The schema look-ups' generation both were made under.
    quint64 m_schemaLookups = 0;
    // headerTripRead's texts, by the columns they read.
    mutable QHash<qsizetype, QString> m_headerTripTexts;
    // asWrittenCheck's texts, without and with the header; stampAsSaved's,
    // without and with the lines' check.
    mutable QString m_asWrittenTexts[2];
    QString m_stampTexts[2];
};

} // namespace lc::bills
