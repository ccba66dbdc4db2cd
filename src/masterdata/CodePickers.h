#pragma once
// The rules of the master-data picker windows: the code-table picker (any
// simple code table, editable), the employee picker, the warehouse picker,
// the auxiliary-item picker and the colour picker (editable unless it is
// restricted to the colours in stock). The windows only show these lists
// and call the commands; every search is a filter on the rows in memory, so
// a typed search text never reaches SQL.

#include "core/Pickers.h"
#include "masterdata/CodeTableList.h"

#include <QString>

#include <memory>
#include <optional>

namespace lc {

class RecordSet;
struct LoginState;

// The search field of a picker's filter row: "全部", "编码", "名称" and the
// third one ("简拼" in the code and colour pickers, "登录名称" in the
// employee picker).
enum class PickSearchField { All, Code, Name, Third };

// The filter of the code and colour pickers: 全部 = the code begins with the
// text or the name or pinyin contains it; 编码 begins with; 名称, 简拼
// contain. Case is ignored; an empty text lets every row through. `also`
// (may be empty) must hold too.
RecordSet::Filter codePickFilter(PickSearchField field, const QString& text, RecordSet::Filter also = {});
// The employee picker's: every field is matched by "contains" (全部: code,
// name or login name).
RecordSet::Filter employeePickFilter(PickSearchField field, const QString& text);

// TFormChoiceYG's rows: BM, MC, DLMC and hidden SSBM of the enabled
// employees, ordered by code. With a warehouse only those without a default
// warehouse (MRCK empty or null) or whose MRCK begins with it; with a
// department only its own (SSBM equal). Values are bound.
std::unique_ptr<RecordSet> openEmployeePickList(const PickerContext& ctx, const EmployeeRequest& req);
// Adds the runtime field KCSL "库存数量" to colour rows (field BM) and fills
// it with the stock of `req.goods` in `req.warehouse` per colour (empty
// where there is none). Nothing without a warehouse.
void fillColourStock(const PickerContext& ctx, RecordSet& colours, const ColourRequest& req);

// The display widths of a table's columns from the dictionary (GG_TB_MX.KD
// by column name MC), for a list spec's widths; columns without a positive
// width are left out (they keep the designed one).
QList<QPair<QString, int>> dictionaryWidths(db::Database& db, const QString& table);

// TFormChoiceCode: every row of one simple code table (BM, MC, JP,
// QY_FLAG), editable with the rules of the code-table windows: a new row is
// proposed the code after the last one ("01" in an empty table), the save
// walk stops on an empty name ("名称") or code ("编码", which wins), deleting
// a saved row that is still used is refused for the tables that have a window
// of their own (with that window's use checks: departments, brands, units,
// colours ...).
class CodePickList : public CodeTableList {
public:
    // `table` must be a plain identifier of an existing table (db::DbError).
    CodePickList(db::Database& db, Interaction& ui, const QString& table);

protected:
    QString rowProblem(int row) override;
};

// TFormChoiceYS: the enabled colours, with the stock of one goods item per
// colour (KCSL) when a warehouse is given. Restricted (a warehouse given and
// negative stock not allowed): only the colours in stock are listed, the
// list is read-only, inserts and deletes are refused silently (so closing
// has nothing to ask about).
class ColourPickList : public CodeTableList {
public:
    ColourPickList(db::Database& db, Interaction& ui, const LoginState& state, ColourRequest request);
    void open() override;
    bool restricted() const { return m_restricted; }
    // The search of the filter row, kept within the restriction.
    void applySearch(PickSearchField field, const QString& text);
    bool save() override;

private:
    const LoginState& m_state;
    ColourRequest m_request;
    bool m_restricted = false;
};

// TFormChoiceCK: the enabled warehouses the user may use, by code, names
// indented by level (BM, MC, hidden CC). A user whose rights list cannot be
// read sees only the warehouses every user may use (none is assumed).
std::unique_ptr<RecordSet> openWarehousePickList(db::Database& db, const LoginState& state, Interaction* ui);

// TFormChoiceFzhs: the item name and table of an auxiliary kind ("CK" 仓库
// BM_CK, "BM" 部门 BM_BM, "YG" 员工 BM_YG, "DW" 往来单位 BM_WLDW); nullopt for
// another kind.
struct AuxItemKind {
    QString name;
    QString table;
};
std::optional<AuxItemKind> auxItemKind(const QString& kind);
// The row of `code` in the kind's table (code and name); nullopt when there
// is none (or the code is empty or the kind unknown).
std::optional<CodeChoice> lookupAuxItem(db::Database& db, const QString& kind, const QString& code);

} // namespace lc
