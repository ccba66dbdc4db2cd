#pragma once

#include "bills/BillDescriptor.h"
#include "core/RecordSet.h"
#include "engines/LinePricing.h"

#include <QHash>

#include <memory>
#include <optional>

namespace lc::bills {

class LineEngine;
class SalePricing;
struct StoredBill;

// One bill in memory: its header (one row), its lines and, for kinds that
// have them, its settlement lines. Values are those of RecordSet, so NULL
// stays distinct from 0. The document knows whether it is new (no header row
// stored yet) and whether anything is pending.
class BillDocument {
public:
    BillDocument(const BillDescriptor& descriptor, Interaction* ui);
    ~BillDocument();

    const BillDescriptor& descriptor() const { return m_descriptor; }
    RecordSet& header() { return *m_header; }
    const RecordSet& header() const { return *m_header; }
    RecordSet& lines() { return *m_lines; }
    const RecordSet& lines() const { return *m_lines; }
    RecordSet* settlement() { return m_settlement.get(); }

    bool isOpen() const { return m_header->isOpen() && m_header->rowCount() == 1; }
    QString number() const { return m_number; }
    bool isNew() const { return m_new; }
    bool isApproved() const;
    bool hasPendingChanges() const;
    // A new bill's values as it was started (its defaults filled in): until
    // something of it changes, nothing was typed into it and leaving it
    // loses nothing. Only the values are kept, so a change typed back to the
    // default counts as none.
    void markStarted();
    bool untouchedSinceStart() const;
    void close();

    // The sum of a line field over the visible lines (NULL adds nothing).
    // The fields of the declared totals are kept as running sums, updated by
    // each change, insert and delete, so that a line added to a long bill
    // costs what it costs on a short one; other fields are summed here.
    Decimal lineSum(const QString& field) const;

    // Header helpers on row 0.
    QVariant value(const QString& field) const;
    QString text(const QString& field) const;
    void setValue(const QString& field, const QVariant& value);

    // The recalculation switch: while it is held off, line hooks that
    // recompute prices and totals stay quiet (a line filled by the program,
    // an import). recalcBillLine takes this switch, so the line pricing and
    // the document's totals share one guard.
    RecalcSwitch& recalcSwitch() { return m_recalc; }
    const RecalcSwitch& recalcSwitch() const { return m_recalc; }
    // Holds the document's switch off for its lifetime (nesting allowed).
    class RecalcGuard {
    public:
        explicit RecalcGuard(BillDocument& doc) : m_off(doc.m_recalc) {}
        RecalcGuard(const RecalcGuard&) = delete;
        RecalcGuard& operator=(const RecalcGuard&) = delete;

    private:
        RecalcSwitch::Off m_off;
    };
    bool recalcAllowed() const { return m_recalc.allowed(); }

    // --- window states the approval reads (additive block) ---
    // A named switch of the window kept with the document: Bill flags belong
    // to the loaded bill ("SalePricesEdited": a sale price was typed on a
    // line) and close() clears them; Window flags are window settings
    // ("PerStorePrices", Default.ini [RKD] DJ2) and outlive the bill.
    enum class FlagLife { Bill, Window };
    void setFlag(const QString& name, bool on, FlagLife life = FlagLife::Bill);
    bool flag(const QString& name) const { return m_flags.value(name).on; }

    // --- The settlement-line lock: while one is alive (the allocation
    // dialog owns the lines) settlement lines can be neither inserted nor
    // deleted, and the header's amount fields leave them alone.
    class SettlementLock {
    public:
        explicit SettlementLock(BillDocument& doc) : m_doc(doc) { ++m_doc.m_settlementLocked; }
        ~SettlementLock() { --m_doc.m_settlementLocked; }
        SettlementLock(const SettlementLock&) = delete;
        SettlementLock& operator=(const SettlementLock&) = delete;

    private:
        BillDocument& m_doc;
    };
    bool settlementLocked() const { return m_settlementLocked > 0; }

    // --- the kind's engine ---
    // The line engine of a kind with one (the sale pricing of the sales
    // kinds), given to the document by the kind's attachHooks (null for other
    // kinds): the kind's hooks and checks, the line entry and the windows all
    // price through this one.
    LineEngine* lineEngine() const { return m_lineEngine.get(); }
    void setLineEngine(std::unique_ptr<LineEngine> engine);
    // The line engine when it is the sale pricing, else null (defined with
    // the engine, bills/SalePricing.cpp).
    SalePricing* salePricing() const;

private:
    friend class BillStore;
    struct LineSums;
    void keepLineSums();
    const BillDescriptor& m_descriptor;
    std::unique_ptr<RecordSet> m_header;
    std::unique_ptr<RecordSet> m_lines;
    std::unique_ptr<RecordSet> m_settlement;
    QString m_number;
    bool m_new = false;
    // What BillStore knows of the bill as stored (what it last read, a save
    // whose commit got no answer, what a save left exactly as the document
    // holds it): the store's own, kept with the document, since a store may
    // be made afresh for each step.
    std::unique_ptr<StoredBill> m_stored;
    RecalcSwitch m_recalc;
    // markStarted(): every value of the header, the lines and the settlement
    // lines, row by row; empty while none is kept.
    QList<QList<QVariantList>> m_started;

    struct Flag {
        bool on = false;
        FlagLife life = FlagLife::Bill;
    };
    QHash<QString, Flag> m_flags;
    int m_settlementLocked = 0; // SettlementLock
    std::unique_ptr<LineSums> m_sums;
    std::unique_ptr<LineEngine> m_lineEngine; // last: gone before the sets whose hooks use it
};

// The header's due date `dueField` := its date RQ plus the days of
// `termField`; nothing without a date.
void setDueDate(BillDocument& doc, const QString& termField, const QString& dueField);

} // namespace lc::bills
