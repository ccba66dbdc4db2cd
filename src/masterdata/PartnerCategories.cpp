/*
 * Lists and numbers the partner categories of one kind under one parent, leaving the rest of the
 * editing to the shared category list. The kind filters the query, is stamped on new rows and
 * leads top-level codes, so setKind() belongs before open().
 */
#include "masterdata/PartnerCategories.h"

#include "core/Codes.h"
#include "core/RecordSet.h"

namespace lc {

namespace {

CodeTableSpec partnerCategorySpec()
{
    CodeTableSpec s;
    s.table = QStringLiteral("BM_DWLB");
    s.caption = QStringLiteral("往来单位类别");
    s.firstCode = QStringLiteral("01");
    s.hasPinyin = false;
    s.labels = {{QStringLiteral("BM"), QStringLiteral("编码")},
                {QStringLiteral("MC"), QStringLiteral("名称")},
                {QStringLiteral("QY_FLAG"), QStringLiteral("启用")}};
    s.hiddenFields = {QStringLiteral("FL"), QStringLiteral("CC"), QStringLiteral("LX")};
    s.widths = {{QStringLiteral("BM"), 10}, {QStringLiteral("MC"), 20}};
    return s;
}

} // namespace

PartnerCategories::PartnerCategories(db::Database& db, Interaction& ui)
    : CategoryCodeList(db, ui, partnerCategorySpec())
{
}

void PartnerCategories::open()
{
    records().open(m_db, QStringLiteral("select * from BM_DWLB where LX=? and FL=? order by BM"), {m_kind, m_parent});
}

QString PartnerCategories::proposeCode(int newRow)
{
    if (m_parent != QLatin1String("*"))
        return CategoryCodeList::proposeCode(newRow);
    // For kind 1 a last code of 103 serves as the seed, while 205 belongs to another kind and is
    // dropped, leaving the kind prefix and the first code to start from.
    QString seed = lastCode(newRow);
    if (!seed.startsWith(QString::number(m_kind)))
        seed.clear();
    return getNextCode(m_db, seed, QString::number(m_kind), m_spec.firstCode, CodeFilter::Kind, m_spec.table);
}

void PartnerCategories::fillNewRow(int row)
{
    CategoryCodeList::fillNewRow(row);
    // Without LX the row would not come back from open(), which filters on it.
    records().setValue(row, QStringLiteral("LX"), m_kind);
}

QString PartnerCategories::usesOf(const QString& code)
{
    // One partner is enough to refuse, so the query stops at the first; null means none.
    const QVariant used = m_db.scalar(QStringLiteral("select 1 from BM_WLDW where LB=?") + m_db.dialect().limit(1),
                                      {code});
    return used.isNull() ? QString() : QStringLiteral("请先删除该类别所属的往来单位！");
}

} // namespace lc
