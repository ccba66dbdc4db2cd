#pragma once
// The business partners (BM_WLDW) of the partner window and the partner
// picker: one kind at a time (1 供货商, 2 经销商, 3 VIP会员, 4 普通客户), the
// rights that hide kinds, the list condition, the defaults of a new row per
// kind, the save walk, the rights and use checks of a delete.

#include "core/Codes.h"
#include "masterdata/CategorisedList.h"
#include "masterdata/MemberLevels.h"

namespace lc {

struct LoginState;

// The kind's caption: "供货商", "经销商", "VIP会员", "普通客户" ("" for others).
QString partnerKindCaption(int kind);

// Which kinds the user may see: suppliers need the other right SEE_GHS,
// dealers and members HY_SEE (ordinary customers are always there).
struct PartnerKindAccess {
    bool suppliers = false;
    bool dealersAndMembers = false;
    static PartnerKindAccess of(const LoginState& state);
    bool allows(int kind) const;
};

// The kind a window starts on: suppliers when allowed, else members when
// allowed, else ordinary customers.
int startPartnerKind(const PartnerKindAccess& access);
// The kind a picker request preselects: "GHS" as startPartnerKind; "JXS"
// dealers (whatever the rights: the button shows them disabled); "KH"
// members when allowed, else ordinary customers; anything else 0 (none:
// the list stays empty until a kind is chosen).
int preselectedPartnerKind(const QString& request, const PartnerKindAccess& access);

class PartnerList : public CategorisedList {
public:
    // Members: the member window's list (VIP members in use, its own columns).
    enum class Use { Window, Picker, Members };
    PartnerList(db::Database& db, const LoginState& state, Interaction& ui, Use use = Use::Window);

    // 1..4; 0 lists nothing.
    void setKind(int kind);
    int kind() const { return m_kind; }
    Use use() const { return m_use; }

    // The grid fields in column order, the details' fields after them.
    QStringList listFields() const;
    // The balance columns (editable for the administrator only).
    static QStringList balanceFields();
    // The member figures (points and card account; administrator only).
    static QStringList memberFigureFields();
    // The columns a kind shows in the picker: XB and SR for kinds 3 and 4.
    static bool showsPersonalFields(int kind) { return kind > 2; }

    const MemberLevel& defaultMemberLevel() const { return m_level; }

protected:
    SqlCondition baseCondition() const override;
    SqlCondition searchCondition(const QString& label, const QString& text) const override;
    QStringList queryFields() const override { return listFields(); }
    bool hasSubCategories(const QString& code) override;
    bool offersSave() override;
    // Dealers and members need the other right HY_BJ.
    bool mayWrite() override;
    // Dealers and members need the other right HY_Delete.
    bool mayDelete(int row) override;
    void fillNewRow(int row) override;
    // 编码, then 类别: "当前行的[...]还没有填呢！".
    QString rowProblem(int row) override;

private:
    bool isMemberKind() const { return m_kind == 2 || m_kind == 3; }

    const LoginState& m_state;
    Use m_use;
    int m_kind = 0;
    MemberLevel m_level;
};

} // namespace lc
