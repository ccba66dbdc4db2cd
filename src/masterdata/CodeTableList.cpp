/*
 * Runs an editable list over one table keyed by BM. The constructor turns the spec into field
 * definitions and record-set hooks, which check typed codes, derive pinyin, fill new rows and
 * guard deletes. Edits stay in the record set until a save, which asks for write permission,
 * checks the rows and then writes. Derived lists adapt this by overriding steps such as
 * proposeCode, fillNewRow and rowProblem, which the hooks and checks call.
 */
#include "masterdata/CodeTableList.h"

#include "core/Codes.h"
#include "core/Interaction.h"
#include "core/Lookups.h"
#include "core/db/Database.h"
#include "core/db/DbError.h"
#include "core/db/Transaction.h"

#include <QMap>

namespace lc {

namespace {


} // namespace

// For the label 编码, plain gives "当前行[编码]还没有填呢！"; otherwise 的 follows 当前行.
QString missingFieldText(const QString& label, bool plain)
{
    return (plain ? QStringLiteral("当前行[") : QStringLiteral("当前行的[")) + label + QStringLiteral("]还没有填呢！");
}

Verdict checkTypedCode(db::Database& db, Interaction& ui, RecordSet& rows, int row, const QString& table,
                       const QString& code)
{
    // An empty code is refused here without a message.
    if (code.isEmpty())
        return Verdict::refuse();
    if (codeExists(db, table, code, &ui))
        return Verdict::refuse();
    // Another row of the list (not saved yet) may hold it too: the save
    // would fail on the key, so it is refused now.
    for (int i = 0; i < rows.rowCount(); ++i) {
        if (i != row && rows.row(i).text(QStringLiteral("BM")) == code) {
            ui.message(kPromptCaption, QStringLiteral("该编码已存在!"), MsgIcon::Warning);
            return Verdict::refuse();
        }
    }
    return Verdict::accept();
}

CodeTableList::CodeTableList(db::Database& db, Interaction& ui, CodeTableSpec spec)
    : m_db(db), m_ui(ui), m_spec(std::move(spec)), m_records(std::make_unique<RecordSet>(&ui))
{
    RecordSet& rs = *m_records;
    rs.setUpdateTable(m_spec.table, {QStringLiteral("BM")});
    // The fields' definitions: titles, check boxes, widths, hidden ones.
    QMap<QString, RecordField> defs;
    // Settings for one field come from several spec lists and meet in one entry. The upper-case
    // key makes "jp" and "JP" the same field; without it a field could be defined twice, each time
    // with half its settings.
    auto def = [&defs](const QString& name) -> RecordField& {
        RecordField& f = defs[name.toUpper()];
        f.name = name;
        return f;
    };
    for (const auto& [field, label] : std::as_const(m_spec.labels))
        def(field).label = label;
    for (const QString& field : std::as_const(m_spec.hiddenFields))
        def(field).visible = false;
    for (const QString& field : std::as_const(m_spec.flagFields))
        def(field).type = FieldType::Flag;
    for (const auto& [field, width] : std::as_const(m_spec.widths))
        def(field).displayWidth = width;
    for (const RecordField& f : std::as_const(defs))
        rs.defineField(f);
    for (const QString& field : std::as_const(m_spec.twoDecimalFields))
        rs.setDisplayFormat(field, QStringLiteral("0.00"));
    // The handler stores the trimmed code itself, so typing " 05 " is checked and kept as "05".
    rs.onSetText({QStringLiteral("BM")}, [this](RecordSet& set, const FieldChange& c) {
        const QString code = c.newValue.toString().trimmed();
        const Verdict v = checkTypedCode(m_db, m_ui, set, c.row, m_spec.table, code);
        if (!v.accepted())
            return v;
        // A code too long for the column is refused by the set (with its message).
        return set.setValue(c.row, c.field, code) ? Verdict::accept() : Verdict::refuse();
    });
    if (m_spec.hasPinyin) {
        // Each name change overwrites JP, including initials typed by hand.
        rs.afterChange({QStringLiteral("MC")}, [this](RecordSet& set, const FieldChange& c) {
            set.setValue(c.row, QStringLiteral("JP"), getPinyinInitials(&m_db, c.newValue.toString()));
        });
    }
    // fillNewRow comes last, so an override finds the code and the flag already set and may
    // replace them.
    rs.afterInsert([this](RecordSet& set, int row) {
        set.setValue(row, QStringLiteral("BM"), proposeCode(row));
        if (set.fieldIndex(QStringLiteral("QY_FLAG")) >= 0) // tables without the flag: BM_TCBL
            set.setValue(row, QStringLiteral("QY_FLAG"), QStringLiteral("T"));
        fillNewRow(row);
    });
    // mayDelete is asked first, so without permission no use check queries the database or shows
    // its message.
    rs.beforeDelete([this](RecordSet&, int row) {
        return !mayDelete(row) || isUsed(row) ? Verdict::refuse() : Verdict::accept();
    });
}

CodeTableList::~CodeTableList() = default;

void CodeTableList::open()
{
    // The order is more than display: lastCode takes the last row as the base for the next code.
    m_records->open(m_db, QStringLiteral("select * from ") + db::Dialect::checkedIdentifier(m_spec.table)
                              + QStringLiteral(" order by BM"));
}

// The new row is already in the list when its code is proposed, so it must be skipped: with "01",
// "02" and a new row at index 2, the result is "02". With no other row it is empty.
QString CodeTableList::lastCode(int skip) const
{
    for (int i = m_records->rowCount() - 1; i >= 0; --i) {
        if (i != skip)
            return m_records->row(i).text(QStringLiteral("BM"));
    }
    return {};
}

// Unsaved rows count too, so a second added row continues from the code of the first.
QString CodeTableList::proposeCode(int newRow)
{
    return getNextCode(m_db, lastCode(newRow), QStringLiteral("*"), m_spec.firstCode, CodeFilter::None,
                       m_spec.table);
}

void CodeTableList::fillNewRow(int) {}

int CodeTableList::addRow()
{
    return m_records->appendRow();
}

bool CodeTableList::deleteRow(int row)
{
    return m_records->deleteRow(row);
}

bool CodeTableList::isUsed(int row)
{
    const RecordRow r = m_records->row(row);
    if (r.state() == RowState::Inserted)
        return false; // never saved: nothing can refer to it
    for (const CodeUse& use : std::as_const(m_spec.uses)) {
        // Other tables refer to the saved value, not to a pending edit: a row saved as "05" and
        // changed to "07" is looked up as "05".
        const QVariant value = r.originalValue(use.byName ? QStringLiteral("MC") : QStringLiteral("BM"));
        if (value.toString().isEmpty())
            continue;
        // A use without a table names just a column; isCodeInUse does that search and gets the ui
        // for its message.
        if (use.table.isEmpty()) {
            if (isCodeInUse(m_db, use.column, value, m_spec.useLabel, &m_ui))
                return true;
            continue;
        }
        // A table or column that this database lacks counts as no use, instead of failing the
        // query.
        if (!m_db.tableExists(use.table) || !m_db.column(use.table, use.column))
            continue;
        const QString sql = QStringLiteral("select 1 from ") + db::Dialect::checkedIdentifier(use.table)
            + QStringLiteral(" where ") + db::Dialect::checkedIdentifier(use.column) + QStringLiteral("=?")
            + m_db.dialect().limit(1);
        if (m_db.scalar(sql, {value}).isNull())
            continue;
        const QString displayName = m_db.scalar(QStringLiteral("select DisplayName from GG_TB_ZB where ")
                                                    + m_db.dialect().equalsCi(QStringLiteral("TableName")),
                                                {use.table})
                                        .toString();
        m_ui.message(kPromptCaption,
                     QStringLiteral("该[") + m_spec.useLabel + QStringLiteral("]在[")
                         + (displayName.isEmpty() ? use.table : displayName) + QStringLiteral("]中已使用，不能删除！"),
                     MsgIcon::Warning);
        return true;
    }
    return false;
}

QString CodeTableList::rowProblem(int row)
{
    if (m_records->row(row).text(QStringLiteral("BM")).isEmpty())
        return missingFieldText(QStringLiteral("编码"), true);
    return {};
}

void CodeTableList::warn(const QString& text)
{
    m_ui.message(kPromptCaption, text, MsgIcon::Warning);
}

bool CodeTableList::save()
{
    if (!mayWrite())
        return false;
    if (!checkRows())
        return false;
    return m_records->save();
}

// Runs the same checks as save(), so a row problem is still reported; the difference lies in the
// flag passed to the record set.
bool CodeTableList::saveQuietly()
{
    if (!mayWrite() || !checkRows())
        return false;
    return m_records->save(true);
}

// Stops at the first problem and makes that row current, so the user lands where the value is
// missing.
bool CodeTableList::checkRows()
{
    RecordSet& rs = *m_records;
    for (int i = 0; i < rs.rowCount(); ++i) {
        const QString problem = rowProblem(i);
        if (!problem.isEmpty()) {
            rs.setCurrentRow(i);
            warn(problem);
            return false;
        }
    }
    return true;
}

bool CodeTableList::regeneratePinyin()
{
    if (!m_spec.hasPinyin)
        return false;
    if (!mayWrite())
        return false;
    if (!m_ui.ask(QStringLiteral("提示"), QStringLiteral("您确信要重新生成简拼吗？"), false, MsgIcon::Question))
        return false;
    // The write below covers other pending edits too, so the rows must pass the save checks first.
    if (!checkRows())
        return false;
    RecordSet& rs = *m_records;
    const int current = rs.currentRow();
    for (int i = rs.rowCount() - 1; i >= 0; --i)
        rs.setValue(i, QStringLiteral("JP"), getPinyinInitials(&m_db, rs.row(i).text(QStringLiteral("MC"))));
    rs.setCurrentRow(current);
    try {
        db::Transaction tx(m_db);
        rs.writeChanges();
        tx.commit();
    } catch (const db::DbError& e) {
        warn(QStringLiteral("生成简拼失败！原因：") + e.message());
        return false;
    } catch (const RecordSetError& e) {
        warn(QStringLiteral("生成简拼失败！原因：") + e.message());
        return false;
    }
    // Reached only after the commit; on failure the rows keep their new initials as pending
    // changes.
    rs.acceptChanges();
    m_ui.message(kPromptCaption, QStringLiteral("生成简拼成功！"), MsgIcon::Information);
    return true;
}

// True means the caller may go on. Answering yes returns the result of save(), so a failed save
// holds the caller back; otherwise the edits are discarded.
bool CodeTableList::settlePending()
{
    if (!hasPendingChanges())
        return true;
    if (offersSave()
        && m_ui.ask(QStringLiteral("提示"), QStringLiteral("数据没有保存，现在保存吗？"), false, MsgIcon::Question))
        return save();
    records().rejectChanges();
    return true;
}

// Only asks: nothing is saved or discarded here, whatever the answer.
bool CodeTableList::confirmClose()
{
    if (!hasPendingChanges())
        return true;
    return m_ui.ask(QStringLiteral("提示"), m_spec.closeQuestion, false, MsgIcon::Question);
}

} // namespace lc
