#include "masterdata/EmployeeList.h"

#include "core/CodeTree.h"
#include "core/Interaction.h"
#include "core/LinePricing.h"
#include "core/LoginState.h"
#include "core/RecordSet.h"
#include "core/db/Database.h"

namespace lc {

namespace {

struct FieldInfo {
    const char* name;
    const char* label;
    int width;
};

// The grid in column order.
const FieldInfo kFields[] = {
    {"BM", "编码", 6},          {"MC", "名称", 10},          {"XB", "性别", 4},
    {"SR", "生日", 10},         {"DH", "电话", 12},          {"DZ", "地址", 20},
    {"ZW", "职务", 5},          {"DLMC", "登录名称", 10},    {"MRCK", "默认仓库(门店)", 10},
    {"MRKH", "默认客户", 10},   {"CSJE", "钱箱初始金额", 10}, {"TCL_LR", "提成率(额)|利润(%)", 8},
    {"TCL_JE", "提成率(额)|销售额(%)", 8}, {"TCL_SL", "提成率(额)|数量", 8},
    {"PrintFormatDJ", "单据格式", 6}, {"PrintFormatBB", "报表格式", 6},
    {"SSBM", "所属部门", 8},    {"QY_FLAG", "启用", 4},
};

const QStringList kMoney = {QStringLiteral("CSJE"), QStringLiteral("TCL_LR"), QStringLiteral("TCL_JE"),
                            QStringLiteral("TCL_SL")};

// Search label -> field.
const std::pair<const char*, const char*> kSearch[] = {
    {"编码", "BM"}, {"名称", "MC"}, {"登录名称", "DLMC"}, {"电话", "DH"}, {"地址", "DZ"},
};

CodeTableSpec employeeSpec()
{
    CodeTableSpec s;
    s.table = QStringLiteral("BM_YG");
    s.caption = QStringLiteral("员工资料");
    s.firstCode = QStringLiteral("01");
    s.hasPinyin = false; // BM_YG has no JP: the name's initials become the login name
    s.useLabel = QStringLiteral("员工");
    s.categoryField = QStringLiteral("SSBM");
    // Bills name the handler (JBR, JBRBM), per-employee lines and bill
    // numbers YGBM; partners their contact employee (LLR).
    s.uses = {{{}, QStringLiteral("JBR")},
              {{}, QStringLiteral("JBRBM")},
              {{}, QStringLiteral("YGBM")},
              {QStringLiteral("BM_WLDW"), QStringLiteral("LLR")}};
    s.twoDecimalFields = kMoney;
    return s;
}

// A typed code of a small table: empty clears it, an unknown or disabled
// code is refused with `label` named.
Verdict checkReference(db::Database& db, Interaction& ui, RecordSet& set, const FieldChange& c, const QString& table,
                       const QString& label)
{
    const QString code = c.newValue.toString().trimmed();
    if (code.isEmpty())
        return set.setValue(c.row, c.field, QVariant()) ? Verdict::accept() : Verdict::refuse();
    const QVariant hit = db.scalar(QStringLiteral("select BM from ") + db::Dialect::checkedIdentifier(table)
                                       + QStringLiteral(" where BM=? and QY_FLAG='T'"),
                                   {code});
    if (hit.isNull()) {
        ui.message(QStringLiteral("提示："), QStringLiteral("[") + label + QStringLiteral("]编码[") + code
                       + QStringLiteral("]不存在或未启用！"),
                   MsgIcon::Warning);
        return Verdict::refuse();
    }
    return set.setValue(c.row, c.field, code) ? Verdict::accept() : Verdict::refuse();
}

} // namespace

QStringList EmployeeList::listFields()
{
    QStringList out;
    for (const FieldInfo& f : kFields)
        out << QString::fromLatin1(f.name);
    return out;
}

QStringList employeeSearchLabels()
{
    QStringList out;
    for (const auto& [label, field] : kSearch)
        out << QString::fromUtf8(label);
    return out;
}

EmployeeList::EmployeeList(db::Database& db, const LoginState& state, Interaction& ui)
    : CategorisedList(db, ui, employeeSpec())
{
    RecordSet& rs = records();
    for (const FieldInfo& f : kFields) {
        const QLatin1String name(f.name);
        rs.defineField(listColumn(f.name, f.label, f.width,
                                  name != QLatin1String("MRKH") && name != QLatin1String("CSJE")));
    }
    for (const QString& f : kMoney)
        rs.setDisplayFormat(f, QStringLiteral("0.00"));
    attachNumericEntry(rs, kMoney);
    // The cash float is the shift handover's; the administrator may correct it.
    rs.setReadOnly(QStringLiteral("CSJE"), !state.isAdmin());

    // The login name follows the name of a new employee only: a saved
    // employee logs in with the name already given out.
    rs.afterChange({QStringLiteral("MC")}, [this](RecordSet& set, const FieldChange& c) {
        if (set.row(c.row).state() == RowState::Inserted)
            set.setValue(c.row, QStringLiteral("DLMC"), getPinyinInitials(&m_db, c.newValue.toString()));
    });
    rs.onSetText({QStringLiteral("ZW")}, [this](RecordSet& set, const FieldChange& c) {
        return checkReference(m_db, m_ui, set, c, QStringLiteral("BM_ZW"), QStringLiteral("职务"));
    });
    rs.onSetText({QStringLiteral("MRCK")}, [this](RecordSet& set, const FieldChange& c) {
        return checkReference(m_db, m_ui, set, c, QStringLiteral("BM_CK"), QStringLiteral("默认仓库(门店)"));
    });
    rs.onSetText({QStringLiteral("PrintFormatDJ"), QStringLiteral("PrintFormatBB")},
                 [this](RecordSet& set, const FieldChange& c) {
                     const QString v = c.newValue.toString().trimmed();
                     if (v != QLatin1String("1") && v != QLatin1String("2")) {
                         warn(QStringLiteral("打印格式只能是1(自定义)或2(全局)！"));
                         return Verdict::refuse();
                     }
                     return set.setValue(c.row, c.field, v) ? Verdict::accept() : Verdict::refuse();
                 });
    setCategory(TreeDatum::InUseRoot, QStringLiteral("所属部门"));
}

SqlCondition EmployeeList::searchCondition(const QString& label, const QString& text) const
{
    if (text.isEmpty())
        return {};
    const db::Dialect& d = m_db.dialect();
    const QVariant pattern = db::Dialect::likePattern(text);
    for (const auto& [l, field] : kSearch) {
        if (label == QString::fromUtf8(l))
            return {d.likeCi(QString::fromLatin1(field)), {pattern}};
    }
    return {d.likeCi(QStringLiteral("BM")) + QStringLiteral(" or ") + d.likeCi(QStringLiteral("MC"))
                + QStringLiteral(" or ") + d.likeCi(QStringLiteral("DLMC")),
            {pattern, pattern, pattern}};
}

bool EmployeeList::hasSubCategories(const QString& code)
{
    return !loadChildCategories(m_db, QStringLiteral("BM_BM"), code, 1).isEmpty();
}

void EmployeeList::fillNewRow(int row)
{
    CategorisedList::fillNewRow(row);
    RecordSet& rs = records();
    rs.setValue(row, QStringLiteral("PrintFormatDJ"), QStringLiteral("2"));
    rs.setValue(row, QStringLiteral("PrintFormatBB"), QStringLiteral("2"));
}

QString EmployeeList::rowProblem(int row)
{
    const RecordRow r = records().row(row);
    if (r.text(QStringLiteral("BM")).isEmpty())
        return missingFieldText(QStringLiteral("编码"), true);
    if (r.text(QStringLiteral("DLMC")).isEmpty())
        return missingFieldText(QStringLiteral("登录名称"), true);
    return {};
}

} // namespace lc
