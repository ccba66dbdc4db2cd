/*
 * Lists the rows of a code table that belong to the category chosen in a tree, and keeps new rows
 * under a lowest category. setCategory() and setSearch() only store the choice; nothing is read
 * until openPage(), openPageCountingApart() or open() builds listQuery() from it. The insert hook
 * asks canAddRow(), while proposeCode() and fillNewRow() work from the same stored category.
 * Between beginImport() and endImport() the insert check and the code proposal stand aside.
 */
#include "masterdata/CategorisedList.h"

#include "core/CodeTree.h"
#include "core/Codes.h"
#include "core/Interaction.h"
#include "core/RecordSet.h"

namespace lc {

CategorisedList::CategorisedList(db::Database& db, Interaction& ui, CodeTableSpec spec)
    : CodeTableList(db, ui, std::move(spec))
{
    // The category comes from the tree, never typed.
    records().setReadOnly(m_spec.categoryField, true);
    // canAddRow() has already shown its own message, so the refusal carries none.
    records().beforeInsert([this](RecordSet&, int) { return canAddRow() ? Verdict::accept() : Verdict::refuse(); });
}

// Anything that is none of the tree's markers counts as real; the table is not asked whether the
// code exists.
bool CategorisedList::isRealCategory(const QString& datum)
{
    return !datum.isEmpty() && datum != TreeDatum::InUseRoot && datum != TreeDatum::AllRoot
        && datum != TreeDatum::NoCategory && datum != TreeDatum::PercentCategory
        && datum != TreeDatum::AddNewCode && datum != TreeDatum::RefreshTreeView;
}

void CategorisedList::setCategory(const QString& datum, const QString& caption)
{
    m_category = datum.isEmpty() ? TreeDatum::InUseRoot : datum;
    m_categoryCaption = caption;
}

void CategorisedList::setSearch(const QString& label, const QString& text)
{
    m_searchLabel = label;
    m_searchText = text;
}

PagedQuery CategorisedList::listQuery() const
{
    PagedQuery q;
    q.table = m_spec.table;
    q.keyField = QStringLiteral("BM");
    q.fields = queryFields();
    q.where = baseCondition() && categoryCondition(m_db.dialect(), m_spec.categoryField, m_category)
        && searchCondition(m_searchLabel, m_searchText);
    return q;
}

void CategorisedList::openPage(PageState& state)
{
    // Again here: a list defining its fields after this class's constructor
    // replaced the definition that made the category read-only.
    records().setReadOnly(m_spec.categoryField, true);
    openPagedRecordSet(records(), m_db, listQuery(), state);
}

std::unique_ptr<db::ApartRead> CategorisedList::openPageCountingApart(PageState& state, PagesCounted counted)
{
    records().setReadOnly(m_spec.categoryField, true);
    return openPagedRecordSetCountingApart(records(), m_db, listQuery(), state, std::move(counted));
}

void CategorisedList::open()
{
    PageState whole;
    openPage(whole);
}

bool CategorisedList::canAddRow()
{
    if (m_importing)
        return true;
    if (!isRealCategory(m_category)) {
        warn(QStringLiteral("请先在左侧窗口中选择具体的[") + m_categoryCaption + QStringLiteral("]！"));
        return false;
    }
    // Comes after the marker test, so the derived list's look-up is given category codes only.
    if (hasSubCategories(m_category)) {
        warn(QStringLiteral("请先在左侧窗口中选择[") + m_categoryCaption + QStringLiteral("]的最下一级类别！"));
        return false;
    }
    return true;
}

QString CategorisedList::proposeCode(int newRow)
{
    if (m_importing || !isRealCategory(m_category))
        return {};
    // The last row seeds the serial, so several new rows count on; a row of
    // another category (a search across codes) does not.
    QString seed = lastCode(newRow);
    // With category "0102", a last row "0103005" drops the seed, while "0102005" keeps it and the
    // serial goes on from there.
    if (!seed.startsWith(m_category))
        seed.clear();
    return getNextCode(m_db, seed, m_category, m_spec.firstCode, codeFilter(), m_spec.table);
}

void CategorisedList::fillNewRow(int row)
{
    if (isRealCategory(m_category))
        records().setValue(row, m_spec.categoryField, m_category);
}

void CategorisedList::beginImport()
{
    m_importing = true;
    // Kept so that endImport() can tell whether the import changed the number of rows.
    m_rowsBeforeImport = records().rowCount();
}

void CategorisedList::endImport()
{
    // Cleared before importEnded() is called, so whatever that does runs under the normal rules
    // for new rows again.
    m_importing = false;
    if (records().rowCount() != m_rowsBeforeImport)
        importEnded();
}

RecordField listColumn(const char* name, const char* label, int width, bool visible)
{
    RecordField def;
    def.name = QString::fromLatin1(name);
    def.label = QString::fromUtf8(label);
    def.displayWidth = width;
    def.visible = visible;
    if (def.name.endsWith(QLatin1String("_FLAG")))
        def.type = FieldType::Flag;
    return def;
}

} // namespace lc
