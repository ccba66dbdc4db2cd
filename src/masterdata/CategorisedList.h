#pragma once
// A master-data list over a category tree (goods by BM_SPLB, partners by
// BM_DWLB): the node chosen in the tree, the search, the page query, the
// question about unsaved rows before another page, the refusals of a new
// row under a node that is no lowest category, the code proposal (the
// category's code + a serial), and the import mode in which a new row only
// takes its category. A list derives from it and adds its fields' rules.

#include "core/Codes.h"
#include "core/PagedList.h"
#include "masterdata/CodeTableList.h"

namespace lc {

struct RecordField;

// The definition of one grid column of a list: name, label, width in digits
// (0: by type), visibility; fields named *_FLAG are 'T'/'F' check boxes.
RecordField listColumn(const char* name, const char* label, int width, bool visible = true);

class CategorisedList : public CodeTableList {
public:
    // spec.firstCode is the serial of the first row of a category ("0001").
    CategorisedList(db::Database& db, Interaction& ui, CodeTableSpec spec);

    // Whether a tree datum names a real category (not a root, an
    // uncategorised node or a command node).
    static bool isRealCategory(const QString& datum);

    // --- the list ----------------------------------------------------------------

    // The node chosen in the tree: its datum (TreeDatum: "%" the root, "??"
    // and "@@" the uncategorised nodes, else a category code) and its
    // caption (named by the refusals of a new row).
    void setCategory(const QString& datum, const QString& caption);
    const QString& category() const { return m_category; }
    const QString& categoryCaption() const { return m_categoryCaption; }
    // The search: a label of the search bar and its text (a value, never SQL).
    void setSearch(const QString& label, const QString& text);
    const QString& searchLabel() const { return m_searchLabel; }
    const QString& searchText() const { return m_searchText; }

    // The page query: the table in code order, the list's own condition,
    // the category's rows and those of its sub-categories, the search.
    PagedQuery listQuery() const;
    // Opens page state.pageNo (openPagedRecordSet). Throws db::DbError.
    virtual void openPage(PageState& state);
    // The same with page 1 shown before the list is counted
    // (openPagedRecordSetCountingApart); for lists that open their pages
    // as this class does (not the pickers, which open their own).
    [[nodiscard]] std::unique_ptr<db::ApartRead> openPageCountingApart(PageState& state, PagesCounted counted);
    // The whole list (no paging), read in steps as it is scrolled.
    void open() override;

    // --- rows ---------------------------------------------------------------------

    // Whether a new row can be added under the chosen node; false after
    // the refusal: a root or uncategorised node ("请先在左侧窗口中选择
    // 具体的[...]！"), a category with sub-categories ("请先在左侧窗口中选择
    // [...]的最下一级类别！"). Always true while importing.
    bool canAddRow();

    // Around an import: a new row then only takes the category and
    // QY_FLAG 'T'; endImport calls importEnded when rows were added.
    void beginImport();
    void endImport();
    bool isImporting() const { return m_importing; }

protected:
    // The list's own condition (kind, in-use rows ...); none by default.
    virtual SqlCondition baseCondition() const { return {}; }
    // The search condition of label and text (bound values).
    virtual SqlCondition searchCondition(const QString& label, const QString& text) const = 0;
    // The fields the page reads; empty: all.
    virtual QStringList queryFields() const { return {}; }
    // Whether a category has sub-categories.
    virtual bool hasSubCategories(const QString& code) = 0;
    // After an import added rows.
    virtual void importEnded() {}
    // How the code proposal finds the category's rows (by the category column).
    virtual CodeFilter codeFilter() const { return CodeFilter::Category; }

    // The category's code + the next serial, seeded by the last row of the
    // list (so several unsaved rows count on); nothing while importing or
    // under a node that is no category.
    QString proposeCode(int newRow) override;
    // LB from the chosen category (a real one).
    void fillNewRow(int row) override;

private:
    QString m_category = QStringLiteral("%");
    QString m_categoryCaption;
    QString m_searchLabel;
    QString m_searchText;
    bool m_importing = false;
    int m_rowsBeforeImport = 0;
};

} // namespace lc
