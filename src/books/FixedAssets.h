#pragma once
// The fixed-asset register and its monthly depreciation, GUI-free: the card
// of one asset with its change record and accessory equipment (FA_Info,
// FA_Change, FA_Attachment), the change voucher, the depreciation rows of a
// period (FA_Depreciation) with their audit and voucher, and the two lists.
// Every question and message goes through Interaction; every voucher written
// here passes the closed-period check.

#include "core/Decimal.h"
#include "core/RecordSet.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace lc {
class Interaction;
struct LoginState;
namespace db {
class Database;
}
} // namespace lc

namespace lc::books {

namespace assets {
QString noDepreciation(); // 不计提折旧
QString straightLine();   // 平均年限法
QString workload();       // 工作量法
QString inRegister();     // 在册
QString retired();        // 退役

QStringList addModes();
QStringList cutModes();
QStringList depModes();
QStringList useStates();
QStringList units();
QStringList workUnits();
// The distinct names of the enabled top-level warehouses and stores.
QStringList departments(db::Database& db);
// The enabled categories (code, name) by code.
QList<QPair<QString, QString>> categories(db::Database& db);

// The four captions of the depreciation group for a method (life, rate,
// amount, periods before entry); empty for "不计提折旧" (captions stay).
QStringList depCaptions(const QString& depMode);
} // namespace assets

enum class AssetMode { Add, Cut, Edit };
AssetMode assetModeFromText(const QString& modeText);
QString assetModeText(AssetMode mode);

// One asset card as the card window edits it. The card, its change record
// and its attachments are record sets the window binds to; the depreciation
// parameters follow the inputs through the card's hooks.
class AssetCardEditor {
public:
    enum class Side { None, Addition, Retirement };
    // Which inputs the window locks: the retire layout disables every input
    // of `level` and above, the add layout enables them.
    struct Layout {
        bool apply = false;
        bool retire = false;
        int level = 7;
    };

    AssetCardEditor(db::Database& db, const LoginState& state, Interaction& ui, AssetMode mode);
    ~AssetCardEditor();

    AssetMode mode() const { return m_mode; }
    RecordSet& card() { return *m_card; }
    RecordSet& change() { return *m_change; }
    RecordSet& attachments() { return *m_attachments; }

    bool isLoaded() const { return m_card->isOpen() && m_card->rowCount() == 1; }
    Side side() const { return m_side; }
    // The layout the window applies at creation (by mode) and after a load.
    Layout initialLayout() const;
    Layout layout() const { return m_layout; }
    // Depreciation was accrued after entry: the valuation inputs are locked.
    bool valuationLocked() const;
    // Fields locked once depreciation was accrued.
    static const QStringList& valuationFields();
    // The category last set on a card in this editor.
    QString lastTypeCode() const { return m_lastTypeCode; }

    // Forgets the loaded asset (the number was changed).
    void unload();
    // Loads or starts the asset by the mode's rules; false with the refusal
    // shown (the window clears the number and keeps the focus there).
    bool load(const QString& code);
    // Validates and saves card, change record and attachments in one
    // transaction. The refusal names the page and box through `failedField`.
    bool save(bool silent);
    QString failedField() const { return m_failedField; }
    // Saves silently, then writes (or refreshes) the change voucher; returns
    // its number, empty when nothing was written.
    QString makeVoucher();
    // "删除[&S]": the asset (card, change records, attachments) or, in the
    // mode "减少", only its retirement record. True when deleted.
    bool remove();

private:
    void recompute();
    void hookCard();
    void openCard(const QString& code);
    bool holdsModeRight();

    db::Database& m_db;
    const LoginState& m_state;
    Interaction& m_ui;
    AssetMode m_mode;
    Side m_side = Side::None;
    Layout m_layout;
    QString m_lastTypeCode;
    QString m_failedField;
    std::unique_ptr<RecordSet> m_card, m_change, m_attachments;
};

// The depreciation rows of one period (yyyymm) and what is done with them.
class AssetDepreciation {
public:
    AssetDepreciation(db::Database& db, const LoginState& state, Interaction& ui);

    // The period of a year and month box; a refusal when either is empty or
    // the month lies outside 1..12 (message shown, nullopt).
    std::optional<QString> period(const QString& yearText, const QString& monthText);
    bool generated(const QString& period);

    // Opens the period's rows, ordered by department and asset; the workload
    // window takes only the workload rows and may type CurWork and UseDept on
    // rows not audited yet (the depreciation follows at once).
    void open(RecordSet& rows, const QString& period, bool workloadOnly);
    // The workload window's rows saved in one transaction.
    bool saveWorkload(RecordSet& rows, bool silent);

    // "生成折旧" (and the workload window's first opening, allEntered: no
    // entry-date condition). One transaction; true when rows were written.
    bool generate(const QString& period, bool allEntered = false);
    bool removePeriod(const QString& period);
    // Deletes one unaudited row after asking.
    bool removeRow(const QString& period, const QString& faCode, bool audited);
    bool audit(const QString& period);
    bool unaudit(const QString& period);
    // "生成凭证": writes the period's voucher unaudited and returns its number
    // (empty when refused or failed); the window then shows it and calls
    // settleVoucher, which stamps the period when the voucher came back
    // audited and removes it otherwise.
    QString makeVoucher(const QString& period);
    void settleVoucher(const QString& period, const QString& number);

private:
    bool depreciationRight();
    bool periodAudited(const QString& period);
    QString periodVoucher(const QString& period);

    db::Database& m_db;
    const LoginState& m_state;
    Interaction& m_ui;
    QHash<QString, Decimal> m_lastPeriods; // workload rows: LastDepPerid of the card
};

// The two read-only lists of the register.
struct AssetListColumn {
    const char* field;
    const char* title; // UTF-8
    bool shown = true;
};
const QList<AssetListColumn>& assetChangeColumns();
const QList<AssetListColumn>& assetListColumns();

// The change records of a date range (whole days), of one category ('%' all),
// optionally only those without a voucher number.
void openAssetChanges(db::Database& db, RecordSet& rows, const QDate& from, const QDate& to, const QString& typeCode,
                      bool unbookedOnly);
// The cards by category, use state and department ("全部" all) and state of
// register (both or neither ticked: all).
void openAssetList(db::Database& db, RecordSet& rows, const QString& typeCode, const QString& useState,
                   const QString& useDept, bool inRegister, bool retired);

} // namespace lc::books
