#pragma once
// The goods list of the goods window (BM_SP): the list's condition from the
// category node, the in-use filter and the search; the code proposal of a
// new row; every rule of a typed field; the save walk; the delete check;
// the attribute and brand mapping after an import; row copy and paste.

#include "core/PagedList.h"
#include "masterdata/CodeTableList.h"

#include <QVariantList>

class QWidget;

namespace lc {

struct LoginState;

// One goods attribute: its letter (SXBM) and its name (SXMC).
struct GoodsAttribute {
    QString code;
    QString name;
};
// S 手机, P 配件, T 机套, K 卡号, F 费用, Q 其它.
const QList<GoodsAttribute>& goodsAttributes();
// The letter of an attribute name as an imported sheet writes it: the six
// names, and the older 套类 (T) and 卡类 (K); empty for any other text.
QString attributeCodeOfImportedName(const QString& name);

class GoodsList : public CodeTableList {
public:
    GoodsList(db::Database& db, LoginState& state, Interaction& ui);

    // The barcode library consulted when a 13-digit barcode is typed
    // (barcodeLibraryPath); empty: none.
    void setBarcodeLibrary(const QString& path) { m_barcodeLibrary = path; }
    // The window that owns the pickers (may be null).
    void setPickerOwner(QWidget* owner) { m_owner = owner; }

    // --- the list ---------------------------------------------------------------

    // The category node chosen in the tree: its datum (TreeDatum: "%" the
    // root, "??" and "@@" the uncategorised nodes, else a category code) and
    // its caption (named by the refusals of a new row).
    void setCategory(const QString& datum, const QString& caption);
    const QString& category() const { return m_category; }
    // "不显示停用商品".
    void setHideDisabled(bool hide) { m_hideDisabled = hide; }
    bool hideDisabled() const { return m_hideDisabled; }
    // The search: a label of goodsSearchLabels(0) and its text.
    void setSearch(const QString& label, const QString& text);

    // The page query of the list: BM_SP in code order, the category's
    // goods and those of its sub-categories, the in-use filter, the search.
    PagedQuery listQuery() const;
    // The whole list (no paging), read in steps as it is scrolled.
    void open() override;

    // --- rows --------------------------------------------------------------------

    // Whether a new row can be added under the chosen node; false after
    // the refusal: the root or an uncategorised node ("请先在左侧窗口中选择
    // 具体的[...]！"), a category with sub-categories ("请先在左侧窗口中选择
    // [...]的最下一级类别！").
    bool canAddRow();

    // deleteRow() (the base's) keeps a saved row whose code a table with a
    // SPBM column still holds.

    // tbSave (the base's save): needs the other right SPTZ; the walk stops
    // at the first row without 商品编码, else 商品属性, else 类别.

    // The look-up picker of the grid's ellipsis buttons on PZMC, CDMC,
    // PPMC and JLDW: stores the chosen name (and for PPMC the code). False
    // when cancelled or the field has no picker.
    bool pickFor(int row, const QString& field);
    // "供货商" picker button: any supplier into GHSBM/GHSMC.
    bool pickSupplier(int row);
    // "赠品促销方案" picker button.
    bool pickPromotion(int row);
    // The name of the row's promotion (empty without one).
    QString promotionName(int row);

    // --- import ----------------------------------------------------------------------

    // Around the import dialog: while importing a new row only takes the
    // category (not the root's) and QY_FLAG 'T'. endImport maps every
    // row's attribute name to its letter and every brand name to its code
    // when rows were added.
    void beginImport();
    void endImport();
    bool isImporting() const { return m_importing; }

    // --- copy and paste --------------------------------------------------------------

    // Copies every field of the row but BM.
    void copyRow(int row);
    bool canPaste() const { return !m_copied.isEmpty(); }
    // Writes the copied values into the row without the typing rules; the
    // barcode is not pasted (a barcode belongs to one goods item).
    void pasteRow(int row);

    // The fields of the list in grid order (BM first, then the rest as the
    // copy buffer takes them).
    static QStringList listFields();
    // The grid titles.
    static QString fieldLabel(const QString& field);

    // The attribute remembered for the first new row of an empty list.
    static GoodsAttribute defaultAttribute() { return {QStringLiteral("S"), QStringLiteral("手机")}; }

protected:
    // The other right SPTZ.
    bool mayWrite() override;
    QString proposeCode(int newRow) override;
    void fillNewRow(int row) override;
    QString rowProblem(int row) override;

private:
    Verdict lookUpName(RecordSet& set, const FieldChange& c, const QString& table, const QString& title);
    Verdict lookUpBrand(RecordSet& set, const FieldChange& c);
    Verdict lookUpUnit(RecordSet& set, const FieldChange& c);
    Verdict lookUpPromotion(RecordSet& set, const FieldChange& c);
    Verdict lookUpSupplier(RecordSet& set, const FieldChange& c);
    Verdict typeAttribute(RecordSet& set, const FieldChange& c);
    Verdict typeBarcode(RecordSet& set, const FieldChange& c);

    LoginState& m_state;
    QWidget* m_owner = nullptr;
    QString m_barcodeLibrary;
    QString m_category = QStringLiteral("%");
    QString m_categoryCaption = QStringLiteral("商品类别");
    bool m_hideDisabled = true;
    QString m_searchLabel;
    QString m_searchText;
    bool m_importing = false;
    int m_rowsBeforeImport = 0;
    QVariantList m_copied; // values of fields 1..n-1
};

} // namespace lc
