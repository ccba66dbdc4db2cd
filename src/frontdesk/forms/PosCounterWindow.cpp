/*
 * Builds and runs the till window for both directions, sale and return, from one class. Constant
 * tables describe each direction's grid columns, panel pieces and key targets; screenOf picks the
 * direction's table, makePiece turns its entries into widgets, and later code finds those widgets
 * again by object name. User actions go through run() to m_pos, a PosSale or a PosReturn working
 * on the bill in m_controller, after which showLoaded, billShown and the binder's watches bring
 * the screen back in line. The constructor has to make m_pos first, then call buildScreen,
 * bindScreen and connectInputs in that order, since each uses what the earlier step made.
 */
#include "frontdesk/forms/PosCounterWindow.h"

#include "bills/Allocation.h"
#include "bills/SettlementLines.h"
#include "bills/SourceBills.h"
#include "bills/forms/BillLayout.h"
#include "bills/forms/HeaderBinder.h"
#include "bills/forms/PartnerBillHeader.h"
#include "bills/forms/SalesWindowParts.h"
#include "bills/forms/XS_DHDForm.h"
#include "bills/forms/XS_QDYHForm.h"
#include "core/DataModule.h"
#include "core/Interaction.h"
#include "core/LoginService.h"
#include "core/LoginState.h"
#include "core/Pickers.h"
#include "core/RecordSet.h"
#include "core/WindowRegistry.h"
#include "core/forms/DataGrid.h"
#include "core/forms/FormHelpers.h"
#include "core/forms/MemoBox.h"
#include "frontdesk/FrontDeskDevices.h"
#include "frontdesk/PosReturn.h"
#include "frontdesk/PosSale.h"
#include "frontdesk/forms/PosWindowParts.h"
#include "frontdesk/forms/XS_TDForm.h"
#include "platform/IniFile.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <array>
#include <span>

namespace lc::frontdesk {

using namespace lc::bills;

// --- the screens ------------------------------------------------------------------

namespace {

// The line grid: the columns both directions show, in order up to the costs;
// the return's amount JE may be typed.
constexpr std::array<GridColumn, 26> tillColumns(bool amountTyped)
{
    // The 26 in the return type has to match the rows listed here: one row more does not compile,
    // one fewer leaves a default column at the end of the shared part.
    return {{
        {.field = "XH", .title = "序号", .width = 3},
        {.field = "SPBM", .title = "商品编码", .width = 9, .editable = true, .button = true},
        {.field = "SPMC", .title = "商品名称", .width = 12},
        {.field = "PZMC", .title = "配置", .width = 5},
        {.field = "CDMC", .title = "产地", .width = 4},
        {.field = "YSBM", .title = "颜色|编码", .width = 5, .editable = true, .button = true},
        {.field = "YSMC", .title = "颜色|名称", .width = 5},
        {.field = "JLDW", .title = "单位", .width = 3},
        {.field = "CHKH", .title = "串号卡号", .width = 16, .editable = true, .button = true},
        {.field = "SL", .title = "数量", .width = 6, .editable = true, .footer = true, .numeric = true},
        {.field = "YJ", .title = "原价", .width = 7, .editable = true, .numeric = true},
        {.field = "YJ_HS", .title = "含税原价", .width = 8, .editable = true, .shown = false, .numeric = true},
        {.field = "ZK", .title = "折扣", .width = 5, .editable = true, .numeric = true},
        {.field = "DJ", .title = "单价", .width = 7, .editable = true, .numeric = true},
        {.field = "DJ_HS", .title = "含税单价", .width = 8, .editable = true, .shown = false, .numeric = true},
        {.field = "JE", .title = "金额", .width = 9, .editable = amountTyped, .footer = true, .numeric = true},
        {.field = "RT", .title = "税率", .width = 5, .editable = true, .shown = false, .numeric = true},
        {.field = "SE", .title = "税额", .width = 8, .editable = true, .shown = false, .footer = true, .numeric = true},
        {.field = "HJ", .title = "价税合计", .width = 9, .editable = true, .shown = false, .footer = true, .numeric = true},
        {.field = "ZP", .title = "赠品", .width = 4, .editable = true, .shown = false},
        {.field = "DZ", .title = "打折", .width = 4, .editable = true, .shown = false},
        {.field = "JF", .title = "积分", .width = 4, .editable = true, .shown = false},
        {.field = "ZKJE", .title = "折扣额", .width = 8, .shown = false, .footer = true},
        {.field = "CBJJ", .title = "成本均价", .width = 8, .shown = false, .cost = true},
        {.field = "XSCB", .title = "销售成本", .width = 8, .shown = false, .footer = true, .cost = true},
        {.field = "XSML", .title = "销售毛利", .width = 8, .shown = false, .footer = true, .cost = true},
    }};
}

// Appends a direction's own columns to the shared ones at compile time, taking both sizes from the
// arguments, so a column added to a tail needs no count changed elsewhere.
template <std::size_t A, std::size_t B>
constexpr std::array<GridColumn, A + B> joined(const std::array<GridColumn, A>& head, const GridColumn (&tail)[B])
{
    std::array<GridColumn, A + B> all{};
    for (std::size_t i = 0; i < A; ++i)
        all[i] = head[i];
    // The tail starts at index A: with 26 shared columns its first entry lands at index 26, right
    // after XSML.
    for (std::size_t i = 0; i < B; ++i)
        all[A + i] = tail[i];
    return all;
}

// The sale's warranty, mobile number, package, promotion and price columns.
constexpr GridColumn kSaleTail[] = {
    {.field = "BXQX", .title = "保修期(月)", .width = 6, .decimals = 0, .tag = gridtag::OwnFormat},
    {.field = "BXQZ", .title = "保修期至", .width = 10},
    {.field = "SJHM", .title = "手机号码", .width = 11, .shown = false},
    {.field = "TCBM", .title = "套餐|编码", .width = 5, .editable = true, .shown = false, .button = true},
    {.field = "TCMC", .title = "套餐|名称", .width = 8, .shown = false},
    {.field = "ID", .shown = false},
    {.field = "SXBM", .shown = false},
    {.field = "SXMC", .shown = false},
    {.field = "JFGZ", .shown = false},
    {.field = "ZPCX", .shown = false},
    {.field = "SSSP", .shown = false},
    {.field = "DWBM", .shown = false},
    {.field = "DJ_LSJ", .shown = false},
    {.field = "DJ_ZDJ", .shown = false},
    {.field = "DWMC", .title = "供货商", .width = 12, .shown = false},
};

// None of these columns is visible; they keep the fields in the return grid's column list without
// taking any room.
constexpr GridColumn kReturnTail[] = {
    {.field = "ID", .shown = false},   {.field = "SXBM", .shown = false}, {.field = "SXMC", .shown = false},
    {.field = "JFGZ", .shown = false}, {.field = "DWBM", .shown = false}, {.field = "DWMC", .shown = false},
};

// 26 shared columns and the sale's 15 make 41. JE is not typed here, since tillColumns gets false.
constexpr auto kSaleColumns = joined(tillColumns(false), kSaleTail);
// The same 26 columns with JE open for typing, and the return's 6, make 32.
constexpr auto kReturnColumns = joined(tillColumns(true), kReturnTail);

// The action focusWarehouse is not in kFocusBoxes, so runHotKey passes it on to TGoodsBillWindow
// instead of looking for a box itself.
constexpr BillHeaderField kReturnStore[] = {
    {.kind = BillHeaderField::Kind::Warehouse,
     .field = "CKBM",
     .nameField = "CKMC",
     .caption = "门  店：",
     .objectName = "DBLookupComboboxEh_CK",
     .width = 12,
     .remembersDefault = true,
     .hotKeyAction = "focusWarehouse"},
};

// One control of a panel row, with the label before it.
struct PosPiece {
    // A new kind needs a case in makePiece, and one in bindScreen if it shows a header field.
    // Spacing and Stretch make no widget; makeRow turns them into layout items before makePiece is
    // called.
    enum class Kind {
        Edit,       // a typed box; with a field, a typed amount of the header
        Amount,     // a shown amount of the header
        Method,     // the settlement-method list
        Allocation, // "结算金额分配(&F)"
        Picker,     // "…" opening a picker
        Name,       // a code's name
        Balance,    // one of the customer's balances
        Previous,   // one of the previous bill's amounts
        Button,     // a button sharing the row's room
        Check,      // a check box (before the frame's approve button)
        Spacing,
        Stretch,
    };
    Kind kind = Kind::Edit;
    // The widget's object name. Lookups by piece() depend on it, so it has to be unique in the
    // window and agree with the literals used in the class. When it is empty the widget keeps
    // whatever name its builder gave it.
    const char* name = "";
    const char* caption = ""; // the label before it; a button's or check box's text
    // Read by bindScreen for the kinds Edit, Amount and Name. An Edit without a field, such as the
    // customer or scan box, is not bound; the class handles its text itself.
    const char* field = "";   // the header field it shows
    const char* label = "";   // the field's name in the numeric refusal of a typed amount
    int width = 0;            // characters; pixels for a spacing
    int tag = 0;              // 0: the piece's own; 9: follows the approval; KeepEnterTag
    bool big = false;         // the money panel's large bold font
    // Used for the kind Name alone; a Balance reserves the width of a fixed sample amount instead.
    const char* room = "";    // a name's minimum width holds this text
    int digits = 0;           // the box keeps this many digits in view
};

using K = PosPiece::Kind;

// The order of the Balance pieces is a contract: showBalances puts the n-th value of
// PosSale::customerBalances into the n-th Balance label, so moving one here without moving it
// there puts an amount under the wrong caption.
constexpr PosPiece kSalePeople[] = {
    {.kind = K::Edit, .name = "DBEdit_DW", .caption = "客户：", .width = 12, .tag = KeepEnterTag},
    {.kind = K::Picker, .name = "btTS"},
    {.kind = K::Name, .name = "DBEdit_DWMC", .field = "DWMC", .room = "零散客户零散客户"},
    {.kind = K::Balance, .name = "stYUSYE", .caption = "预收余额："},
    {.kind = K::Balance, .name = "stYINSYE", .caption = "应收余额："},
    {.kind = K::Balance, .name = "stYINFYE", .caption = "应付余额："},
    {.kind = K::Balance, .name = "stLJJF", .caption = "累计积分："},
    {.kind = K::Balance, .name = "stSYJF", .caption = "剩余积分："},
    {.kind = K::Stretch},
};

// The three typed amounts carry a label, which the binder uses when it refuses a text that is no
// number. DBEdit_SK is the box kSaleScreen names as paidBox, so renaming it means changing both.
constexpr PosPiece kSaleMoney[] = {
    {.kind = K::Amount, .name = "DBEdit21", .caption = "总计：", .field = "ZHJ", .big = true},
    {.kind = K::Edit, .name = "DBEdit_TJ", .caption = "调减：", .field = "TJE", .label = "调减", .width = 10},
    {.kind = K::Edit, .name = "DBEdit_YS", .caption = "应收：", .field = "YJS", .label = "应收", .width = 10, .big = true},
    {.kind = K::Edit,
     .name = "DBEdit_SK",
     .caption = "收款：",
     .field = "SK",
     .label = "收款",
     .width = 10,
     .tag = KeepEnterTag,
     .big = true},
    {.kind = K::Amount, .name = "DBEdit24", .caption = "找零：", .field = "ZL", .big = true},
    {.kind = K::Amount, .name = "DBEdit25", .caption = "欠账：", .field = "WJS"},
    {.kind = K::Stretch},
};

// Edit_CHKH exists in this row only. focusStart tests for that box to decide where a bill begins,
// so the row also settles the sale's starting point.
constexpr PosPiece kSaleScanRow[] = {
    {.kind = K::Method, .name = "DBLookupComboboxEh_JSFS", .caption = "结算方式：", .width = 10},
    {.kind = K::Allocation},
    {.kind = K::Edit, .name = "Edit_CHKH", .caption = "串号卡号：", .width = 20, .tag = KeepEnterTag, .digits = 16},
    {.kind = K::Edit, .name = "DBEdit_JBR", .caption = "营业员：", .width = 6, .tag = KeepEnterTag},
    {.kind = K::Picker, .name = "btJBR"},
    {.kind = K::Name, .name = "DBEdit_JBRMC", .field = "JBRMC", .room = "营业员名"},
    {.kind = K::Stretch},
};

// buildScreen lays this row out with shareRoom set, so the five buttons divide the space that the
// three previous amounts and the gap leave.
constexpr PosPiece kSaleLastRow[] = {
    {.kind = K::Previous, .name = "Edit_YS", .caption = "前单应收："},
    {.kind = K::Previous, .name = "Edit_SK", .caption = "前单收款："},
    {.kind = K::Previous, .name = "Edit_ZL", .caption = "前单找零："},
    {.kind = K::Spacing, .width = 12},
    {.kind = K::Button, .name = "btGD", .caption = "挂单(&G)"},
    {.kind = K::Button, .name = "btTD", .caption = "提单(&T)"},
    {.kind = K::Button, .name = "btLD", .caption = "落单(&L)", .tag = 9},
    {.kind = K::Button, .name = "btPrint", .caption = "打印(&P)"},
    {.kind = K::Button, .name = "btExit", .caption = "退出(&E)"},
};

// The salesperson sits here rather than in the method row as on the sale; bindScreen walks people,
// money and method alike, so the place does not matter to the binding. There are no Balance
// pieces, which leaves m_balances empty.
constexpr PosPiece kReturnPeople[] = {
    {.kind = K::Edit, .name = "DBEdit_DW", .caption = "客  户：", .width = 12, .tag = KeepEnterTag},
    {.kind = K::Picker, .name = "btTS"},
    {.kind = K::Name, .name = "DBEdit_DWMC", .field = "DWMC", .room = "零散客户零散客户"},
    {.kind = K::Spacing, .width = 16},
    {.kind = K::Edit, .name = "DBEdit_JBR", .caption = "营业员：", .width = 6, .tag = KeepEnterTag},
    {.kind = K::Picker, .name = "btYG"},
    {.kind = K::Name, .name = "DBEdit_JBRMC", .field = "JBRMC", .room = "营业员名"},
    {.kind = K::Stretch},
};

// The amount due YJS is an Amount here, not an Edit, which is why kReturnReduction locks the
// reduction box alone.
constexpr PosPiece kReturnMoney[] = {
    {.kind = K::Amount, .name = "DBEdit12", .caption = "总 合 计：", .field = "ZHJ", .big = true},
    {.kind = K::Edit, .name = "DBEdit_TJ", .caption = "调减：", .field = "TJE", .label = "调减", .width = 10, .tag = 9},
    {.kind = K::Amount, .name = "DBEdit13", .caption = "应付：", .field = "YJS", .big = true},
    {.kind = K::Edit,
     .name = "DBEdit_XF",
     .caption = "本次现付：",
     .field = "XJS",
     .label = "本次现付",
     .width = 10,
     .tag = KeepEnterTag,
     .big = true},
    {.kind = K::Stretch},
};

constexpr PosPiece kReturnMethodRow[] = {
    {.kind = K::Method, .name = "DBLookupComboboxEh_JSFS", .caption = "结算方式：", .width = 12, .tag = 9},
    {.kind = K::Allocation},
    {.kind = K::Stretch},
};

// Into the frame's bottom row: the check box before its approve button, the
// buttons after it.
constexpr PosPiece kReturnBottom[] = {
    {.kind = K::Check, .name = "CheckBox_Print", .caption = "审核通过后打印单据"},
    {.kind = K::Button, .name = "btPrint", .caption = "打印(&P)"},
    {.kind = K::Button, .name = "btExit", .caption = "退出[&E]"},
};

// Renames or hides a label the frame made. The label is recognised by its exact current text,
// full-width colon included, so a changed caption in the frame would silently no longer match.
struct FrameCaption {
    const char* text;
    const char* shown; // nullptr: the label is hidden with its input
};
// The added spaces stretch the two-character captions to the width of the three-character ones on
// this screen. The hidden caption takes its input Edit_ZY with it.
constexpr FrameCaption kReturnFrameCaptions[] = {
    {"摘要：", nullptr}, {"单号：", "单  号："}, {"备注：", "备  注："}};

// A hot key's focus action and the box it focuses (a box the direction lacks
// is passed over).
constexpr std::pair<const char*, const char*> kFocusBoxes[] = {
    {"focusPartner", "DBEdit_DW"},       {"focusSalesperson", "DBEdit_JBR"},
    {"focusScan", "Edit_CHKH"},          {"focusSaleType", "DBComboBox_LX"},
    {"focusReduction", "DBEdit_TJ"},     {"focusReceived", "DBEdit_SK"},
    {"focusPaidNow", "DBEdit_XF"},       {"focusSettlement", "DBLookupComboboxEh_JSFS"},
    {"focusRemark", "DBEdit_BZ"},
};

} // namespace

// What one direction's window looks like and where its keys go.
struct PosScreen {
    const char* objectName;
    // Handed to the base class constructor, which runs before this class's own members are set;
    // that is why the constructor calls screenOf a second time there instead of using m_screen.
    BillLayout layout;
    // The spans own nothing: they refer to constant tables with static storage, which outlive the
    // windows using them. A table built locally would leave them dangling.
    std::span<const FrameCaption> frameCaptions;
    std::span<const PosPiece> people;    // under the number row
    std::span<const PosPiece> money;     // the money panel
    std::span<const PosPiece> method;    // under it: the method (and the sale's scan box and salesperson)
    std::span<const PosPiece> last;      // the sale's previous amounts and buttons
    std::span<const PosPiece> bottom;    // into the frame's bottom row (the return's)
    const char* infoCaption;             // the label of the shop's message
    int memoRows;                        // the message's height in boxes
    // Has to name a line edit among the pieces, because buildScreen takes its font and height
    // straight after the lookup.
    const char* paidBox;                 // the money box the cashier types
    // Found by object name like any piece, so the return can name a button of the frame while the
    // sale names one from its own last row.
    const char* postButton;              // 落单 btLD; 审核: the frame's btOK
    const char* salespersonPicker;
    const char* afterSalesperson;        // where Enter in the salesperson box goes; empty: where a bill starts
    // Each name has to belong to a line edit of the direction's pieces, since the lookup result
    // goes straight to lockInput.
    std::span<const char* const> reductionBoxes; // locked without JETJ
    const char* readOnlyWithoutPrices;   // the grid columns locked without SJTZ
    bool printFollowsApproval;           // the print button is off on an approved bill
    bool exitDropsBill;                  // the exit button closes without the unsaved question
};

namespace {

// The sale's amount due can be typed, so it is locked together with the reduction; otherwise it
// would stay open as a second way to change what the customer owes.
constexpr const char* kSaleReduction[] = {"DBEdit_TJ", "DBEdit_YS"};
constexpr const char* kReturnReduction[] = {"DBEdit_TJ"};

// With exitDropsBill set, the exit button closes the document before the window. An approved sale
// can still be printed, as printFollowsApproval is off.
const PosScreen kSaleScreen{
    .objectName = "FormXS_XSD_POS",
    .layout = {.columns = kSaleColumns, .header = kSalesWarehouse},
    .frameCaptions = {},
    .people = kSalePeople,
    .money = kSaleMoney,
    .method = kSaleScanRow,
    .last = kSaleLastRow,
    .bottom = {},
    .infoCaption = "公告信息：",
    .memoRows = 3,
    .paidBox = "DBEdit_SK",
    .postButton = "btLD",
    .salespersonPicker = "btJBR",
    .afterSalesperson = "DBEdit_SK",
    .reductionBoxes = kSaleReduction,
    .readOnlyWithoutPrices = "YJ,YJ_HS,ZK,DJ,DJ_HS,JE,RT,SE,HJ,DZ",
    .printFollowsApproval = false,
    .exitDropsBill = true,
};

// Unlike the sale, a return made without the price right also locks the gift flag ZP and the
// points flag JF. The sale's previous amounts have no counterpart, so the last row stays empty and
// buildScreen leaves it out.
const PosScreen kReturnScreen{
    .objectName = "FormXS_THD_POS",
    .layout = {.columns = kReturnColumns, .header = kReturnStore},
    .frameCaptions = kReturnFrameCaptions,
    .people = kReturnPeople,
    .money = kReturnMoney,
    .method = kReturnMethodRow,
    .last = {},
    .bottom = kReturnBottom,
    .infoCaption = "信息：",
    .memoRows = 2,
    .paidBox = "DBEdit_XF",
    .postButton = "btOK",
    .salespersonPicker = "btYG",
    .afterSalesperson = "",
    .reductionBoxes = kReturnReduction,
    .readOnlyWithoutPrices = "YJ,YJ_HS,ZK,DJ,DJ_HS,JE,RT,SE,HJ,ZP,DZ,JF",
    .printFollowsApproval = true,
    .exitDropsBill = false,
};

// Returns a reference to one of two static constants, so the result stays valid however long a
// window keeps it.
const PosScreen& screenOf(PosDirection direction)
{
    return direction == PosDirection::Sale ? kSaleScreen : kReturnScreen;
}

// Has to make the same choice as screenOf; if the two differed, a bill of one direction would be
// edited on the other's screen.
const BillDescriptor& billOf(PosDirection direction)
{
    return direction == PosDirection::Sale ? posSaleBill() : posReturnBill();
}

// A zero gives a blank text, so the boxes of the previous bill stay empty instead of showing 0.00.
QString moneyOrEmpty(const Decimal& v)
{
    return v.isZero() ? QString() : v.toString(2);
}

// Makes one widget as a child of `owner`, which then deletes it. Name and tag are set after the
// switch so that a table entry can override what a case chose. Spacing and Stretch give nullptr.
QWidget* makePiece(QWidget* owner, const PosPiece& p, TFormDM& dm)
{
    const QString name = QLatin1String(p.name);
    QWidget* w = nullptr;
    switch (p.kind) {
    case K::Edit: {
        QLineEdit* box = PartnerBillHeader::edit(owner, p.name, p.width);
        // In the tables only the scan box asks for this: 16 digits have to stay in view in a box
        // set to 20 characters.
        if (p.digits > 0)
            keepDigitsVisible(box, p.digits);
        w = box;
        break;
    }
    case K::Amount:
        w = PartnerBillHeader::amount(owner, p.name);
        break;
    case K::Method: {
        QComboBox* combo = PartnerBillHeader::combo(owner, p.name, p.width);
        try {
            // The item shows code and name but carries the bare code as its data: method 01 named
            // X reads "01 X" and holds "01". A database error leaves the list short or empty, and
            // the window still opens.
            for (const SettlementMethod& m : settlementMethods(dm.main(), {}))
                combo->addItem(m.code + QLatin1Char(' ') + m.name, m.code);
        } catch (const std::exception&) {
            // no list: the save names the missing method
        }
        w = combo;
        break;
    }
    case K::Allocation:
        // The table gives this piece no name, so the button keeps the one its builder sets;
        // buildScreen later looks it up as btAssignJE.
        w = PartnerBillHeader::allocationButton(owner, true);
        break;
    case K::Picker: {
        auto* b = new QPushButton(QStringLiteral("…"), owner);
        // Without focus of its own, a click on the picker does not take the focus from the box
        // beside it. The customer box therefore does not emit editingFinished for a half-typed
        // code before the picker opens.
        b->setFocusPolicy(Qt::NoFocus);
        b->setMaximumWidth(b->fontMetrics().horizontalAdvance(QStringLiteral("……")) + 8);
        // Tag 9 makes the picker follow the approval. The tables leave the pickers' own tag at 0,
        // so this value stands.
        setWidgetTag(b, 9);
        w = b;
        break;
    }
    case K::Name:
    case K::Balance: {
        auto* label = new QLabel(owner);
        // Sizes the label by a sample text so that the row does not jump when a name or balance
        // arrives. It is a minimum only: a longer text still gets more room.
        const QString room = p.kind == K::Name ? QString::fromUtf8(p.room) : QStringLiteral("00000.00");
        label->setMinimumWidth(label->fontMetrics().horizontalAdvance(room));
        w = label;
        break;
    }
    case K::Previous: {
        auto* box = new QLineEdit(owner);
        // The box is for reading alone; without a focus policy the Tab key and clicks pass it by,
        // and the cashier's path through the inputs stays short.
        box->setReadOnly(true);
        box->setFocusPolicy(Qt::NoFocus);
        box->setMaximumWidth(box->fontMetrics().horizontalAdvance(QStringLiteral("0000000.00")) + 12);
        w = box;
        break;
    }
    case K::Button:
        w = new QPushButton(QString::fromUtf8(p.caption), owner);
        break;
    case K::Check:
        w = new QCheckBox(QString::fromUtf8(p.caption), owner);
        break;
    case K::Spacing:
    case K::Stretch:
        return nullptr;
    }
    if (!name.isEmpty())
        w->setObjectName(name);
    // Zero means the table has no wish, so a tag set in the switch, such as the picker's 9, is
    // kept.
    if (p.tag != 0)
        setWidgetTag(w, p.tag);
    return w;
}

// A panel row of `pieces`; with `shareRoom` its buttons share the rest of
// the row, one width each, never narrower than their captions.
QHBoxLayout* makeRow(QWidget* owner, std::span<const PosPiece> pieces, TFormDM& dm, bool shareRoom)
{
    auto* row = new QHBoxLayout;
    for (const PosPiece& p : pieces) {
        // Gaps and stretches are dealt with before makePiece, which is why its result needs no
        // null test below.
        if (p.kind == K::Spacing) {
            row->addSpacing(p.width);
            continue;
        }
        if (p.kind == K::Stretch) {
            row->addStretch(1);
            continue;
        }
        QWidget* w = makePiece(owner, p, dm);
        if (p.kind == K::Button && shareRoom) {
            // Every button here gets the same minimum, measured on a four-character text, and the
            // same stretch factor, so they come out equally wide whatever their captions.
            w->setMinimumWidth(w->fontMetrics().horizontalAdvance(QStringLiteral("结算金额")));
            row->addWidget(w, 1);
        } else if (*p.caption && p.kind != K::Button && p.kind != K::Check) {
            // Buttons and check boxes are kept out of this branch because they show their caption
            // themselves; a label in front would print it twice.
            PartnerBillHeader::labelled(row, p.caption, w);
        } else {
            row->addWidget(w);
        }
    }
    return row;
}

} // namespace

// --- the window -------------------------------------------------------------------

TPosCounterWindow::TPosCounterWindow(PosDirection direction, TFormDM& dm, Interaction& ui, const QString& billNo,
                                     QWidget* parent)
    : TGoodsBillWindow(dm, ui, billOf(direction), screenOf(direction).layout, parent),
      m_screen(screenOf(direction)), m_startNumber(billNo.trimmed())
{
    setObjectName(QLatin1String(m_screen.objectName));
    LoginState& state = dm.state();
    // The program's own caption (title, version, company) with "专用", as the main window shows it.
    setWindowTitle(describeSession(dm).caption + QStringLiteral("专用"));
    // The return gets no display, voice or drawer, only the print callback, so m_devices stays
    // empty there.
    if (direction == PosDirection::Sale) {
        // The devices never hold the till: each call is queued on the device's own thread.
        m_devices = std::make_unique<FrontDeskDevices>(frontDeskDeviceSettings(state, dm.home()), ui);
        m_devices->openDisplay();
        // The callbacks below keep this plain pointer while m_devices keeps the ownership, so they
        // may be called only as long as the window holds its devices.
        FrontDeskDevices* station = m_devices.get();
        PosDevices devices;
        // The counter passes the display mode as a plain int. Clear goes to its own call and drops
        // the amount; any other value is cast to DisplayMode, so it has to be one of that enum's
        // values.
        devices.display = [station](int mode, const Decimal& amount) {
            if (mode == static_cast<int>(DisplayMode::Clear))
                station->clearDisplay();
            else
                station->showAmount(static_cast<DisplayMode>(mode), amount);
        };
        devices.speak = [station](const QString& word, const Decimal& amount) { station->announce(word, amount); };
        devices.openDrawer = [station] { station->openDrawer(); };
        devices.print = [this](BillDocument& doc) { return printBill(doc); };
        auto sale = std::make_unique<PosSale>(m_controller, PosOptions::read(dm.defaultIni()), devices);
        // Done while the pointer still has the type PosSale; after the move below the object is
        // reached through m_pos, and sale-only calls need sale() again.
        sale->setLineEntry(&lineEntry());
        // A sale type of 批发 gives pick mode 0, any other type gives 1. The type is the one the
        // counter holds when the window is built.
        lineEntry().setSerialPickMode(sale->sales().saleType() == QStringLiteral("批发") ? 0 : 1);
        m_pos = std::move(sale);
    } else {
        m_pos = std::make_unique<PosReturn>(m_controller, PosOptions::read(dm.defaultIni(), direction),
                                            [this](BillDocument& doc) { return printBill(doc); });
    }
    // Fast search and search by initials exclude each other. The check box in addSaleTools repeats
    // the same inversion when it is toggled, so both places have to change together.
    lineEntry().setInitialsSearch(!m_pos->options().searchFast);
    // buildScreen creates the widgets that the next two calls look up by name, and SetState comes
    // last because it acts on the finished screen.
    buildScreen();
    bindScreen();
    connectInputs();
    SetState();
}

// Defined here, where PosSale, PosReturn and FrontDeskDevices are complete types, as deleting the
// objects behind the owning pointers requires.
TPosCounterWindow::~TPosCounterWindow() = default;

template <typename T>
T* TPosCounterWindow::piece(const char* name) const
{
    // An empty name gives nullptr without a search, which lets a screen table say "no such box". A
    // widget of another type than T also gives nullptr, so callers have to ask for the type
    // makePiece made.
    return *name ? findChild<T*>(QLatin1String(name)) : nullptr;
}

PosSale* TPosCounterWindow::sale()
{
    // The cast holds because the constructor makes a PosSale for the direction Sale and a
    // PosReturn otherwise. Callers use the null result as their test for a return.
    return m_pos->rules().direction == PosDirection::Sale ? static_cast<PosSale*>(m_pos.get()) : nullptr;
}

void TPosCounterWindow::buildScreen()
{
    TFormDM& dm = m_dm;
    const PosRights& rights = m_pos->rights();
    // The insert positions used below count on the order of the frame's rows in this layout, with
    // the bottom row as its last item.
    auto* root = static_cast<QVBoxLayout*>(layout());

    // The title panel: the program's title drawn on a band, then the shop's
    // advertising word in its own font and colour.
    const PosTitlePanel title = addPosTitlePanel(root, this, dm, m_pos->rules().caption);
    m_bannerMessage = title.banner.message;

    // The till's own names for the frame's number, date and remark boxes;
    // the frame's tool bar gives way to the till's buttons.
    ComboBox1->setObjectName(QStringLiteral("Edit_ID"));
    DateTimePicker1->setObjectName(QStringLiteral("Edit_RQ"));
    // The focusRemark hot key finds the box by this name, so it has to stay the one listed in
    // kFocusBoxes.
    Edit_BZ->setObjectName(QStringLiteral("DBEdit_BZ"));
    Edit_BZ->setSingleLine(true); // the till's remark is one line
    // The frame's own parts are hidden rather than deleted, so the base class can go on using its
    // pointers to them.
    ToolBar1->hide();
    btNotOK->hide();
    for (const FrameCaption& c : m_screen.frameCaptions) {
        // Runs before the till's panels are made, so their captions cannot be mistaken for the
        // frame's. A renamed label no longer equals the searched text: "单  号：" has two spaces that
        // "单号：" lacks.
        for (QLabel* label : findChildren<QLabel*>()) {
            if (label->text() != QString::fromUtf8(c.text))
                continue;
            if (c.shown) {
                label->setText(QString::fromUtf8(c.shown));
            } else {
                // The summary is the return's own (the first goods' name): not an input here.
                label->hide();
                Edit_ZY->hide();
            }
        }
    }

    // Header: sale type beside number, date and store; then the people.
    DBComboBox_LX = addSaleTypeBox(headerRow(), this, dm.state());
    bindSaleType(binder(), m_pos->sales(), DBComboBox_LX);
    headerRow()->addStretch(1);
    root->insertLayout(3, makeRow(this, m_screen.people, dm, false)); // under the title panel and the number row

    // Line tool bar: 消费 beside 表栏 and 热键, then the direction's own.
    QAction* consumption = addConsumptionButton(lineToolBar(), dm, m_ui, this,
                                                [this] { return m_controller.document().text(QStringLiteral("DWBM")); });
    // The action is made in either case and only hidden without the right, which keeps the order
    // of the tool bar the same for all operators.
    if (!rights.consumption)
        consumption->setVisible(false);
    if (sale())
        addSaleTools();
    else
        addReturnTools();

    // The money panel, the method row and the sale's last row; the shop's
    // message beside them (hidden on narrow screens).
    auto* lowerLeft = new QVBoxLayout;
    lowerLeft->addLayout(makeRow(this, m_screen.money, dm, false));
    lowerLeft->addLayout(makeRow(this, m_screen.method, dm, false));
    if (!m_screen.last.empty()) {
        lowerLeft->addLayout(makeRow(this, m_screen.last, dm, true));
    }
    auto* lower = new QHBoxLayout;
    lower->addLayout(lowerLeft, 1);
    // Looked up ahead of the other pieces because the large font and the height of the message are
    // both derived from this box.
    m_paid = piece<QLineEdit>(m_screen.paidBox);
    // The font is copied and enlarged once, before any piece gets it. The money box is itself one
    // of the big pieces; reading its font inside the loop would enlarge it again for each later
    // piece. A 9 point font gives 12 point bold.
    QFont big = m_paid->font();
    big.setPointSize(big.pointSize() + 3);
    big.setBold(true);
    for (const PosPiece& p : m_screen.money) {
        QWidget* w = piece<QWidget>(p.name);
        if (w && p.big)
            w->setFont(big);
        // Minimum equal to maximum fixes the width of the typed boxes, so a crowded row cannot
        // squeeze them. Amounts shown as labels are not line edits and keep their free width.
        if (auto* box = qobject_cast<QLineEdit*>(w))
            box->setMinimumWidth(box->maximumWidth());
    }
    auto* info = new QVBoxLayout;
    info->setSpacing(2);
    lbInfo = new QLabel(QString::fromUtf8(m_screen.infoCaption), this);
    lbInfo->setObjectName(QStringLiteral("lbInfo"));
    info->addWidget(lbInfo);
    Memo_Message = new QPlainTextEdit(this);
    Memo_Message->setObjectName(QStringLiteral("Memo_Message"));
    Memo_Message->setReadOnly(true);
    Memo_Message->setFocusPolicy(Qt::NoFocus);
    Memo_Message->setMaximumWidth(240);
    // The height follows the money box: with a size hint of 24 pixels the sale's 3 rows give (24 +
    // 4) * 3 = 84 and the return's 2 rows give 56.
    Memo_Message->setMaximumHeight((m_paid->sizeHint().height() + 4) * m_screen.memoRows);
    Memo_Message->setPlainText(m_bannerMessage);
    info->addWidget(Memo_Message, 1);
    lower->addLayout(info);
    // Goes in before the last item, so the frame's bottom row stays last; the return's branch
    // below finds that row by this position.
    root->insertLayout(root->count() - 1, lower);

    // The frame's bottom row: the sale's buttons are its own (the frame's
    // approve button goes); the return approves with it, 审核.
    if (m_screen.bottom.empty()) {
        btOK->hide();
    } else {
        btOK->setText(QStringLiteral("审核(&T)"));
        auto* bottom = qobject_cast<QHBoxLayout*>(root->itemAt(root->count() - 1)->layout());
        for (const PosPiece& p : m_screen.bottom) {
            // The widget is made before the test for the row, because connectInputs looks up
            // btPrint and btExit by name and needs them even if the frame's last item is no
            // horizontal row.
            QWidget* w = makePiece(this, p, dm);
            if (!bottom)
                continue;
            // The check box is placed at the approve button's own index and so lands before it,
            // while the buttons are appended after it.
            if (p.kind == K::Check)
                bottom->insertWidget(bottom->indexOf(btOK), w);
            else
                bottom->addWidget(w);
        }
    }

    DBEdit_DW = piece<QLineEdit>("DBEdit_DW");
    DBEdit_JBR = piece<QLineEdit>("DBEdit_JBR");
    // From here on billShown does its work; until this pointer is set it returns at once. The
    // lookups stand after all rows because the return's print button comes from the bottom row.
    m_post = piece<QPushButton>(m_screen.postButton);
    btAssignJE = piece<QPushButton>("btAssignJE");
    btPrint = piece<QPushButton>("btPrint");
    Edit_CHKH = piece<QLineEdit>("Edit_CHKH");
    // Collected in table order, which is the order showBalances relies on.
    for (const PosPiece& p : m_screen.people)
        if (p.kind == K::Balance)
            m_balances << piece<QLabel>(p.name);

    // The locks of the rights the counter read.
    if (!rights.typeCustomer)
        lockInput(DBEdit_DW);
    // Whether the salesperson is protected at all depends on the direction's rules; the right is
    // asked for only where they demand it. The picker is switched off with the box, or it would be
    // a way round the lock.
    if (m_pos->rules().salespersonNeedsRight && !rights.changeSalesperson) {
        lockInput(DBEdit_JBR);
        auto* picker = piece<QPushButton>(m_screen.salespersonPicker);
        picker->setEnabled(false);
        // Takes the picker out of the tag 9 group that follows the approval; otherwise opening an
        // unapproved bill could enable it again.
        setWidgetTag(picker, 0);
    }
    // Without JETJ the reduction (and the sale's amount due) are shown, not typed.
    if (!rights.reduction)
        for (const char* name : m_screen.reductionBoxes)
            lockInput(piece<QLineEdit>(name));
}

void TPosCounterWindow::addSaleTools()
{
    // 补货 beside 消费 (Alt+H is the hot-key list, so 补货 takes U), the voice and the fast search.
    QAction* replenish = lineToolBar()->addAction(QStringLiteral("补货[&U]"));
    replenish->setObjectName(QStringLiteral("tbBH"));
    connect(replenish, &QAction::triggered, this, [this] { showLastReplenishmentRequest(m_dm, m_ui, this); });
    auto* sound = new QCheckBox(QStringLiteral("语音报价"), this);
    sound->setObjectName(QStringLiteral("CheckBox_Sound"));
    // The state is set before toggled is connected below, so showing the stored choice does not
    // count as a change by the user. The same holds for the fast search box.
    sound->setChecked(m_pos->options().sound);
    auto* fast = new QCheckBox(QStringLiteral("检索加速"), this);
    fast->setObjectName(QStringLiteral("CheckBox_SearchFast"));
    fast->setChecked(m_pos->options().searchFast);
    lineToolBar()->addSeparator();
    lineToolBar()->addWidget(sound);
    lineToolBar()->addWidget(fast);
    // Changes the counter's options in memory; closeEvent is where they are written to the
    // station's settings.
    connect(sound, &QCheckBox::toggled, this, [this](bool on) { m_pos->options().sound = on; });
    connect(fast, &QCheckBox::toggled, this, [this](bool on) {
        m_pos->options().searchFast = on;
        // Applied at once, so the next goods search in this window already uses the new way.
        lineEntry().setInitialsSearch(!on);
    });
}

void TPosCounterWindow::addReturnTools()
{
    QAction* reference = lineToolBar()->addAction(QStringLiteral("参考[&K]"));
    reference->setObjectName(QStringLiteral("tbCK"));
    reference->setProperty(kEditsLines, true);
    connect(reference, &QAction::triggered, this, &TPosCounterWindow::tbCKClick);
}

// The header fields the screen's pieces show, from the screen table.
void TPosCounterWindow::bindScreen()
{
    HeaderBinder& b = binder();
    // The rows last and bottom are left out: they hold buttons, a check box and the previous
    // bill's amounts, none of which shows a field of the current bill.
    for (const auto rows : {m_screen.people, m_screen.money, m_screen.method}) {
        for (const PosPiece& p : rows) {
            const QString field = QLatin1String(p.field);
            // Tested before the empty field, because the method list has no field in its table
            // entry and would otherwise be skipped. It is bound to the pair JSFSBM and JSFSMC.
            if (p.kind == K::Method)
                b.code(piece<QComboBox>(p.name), QStringLiteral("JSFSBM"), QStringLiteral("JSFSMC"));
            else if (field.isEmpty())
                continue;
            else if (p.kind == K::Name)
                b.text(piece<QLabel>(p.name), field);
            else if (p.kind == K::Amount)
                b.money(piece<QLabel>(p.name), field);
            else if (p.kind == K::Edit)
                b.money(piece<QLineEdit>(p.name), field, QString::fromUtf8(p.label));
        }
    }
    // The customer box is filled by a watch instead of being bound for typing, because a typed
    // code has to go through enterCustomer before it may reach the bill. The balances belong to
    // the customer and are refreshed with it.
    b.watch({QStringLiteral("DWBM")}, [this] {
        DBEdit_DW->setText(m_controller.document().isOpen() ? m_controller.document().text(QStringLiteral("DWBM"))
                                                            : QString());
        showBalances();
    });
    b.watch({QStringLiteral("JBRBM")}, [this] {
        DBEdit_JBR->setText(m_controller.document().isOpen() ? m_controller.document().text(QStringLiteral("JBRBM"))
                                                             : QString());
    });
    // The type of the settlement method decides whether the amount can be split, so a new method
    // has to switch the allocation button on or off.
    b.watch({QStringLiteral("JSFSBM")}, [this] { billShown(); });
    // The customer and salesperson boxes have no field in the tables, so the binder has to be told
    // here which box stands for which header field.
    b.focusInput(DBEdit_DW, QStringLiteral("DWBM"));
    b.focusInput(DBEdit_JBR, QStringLiteral("JBRBM"));
}

void TPosCounterWindow::connectInputs()
{
    // The customer typed is taken on Enter or when the box is left.
    connect(DBEdit_DW, &QLineEdit::editingFinished, this, &TPosCounterWindow::DBEdit_DWReturn);
    connect(piece<QPushButton>("btTS"), &QPushButton::clicked, this, &TPosCounterWindow::btTSClick);
    connect(DBEdit_JBR, &QLineEdit::returnPressed, this, &TPosCounterWindow::DBEdit_JBRReturn);
    connect(piece<QPushButton>(m_screen.salespersonPicker), &QPushButton::clicked, this,
            &TPosCounterWindow::salespersonPickerClick);
    connect(btAssignJE, &QPushButton::clicked, this, &TPosCounterWindow::btAssignJEClick);
    // For the return this is the frame's own approve button; a handler the frame has put on it
    // would otherwise run as well, and one click would start two approvals.
    disconnect(m_post, &QPushButton::clicked, this, nullptr);
    // The button settles with the payment as entered; the hot key settleExact is what passes true.
    connect(m_post, &QPushButton::clicked, this, [this] { postClick(false); });
    connect(btPrint, &QPushButton::clicked, this, &TPosCounterWindow::btPrintClick);
    connect(piece<QPushButton>("btExit"), &QPushButton::clicked, this, &TPosCounterWindow::btExitClick);
    // Enter in the money box goes to the posting button.
    connect(m_paid, &QLineEdit::returnPressed, this, [this] {
        if (m_post->isEnabled())
            m_post->setFocus();
    });
    // The filter is needed for entering and leaving the box, for which a line edit has no pair of
    // signals.
    m_paid->installEventFilter(this);
    // Inside this branch the scan box and the hold and take buttons exist; on a return their
    // lookups would give nullptr.
    if (PosSale* pos = sale()) {
        connect(Edit_CHKH, &QLineEdit::returnPressed, this, &TPosCounterWindow::Edit_CHKHReturn);
        connect(piece<QPushButton>("btGD"), &QPushButton::clicked, this, &TPosCounterWindow::btGDClick);
        connect(piece<QPushButton>("btTD"), &QPushButton::clicked, this, &TPosCounterWindow::btTDClick);
        // textEdited fires for the user's typing but not for setText, so an amount the program
        // puts into the box is not mistaken for one the cashier typed.
        connect(m_paid, &QLineEdit::textEdited, this, [pos] { pos->receivedTyped(); });
        connect(DBGridEh1, &DataGrid::buttonClicked, this, [this](int row, const QString& field) {
            // The cell being edited is written first, so the package is chosen for the line as it
            // now stands; a cell that cannot be committed stops the pick.
            if (field == QLatin1String("TCBM") && DBGridEh1->commitEditor())
                run([&] { m_pos->sales().pickPackage(row); });
        });
    }
    if (auto* print = piece<QCheckBox>("CheckBox_Print")) {
        print->setChecked(m_pos->options().printAfterSettle);
        connect(print, &QCheckBox::toggled, this, [this](bool on) { m_pos->options().printAfterSettle = on; });
    }
    // The number box: drawn numbers are not typed over; without automatic
    // numbering a typed number is opened by the counter (a new one gets the
    // counter's defaults, a stored one its customer's terms).
    if (m_pos->options().autoNumber) {
        ComboBox1->lineEdit()->setReadOnly(true);
    } else {
        // The frame's handlers are taken off both signals first; otherwise a number would also be
        // opened the frame's way, without the counter's defaults and terms.
        disconnect(ComboBox1->lineEdit(), &QLineEdit::editingFinished, this, nullptr);
        disconnect(ComboBox1, &QComboBox::activated, this, nullptr);
        connect(ComboBox1->lineEdit(), &QLineEdit::editingFinished, this, [this] {
            // While the drop-down list is open, the end of editing is not yet a decision; the
            // choice from the list arrives through activated.
            if (!QApplication::activePopupWidget())
                numberEntered();
        });
        connect(ComboBox1, &QComboBox::activated, this, [this] { numberEntered(); });
    }
    // The navigator's delete follows the counter's rule too (the goods-line
    // right, the sale's gift lines, an empty line left to type into).
    if (auto* remove = findChild<QAction*>(QStringLiteral("nvDelete"))) {
        // The button is sent down the same path as the deleteLine hot key, so both obey one rule
        // and both commit the edited cell first.
        disconnect(remove, &QAction::triggered, this, nullptr);
        connect(remove, &QAction::triggered, this, [this] { runHotKey(QStringLiteral("deleteLine")); });
    }
    // The window lives in a dialog frame: Enter is the inputs' own, never a
    // press of whatever button the frame would take as its default.
    for (QPushButton* button : findChildren<QPushButton*>()) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
}

// Display, voice and drawer are replaced even by an empty function, which switches them off. An
// empty print function is ignored, so the window's own printBill stays in use.
void TPosCounterWindow::setDevices(const PosDevices& devices)
{
    PosDevices& d = m_pos->devices();
    d.display = devices.display;
    d.speak = devices.speak;
    d.openDrawer = devices.openDrawer;
    if (devices.print)
        d.print = devices.print;
}

void TPosCounterWindow::showEvent(QShowEvent* event)
{
    TGoodsBillWindow::showEvent(event);
    // The starting bill is opened on the first show alone. The flag is set before the work, so a
    // second show, even one during the opening, does not load a bill over the one in progress.
    if (m_started)
        return;
    m_started = true;
    // When the window sits in a dialog frame, that frame is what gets maximised; a window that is
    // its own top level is left as it is.
    if (QWidget* top = window(); top != this)
        top->setWindowState(top->windowState() | Qt::WindowMaximized);
    // FormShow: the bill named by the caller, else the next new one.
    if (!m_startNumber.isEmpty())
        run([&] { m_pos->openNumber(m_startNumber); });
    else
        m_pos->startNext();
    // Runs whether or not the opening worked, so that the screen and the focus match whatever
    // bill, or none, is open now.
    afterAction();
}

void TPosCounterWindow::numberEntered()
{
    const QString typed = ComboBox1->currentText().trimmed();
    const BillDocument& doc = m_controller.document();
    // Editing finishes on Enter and again when the focus leaves; comparing with the open bill's
    // number keeps the second signal from opening the same bill once more.
    if (typed.isEmpty() || (doc.isOpen() && doc.number() == typed))
        return; // left without a change
    run([&] { m_pos->openNumber(typed); });
    afterAction();
}

void TPosCounterWindow::resizeEvent(QResizeEvent* event)
{
    TGoodsBillWindow::resizeEvent(event);
    // Below 1024 pixels the message gives its room to the money panel.
    if (!Memo_Message)
        return;
    // Measures the top-level window, not this widget, which may be narrower inside a frame. A
    // width of exactly 1024 still shows the message.
    const bool wide = window()->width() >= 1024;
    lbInfo->setVisible(wide);
    Memo_Message->setVisible(wide);
}

void TPosCounterWindow::prepareGrid()
{
    TGoodsBillWindow::prepareGrid();
    // The grid can be prepared before the constructor has made the counter; in that case the
    // rights are read directly from the login state.
    const PosRights rights = m_pos ? m_pos->rights() : readPosRights(m_dm.state());
    if (!rights.prices)
        DBGridEh1->setColumnsReadOnly(QLatin1String(m_screen.readOnlyWithoutPrices), true, QColor());
}

// The one place that switches the till's buttons to suit the bill. It is called after actions that
// may change the customer, the method or the approval, and calling it again without a change does
// no harm.
void TPosCounterWindow::billShown()
{
    if (!m_post)
        return; // the screen is still being built
    const bool open = m_controller.document().isOpen();
    // The approval is asked for only when a bill is open, and a closed document counts as not
    // approved; the buttons below therefore test `open` as well.
    const bool approved = open && m_controller.document().isApproved();
    if (!open) {
        DBEdit_DW->clear();
        DBEdit_JBR->clear();
    }
    showBalances();
    m_post->setEnabled(open && !approved);
    // A return has no hold button: the empty name gives nullptr and the step is passed over.
    if (auto* hold = piece<QPushButton>(sale() ? "btGD" : ""))
        hold->setEnabled(open && !approved);
    // On an approved bill the sale keeps its print button, while the return loses it; with no open
    // bill both lose it.
    btPrint->setEnabled(open && !(approved && m_screen.printFollowsApproval));
    const bool split = open && !approved && m_pos->methodType() == MethodType::SeveralAccounts;
    btAssignJE->setEnabled(split);
    // With nothing to split the button also leaves the Tab order, so the cashier does not stop on
    // it.
    btAssignJE->setFocusPolicy(split ? Qt::StrongFocus : Qt::NoFocus);
}

void TPosCounterWindow::showBalances()
{
    // May be called before the counter exists, so m_pos is tested before sale() uses it.
    PosSale* pos = m_pos ? sale() : nullptr;
    if (!pos)
        return;
    const auto balances = pos->customerBalances();
    // Stops at the shorter of the two lists; a label without a value keeps its old text.
    for (int i = 0; i < m_balances.size() && i < balances.size(); ++i)
        m_balances.at(i)->setText(balances.at(i).second);
}

void TPosCounterWindow::showPrevious()
{
    PosSale* pos = sale();
    if (!pos)
        return;
    const PosSale::Previous& p = pos->previous();
    piece<QLineEdit>("Edit_YS")->setText(moneyOrEmpty(p.due));
    piece<QLineEdit>("Edit_SK")->setText(moneyOrEmpty(p.received));
    piece<QLineEdit>("Edit_ZL")->setText(moneyOrEmpty(p.change));
}

// Where the cursor starts on a bill being made: the sale's scan box, the
// return's goods column.
void TPosCounterWindow::focusStart()
{
    // The scan box pointer is null on a return, which sends the cursor to the goods code column
    // instead.
    if (Edit_CHKH)
        Edit_CHKH->setFocus();
    else
        focusLineColumn(QStringLiteral("SPBM"));
}

// After the counter changed the bill by itself (a new one, a posting, a take).
void TPosCounterWindow::afterAction()
{
    // The screen is refreshed before the focus is placed, so that the focus lands on controls
    // already enabled for the bill now shown.
    showLoaded();
    showPrevious();
    const BillDocument& doc = m_controller.document();
    if (doc.isOpen() && !doc.isApproved())
        focusStart();
    else if (!m_pos->options().autoNumber)
        ComboBox1->setFocus();
}

void TPosCounterWindow::focusAfterScan(PosFocus focus)
{
    // Allocation is not a box but a dialog: it is opened at once and moves the focus to the
    // posting button itself when the split is accepted.
    switch (focus) {
    case PosFocus::Salesperson:
        DBEdit_JBR->setFocus();
        break;
    case PosFocus::Received:
        m_paid->setFocus();
        break;
    case PosFocus::Allocation:
        btAssignJEClick();
        break;
    case PosFocus::Stay:
        Edit_CHKH->setFocus();
        break;
    }
}

void TPosCounterWindow::Edit_CHKHReturn()
{
    PosSale* pos = sale();
    if (!pos)
        return;
    DBGridEh1->commitEditor();
    bool taken = false;
    PosFocus focus = PosFocus::Stay;
    // `taken` and `focus` keep their starting values unless the scan sets them, so after a refusal
    // the text stays in the box for correction and the cursor returns to it.
    run([&] { focus = pos->scan(Edit_CHKH->text(), &taken); });
    if (taken)
        Edit_CHKH->clear();
    billShown();
    focusAfterScan(focus);
}

void TPosCounterWindow::DBEdit_DWReturn()
{
    const QString typed = DBEdit_DW->text().trimmed();
    // The signal comes on Enter and on leaving the box; an unchanged code returns here, so passing
    // through does not take the customer again.
    if (!m_controller.document().isOpen() || typed == m_controller.document().text(QStringLiteral("DWBM")))
        return;
    run([&] {
        // Any outcome other than Taken puts the cursor back into the customer box, so the code can
        // be corrected at once.
        if (m_pos->enterCustomer(typed, true) == PartnerOutcome::Taken)
            focusStart();
        else
            DBEdit_DW->setFocus();
    });
    billShown();
}

void TPosCounterWindow::btTSClick()
{
    run([&] { m_pos->chooseCustomer(); });
    billShown();
}

void TPosCounterWindow::DBEdit_JBRReturn()
{
    run([&] {
        // This handler is connected to Enter alone, so leaving the box does not take a typed code.
        // A refused code keeps the focus here.
        if (!m_pos->enterSalesperson(DBEdit_JBR->text()))
            return;
        // The sale goes on to DBEdit_SK; the return's table has an empty name, so the lookup gives
        // nullptr and the cursor goes to the goods column.
        if (auto* next = piece<QWidget>(m_screen.afterSalesperson))
            next->setFocus();
        else
            focusStart();
    });
}

void TPosCounterWindow::salespersonPickerClick()
{
    run([&] { m_pos->chooseSalesperson(); });
}

void TPosCounterWindow::tbCKClick()
{
    // The mirror of sale(): when that is null the counter is a PosReturn, because the constructor
    // makes nothing else.
    auto* pos = sale() ? nullptr : static_cast<PosReturn*>(m_pos.get());
    if (!pos || !editable() || !DBGridEh1->commitEditor())
        return;
    // The approved sales issues of the bill's customer; the chosen one copied.
    const CopySource source = copySourcesFor(m_controller.descriptor().baseKind()).at(0);
    const ReferenceBillRequest request{m_controller.document().text(QStringLiteral("DWBM")), source.headerTable,
                                       source.caption, 2, &m_dm.defaultIni()};
    QString chosen;
    run([&] {
        // A dismissed picker empties the number, so the test below ends the click and nothing is
        // copied.
        if (!chooseReferenceBill(PickerContext{m_dm.main(), m_dm.state(), m_ui, this}, request, chosen))
            chosen.clear();
    });
    if (chosen.isEmpty())
        return;
    run([&] { pos->copySale(chosen); });
    showLoaded();
    focusLineColumn(QStringLiteral("SPBM"));
}

void TPosCounterWindow::btAssignJEClick()
{
    // The hot path from a scan calls this directly, not through the button, so the button's
    // disabled state is no protection and both conditions are tested again.
    if (!editable() || m_pos->methodType() != MethodType::SeveralAccounts)
        return;
    // The focus moves on only after an accepted split; a cancelled one leaves the cursor where it
    // was.
    if (allocateSettlement(PickerContext{m_dm.main(), m_dm.state(), m_ui, this}, m_controller.document())
        && m_post->isEnabled())
        m_post->setFocus();
}

// Shared by the posting button and both settle hot keys. A return ignores exactPayment, as
// approve() takes no such choice.
void TPosCounterWindow::postClick(bool exactPayment)
{
    if (!DBGridEh1->commitEditor())
        return;
    bool posted = false;
    // `posted` stays false unless the counter confirms, so a failed call follows the same path as
    // a refusal.
    run([&] {
        if (PosSale* pos = sale())
            posted = pos->settle(exactPayment);
        else
            posted = static_cast<PosReturn&>(*m_pos).approve();
    });
    if (posted) {
        afterAction();
    } else {
        // After a refusal the bill is redrawn first and the refused input focused second; the
        // other way round the redraw could move the cursor away.
        showLoaded();
        focusRefusal(m_controller.lastRefusal());
    }
}

void TPosCounterWindow::btGDClick()
{
    PosSale* pos = sale();
    if (!pos || !DBGridEh1->commitEditor())
        return;
    bool held = false;
    run([&] { held = pos->hold(); });
    // A held bill leaves the till free, and afterAction places the cursor for what comes next; a
    // refusal points at the input that caused it.
    if (held)
        afterAction();
    else
        focusRefusal(m_controller.lastRefusal());
}

void TPosCounterWindow::btTDClick()
{
    PosSale* pos = sale();
    if (!pos)
        return;
    TFormXS_TD picker(m_dm, m_ui, this);
    // Both tests are needed: the dialog may be accepted with no bill selected.
    if (picker.exec() != QDialog::Accepted || picker.chosen().isEmpty())
        return;
    run([&] { pos->take(picker.chosen()); });
    afterAction();
}

void TPosCounterWindow::btPrintClick()
{
    // A cell still being edited is committed first, so the paper shows what the grid shows; if it
    // cannot be committed, nothing is printed.
    if (!DBGridEh1->commitEditor())
        return;
    run([&] { m_pos->print(); });
    showLoaded();
}

void TPosCounterWindow::btExitClick()
{
    // The sale's exit button closes without asking.
    if (m_screen.exitDropsBill)
        m_controller.document().close();
    // On the sale the document is already closed, so the closing has no changes left to ask about;
    // the return arrives here with its bill open and gets the question.
    close();
}

bool TPosCounterWindow::printBill(BillDocument& doc)
{
    // Serves both counters through their print callbacks. The print kind comes from the
    // controller's descriptor, so sale and return each use their own format.
    return printPosBill(m_dm, m_ui, doc, this, m_controller.descriptor().printKind, gridCostList());
}

// Tries three stages in order: the focus keys of kFocusBoxes, the till's own commands, and last
// the base class for everything unknown.
void TPosCounterWindow::runHotKey(const QString& action)
{
    for (const auto& [name, box] : kFocusBoxes) {
        if (action != QLatin1String(name))
            continue;
        // A known focus key ends here even when nothing can take the focus. focusReceived on a
        // return finds no DBEdit_SK and does nothing, rather than falling through to the base
        // class.
        if (QWidget* w = piece<QWidget>(box); w && w->isEnabled() && w->focusPolicy() != Qt::NoFocus)
            w->setFocus();
        return;
    }
    if (action == QLatin1String("pickPartner")) {
        // Only the step into the box depends on its lock; the picker opens either way, so an
        // operator who may not type a customer can still choose one.
        if (DBEdit_DW->focusPolicy() != Qt::NoFocus)
            DBEdit_DW->setFocus();
        btTSClick();
    } else if (action == QLatin1String("memberCard")) {
        run([&] { m_pos->takeMemberCard(); });
        billShown();
    } else if (action == QLatin1String("billDiscount")) {
        // A bill discount changes prices, so it needs the same right as the price columns of the
        // grid.
        if (!m_pos->rights().prices)
            return;
        const PickerContext ctx{m_dm.main(), m_dm.state(), m_ui, this};
        // An empty optional means the question was cancelled and leaves ZDZK alone; an entered
        // zero is a value and is written.
        if (const std::optional<Decimal> value = askBillDiscount(ctx, m_controller.document().text(QStringLiteral("ZDZK"))))
            run([&] { m_controller.document().setValue(QStringLiteral("ZDZK"), QVariant::fromValue(*value)); });
    } else if (action == QLatin1String("managerSignOff")) {
        DBGridEh1->commitEditor();
        // The bill is saved before the dialog opens, and a failed save ends the action, so the
        // sign-off never works on changes that exist only on screen.
        if (!m_controller.save(true))
            return;
        TFormXS_QDYH dialog(m_dm, m_ui, m_pos->sales(), this);
        dialog.exec();
        showHeader();
    } else if (action == QLatin1String("printFormat")) {
        // The till's key goes under another action name in the base class, so the name is
        // translated before it is passed on.
        TGoodsBillWindow::runHotKey(QStringLiteral("printFormatSetup"));
    } else if (action == QLatin1String("settle") || action == QLatin1String("settleExact")) {
        postClick(action == QLatin1String("settleExact"));
    } else if (action == QLatin1String("hold")) {
        btGDClick();
    } else if (action == QLatin1String("take")) {
        btTDClick();
    } else if (action == QLatin1String("print")) {
        btPrintClick();
    } else if (action == QLatin1String("deleteLine")) {
        if (DBGridEh1->commitEditor())
            run([&] { m_pos->deleteLine(m_controller.document().lines().currentRow()); });
    } else if (action == QLatin1String("openDrawer")) {
        m_pos->openDrawer();
    } else if (action == QLatin1String("lockScreen")) {
        // The lock window is reached through the registry by name, so this file needs no knowledge
        // of its class; if none is registered, the key does nothing.
        if (const WindowRegistry::Entry* e = WindowRegistry::global().window(QStringLiteral("TFormLockScreen"))) {
            WindowRequest r;
            r.dm = &m_dm;
            r.ui = &m_ui;
            r.parent = this;
            // The pointer deletes the window as soon as the block ends, although it also has a
            // parent; otherwise each locking would leave one more child behind until the till
            // closes.
            std::unique_ptr<QWidget> lock(e->factory(r));
            if (auto* d = qobject_cast<QDialog*>(lock.get()))
                d->exec();
        }
    } else if (action == QLatin1String("prior") || action == QLatin1String("next")) {
        if (!DBGridEh1->commitEditor())
            return;
        bool moved = false;
        run([&] { moved = m_pos->step(action == QLatin1String("prior") ? BillDirection::Prior : BillDirection::Next); });
        // Redraws after a move and also when the attempt left no bill open; if the same bill
        // simply stayed, the screen is still right.
        if (moved || !m_controller.document().isOpen())
            showLoaded();
    } else {
        TGoodsBillWindow::runHotKey(action);
    }
}

bool TPosCounterWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_paid) {
        // Runs for mouse and keyboard entry alike. receivedLeft on leaving belongs to the sale; a
        // return has no such step.
        if (event->type() == QEvent::FocusIn) {
            // Entering the money box proposes the whole amount.
            m_pos->paidEntered();
            // Selecting is put off until the current event is done, because a mouse click that
            // brings the focus then places the cursor and would drop the selection. With m_paid as
            // context the call is cancelled if the box is gone.
            QTimer::singleShot(0, m_paid, [box = m_paid] { box->selectAll(); });
        } else if (event->type() == QEvent::FocusOut) {
            if (PosSale* pos = sale())
                pos->receivedLeft();
        }
    }
    // The filter only watches: the event goes on to the base class, so the box still gets its
    // normal focus handling.
    return TGoodsBillWindow::eventFilter(watched, event);
}

void TPosCounterWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        // Esc closes, asking first when the bill has unsaved changes.
        event->accept();
        // Handled and accepted here so that Esc does not travel up to a surrounding dialog, which
        // would reject itself and skip this window's closeEvent.
        close();
        return;
    }
    TGoodsBillWindow::keyPressEvent(event);
}

void TPosCounterWindow::closeEvent(QCloseEvent* event)
{
    TGoodsBillWindow::closeEvent(event);
    // The base class goes first because it can refuse the closing; then the window stays and
    // neither settings nor display may be touched.
    if (!event->isAccepted())
        return;
    PosOptions& o = m_pos->options();
    // The sale type is kept by the sales rules, not by the options, so it is copied over just
    // before writing; the check boxes have already stored their own changes.
    o.saleType = m_pos->sales().saleType();
    try {
        o.write(m_dm.defaultIni(), m_pos->rules().direction);
    } catch (const std::exception&) {
        // the station's choices are a convenience
    }
    // The function can be empty, on a return or after setDevices, and calling an empty
    // std::function throws.
    if (m_pos->devices().display)
        m_pos->devices().display(5, Decimal());
    // Shown in a dialog frame: the frame goes with the window.
    closePosFrame(this);
}

} // namespace lc::frontdesk
