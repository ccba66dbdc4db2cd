#pragma once
// The lists behind the reference-bill picker (TFormCX_CKDJ: the approved
// bills of one kind a bill copies lines from) and the receipt-line picker
// (TFormCX_RKD: the lines of one purchase receipt marked for label
// printing), GUI-free.

#include <QDate>
#include <QString>
#include <QStringList>

namespace lc {
class IniFile;
class RecordSet;
struct LoginState;
namespace db {
class Database;
}
} // namespace lc

namespace lc::bills {

// The header tables the picker lists: DHD_ZB, RKD_ZB, XDD_ZB, XSD_ZB,
// BHD_ZB, DBD_ZB.
const QStringList& referenceBillTables();
// True for one of them (case ignored).
bool isReferenceBillTable(const QString& table);

// The list of the picker: the approved bills (SH 'T') of the table whose
// date lies in from..to (whole days), of `partner` (DWBM) when `limitPartner`
// and a partner is given, ordered by RQ, ID.
struct ReferenceBillFilter {
    QString table;
    QDate from;
    QDate to;
    QString partner;
    bool limitPartner = false;
};

// Rows are read in steps as the list is scrolled (RecordSet's fetcher, keyed
// on RQ, ID), so a shop's years of bills open at once. The fields are the
// table's; the known columns get their captions and widths, the others are
// hidden; ZJE, ZSE and ZHJ of RKD_ZB are hidden for a user without SEE_CB.
// An unknown table throws db::DbError.
void openReferenceBills(RecordSet& set, db::Database& db, const LoginState& state, const ReferenceBillFilter& filter);
// Every bill of the table whose number begins with `prefix` (case ignored,
// wildcards taken literally), approved or not, whatever its date or partner.
void openReferenceBillsByNumber(RecordSet& set, db::Database& db, const LoginState& state, const QString& table,
                                const QString& prefix);

// How many rows the picker reads per step.
inline constexpr int ReferenceBillStep = 200;

// "限制往来单位": Default.ini [Public] LIMIT_WLDW, false when absent.
bool limitPartnerSetting(const IniFile& defaultIni);
void saveLimitPartnerSetting(IniFile& defaultIni, bool limit);

// The lines of purchase receipt `number` with the goods' barcode (TM): XH,
// SPBM, TM, SPMC, PZMC, CDMC, JLDW, SL read-only, and the mark FLAG "选择"
// ('T' print a label), the one field the user changes; a line without a
// mark gets 'F' in memory. Lines of goods no longer in BM_SP are not
// listed. The set writes RKD_MX by ID, XH.
void openReceiptLines(RecordSet& set, db::Database& db, const QString& number);
// "全选" / "全撤".
void markAllReceiptLines(RecordSet& set, bool mark);
// Writes the changed marks in one transaction; false (nothing written, the
// marks stay pending) when the database refuses, without a message.
bool saveReceiptMarks(RecordSet& set);

} // namespace lc::bills
