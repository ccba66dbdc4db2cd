#pragma once

#include "bills/BillDescriptor.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace lc::settlement {

using bills::BillDescriptor;
using bills::BillDocument;

// One row of a subject or account list (BM_KM): the code path ID, the
// code, the name indented by two blanks per level, the full name.
struct SubjectRow {
    QString path; // "5501,550101"
    QString code; // "550101"
    QString name; // "  办公费"
    QString fullName;
};

// The active subjects of the chart of accounts whose first-level account has
// one of the account types (BM_KM.LX), each followed by its active
// descendants, ordered by path.
QList<SubjectRow> subjectsOfTypes(db::Database& db, const QStringList& accountTypes);
// The accounts of the account roles ("现金", "银行存款"), in the roles'
// order: each role's account and its active descendants; a role without an
// account adds nothing.
QList<SubjectRow> accountsOfRoles(db::Database& db, const QStringList& roles);

// Writes a subject into fields prefixed by `prefix` ("" on a line: KMBM,
// KM1BM..KM3BM, KMQC; "ZC_" and "ZR_" on the fund transfer). An empty code
// empties them. False when the code is no active subject.
bool setSubject(db::Database& db, RecordSet& set, int row, const QString& prefix, const QString& code);

// The income and expense bills (SRD, ZCD): one class of bill, two
// descriptions.
struct OtherMoneyKind {
    QString kind;           // "SRD"
    QString caption;        // "收入单"
    QStringList subjectTypes; // the account types of the subject list
    QString itemCaption;    // "收入项目"
    QString dueLabel;       // "应收金额"
    QString nowLabel;       // "本次现收"
    QString partnerRole;    // "KH"
    QString noLinesMessage; // "还没有填写收入明细呢！"
    QString printTitle;     // "其它收入单"
    int nowHotKey = 321;    // the hot key of the now-settled box
};
const OtherMoneyKind& incomeKind();
const OtherMoneyKind& expenseKind();
const OtherMoneyKind* otherMoneyKind(const QString& kind);

// The descriptors. The income and expense bills keep ZJE := Σ JE and, while
// not approved, XJS := ZJE on every change of a line amount (a loaded bill
// keeps its stored XJS); the one settlement line follows XJS; approval
// moves the optional partner's balance by WJS; un-approval is refused once
// a receipt, payment or write-off has settled part of the bill.
const BillDescriptor& incomeBill();
const BillDescriptor& expenseBill();
// The fund transfer (ZZD): a modal, header-only bill between two accounts
// of the roles 现金 and 银行存款; approval only stamps it.
const BillDescriptor& fundTransferBill();
QStringList fundTransferRoles();

} // namespace lc::settlement
