/*
 * Holds the main menu, the tool bar, the shortcuts and the navigator's link table as constant
 * data, and rewrites the navigator page's HTML to match. The small builder functions assemble one
 * tree of items on first use; the flat item list then stores pointers into that tree, and name
 * lookups search the one or the other. A navigator link goes from address to code to item name,
 * and that name is the key shared with menu, tool bar and shortcuts. The two page functions work
 * on plain strings; inject the panel before disabling links, or the panel's own link is not
 * considered for greying.
 */
#include "core/MenuTree.h"

#include "core/LoginState.h"
#include "core/Rights.h"

#include <QRegularExpression>

namespace lc {

namespace {

// Common base of the builders below. The texts are read as UTF-8, so the source must stay in that
// encoding for the Chinese captions. Without a window argument windowClass stays empty, as for
// actions and submenus; mode, shortcut and ownTest keep their defaults until a with... or
// noOwnTest wrapper changes them.
MenuItemDef item(const char* name, const char* caption, MenuItemKind kind, const char* window = "")
{
    MenuItemDef d;
    d.name = QString::fromUtf8(name);
    d.caption = QString::fromUtf8(caption);
    d.kind = kind;
    d.windowClass = QString::fromUtf8(window);
    return d;
}

// Differs from dialog() in the kind alone, yet that kind decides what windowKind() reports for the
// window class, so swapping the two changes how the window is opened.
MenuItemDef child(const char* name, const char* caption, const char* window)
{
    return item(name, caption, MenuItemKind::Child, window);
}

MenuItemDef dialog(const char* name, const char* caption, const char* window)
{
    return item(name, caption, MenuItemKind::Dialog, window);
}

// Has no window class, so opensWindow() is false and the item's name is what leads to its handler.
MenuItemDef action(const char* name, const char* caption)
{
    return item(name, caption, MenuItemKind::Action);
}

// The kind must be set here because a fresh MenuItemDef is an Action; without it collect() would
// list the line as a nameless item. The name stays empty.
MenuItemDef separator()
{
    MenuItemDef d;
    d.caption = QStringLiteral("-");
    d.kind = MenuItemKind::Separator;
    return d;
}

// Takes the items by value and moves them into the entry, which then owns them. Top-level menus
// are built with this too, so a menu and a nested submenu have the same shape and the recursive
// functions below need no special case.
MenuItemDef submenu(const char* name, const char* caption, QList<MenuItemDef> items)
{
    MenuItemDef d = item(name, caption, MenuItemKind::Submenu);
    d.items = std::move(items);
    return d;
}

// Like the two wrappers after it, takes a finished item by value and returns the changed copy, so
// wrappers can be nested around any builder in any order.
MenuItemDef withShortcut(MenuItemDef d, const char* keys)
{
    d.shortcut = QString::fromUtf8(keys);
    return d;
}

// Lets several items share one window class and still open it for different purposes, as the first
// three fixed-asset items do.
MenuItemDef withMode(MenuItemDef d, const char* mode)
{
    d.mode = QString::fromUtf8(mode);
    return d;
}

// ownTest is true by default, so just the items wrapped in this are marked as having a handler
// that does not test the enabled state itself.
MenuItemDef noOwnTest(MenuItemDef d)
{
    d.ownTest = false;
    return d;
}

// The order written here is the order of menus() and items(). An ampersand in a caption marks the
// next letter as the mnemonic in Qt, so a caption has to be stripped of it before it is shown as
// plain text. Window classes are spelled out because they cannot be derived from the item name:
// CG_DD_HZB opens TFormCG001.
QList<MenuItemDef> buildMenus()
{
    QList<MenuItemDef> menus;
    // The nested submenu shows that a name's prefix does not give its menu: the ZT_ items sit
    // under XT_QCJZ inside XT. topMenuOf() therefore searches the tree and does not parse names.
    menus << submenu("XT", "系统维护(&X)",
                     {
                         dialog("XT_Option", "账套选项", "TFormZT_Option"),
                         submenu("XT_QCJZ", "期初建账",
                                 {
                                     dialog("ZT_Clear", "账套数据清理", "TFormZT_Clear"),
                                     child("ZT_SPKC", "期初商品库存", "TFormQC_KCD"),
                                     child("ZT_WLYE", "期初往来余额", "TFormQC_WLD"),
                                     child("ZT_KMYE", "期初科目余额", "TFormQC_KMD"),
                                 }),
                         dialog("XT_ZTQY", "账套启用", "TFormZT_QY"),
                         dialog("XT_ChangeZT", "账套切换", "TFormChangeZT"),
                         separator(),
                         dialog("XT_Backup", "数据备份", "TFormZT_Backup"),
                         dialog("XT_Restore", "数据恢复", "TFormZT_Restore"),
                         child("XT_JK", "数据接口", "TFormZT_JK"),
                         dialog("XT_InOut", "导入导出", "TFormZT_InOut"),
                         dialog("XT_JZ", "年终结转", "TFormZT_JZ"),
                         separator(),
                         dialog("XT_ChangePass", "密码修改", "TFormChangePass"),
                         dialog("XT_ReLogin", "用户切换", "TFormReLogin"),
                         child("XT_QX", "权限设置", "TFormSetupQX"),
                         separator(),
                         child("XT_DJGS", "单据格式", "TFormPrintFormat_DJ"),
                         child("XT_BBGS", "报表格式", "TFormPrintFormat_BB"),
                         noOwnTest(action("XT_PrinterSetup", "打印设置")),
                         separator(),
                         action("XT_UpdateSoft", "软件升级"),
                         dialog("XT_UpdateDB", "账套升级", "TFormZT_UpdateDB"),
                         separator(),
                         withShortcut(dialog("XT_LockScreen", "屏幕锁定", "TFormLockScreen"), "Ctrl+Alt+L"),
                         noOwnTest(action("XT_Protect", "屏幕保护")),
                     });
    menus << submenu("ZL", "基础资料(&J)",
                     {
                         child("ZL_BM", "部门资料", "TFormZL_BM"),
                         dialog("ZL_ZW", "职务资料", "TFormZL_ZW"),
                         child("ZL_YG", "员工资料", "TFormZL_YG"),
                         child("ZL_CK", "仓库资料", "TFormZL_CK"),
                         dialog("ZL_TCBL", "提成比例", "TFormZL_TCBL"),
                         separator(),
                         child("ZL_DWLB", "单位类别", "TFormZL_DWLB"),
                         dialog("ZL_HYJB", "会员级别", "TFormZL_HYJB"),
                         dialog("ZL_CZLX", "充值类型", "TFormZL_CZLX"),
                         child("ZL_WLDW", "往来单位", "TFormZL_WLDW"),
                         separator(),
                         dialog("ZL_JLDW", "计量单位", "TFormZL_JLDW"),
                         dialog("ZL_YS", "商品颜色", "TFormZL_YS"),
                         dialog("ZL_PP", "商品品牌", "TFormZL_PP"),
                         child("ZL_SPLB", "商品类别", "TFormZL_SPLB"),
                         child("ZL_SPZL", "商品资料", "TFormZL_SP"),
                         separator(),
                         child("ZL_KM", "会计科目", "TFormZL_KM"),
                         child("ZL_JSFS", "结算方式", "TFormZL_JSFS"),
                         separator(),
                         dialog("ZL_PY", "拼音首字", "TFormZL_PY"),
                     });
    // The four key texts in this menu, and the one on XT_LockScreen, are written again in
    // shortcuts(). Neither place is derived from the other, so a changed key or item name has to
    // be changed in both.
    menus << submenu("YW", "业务管理(&Y)",
                     {
                         child("CG_DHD", "采购订货单", "TFormCG_DHD"),
                         withShortcut(child("CG_RKD", "采购入库单(&R)", "TFormCG_RKD"), "Ctrl+Alt+R"),
                         child("CG_THD", "采购退货单", "TFormCG_THD"),
                         separator(),
                         child("XS_DHD", "销售订货单", "TFormXS_DHD"),
                         withShortcut(child("XS_XSD", "销售出库单(&C)", "TFormXS_XSD"), "Ctrl+Alt+C"),
                         withShortcut(child("XS_THD", "销售退货单(&T)", "TFormXS_THD"), "Ctrl+Alt+T"),
                         separator(),
                         withShortcut(child("KC_DBD", "调拨单(&D)", "TFormKC_DBD"), "Ctrl+Alt+D"),
                         child("KC_DRQR", "调入确认", "TFormKC_DRQR"),
                         child("KC_BSD", "报损单", "TFormKC_BSD"),
                         child("KC_BYD", "报溢单", "TFormKC_BYD"),
                         child("KC_PDD", "盘点单", "TFormKC_PDD"),
                         child("KC_TJD", "调价单", "TFormKC_TJD"),
                         child("KC_TZD", "库存差额调整单", "TFormKC_TZD"),
                         separator(),
                         child("JS_GBD", "供货商保价单", "TFormJS_GBD"),
                         child("JS_GFD", "供货商返利单", "TFormJS_GFD"),
                         child("JS_KBD", "经销商保价单", "TFormJS_KBD"),
                         child("JS_KFD", "经销商返利单", "TFormJS_KFD"),
                         separator(),
                         child("JS_SKD", "收款单", "TFormJS_SKD"),
                         child("JS_FKD", "付款单", "TFormJS_FKD"),
                         child("JS_HXD", "核销单", "TFormJS_HXD"),
                         separator(),
                         child("JS_SRD", "收入单", "TFormJS_SRD"),
                         child("JS_ZCD", "支出单", "TFormJS_ZCD"),
                         dialog("JS_ZZD", "转帐单", "TFormJS_ZZD"),
                         child("JS_FSD", "待摊费用发生单", "TFormJS_FSD"),
                         child("JS_TXD", "待摊费用摊销单", "TFormJS_TXD"),
                     });
    // Reports keep the prefix of their business area, so CG_DD_HZB belongs to this menu while
    // CG_DHD belongs to YW. The separator inside BB_JS and those at the outer level are skipped
    // alike when the tree is flattened.
    menus << submenu("BB", "业务报表(&B)",
                     {
                         submenu("BB_CG", "进货类报表",
                                 {
                                     child("CG_DD_HZB", "采购订单汇总表", "TFormCG001"),
                                     child("CG_DD_MXB", "采购订单明细表", "TFormCG002"),
                                     child("CG_KD_HZB", "采购开单汇总表", "TFormCG101"),
                                     child("CG_KD_MXB", "采购开单明细表", "TFormCG102"),
                                     child("CG_JJFX", "商品进价分析表", "TFormCG103"),
                                     child("CX_LSZ_CG", "商品采购流水帐", "TFormCX_LSZ_CG"),
                                 }),
                         submenu("BB_XS", "销售类报表",
                                 {
                                     child("XS_DD_HZB", "销售订单汇总表", "TFormXS001"),
                                     child("XS_DD_MXB", "销售订单明细表", "TFormXS002"),
                                     child("XS_KD_HZB", "销售开单汇总表", "TFormXS101"),
                                     child("XS_KD_MXB", "销售开单明细表", "TFormXS102"),
                                     child("XS_KD_RBB", "销售开单日报表", "TFormXS108"),
                                     child("XS_SK_MXB", "销售收款明细表", "TFormXS109"),
                                     child("XS_LXB", "商品销售流向表", "TFormXS106"),
                                     child("XS_ZX", "滞销商品明细表", "TFormXS105"),
                                     child("XS_TC", "员工提成明细表", "TFormXS107"),
                                     child("XS_GHSXSFX", "供货商销售分析", "TFormXS104"),
                                     child("CX_LSZ_XS", "商品销售流水帐", "TFormCX_LSZ_XS"),
                                 }),
                         submenu("BB_KC", "库存类报表",
                                 {
                                     child("KC_KCHZB", "商品库存汇总表", "TFormKc002"),
                                     child("KC_KCMX", "商品库存明细表", "TFormKc001"),
                                     child("KC_KCFX", "商品库存分析表", "TFormKc005"),
                                     child("KC_KCBJ", "商品库存报警表", "TFormKc003"),
                                     child("KC_ZJHZB", "商品增减变动表", "TFormKc007"),
                                     child("KC_DBMXB", "商品调拨明细表", "TFormKc009"),
                                     child("KC_TZ", "商品进销存台帐", "TFormCX_TZ"),
                                     child("KC_SJKLFXB", "手机库龄分析表", "TFormKc004"),
                                 }),
                         submenu("BB_JS", "结算类报表",
                                 {
                                     child("JS_SFKHZB", "收款付款情况汇总表", "TFormJS101"),
                                     child("JS_SFKMXB", "收款付款情况明细表", "TFormJS102"),
                                     child("JS_SFKFXB", "收款付款情况分析表", "TFormJS107"),
                                     child("JS_YSYFKMXB", "应收应付账款明细表", "TFormJS103"),
                                     child("JS_YSYFKFXB", "应收应付账款分析表", "TFormJS106"),
                                     separator(),
                                     child("CX_LSZ_GHS_BJ", "供货商保价流水帐", "TFormCX_LSZ_GHS_BJ"),
                                     child("CX_LSZ_GHS_FL", "供货商返利流水帐", "TFormCX_LSZ_GHS_FL"),
                                     child("CX_LSZ_JXS_BJ", "经销商保价流水帐", "TFormCX_LSZ_JXS_BJ"),
                                     child("CX_LSZ_JXS_FL", "经销商返利流水帐", "TFormCX_LSZ_JXS_FL"),
                                 }),
                         separator(),
                         child("CX_FindCH", "串号卡号追踪(&Q)", "TFormCX_FindCH"),
                         child("CX_FindDJ", "业务单据查找(&F)", "TFormCX_FindDJ"),
                         child("CX_WJQDJQC", "未结清业务单据清册", "TFormJS108"),
                     });
    // The first three entries open the same window class, and the mode argument alone tells it
    // whether to add, remove or edit. Dropping a mode would make these entries indistinguishable
    // to the window.
    menus << submenu("FA", "固定资产",
                     {
                         withMode(dialog("FA_Add", "固定资产增加", "TFormFA_Change"), "增加"),
                         withMode(dialog("FA_Cut", "固定资产减少", "TFormFA_Change"), "减少"),
                         withMode(dialog("FA_Edit", "固定资产修改", "TFormFA_Change"), "修改"),
                         separator(),
                         dialog("FA_InputWork", "月工作量输入", "TFormFA_InputWork"),
                         child("FA_Depreciation", "固定资产折旧", "TFormFA_Depreciation"),
                         separator(),
                         child("FA_List", "固定资产清单", "TFormFA_List"),
                         child("FA_Changes", "固定资产变动情况", "TFormFA_Changes"),
                     });
    menus << submenu("ZW", "账务管理(&Z)",
                     {
                         child("ZW_JZPZ", "登记记账凭证(&D)", "TFormZW_Jzpz"),
                         dialog("ZW_MakeJzpz", "编制记账凭证(&B)", "TFormZW_MakeJzpz"),
                         separator(),
                         dialog("ZW_JZ", "月末结转损益(&J)", "TFormZW_JZ"),
                         separator(),
                         child("ZW_PZCX", "凭证查询(&Q)", "TFormZW_JzpzQuery"),
                         child("ZW_ZZ", "总账(&Z)", "TFormZW_ZZ"),
                         child("ZW_MXZ", "明细账", "TFormZW_MXZ"),
                         child("ZW_KMYEB", "科目余额表(&Y)", "TFormZW_KMYEB"),
                         child("ZW_KMSSPHB", "科目试算平衡表(&K)", "TFormZW_KMSSPHB"),
                         child("ZW_LRB", "利润表(&L)", "TFormZW_LRB"),
                         child("ZW_ZCFZB", "资产负债表(&F)", "TFormZW_ZCFZB"),
                     });
    menus << submenu("FZ", "辅助功能(&F)",
                     {
                         dialog("FZ_XS", "前台销售(&X)", "TFormXS_XSD_POS"),
                         dialog("FZ_TH", "前台退货(&T)", "TFormXS_THD_POS"),
                         withMode(dialog("FZ_JB", "交接班(&B)", "TFormXS_JBD"), "后台"),
                         child("FZ_HY", "会员管理(&H)", "TFormHY"),
                         child("FZ_SH", "售后维修(&S)", "TFormSH_Main"),
                         separator(),
                         child("FZ_PriceManager", "定价管理(&P)", "TFormPriceManager"),
                         child("FZ_ZpcxManager", "赠品促销(&C)", "TFormZpcxManager"),
                         separator(),
                         child("FZ_PrintTM", "条码打印", "TFormPrintTM"),
                         child("FZ_PrintJQ", "价签打印", "TFormPrintJQ"),
                         separator(),
                         noOwnTest(dialog("FZ_KQ", "考勤管理(&K)", "TFormKQ_Main")),
                         child("FZ_GZ", "工资管理(&G)", "TFormGZ_Main"),
                         separator(),
                         child("FZ_SendSMS", "短信群发(&S)", "TFormSendSMS"),
                         dialog("FZ_MSG", "公告信息(&N)", "TFormMsg"),
                         noOwnTest(child("FZ_LOG", "系统日志(&L)", "TFormSystemLog")),
                         separator(),
                         noOwnTest(action("FZ_JSQ", "袖珍计算器(&J)")),
                         child("FZ_FXQ", "迷你分析器(&F)", "TFormFxq"),
                     });
    menus << submenu("Help", "帮助(&H)",
                     {
                         noOwnTest(action("Help_Help", "操作手册(&H)")),
                         noOwnTest(dialog("Help_OperationGuide", "操作向导(&O)", "TFormOperationGuide")),
                         noOwnTest(child("Help_Rjyl", "日积月累(&R)", "TFormRjyl")),
                         separator(),
                         noOwnTest(dialog("Help_About", "关于软件(&A)", "TFormAbout")),
                     });
    return menus;
}

// Walks depth first and puts a submenu before its own items, which gives menu order: XT_Option,
// XT_QCJZ, ZT_Clear, ZT_SPKC and so on. The list passed in must outlive the result, since
// addresses are stored, not copies.
void collect(const QList<MenuItemDef>& items, QList<const MenuItemDef*>& out)
{
    for (const MenuItemDef& d : items) {
        if (d.isSeparator())
            continue;
        // The loop variable is a reference to the stored element. Were it a copy, this address
        // would dangle as soon as the iteration ended.
        out << &d;
        collect(d.items, out);
    }
}

// Tests the entry itself before its descendants, at any depth, and stops at the first match.
// Callers that want descendants alone have to exclude the entry themselves.
bool holds(const MenuItemDef& d, const QString& name)
{
    if (d.name == name)
        return true;
    for (const MenuItemDef& c : d.items)
        if (holds(c, name))
            return true;
    return false;
}

} // namespace

const QList<MenuItemDef>& MenuTree::menus()
{
    // Built on the first call and never changed afterwards. Pointers returned by find(), items()
    // and topMenuOf() refer into this list, so making it modifiable or rebuilding it would leave
    // them dangling.
    static const QList<MenuItemDef> menus = buildMenus();
    return menus;
}

// The result points into the shared tree and is not owned by the caller. Names are compared
// exactly, including case.
const MenuItemDef* MenuTree::find(const QString& name)
{
    if (name.isEmpty())
        return nullptr;
    // items() leaves out the top-level menus, so they need a pass of their own. "YW" is found
    // here, "CG_RKD" in the loop below.
    for (const MenuItemDef& top : menus())
        if (top.name == name)
            return &top;
    for (const MenuItemDef* d : items())
        if (d->name == name)
            return d;
    return nullptr;
}

// Returning by value costs little because QList shares its data until one copy is modified. A
// caller may reorder its copy, but the pointers in it still refer to the one shared tree.
QList<const MenuItemDef*> MenuTree::items()
{
    // Calling menus() inside this initialiser ensures the tree exists before its addresses are
    // taken. It also means the tree, finished first, is destroyed after this list at program exit.
    static const QList<const MenuItemDef*> list = [] {
        QList<const MenuItemDef*> out;
        for (const MenuItemDef& top : menus())
            collect(top.items, out);
        return out;
    }();
    return list;
}

const MenuItemDef* MenuTree::topMenuOf(const QString& name)
{
    // holds() also matches the menu's own name, so the first test is what keeps a top-level menu
    // from being reported as its own parent. "ZT_SPKC" gives XT, although XT_QCJZ lies between
    // them; "XT" gives nullptr.
    for (const MenuItemDef& top : menus())
        if (top.name != name && holds(top, name))
            return &top;
    return nullptr;
}

const QList<ToolButtonDef>& MenuTree::toolButtons()
{
    // The hints are texts of their own and may differ from the menu captions, as for KC_KCMX. The
    // last item, TB_Exit, is not in the menu tree: find() returns nullptr for it, so code that
    // looks up a button's item must allow for that.
    static const QList<ToolButtonDef> list = {
        {QStringLiteral("采购入库单"), QStringLiteral("CG_RKD")},
        {QStringLiteral("销售出库单"), QStringLiteral("XS_XSD")},
        {QStringLiteral("调拨单"), QStringLiteral("KC_DBD")},
        {QStringLiteral("库存明细"), QStringLiteral("KC_KCMX")},
        {QStringLiteral("科目余额表"), QStringLiteral("ZW_KMYEB")},
        {QStringLiteral("商品资料"), QStringLiteral("ZL_SPZL")},
        {QStringLiteral("会员管理"), QStringLiteral("FZ_HY")},
        {QStringLiteral("数据接口"), QStringLiteral("XT_JK")},
        {QStringLiteral("公告信息"), QStringLiteral("FZ_MSG")},
        {QStringLiteral("计算器"), QStringLiteral("FZ_JSQ")},
        {QStringLiteral("数据备份"), QStringLiteral("XT_Backup")},
        {QStringLiteral("打印机设置"), QStringLiteral("XT_PrinterSetup")},
        {QStringLiteral("帮助"), QStringLiteral("Help_Help")},
        {QStringLiteral("退出"), QStringLiteral("TB_Exit")},
    };
    return list;
}

const QList<ShortcutDef>& MenuTree::shortcuts()
{
    // The captions are plain, without the mnemonic letters of the menu, and the names must match
    // items in the tree.
    static const QList<ShortcutDef> list = {
        {QStringLiteral("Ctrl+Alt+R"), QStringLiteral("采购入库单"), QStringLiteral("CG_RKD")},
        {QStringLiteral("Ctrl+Alt+C"), QStringLiteral("销售出库单"), QStringLiteral("XS_XSD")},
        {QStringLiteral("Ctrl+Alt+T"), QStringLiteral("销售退货单"), QStringLiteral("XS_THD")},
        {QStringLiteral("Ctrl+Alt+D"), QStringLiteral("调拨单"), QStringLiteral("KC_DBD")},
        {QStringLiteral("Ctrl+Alt+L"), QStringLiteral("锁屏"), QStringLiteral("XT_LockScreen")},
    };
    return list;
}

// The comparison is case-sensitive, so "Admin" is judged by the rights list like any other user.
// For "admin" the list is not looked at, and an item name that does not exist also counts as held.
bool menuRightHeld(const LoginState& state, const QString& item)
{
    return state.loginName == QLatin1String("admin") || rightsListHolds(state.menuRights, item);
}

// ---------------------------------------------------------------------------

const QList<NavigatorLink>& navigatorLinks()
{
    // The lambda runs once, on the first call, and turns the compact table into the list that
    // later calls share.
    static const QList<NavigatorLink> list = [] {
        // Several codes may lead to one item: 2203 and 4101 both run JS_SKD. The reverse lookup
        // from item to code is therefore not unique. No row may use code 0, because
        // navigatorLinkCode() returns 0 for an address without a valid number.
        static const struct {
            int code;
            const char* item;
        } table[] = {
            {1101, "CG_DHD"},        {1102, "CG_RKD"},        {1201, "CG_THD"},        {1203, "JS_FKD"},
            {1801, "CG_DD_HZB"},     {1802, "CG_DD_MXB"},     {1803, "CG_KD_HZB"},     {1804, "CG_KD_MXB"},
            {1805, "CG_JJFX"},       {1806, "CX_LSZ_CG"},

            {2101, "XS_DHD"},        {2102, "XS_XSD"},        {2103, "FZ_SH"},         {2201, "XS_THD"},
            {2203, "JS_SKD"},        {2801, "XS_DD_HZB"},     {2802, "XS_DD_MXB"},     {2803, "XS_KD_HZB"},
            {2804, "XS_KD_MXB"},     {2805, "XS_KD_RBB"},     {2806, "XS_SK_MXB"},     {2807, "XS_TC"},
            {2808, "CX_LSZ_XS"},

            {3101, "KC_DBD"},        {3102, "KC_BSD"},        {3103, "KC_BYD"},        {3201, "KC_TZD"},
            {3202, "KC_PDD"},        {3203, "KC_TJD"},        {3801, "KC_KCHZB"},      {3802, "KC_KCBJ"},
            {3803, "KC_ZJHZB"},      {3804, "KC_DBMXB"},      {3805, "KC_TZ"},         {3806, "KC_SJKLFXB"},

            {4101, "JS_SKD"},        {4102, "JS_FKD"},        {4103, "JS_HXD"},        {4801, "JS_SFKHZB"},
            {4802, "JS_SFKMXB"},     {4803, "JS_SFKFXB"},     {4804, "JS_YSYFKMXB"},   {4805, "JS_YSYFKFXB"},
            {4811, "CX_LSZ_GHS_BJ"}, {4812, "CX_LSZ_GHS_FL"}, {4813, "CX_LSZ_JXS_BJ"}, {4814, "CX_LSZ_JXS_FL"},

            {5101, "JS_SRD"},        {5102, "JS_ZCD"},        {5103, "JS_ZZD"},        {5201, "JS_FSD"},
            {5202, "JS_GBD"},        {5203, "JS_KBD"},        {5301, "JS_TXD"},        {5302, "JS_GFD"},
            {5303, "JS_KFD"},

            {6101, "ZW_MakeJzpz"},   {6102, "ZW_JZPZ"},       {6103, "ZW_JZ"},         {6801, "ZW_PZCX"},
            {6802, "ZW_ZZ"},         {6803, "ZW_MXZ"},        {6804, "ZW_KMYEB"},      {6805, "ZW_KMSSPHB"},
            {6806, "ZW_LRB"},        {6807, "ZW_ZCFZB"},

            {7101, "FZ_XS"},         {7102, "FZ_JB"},         {7103, "FZ_TH"},         {7201, "FZ_HY"},
            {7202, "FZ_GZ"},         {7203, "FA_List"},       {7204, "FZ_PriceManager"},

            {8101, "XT_Option"},     {8102, "XT_ChangeZT"},   {8103, "XT_UpdateDB"},   {8201, "XT_DJGS"},
            {8202, "XT_InOut"},      {8203, "XT_JK"},         {8301, "XT_QX"},         {8302, "XT_ChangePass"},
            {8303, "XT_ReLogin"},

            {9101, "ZL_CK"},         {9102, "ZL_YG"},         {9201, "ZL_DWLB"},       {9202, "ZL_WLDW"},
            {9301, "ZL_SPLB"},       {9302, "ZL_SPZL"},       {9401, "ZL_KM"},         {9402, "ZL_JSFS"},
            {9900, "CX_FindCH"},     {9901, "CX_FindDJ"},     {9902, "KC_KCMX"},       {9903, "KC_KCFX"},
            {9999, "FZ_SendSMS"},
        };
        QList<NavigatorLink> links;
        // Latin-1 is enough because the item names in the table are plain ASCII.
        for (const auto& row : table)
            links << NavigatorLink{row.code, QString::fromLatin1(row.item)};
        return links;
    }();
    return list;
}

// Scans the table from the start and returns the first match. Code 0 finds no row, so malformed
// addresses and unknown codes both end as an empty name.
QString navigatorItem(int code)
{
    for (const NavigatorLink& link : navigatorLinks())
        if (link.code == code)
            return link.item;
    return {};
}

// The two failure results must be kept apart: with nullopt the link is left as it is, while 0
// marks a navigator link that leads nowhere and gets disabled. The search for the marker is
// case-sensitive, so "showform1102" counts as a plain link.
std::optional<int> navigatorLinkCode(const QString& address)
{
    if (!address.contains(QLatin1String("ShowForm")))
        return std::nullopt;
    // "ShowForm1102" gives "1102" and so CG_RKD. A bare "ShowForm" gives "Form" and ends as 0, and
    // so does "ShowForm1102/", whose last four characters are "102/". With five digits, as in
    // "ShowForm11022", the tail is "1022", a code the table does not have.
    const QString tail = address.right(4);
    // Only the four characters count: digits alone, no sign or blank.
    for (QChar c : tail)
        if (c < u'0' || c > u'9')
            return 0;
    return tail.size() == 4 ? tail.toInt() : 0;
}

// The link uses code 9999, which the table maps to FZ_SendSMS, so it follows the same right as
// that menu item once the page passes through disableNavigatorLinks().
QString navigatorPanelHtml()
{
    QString html = QStringLiteral("<table width=\"100%\" border=\"0\" cellspacing=\"0\" cellpadding=\"2\">"
                                  "<tr><td class=\"TD_Help_List\"><a href=\"ShowForm9999\">"
                                  "&lt;&lt;短信群发&gt;&gt;</a></td></tr></table>");
    // Turns the attribute quotes into single ones, giving href='ShowForm9999'. The replacement
    // covers the whole string, so a double quote added to the visible text would be changed as
    // well; the angle brackets there are entities and stay as they are.
    html.replace(u'"', u'\'');
    return html;
}

// Copies the page piece by piece and replaces just the anchors to be greyed; plain links and
// enabled ones pass through unchanged. An empty `enabled` function counts as a refusal, so every
// ShowForm link is then greyed.
QString disableNavigatorLinks(const QString& html, const std::function<bool(const QString& item)>& enabled)
{
    // The word boundary keeps tags such as <abbr> out, and the lazy middle part ends at the first
    // closing tag, so two links in a row are not taken as one. The dot has to match line breaks
    // because a link's content may span lines.
    static const QRegularExpression anchor(QStringLiteral(R"(<a\b([^>]*)>(.*?)</a\s*>)"),
                                           QRegularExpression::CaseInsensitiveOption |
                                               QRegularExpression::DotMatchesEverythingOption);
    // The three groups stand for a double-quoted, a single-quoted and an unquoted value. The
    // single-quoted form is the one the panel uses.
    static const QRegularExpression href(QStringLiteral(R"re(\bhref\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s>]+)))re"),
                                         QRegularExpression::CaseInsensitiveOption);
    QString out;
    out.reserve(html.size());
    // End of the part of the page already written to the output. A skipped link leaves it
    // unchanged, so that link is copied later together with the text around it.
    qsizetype done = 0;
    QRegularExpressionMatchIterator it = anchor.globalMatch(html);
    while (it.hasNext()) {
        const QRegularExpressionMatch a = it.next();
        const QRegularExpressionMatch h = href.match(a.captured(1));
        // An anchor without an address, such as a named target, is not a link and is kept.
        if (!h.hasMatch())
            continue;
        // One alternative at most has matched and the other groups are empty, so joining the three
        // yields the address whichever quoting was used.
        const QString address = h.captured(1) + h.captured(2) + h.captured(3);
        const std::optional<int> code = navigatorLinkCode(address);
        if (!code)
            continue;
        const QString item = navigatorItem(*code);
        // The name is tested first, so the callback is never asked about an empty item; an unknown
        // code falls through to the greyed form.
        if (!item.isEmpty() && enabled && enabled(item))
            continue;
        // In x<a href="ShowForm0001">y</a>z the link starts at 1 and ends at 29. This copies "x",
        // the span then takes the place of the link, `done` becomes 29, and the last append adds
        // "z".
        out += QStringView(html).mid(done, a.capturedStart(0) - done);
        // The colour is filled in before the link's content is appended, so a %1 within that
        // content is not taken as a placeholder. Markup inside the link, such as an image, is
        // kept.
        out += QStringLiteral("<span style=\"color:%1\">").arg(DisabledLinkColour) + a.captured(2) +
               QStringLiteral("</span>");
        done = a.capturedEnd(0);
    }
    // Also covers a page with no greyed link: `done` is still 0 and the whole page is copied.
    out += QStringView(html).mid(done);
    return out;
}

// Handles three forms of the element: self-closed, properly closed, and never closed. With a
// closed element a repeated call replaces the earlier panel and changes nothing; with an unclosed
// one each call inserts another panel.
QString injectNavigatorPanel(const QString& html)
{
    static const QRegularExpression openTag(
        // The attribute name in any case; the id itself is case-sensitive.
        QStringLiteral(R"(<([A-Za-z][A-Za-z0-9]*)\b[^>]*?\b[iI][dD]\s*=\s*(?:"onlineWaitor"|'onlineWaitor'|onlineWaitor(?=[\s/>]))[^>]*>)"));
    // Takes the first matching element. For an unquoted id the pattern requires a blank, a slash
    // or the closing bracket after it, so a longer id that merely starts the same does not match.
    const QRegularExpressionMatch open = openTag.match(html);
    if (!open.hasMatch())
        return html;
    const QString tag = open.captured(1);
    const qsizetype contentStart = open.capturedEnd(0);
    const QString panel = navigatorPanelHtml();

    // A self-closed element has no inside, so it is opened up: the final "/>" becomes ">", then
    // come the panel and a closing tag with the name as the page spelled it. <div
    // id="onlineWaitor"/> becomes <div id="onlineWaitor">, the panel, </div>.
    if (open.captured(0).endsWith(QLatin1String("/>"))) {
        QString out = html;
        out.replace(open.capturedStart(0), open.capturedLength(0),
                    open.captured(0).chopped(2) + u'>' + panel + QStringLiteral("</") + tag + u'>');
        return out;
    }
    // The element's end: the matching closing tag, counting nested elements
    // of the same name.
    const QRegularExpression sameTag(QStringLiteral("<(/?)%1\\b[^>]*>").arg(QRegularExpression::escape(tag)),
                                     QRegularExpression::CaseInsensitiveOption);
    // Starts at 1 for the element itself, since the scan begins behind its opening tag. With
    // <div>a</div>b</div> following, the depth goes 2, 1, 0, so the last tag is the end and not
    // the first closing one.
    int depth = 1;
    QRegularExpressionMatchIterator it = sameTag.globalMatch(html, contentStart);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        if (m.captured(1).isEmpty()) {
            // A self-closed element of the same name has no closing tag of its own; counting it
            // would push the end past the right tag.
            if (!m.captured(0).endsWith(QLatin1String("/>")))
                ++depth;
            continue;
        }
        if (--depth == 0) {
            QString out = html;
            // Replaces what lies between the two tags and leaves both tags in place, so the
            // element keeps its attributes.
            out.replace(contentStart, m.capturedStart(0) - contentStart, panel);
            return out;
        }
    }
    // No closing tag: the panel follows the opening tag.
    QString out = html;
    // Without a known end nothing can be removed, so the existing content stays and follows the
    // panel.
    out.insert(contentStart, panel);
    return out;
}

} // namespace lc
