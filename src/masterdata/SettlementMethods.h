#pragma once
// Settlement methods (BM_JSFS): the ways money is taken or paid on bills,
// each with a type the bill windows filter on and a default settlement
// account from the chart of accounts; and the pinyin table (GG_HZ): the
// initial letter of the characters the built-in pinyin ranges do not
// cover. The rules of the windows "结算方式" and "拼音首字".

#include "masterdata/CodeTableList.h"

#include <QVector>

namespace lc {

// The fixed settlement-method types (LX): 0 现金 ... 9 多帐户.
struct SettlementType {
    int code;
    QString name;
};
const QVector<SettlementType>& settlementTypes();
// The name of a type code ("" for a value outside the table).
QString settlementTypeName(const QVariant& code);

// One account of the chart a method may settle on (BM_KM with CC >= 0).
struct SettlementAccount {
    QStringList path; // the parts of BM_KM.ID in order
    QString code;     // BM
    QString name;     // MC, indented two blanks per level
    // (the look-up column offers code + two blanks + name; typed, the first word counts)
    QString fullName; // QC
};

class SettlementMethodList : public CodeTableList {
public:
    SettlementMethodList(db::Database& db, Interaction& ui);

    // Opens the methods and reads the account list. Throws db::DbError.
    void open() override;
    const QVector<SettlementAccount>& accounts() const { return m_accounts; }

    // An account chosen for a row: KMQC the full name, KM1BM.. the path
    // codes in order (the levels the path lacks are emptied), KMBM its last
    // code.
    void setAccount(int row, const QStringList& path, const QString& fullName);

    // The save walk: code first ("编码"), then type ("结算方式类型"); a
    // row of type 9 loses its account (KMBM, KMQC); one transaction.
    bool save() override;

protected:
    void fillNewRow(int row) override;
    QString rowProblem(int row) override;

private:
    void showTypeName(int row);
    QVector<SettlementAccount> m_accounts;
    bool m_fillingAccount = false;
};

// GG_HZ ordered by HZ: one Chinese character outside GB2312 per row (HZ,
// unique) and its initial letter (SZM, A-Z, stored upper case).
class PinyinCharList : public CodeTableList {
public:
    PinyinCharList(db::Database& db, Interaction& ui);
    void open() override;

protected:
    QString proposeCode(int newRow) override;
    QString rowProblem(int row) override;
};

} // namespace lc
