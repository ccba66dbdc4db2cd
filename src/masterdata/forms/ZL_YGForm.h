#pragma once
// "员工资料": the employees by department (tree on the left), with the
// rights setup ("权限[&Q]", the rights window through the menu) and the
// fingerprint enrolment ("指纹[&F]"). Every rule is EmployeeList's; this
// window binds the widgets to it.

#include "masterdata/EmployeeList.h"
#include "masterdata/forms/ListWindowBase.h"

namespace lc {

class TFormZL_YG : public ListWindowBase {
    Q_OBJECT
public:
    TFormZL_YG(TFormDM& dm, Interaction& ui, WindowHost* host, QWidget* parent = nullptr);
    ~TFormZL_YG() override;

    EmployeeList& employees();

    // "权限[&Q]": the rights setup, as its menu item opens it.
    void tbQXClick();
    // "指纹[&F]": enrols the current employee's fingerprint and stores it
    // at once (a saved employee only).
    void tbFingerprintClick();

protected:
    void loadTree() override;
};

} // namespace lc
