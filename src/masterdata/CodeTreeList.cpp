/*
 * Lists and saves the children of one node of a code tree. setParent only notes the node and its
 * level, so open has to be called after it before the rows match. The query, the proposed code,
 * the defaults of a new row and the prefix check all read that same pair. A save runs the row
 * check first, then brings the levels into line and writes.
 */
#include "masterdata/CodeTreeList.h"

#include "core/Codes.h"
#include "core/db/Database.h"

namespace lc {

CodeTreeList::CodeTreeList(db::Database& db, Interaction& ui, CodeTableSpec spec)
    : CodeTableList(db, ui, std::move(spec))
{
}

void CodeTreeList::setParent(const QString& parentCode, int level)
{
    m_parent = parentCode.isEmpty() ? QStringLiteral("*") : parentCode;
    m_level = level;
}

void CodeTreeList::open()
{
    records().open(m_db,
                   QStringLiteral("select * from ") + db::Dialect::checkedIdentifier(m_spec.table)
                       + QStringLiteral(" where FL=? order by BM"),
                   {m_parent});
}

QString CodeTreeList::proposeCode(int newRow)
{
    QString seed = lastCode(newRow);
    // Below the top level a last code without the parent's prefix is dropped, so a stray code does
    // not start the count.
    if (m_parent != QLatin1String("*") && !seed.startsWith(m_parent))
        seed.clear();
    return getNextCode(m_db, seed, m_parent, m_spec.firstCode, CodeFilter::Parent, m_spec.table);
}

void CodeTreeList::fillNewRow(int row)
{
    records().setValue(row, QStringLiteral("FL"), m_parent);
    records().setValue(row, QStringLiteral("CC"), qint64(m_level));
}

QString CodeTreeList::rowProblem(int row)
{
    const QString code = records().row(row).text(QStringLiteral("BM"));
    // The last problem that applies is the one shown.
    QString problem;
    // An empty code under parent "01" fails here too, but the next test replaces the message.
    if (m_parent != QLatin1String("*") && code.left(m_parent.size()) != m_parent)
        problem = QStringLiteral("当前行[编码]的前") + QString::number(m_parent.size()) + QStringLiteral("位必须是[")
            + m_parent + QStringLiteral("]！");
    if (code.isEmpty())
        problem = missingFieldText(QStringLiteral("编码"), true);
    if (code == QLatin1String("*"))
        problem = QStringLiteral("当前行[编码]不能为[*]！");
    return problem;
}

bool CodeTreeList::save()
{
    if (!mayWrite())
        return false;
    if (!checkRows())
        return false;
    RecordSet& rs = records();
    for (int i = 0; i < rs.rowCount(); ++i) {
        // Rows whose level is already right are not written to; the null test fills an empty CC
        // even at level 0.
        if (rs.row(i).isNull(QStringLiteral("CC")) || rs.row(i).integer(QStringLiteral("CC")) != m_level)
            rs.setValue(i, QStringLiteral("CC"), qint64(m_level));
    }
    return rs.save();
}

bool CodeTreeList::hasChildren(int row, const QString& refusal)
{
    const RecordRow r = records().row(row);
    if (r.state() == RowState::Inserted)
        return false;
    // Children hold the stored code in FL, so an unsaved edit of BM must not be searched for.
    const QString code = r.originalValue(QStringLiteral("BM")).toString();
    const QVariant child = m_db.scalar(QStringLiteral("select 1 from ") + db::Dialect::checkedIdentifier(m_spec.table)
                                           + QStringLiteral(" where FL=?") + m_db.dialect().limit(1),
                                       {code});
    if (child.isNull())
        return false;
    warn(refusal);
    return true;
}

} // namespace lc
