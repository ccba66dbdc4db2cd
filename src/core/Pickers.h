#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

namespace lc {

class IniFile;
class Interaction;
class RecordSet;
struct LoginState;

namespace db {
class Database;
}

// The picker and input services: every window that lets the user choose
// goods, partners, warehouses, employees, colours, accounting subjects or
// code-table rows calls these routines, never a picker window itself.
//
// Each chooser returns true when the user chose with OK and only then
// copies the choice into the caller's variables; on cancel it returns false
// and leaves them as they were. The two match lists are the exception the
// callers rely on: pickGoodsFromMatches and pickPartnerFromMatches
// (masterdata/GoodsLookups.h) return true when the user CANCELLED.
//
// The picker windows belong to the master-data layer, which registers them
// in PickerWindows::global(), and so are the plain lists over the same tables
// that stand in for a window nobody registered (masterdata/PlainPickers.h:
// they choose through the installed ListChooser, which the windows fill with
// the plain list dialog and tests with a scripted chooser). A slot left empty
// counts as cancelled. Core reads no master-data table here.

// What a service is given: the main connection, the login state, the
// interaction for messages, and the window that owns the picker (may be null).
struct PickerContext {
    db::Database& db;
    const LoginState& state;
    Interaction& ui;
    QWidget* owner = nullptr;
};

// --- the plain list ---------------------------------------------------------------------

// One list to choose from: the rows of an open record set, its visible
// fields as columns (labels and display widths from the fields).
struct ListPick {
    QString caption;
    RecordSet* rows = nullptr;
    bool multiple = false;   // several rows may be chosen
    bool beep = false;       // sound the warning beep when the list shows
    QString searchText;      // preset search text (already applied to the rows)
    QStringList searchFields; // fields the search text is looked for in (code first)
};

// Chooses rows of a list: the chosen visible rows in the order chosen, or
// nullopt when the user cancelled. An empty choice counts as cancelled.
class ListChooser {
public:
    virtual ~ListChooser() = default;
    virtual std::optional<QList<int>> choose(const PickerContext& ctx, const ListPick& pick) = 0;
};

// Shows only the rows whose first search field begins with `text` or whose
// other search fields contain it (case ignored); an empty text shows all.
void applyListSearch(RecordSet& rows, const QStringList& fields, const QString& text);

// The plain list through the installed ListChooser: the chosen rows (each a
// row of the set), or nullopt when cancelled, when nothing was chosen or when
// no chooser is installed.
std::optional<QList<int>> choosePlainRows(const PickerContext& ctx, const ListPick& pick);
// A match list on a prepared set: the registered window, else the plain
// list. True when a row was chosen; the set then stands on it.
bool chooseMatch(const PickerContext& ctx, RecordSet& matches, const QString& caption, bool beep,
                 const std::function<bool(const PickerContext&, RecordSet&)>& window);
// Shows only the named fields of a set (case ignored).
void showOnlyFields(RecordSet& set, const QStringList& fields);
// Labels a field and, with a width above 0, sets its display width; nothing
// when the set has no such field.
void labelListField(RecordSet& set, const QString& field, const QString& label, int width);

// --- requests and results ----------------------------------------------------------------

struct CodeChoice {
    QString code; // BM
    QString name; // MC
};
struct EmployeeChoice {
    QString code;
    QString name;
    QString department; // SSBM
};
struct SubjectChoice {
    QString id;       // the ID path: codes from the first level down, joined by ","
    QString fullName; // QC
    QString auxKind;  // "DW", "CK", "BM", "YG" or empty
};
struct MemberCardChoice {
    QString memberCode; // HY_CARD.KHBM
    QString cardNo;
};

struct GoodsRequest {
    QString supplier;        // item 0: a supplier code, the add-new marker, or empty
    bool single = false;     // item 1 = "0"
};
struct StockGoodsRequest {
    QString warehouse;       // item 0
    QString priceColumn;     // item 1 ("CBJJ" counts as "LSJ")
    QString billKind;        // item 2
    bool single = false;     // item 3 = "0"
};
struct PartnerRequest {
    QString kind; // "GHS" supplier, "JXS" dealer, "KH" customer, else any
};
struct CodeRequest {
    QString title;
    QString table;
    QString filterText;
};
struct EmployeeRequest {
    QString title;
    QString warehouse;  // empty: any
    QString department; // empty: any
    QString filterText;
};
struct ColourRequest {
    QString goods;
    QString warehouse; // empty: no stock column
    QString filterText;
};
struct AuxItemRequest {
    QString kind; // "CK", "BM", "YG", "DW"
    QString code; // initial code
};
struct SubjectRequest {
    QString classNo;    // "1".."5"
    QString presetName; // first-level account preselected, may be empty
};
// The serial-number input for goods coming in (TFormInputCHKH1).
struct SerialInputRequest {
    QString attribute; // the goods attribute SXBM: "S" shows the batch panel
    QString current;   // the line's current serial, the list's first row
};
// The serial-number picker over a warehouse's stock (TFormInputCHKH2).
struct SerialPickRequest {
    QString warehouse;
    QString goods;  // SPBM
    QString colour; // YSBM, the row the list starts on
    int mode = 0;   // 0 several numbers, 1 exactly one
};
// One stock row chosen by the serial picker.
struct SerialStockRow {
    QString colourCode, colourName, serial, supplierCode, supplierName;
    QString quantity, cost, amount; // KCSL, CBJJ, KCJE as decimal text
    QDateTime receiptDate;
};

// The reference-bill picker (TFormCX_CKDJ) over one bill kind's headers.
struct ReferenceBillRequest {
    QString partner;     // the bill's partner code, or empty
    QString headerTable; // DHD_ZB, RKD_ZB, XDD_ZB, XSD_ZB, BHD_ZB or DBD_ZB
    QString caption;     // the kind's caption: "采购订货单"
    int mode = 0;        // 0 all, 1 without the number panel, 2 without dates and partner check
    IniFile* defaultIni = nullptr; // where "限制往来单位" is remembered; null: not remembered
};

struct InputTextRequest {
    QString caption;
    QString prompt;
    int mode = 0; // 0 normal, 1 password, 2 OK only
    QString text; // preset
};

// One goods item's records (the reports layer's windows): which record, the
// warehouse ("%" all permitted) and colour ("%" all) with the names shown.
enum class GoodsRecord { Purchases, Sales, StockDistribution }; // TFormCX_RKJL, TFormCX_XSJL, TFormKc006
struct GoodsRecordRequest {
    GoodsRecord record = GoodsRecord::StockDistribution;
    QString goods;
    QString goodsName;
    QString warehouse = QStringLiteral("%");
    QString warehouseName = QStringLiteral("全部");
    QString colour = QStringLiteral("%");
    QString colourName = QStringLiteral("全部");
};

// The picker windows the higher layers register (or the plain lists that
// stand in for them); an empty slot counts as cancelled. A slot returns
// nullopt when the user cancelled.
struct PickerWindows {
    template <typename Request, typename Result>
    using Picker = std::function<std::optional<Result>(const PickerContext&, const Request&)>;

    Picker<GoodsRequest, QStringList> goods;               // TFormChoiceSP
    Picker<StockGoodsRequest, QStringList> stockGoods;     // TFormChoiceSP_KC
    Picker<PartnerRequest, CodeChoice> partner;            // TFormChoiceWldw
    Picker<CodeRequest, CodeChoice> code;                  // TFormChoiceCode
    std::function<std::optional<CodeChoice>(const PickerContext&)> warehouse; // TFormChoiceCK
    Picker<EmployeeRequest, EmployeeChoice> employee;      // TFormChoiceYG
    Picker<ColourRequest, CodeChoice> colour;              // TFormChoiceYS
    Picker<AuxItemRequest, CodeChoice> auxItem;            // TFormChoiceFzhs
    Picker<SubjectRequest, SubjectChoice> subject;         // TFormChoiceKM
    // The bare match lists (TFormShowSP, TFormShowWLDW) on a prepared set:
    // true when closed with OK, the set then standing on the chosen row.
    std::function<bool(const PickerContext&, RecordSet& matches)> goodsMatches;
    std::function<bool(const PickerContext&, RecordSet& matches)> partnerMatches;
    std::function<void(const PickerContext&, RecordSet& lines, const QString& mode)> goodsSearch; // TFormSearchSP
    std::function<void(const PickerContext&, const QString& goods)> goodsPicture;                // TFormShowPicture
    std::function<std::optional<MemberCardChoice>(const PickerContext&)> memberCard;             // TFormInputCard
    Picker<InputTextRequest, QString> inputText;           // the input box with its modes
    Picker<SerialInputRequest, QStringList> serialInput;   // TFormInputCHKH1
    Picker<SerialPickRequest, QList<SerialStockRow>> serialPick; // TFormInputCHKH2
    std::function<void(const PickerContext&, const GoodsRecordRequest&)> goodsRecord; // TFormCX_RKJL/_XSJL, TFormKc006

    // The plain list; not owned. Without one a plain list counts as cancelled.
    ListChooser* listChooser = nullptr;

    // --- the bill pickers (registered by the bill windows' layer) ---
    Picker<ReferenceBillRequest, QString> referenceBill;   // TFormCX_CKDJ: the chosen bill number
    std::function<std::optional<QString>(const PickerContext&)> receiptLines; // TFormCX_RKD: the receipt number

    // The program's registry.
    static PickerWindows& global();
    void clear() { *this = PickerWindows(); }
};

// --- the services --------------------------------------------------------------------------

// ChooseGoods: item 0 of `selection` a supplier code (limits the list when
// LimitGoodsBySupplier is set), the marker "@@AddNewCode@@" or nothing;
// item 1 "0" for a single choice. On OK the list holds the chosen codes.
bool chooseGoods(const PickerContext& ctx, QStringList& selection);
// ChooseStockGoods: item 0 warehouse, 1 price column, 2 bill kind, 3 "0"
// single choice; on OK the list holds the chosen codes.
bool chooseStockGoods(const PickerContext& ctx, QStringList& selection);
bool choosePartner(const PickerContext& ctx, QString& code, QString& name, const QString& kind);
// The table must be a plain identifier of an existing table (else a
// db::DbError is thrown, nothing is shown).
bool chooseCode(const PickerContext& ctx, QString& code, QString& name, const QString& title, const QString& table,
                const QString& filterText = {});
bool chooseWarehouse(const PickerContext& ctx, QString& code, QString& name);
bool chooseEmployee(const PickerContext& ctx, QString& code, QString& name, QString& department,
                    const QString& title, const QString& warehouse = {}, const QString& inDepartment = {},
                    const QString& filterText = {});
bool chooseColour(const PickerContext& ctx, QString& code, QString& name, const QString& goods,
                  const QString& warehouse = {}, const QString& filterText = {});
bool chooseAuxItem(const PickerContext& ctx, QString& code, QString& name, const QString& kind,
                   const QString& initialCode = {});
// Code = the last element of the subject's ID path; full name = its QC.
bool chooseAccountSubject(const PickerContext& ctx, const QString& classNo, const QString& presetName, QString& code,
                          QString& fullName);
// The path receives the elements of the subject's ID; the auxiliary kind
// is "DW", "CK", "BM" or "YG" for the set flag FZ_DW, FZ_CK, FZ_BM, FZ_YG
// (the last set one in that order wins), empty when none.
bool chooseAccountSubjectPath(const PickerContext& ctx, const QString& classNo, QStringList& path, QString& fullName,
                              QString& auxKind);

// PickGoodsFromMatches: TRUE WHEN CANCELLED (the set is then closed); false
// when the set has fewer than 2 rows (nothing is shown) or a row was chosen
// (the set stands on it). A price-column list ("PFJ,HYJ") gets ",LSJ" and
// shows exactly those price fields (JJ hidden without SEE_CB); nullopt
// leaves the price fields as they are.
bool pickGoodsFromMatches(const PickerContext& ctx, RecordSet& matches,
                          const std::optional<QString>& priceColumns = std::nullopt);
// ShowGoodsSearch: finds a goods item among the lines of an open bill and
// leaves the lines on it; a non-empty mode is the stock count's.
void showGoodsSearch(const PickerContext& ctx, RecordSet& lines, const QString& mode = {});
// ShowGoodsPicture: nothing for an empty code.
void showGoodsPicture(const PickerContext& ctx, const QString& goods);
// One goods item's purchase or sales records or stock distribution, modal;
// false (nothing shown) without a goods code or a registered window. The
// purchase records show purchase prices: refused without the cost right.
bool showGoodsRecord(const PickerContext& ctx, const GoodsRecordRequest& request);
// InputMemberCard: true when confirmed with a non-empty member code; false
// without a card window.
bool inputMemberCard(const PickerContext& ctx, QString& memberCode, QString& cardNo);
// InputText: the input box with the text preset; on OK the text is the
// edit's contents and the result true. Mode 0 normal, 1 password, 2 OK only.
bool inputText(const PickerContext& ctx, const QString& caption, const QString& prompt, int mode, QString& text);
// InputCHKH1: serial numbers typed or scanned for one line, the list
// starting with `current`. True on OK: `serials` holds the non-empty
// numbers in list order. Without an installed window: cancelled.
bool inputSerials(const PickerContext& ctx, const QString& attribute, const QString& current, QStringList& serials);
// InputCHKH2: serial numbers chosen from the stock of one goods item in one
// warehouse. True on OK with the chosen rows. Without a window: cancelled.
bool pickStockSerials(const PickerContext& ctx, const SerialPickRequest& request, QList<SerialStockRow>& rows);
// TFormCX_CKDJ: true when the user chose a bill, whose number is then in
// `number`. Without an installed window: cancelled.
bool chooseReferenceBill(const PickerContext& ctx, const ReferenceBillRequest& request, QString& number);
// TFormCX_RKD: true when closed with OK and a receipt number, which is then
// in `number` (the marked lines are saved). Without a window: cancelled.
bool pickReceiptLines(const PickerContext& ctx, QString& number);

} // namespace lc
