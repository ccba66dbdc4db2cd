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

#include "masterdata/CategorisedList.h"

namespace lc {

struct LoginState;

class EmployeeList : public CategorisedList {
public:
    EmployeeList(db::Database& db, const LoginState& state, Interaction& ui);

    // The grid fields in column order.
    static QStringList listFields();

protected:
    SqlCondition searchCondition(const QString& label, const QString& text) const override;
    QStringList queryFields() const override { return listFields(); }
    bool hasSubCategories(const QString& code) override;
    CodeFilter codeFilter() const override { return CodeFilter::Department; }
    void fillNewRow(int row) override;
    // 登录名称 first, 编码 wins when both are empty: "当前行[...]还没有填呢！".
    QString rowProblem(int row) override;
};

// The labels the employee search offers and the field each one searches;
// any other label searches code, name and login name together.
QStringList employeeSearchLabels();

} // namespace lc
