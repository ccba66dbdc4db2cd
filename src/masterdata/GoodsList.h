#pragma once
// The goods list of the goods window (BM_SP): the list's condition from the
// category node, the in-use filter and the search; the code proposal of a
// new row; every rule of a typed field; the save walk; the delete check;
// the attribute and brand mapping after an import; row copy and paste.

#include "core/PagedList.h"
#include "masterdata/CategorisedList.h"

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

class GoodsList : public CategorisedList {
public:
    GoodsList(db::Database& db, LoginState& state, Interaction& ui);

    // The barcode library consulted when a 13-digit barcode is typed
    // (barcodeLibraryPath); empty: none.
    void setBarcodeLibrary(const QString& path) { m_barcodeLibrary = path; }
    // The window that owns the pickers (may be null).
    void setPickerOwner(QWidget* owner) { m_owner = owner; }

    // --- the list ---------------------------------------------------------------

    // The category, the search, the page query and the question before a
    // reload are CategorisedList's.

    // "不显示停用商品".
    void setHideDisabled(bool hide) { m_hideDisabled = hide; }
    bool hideDisabled() const { return m_hideDisabled; }
    // --- rows --------------------------------------------------------------------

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

    // While importing (beginImport/endImport, the base's) a new row only
    // takes the category and QY_FLAG 'T'; after an import that added rows
    // every row's attribute name maps to its letter and every brand name to
    // its code.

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
    void fillNewRow(int row) override;
    SqlCondition baseCondition() const override;
    SqlCondition searchCondition(const QString& label, const QString& text) const override;
    QStringList queryFields() const override { return listFields(); }
    bool hasSubCategories(const QString& code) override;
    void importEnded() override;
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
    bool m_hideDisabled = true;
    QVariantList m_copied; // values of fields 1..n-1
};

} // namespace lc
