/*
 * Defines the employee list's fields, ties dependent fields together, checks typed values and
 * builds the search condition. The constructor does most of the work by hanging handlers on the
 * record set, which from then on react to edits and reloads. Typed positions, warehouses and print
 * formats pass a check before they are stored, while a changed name or format carries on into the
 * login name or the tick boxes. New rows get the base class's defaults and then their print
 * formats; the row check asks for a code and a login name.
 */
#include "masterdata/EmployeeList.h"

#include "masterdata/CategoryTrees.h"
#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/Lookups.h"
#include "core/NumericEntry.h"
#include "core/RecordSet.h"
#include "core/db/Database.h"

namespace lc {

namespace {

// One column of the grid. The constructor defines the fields from this table and listFields hands
// the same names to the query, so an entry added to kFields is both defined and read.
struct FieldInfo {
    const char* name;
    const char* label;
    int width;
};

// The grid in column order.
const FieldInfo kFields[] = {
    {"BM", "编码", 6},          {"MC", "名称", 10},          {"XB", "性别", 4},
    {"SR", "生日", 10},         {"DH", "电话", 12},          {"DZ", "地址", 20},
    {"ZW", "职务", 8},          {"DLMC", "登录名称", 10},    {"MRCK", "默认仓库(门店)|名称", 14},
    {"MRKH", "默认客户", 10},   {"CSJE", "钱箱初始金额", 10}, {"TCL_LR", "提成率(额)|利润(%)", 8},
    {"TCL_JE", "提成率(额)|销售额(%)", 8}, {"TCL_SL", "提成率(额)|数量", 8},
    {"PrintFormatDJ", "单据格式", 6}, {"PrintFormatBB", "报表格式", 6}, // shown as the check boxes below
    {"SSBM", "所属部门", 8},    {"QY_FLAG", "启用", 4},
};

// Shared by the spec, the display format and the numeric entry; a field added here gets all three.
const QStringList kMoney = {QStringLiteral("CSJE"), QStringLiteral("TCL_LR"), QStringLiteral("TCL_JE"),
                            QStringLiteral("TCL_SL")};

// The print-format check boxes (runtime flags): the format field, the tick
// box of "1" (自定义) and the tick box of "2" (全局).
struct FormatBoxes {
    const char* field;
    const char* own;
    const char* ownLabel;
    const char* global;
    const char* globalLabel;
};
const FormatBoxes kFormatBoxes[] = {
    {"PrintFormatDJ", "DJ_ZDY", "单据格式|自定义", "DJ_QJ", "单据格式|全局"},
    {"PrintFormatBB", "BB_ZDY", "报表格式|自定义", "BB_QJ", "报表格式|全局"},
};

// Search label -> field.
const std::pair<const char*, const char*> kSearch[] = {
    {"编码", "BM"}, {"名称", "MC"}, {"登录名称", "DLMC"}, {"电话", "DH"}, {"地址", "DZ"},
};

// Describes BM_YG to the base class. The first three uses are looked for in every table that has
// the column, LLR in BM_WLDW alone.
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

// A typed code or name of a small table (the pick list offers names): empty
// clears it, an unknown or disabled one is refused with `label` named.
Verdict checkReference(db::Database& db, Interaction& ui, RecordSet& set, const FieldChange& c, const QString& table,
                       const QString& label)
{
    const QString code = c.newValue.toString().trimmed();
    // Clearing stores a null, not an empty string, and needs no lookup.
    if (code.isEmpty())
        return set.setValue(c.row, c.field, QVariant()) ? Verdict::accept() : Verdict::refuse();
    // The code is tried before the name, so a text that is one row's code and another row's name
    // means the code.
    QVariant hit = db.scalar(QStringLiteral("select BM from ") + db::Dialect::checkedIdentifier(table)
                                 + QStringLiteral(" where BM=? and QY_FLAG='T'"),
                             {code});
    // Several enabled rows may share a name; min(BM) settles on the lowest code. Without a match
    // the aggregate still returns a row, holding null, which the next test catches.
    if (hit.isNull())
        hit = db.scalar(QStringLiteral("select min(BM) from ") + db::Dialect::checkedIdentifier(table)
                            + QStringLiteral(" where MC=? and QY_FLAG='T'"),
                        {code});
    if (hit.isNull()) {
        ui.message(QStringLiteral("提示："), QStringLiteral("[") + label + QStringLiteral("]编码[") + code
                       + QStringLiteral("]不存在或未启用！"),
                   MsgIcon::Warning);
        return Verdict::refuse();
    }
    // What gets stored is the code found in the table, not the typed text: a typed name ends up as
    // its BM.
    return set.setValue(c.row, c.field, hit.toString()) ? Verdict::accept() : Verdict::refuse();
}

QString flagText(bool on)
{
    return on ? QStringLiteral("T") : QStringLiteral("F");
}

} // namespace

QStringList EmployeeList::listFields()
{
    QStringList out;
    for (const FieldInfo& f : kFields)
        out << QString::fromLatin1(f.name);
    return out;
}

QStringList EmployeeList::formatBoxFields()
{
    QStringList out;
    for (const FormatBoxes& b : kFormatBoxes)
        out << QString::fromLatin1(b.own) << QString::fromLatin1(b.global);
    return out;
}

// The labels are UTF-8 literals; searchCondition converts them the same way, so a label handed out
// here is recognised there.
QStringList employeeSearchLabels()
{
    QStringList out;
    for (const auto& [label, field] : kSearch)
        out << QString::fromUtf8(label);
    return out;
}

EmployeeList::EmployeeList(db::Database& db, const LoginState& state, Interaction& ui)
    : CategorisedList(db, ui, employeeSpec()), m_state(state)
{
    RecordSet& rs = records();
    for (const FieldInfo& f : kFields) {
        const QLatin1String name(f.name);
        rs.defineField(listColumn(f.name, f.label, f.width,
                                  name != QLatin1String("MRKH") && name != QLatin1String("CSJE")
                                      && !name.startsWith(QLatin1String("PrintFormat"))));
    }
    // Each print format shows as two tick boxes, 自定义 ('1') and 全局 ('2');
    // ticking one clears the other, the format field follows.
    for (const FormatBoxes& b : kFormatBoxes) {
        for (const auto& [name, label] : {std::pair{b.own, b.ownLabel}, std::pair{b.global, b.globalLabel}}) {
            RecordField f = listColumn(name, label, 6);
            f.type = FieldType::Flag;
            // The boxes have no column in BM_YG: they are marked runtime and stay out of kFields,
            // so the query does not ask for them.
            f.runtime = true;
            rs.defineField(f);
        }
        // The handlers outlive this loop, so they capture these strings by value.
        const QString field = QString::fromLatin1(b.field);
        const QString own = QString::fromLatin1(b.own);
        const QString global = QString::fromLatin1(b.global);
        // Ticking this box on a row with format "2" writes "1"; the format handler below then
        // clears the global box, whose own handler writes "1" once more, the value already there.
        // Clearing the box writes "2", so an edit of either box leaves exactly one of them ticked.
        rs.afterChange({own}, [field](RecordSet& set, const FieldChange& c) {
            set.setValue(c.row, field, c.newValue.toString() == QLatin1String("T") ? QStringLiteral("1")
                                                                                   : QStringLiteral("2"));
        });
        rs.afterChange({global}, [field](RecordSet& set, const FieldChange& c) {
            set.setValue(c.row, field, c.newValue.toString() == QLatin1String("T") ? QStringLiteral("2")
                                                                                   : QStringLiteral("1"));
        });
        // Brings both boxes into line whichever way the format changed: by a box, by typing or by
        // the default of a new row.
        rs.afterChange({field}, [own, global](RecordSet& set, const FieldChange& c) {
            const QString v = c.newValue.toString();
            set.setValue(c.row, own, flagText(v == QLatin1String("1")));
            set.setValue(c.row, global, flagText(v == QLatin1String("2")));
        });
    }
    // Opened or reset rows get their tick boxes from the stored formats.
    QObject::connect(&rs, &RecordSet::wasReset, &rs, [this] { showFormatBoxes(); });
    QObject::connect(&rs, &RecordSet::layoutChanged, &rs, [this] { showFormatBoxes(); });
    for (const QString& f : kMoney)
        rs.setDisplayFormat(f, QStringLiteral("0.00"));
    attachNumericEntry(rs, kMoney);
    // The cash float is the shift handover's; the administrator may correct it.
    rs.setReadOnly(QStringLiteral("CSJE"), !state.isAdmin());

    // The login name follows the name of a new employee only: a saved
    // employee logs in with the name already given out.
    rs.afterChange({QStringLiteral("MC")}, [this](RecordSet& set, const FieldChange& c) {
        // While the row is unsaved, each change of the name replaces the login name, including one
        // typed by hand.
        if (set.row(c.row).state() == RowState::Inserted)
            set.setValue(c.row, QStringLiteral("DLMC"), getPinyinInitials(&m_db, c.newValue.toString()));
    });
    rs.onSetText({QStringLiteral("ZW")}, [this](RecordSet& set, const FieldChange& c) {
        return checkReference(m_db, m_ui, set, c, QStringLiteral("BM_ZW"), QStringLiteral("职务"));
    });
    // Takes a warehouse code or name, as the position check above does, but looks it up in BM_CK.
    rs.onSetText({QStringLiteral("MRCK")}, [this](RecordSet& set, const FieldChange& c) {
        return checkReference(m_db, m_ui, set, c, QStringLiteral("BM_CK"), QStringLiteral("默认仓库(门店)"));
    });
    rs.onSetText({QStringLiteral("PrintFormatDJ"), QStringLiteral("PrintFormatBB")},
                 [this](RecordSet& set, const FieldChange& c) {
                     const QString v = c.newValue.toString().trimmed();
                     // Clearing the field is refused as well, since an empty text is neither "1"
                     // nor "2".
                     if (v != QLatin1String("1") && v != QLatin1String("2")) {
                         warn(QStringLiteral("打印格式只能是1(自定义)或2(全局)！"));
                         return Verdict::refuse();
                     }
                     return set.setValue(c.row, c.field, v) ? Verdict::accept() : Verdict::refuse();
                 });
    setCategory(TreeDatum::InUseRoot, QStringLiteral("所属部门"));
}

// Derives the boxes of all rows from their formats, because a reload brings only the format
// fields. For a stored "1" or "2" the box handlers write the same format back.
void EmployeeList::showFormatBoxes()
{
    RecordSet& rs = records();
    // Without the box fields in the record set there is nothing to fill.
    if (rs.fieldIndex(QStringLiteral("DJ_ZDY")) < 0)
        return;
    for (int row = 0; row < rs.rowCount(); ++row) {
        for (const FormatBoxes& b : kFormatBoxes) {
            // Read once before either box is set, because setting a box runs a handler that writes
            // the format field.
            const QString v = rs.row(row).text(QString::fromLatin1(b.field));
            rs.setValue(row, QString::fromLatin1(b.own), flagText(v == QLatin1String("1")));
            rs.setValue(row, QString::fromLatin1(b.global), flagText(v == QLatin1String("2")));
        }
    }
}

QList<ListRow> EmployeeList::positionChoices()
{
    QList<ListRow> out;
    db::Query q = m_db.query(QStringLiteral("select BM,MC from BM_ZW where QY_FLAG='T' order by BM"));
    while (q.next()) {
        ListRow r;
        r.code = q.value(0).toString();
        // Positions have no levels, so the shown name and the plain name are the same.
        r.name = r.plainName = q.value(1).toString();
        out << r;
    }
    return out;
}

// m_state is a copy taken when the list was built; later changes to the caller's login state do
// not show here.
QList<ListRow> EmployeeList::warehouseChoices()
{
    LoginState state = m_state; // the list fills in defaults the employee window does not keep
    return openWarehouseList(m_db, state, ListMode::Unfiltered);
}

QString EmployeeList::proposeCode(int newRow)
{
    const QString code = CategorisedList::proposeCode(newRow);
    const int width = records().field(QStringLiteral("BM")).width;
    // A code of exactly the field's width still passes. With a width of 4, department "0101" would
    // get "010101" as its first code, six characters, and the warning appears instead.
    if (width > 0 && code.size() > width) {
        warn(QStringLiteral("部门[") + category() + QStringLiteral("]下的员工编码[") + code
             + QStringLiteral("]超过了编码的长度") + QString::number(width)
             + QStringLiteral("位，请输入不超过") + QString::number(width) + QStringLiteral("位的编码！"));
        // The row check refuses an empty code, so the row cannot be saved until the user has typed
        // one.
        return {};
    }
    return code;
}

SqlCondition EmployeeList::searchCondition(const QString& label, const QString& text) const
{
    // An empty text gives an empty condition, not a pattern.
    if (text.isEmpty())
        return {};
    const db::Dialect& d = m_db.dialect();
    const QVariant pattern = db::Dialect::likePattern(text);
    // A known label searches its one field and binds the pattern once.
    for (const auto& [l, field] : kSearch) {
        if (label == QString::fromUtf8(l))
            return {d.likeCi(QString::fromLatin1(field)), {pattern}};
    }
    // Any other label searches three fields, and the pattern is bound once per placeholder. The
    // parts are joined by bare "or", so whoever adds an "and" has to bracket the whole.
    return {d.likeCi(QStringLiteral("BM")) + QStringLiteral(" or ") + d.likeCi(QStringLiteral("MC"))
                + QStringLiteral(" or ") + d.likeCi(QStringLiteral("DLMC")),
            {pattern, pattern, pattern}};
}

// The departments are kept in BM_BM; one child found there is enough.
bool EmployeeList::hasSubCategories(const QString& code)
{
    return !loadChildCategories(m_db, QStringLiteral("BM_BM"), code, 1).isEmpty();
}

void EmployeeList::fillNewRow(int row)
{
    CategorisedList::fillNewRow(row);
    RecordSet& rs = records();
    // Both formats start as "2", the global one, so a new row satisfies the rule that a format is
    // "1" or "2".
    rs.setValue(row, QStringLiteral("PrintFormatDJ"), QStringLiteral("2"));
    rs.setValue(row, QStringLiteral("PrintFormatBB"), QStringLiteral("2"));
}

QString EmployeeList::rowProblem(int row)
{
    // The code is tested first, so with both fields empty the message names the code. Returning an
    // empty string lets the row pass.
    const RecordRow r = records().row(row);
    if (r.text(QStringLiteral("BM")).isEmpty())
        return missingFieldText(QStringLiteral("编码"), true);
    if (r.text(QStringLiteral("DLMC")).isEmpty())
        return missingFieldText(QStringLiteral("登录名称"), true);
    return {};
}

} // namespace lc
