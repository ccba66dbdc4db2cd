#pragma once
// The employees (BM_YG) of the employee window, listed by department
// (SSBM): the code proposal (department code + "01", "02" ...), the
// defaults of a new row, the login name from the name's pinyin initials
// (new rows only: a saved login name is never rewritten behind the user's
// back), the position and warehouse checks, the cash float that only the
// administrator edits, the save walk and the use check of a delete. The
// password (MM), the rights lists and the fingerprint are never read into
// the list: the password change, the rights window and the enrolment write
// them on their own.

#include "core/Lookups.h"
#include "core/LoginState.h"
#include "masterdata/CategorisedList.h"

namespace lc {

class EmployeeList : public CategorisedList {
public:
    EmployeeList(db::Database& db, const LoginState& state, Interaction& ui);

    // The grid fields in column order.
    static QStringList listFields();
    // The runtime tick boxes of the print formats, in column order:
    // 单据格式 自定义, 全局, then 报表格式 自定义, 全局.
    static QStringList formatBoxFields();

    // The pick lists of the look-up columns: the enabled positions (职务,
    // ZW) and every enabled warehouse, names indented by level (MRCK). A
    // name typed or picked there is stored as its code. Throw db::DbError.
    QList<ListRow> positionChoices();
    QList<ListRow> warehouseChoices();

protected:
    SqlCondition searchCondition(const QString& label, const QString& text) const override;
    QStringList queryFields() const override { return listFields(); }
    bool hasSubCategories(const QString& code) override;
    CodeFilter codeFilter() const override { return CodeFilter::Department; }
    void fillNewRow(int row) override;
    // 登录名称 first, 编码 wins when both are empty: "当前行[...]还没有填呢！".
    QString rowProblem(int row) override;
    // The department's next code; a code longer than BM allows is not
    // proposed ("...超过了编码的长度4位...") and the user types one.
    QString proposeCode(int newRow) override;

private:
    void showFormatBoxes();

    LoginState m_state;
};

// The labels the employee search offers and the field each one searches;
// any other label searches code, name and login name together.
QStringList employeeSearchLabels();

} // namespace lc
