/*
 * Describes four code tables as data and leaves the editing to two list classes. orgTableSpec()
 * builds the description that both constructors hand to their base class, so captions, labels and
 * use checks differ by kind without further code. OrgTree adds the refusal text for an entry with
 * children, and OrgList adds the check that commission bands do not overlap. Both keep the kind so
 * that their overrides can tell which table they serve.
 */
#include "masterdata/OrgTables.h"

#include "core/RecordSet.h"
#include "engines/CommissionBands.h"

namespace lc {

namespace {

QString kBM = QStringLiteral("BM");
QString kMC = QStringLiteral("MC");

// A column looked for in every table of the dictionary.
CodeUse anywhere(const char* column)
{
    // The empty table name stands for the whole dictionary; a use in one known table names it
    // instead, as positions do with BM_YG.
    return CodeUse{QString(), QString::fromLatin1(column)};
}

} // namespace

CodeTableSpec orgTableSpec(OrgTable kind)
{
    // Settings shared by the four kinds come first; a case may overwrite them, as the commission
    // rates do with the first code.
    CodeTableSpec s;
    s.hasPinyin = false;
    s.firstCode = QStringLiteral("01");
    switch (kind) {
    case OrgTable::Warehouses:
        s.table = QStringLiteral("BM_CK");
        s.caption = QStringLiteral("仓库(门店)资料");
        s.useLabel = QStringLiteral("仓库");
        // Bills, stock rows and balances by CKBM; employees' default warehouse.
        s.uses = {anywhere("CKBM"), anywhere("MRCK")};
        s.labels = {{kBM, QStringLiteral("编码")}, {kMC, QStringLiteral("名称")}, {QStringLiteral("DZ"), QStringLiteral("地址")},
                    {QStringLiteral("DH"), QStringLiteral("电话")}, {QStringLiteral("LXR"), QStringLiteral("联系人")},
                    {QStringLiteral("QY_FLAG"), QStringLiteral("启用")}};
        s.hiddenFields = {QStringLiteral("FL"), QStringLiteral("CC"), QStringLiteral("DataFile"), QStringLiteral("XZ")};
        s.widths = {{kBM, 8}, {kMC, 24}, {QStringLiteral("DZ"), 36}, {QStringLiteral("DH"), 14}, {QStringLiteral("LXR"), 8}};
        break;
    case OrgTable::Departments:
        s.table = QStringLiteral("BM_BM");
        s.caption = QStringLiteral("部门资料");
        s.useLabel = QStringLiteral("部门");
        // Bill lines by department, employees and partners' contact department.
        s.uses = {anywhere("BMBM"), anywhere("SSBM"), anywhere("LLBM")};
        s.closeQuestion = QStringLiteral("数据没有保存，您确信要退出吗");
        s.labels = {{kBM, QStringLiteral("编码")}, {kMC, QStringLiteral("名称")}, {QStringLiteral("QY_FLAG"), QStringLiteral("启用")}};
        s.hiddenFields = {QStringLiteral("FL"), QStringLiteral("CC")};
        s.widths = {{kBM, 10}, {kMC, 30}};
        break;
    case OrgTable::Positions:
        s.table = QStringLiteral("BM_ZW");
        s.caption = QStringLiteral("职务资料");
        s.useLabel = QStringLiteral("职务");
        s.uses = {{QStringLiteral("BM_YG"), QStringLiteral("ZW")}};
        s.labels = {{kBM, QStringLiteral("编码")}, {kMC, QStringLiteral("名称")}, {QStringLiteral("QY_FLAG"), QStringLiteral("启用")}};
        s.widths = {{kBM, 6}, {kMC, 30}};
        break;
    case OrgTable::CommissionRates:
        s.table = QStringLiteral("BM_TCBL");
        s.caption = QStringLiteral("提成比例");
        s.firstCode = QStringLiteral("1");
        // This kind works without flag fields, so whatever a fresh spec holds is cleared.
        s.flagFields.clear();
        s.labels = {{kBM, QStringLiteral("编码")}, {kMC, QStringLiteral("名称")}, {QStringLiteral("SX"), QStringLiteral("利润上限")},
                    {QStringLiteral("XX"), QStringLiteral("利润下限")}, {QStringLiteral("BL"), QStringLiteral("提成比例(%)")}};
        s.twoDecimalFields = {QStringLiteral("SX"), QStringLiteral("XX"), QStringLiteral("BL")};
        s.widths = {{kBM, 6}, {kMC, 20}, {QStringLiteral("SX"), 12}, {QStringLiteral("XX"), 12}, {QStringLiteral("BL"), 12}};
        break;
    }
    return s;
}

OrgTree::OrgTree(db::Database& db, Interaction& ui, OrgTable kind) : CategoryCodeList(db, ui, orgTableSpec(kind)), m_kind(kind)
{
}

QString orgTreeTitle(OrgTable kind)
{
    // Kinds other than warehouses fall to the department wording, so this fits the two tree kinds
    // only.
    return kind == OrgTable::Warehouses ? QStringLiteral("仓库资料") : QStringLiteral("部门资料");
}

QString OrgTree::childrenRefusal() const
{
    return m_kind == OrgTable::Warehouses ? QStringLiteral("请先删除该仓库的下级仓库！")
                                          : QStringLiteral("请先删除该部门的下级部门！");
}

OrgList::OrgList(db::Database& db, Interaction& ui, OrgTable kind)
    : CodeTableList(db, ui, orgTableSpec(kind)), m_kind(kind)
{
}

QString OrgList::rowProblem(int row)
{
    // The base checks come first, so a row they refuse is reported before ranges are compared; for
    // positions they are the whole check.
    QString problem = CodeTableList::rowProblem(row);
    if (!problem.isEmpty() || m_kind != OrgTable::CommissionRates)
        return problem;
    auto band = [&](int r) {
        const RecordRow v = m_records->row(r);
        return CommissionBand{v.text(QStringLiteral("BM")), Decimal::fromVariant(v.value(QStringLiteral("SX"))),
                              Decimal::fromVariant(v.value(QStringLiteral("XX"))),
                              Decimal::fromVariant(v.value(QStringLiteral("BL")))};
    };
    // The row is compared with the others in memory, saved or not. A band from 0 to 10 and one
    // from 5 to 20 share 5 to 10, so the row is refused. Skipping r == row keeps a band from
    // clashing with itself.
    const CommissionBand own = band(row);
    for (int r = 0; r < m_records->rowCount(); ++r) {
        if (r == row)
            continue;
        // An empty first code means the two bands do not overlap. The first clash ends the search,
        // so the message names one pair.
        const auto [a, b] = overlappingBands({own, band(r)});
        if (!a.isEmpty())
            return QStringLiteral("提成比例[%1]与[%2]的利润范围重叠！").arg(a, b);
    }
    return {};
}

} // namespace lc
