/*
 * Holds the fixed list of bill kinds and opens a bill from a type text and a number. The list is
 * built on first use and then shared, so lookups hand out pointers into it instead of copies.
 * openBillByType finds the kind, checks the right, and only then touches a window: a dialog kind
 * runs at once, while a child window is found, shown and loaded through its BillLoader. Both right
 * checks return true to mean "stop", so a true result ends the opening with Refused.
 */
#include "core/BillRegistry.h"

#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/Rights.h"
#include "core/db/Database.h"

namespace lc {

QString BillKind::table() const
{
    return keyText.section(u',', 0, 0);
}

QString BillKind::code() const
{
    return billKindOf(table());
}

// Takes everything after the first comma, so a caption that held a comma itself would still come
// back whole.
QString BillKind::caption() const
{
    return keyText.section(u',', 1);
}

const QList<BillKind>& BillRegistry::kinds()
{
    using K = WindowKind;
    using S = BillLoadStep;
    // Filled once by the lambda and const afterwards, so the pointers returned by find and byRow
    // stay valid until the program ends.
    static const QList<BillKind> list = [] {
        struct Row {
            const char* key;
            const char* item;
            const char* caption;
            const char* window;
            K kind;
            S step;
        };
        // The order is part of the behaviour: find returns the first match, so "退货单" gives THD_ZB
        // (row 4) and not XTD_ZB (row 7), and a row inserted in the middle renumbers the ones
        // below it. An empty item sends the kind to the bill-right check instead of the menu-right
        // check. That is separate from being a dialog: ZZD_ZB is a dialog with a menu item.
        static const Row rows[] = {
            {"QCKCD_ZB,期初库存单", "ZT_SPKC", "期初库存单", "TFormQC_KCD", K::Child, S::ComboBox},
            {"DHD_ZB,采购订货单", "CG_DHD", "采购订货单", "TFormCG_DHD", K::Child, S::NumberBox},
            {"RKD_ZB,采购入库单", "CG_RKD", "采购入库单", "TFormCG_RKD", K::Child, S::NumberBox},
            {"THD_ZB,采购退货单", "CG_THD", "采购退货单", "TFormCG_THD", K::Child, S::NumberBox},
            {"XDD_ZB,销售订货单", "XS_DHD", "销售订货单", "TFormXS_DHD", K::Child, S::NumberBox},
            {"XSD_ZB,销售出库单", "XS_XSD", "销售出库单", "TFormXS_XSD", K::Child, S::NumberBox},
            {"XTD_ZB,销售退货单", "XS_THD", "销售退货单", "TFormXS_THD", K::Child, S::NumberBox},
            {"BHD_ZB,销售补货单", "", "", "TFormXS_BHD", K::Dialog, S::Constructor},
            {"BSD_ZB,报损单", "KC_BSD", "报损单", "TFormKC_BSD", K::Child, S::NumberBox},
            {"BYD_ZB,报溢单", "KC_BYD", "报溢单", "TFormKC_BYD", K::Child, S::NumberBox},
            {"DBD_ZB,调拨单", "KC_DBD", "调拨单", "TFormKC_DBD", K::Child, S::NumberBox},
            {"PDD_ZB,盘点单", "KC_PDD", "盘点单", "TFormKC_PDD", K::Child, S::NumberBox},
            {"TZD_ZB,库存调整单", "KC_TZD", "库存调整单", "TFormKC_TZD", K::Child, S::NumberBox},
            {"TJD_ZB,调价单", "KC_TJD", "调价单", "TFormKC_TJD", K::Child, S::NumberBox},
            {"FKD_ZB,付款单", "JS_FKD", "付款单", "TFormJS_FKD", K::Child, S::NumberBox},
            {"SKD_ZB,收款单", "JS_SKD", "收款单", "TFormJS_SKD", K::Child, S::NumberBox},
            {"HXD_ZB,核销单", "JS_HXD", "核销单", "TFormJS_HXD", K::Child, S::NumberBox},
            {"CZD_ZB,充值单", "", "", "TFormJS_CZD", K::Dialog, S::Constructor},
            {"SRD_ZB,收入单", "JS_SRD", "收入单", "TFormJS_SRD", K::Child, S::NumberBox},
            {"ZCD_ZB,支出单", "JS_ZCD", "支出单", "TFormJS_ZCD", K::Child, S::NumberBox},
            {"ZZD_ZB,转账单", "JS_ZZD", "转账单", "TFormJS_ZZD", K::Dialog, S::Constructor},
            {"FSD_ZB,待摊费用发生单", "JS_FSD", "待摊费用发生单", "TFormJS_FSD", K::Child, S::NumberBox},
            {"TXD_ZB,待摊费用摊销单", "JS_TXD", "待摊费用摊销单", "TFormJS_TXD", K::Child, S::NumberBox},
            {"GBD_ZB,供货商保价单", "JS_GBD", "供货商保价单", "TFormJS_GBD", K::Child, S::NumberBox},
            {"GFD_ZB,供货商返利单", "JS_GFD", "供货商返利单", "TFormJS_GFD", K::Child, S::NumberBox},
            {"KBD_ZB,经销商保价单", "JS_KBD", "经销商保价单", "TFormJS_KBD", K::Child, S::NumberBox},
            {"KFD_ZB,经销商返利单", "JS_KFD", "经销商返利单", "TFormJS_KFD", K::Child, S::NumberBox},
            {"DFD_ZB,兑现积分单", "", "", "TFormHY_DFD", K::Dialog, S::Constructor},
            {"JBD_ZB,交接班单", "", "", "TFormXS204", K::Dialog, S::Constructor},
            {"JZPZ_ZB,记账凭证", "ZW_JZPZ", "登记记账凭证", "TFormZW_Jzpz", K::Child, S::NumberBox},
        };
        QList<BillKind> kinds;
        int n = 0;
        for (const Row& r : rows) {
            BillKind k;
            // Counts from 1, which is why byRow subtracts one before indexing.
            k.row = ++n;
            k.keyText = QString::fromUtf8(r.key);
            k.rightItem = QString::fromUtf8(r.item);
            k.rightCaption = QString::fromUtf8(r.caption);
            k.windowClass = QString::fromUtf8(r.window);
            k.kind = r.kind;
            k.loadStep = r.step;
            kinds << k;
        }
        return kinds;
    }();
    return list;
}

const BillKind* BillRegistry::find(const QString& typeText)
{
    // Every string contains the empty string, so without this test an empty text would match row
    // 1.
    if (typeText.isEmpty())
        return nullptr;
    for (const BillKind& k : kinds())
        if (k.keyText.contains(typeText, Qt::CaseSensitive))
            return &k;
    return nullptr;
}

const BillKind* BillRegistry::byRow(int row)
{
    const QList<BillKind>& list = kinds();
    return row >= 1 && row <= list.size() ? &list[row - 1] : nullptr;
}

bool checkMenuRight(db::Database& main, const LoginState& state, const QString& item, const QString& caption,
                    Interaction& ui)
{
    // Leaves before the query, so the administrator passes whatever QX_CD holds and even when the
    // database cannot be read.
    if (state.loginName == QLatin1String("admin"))
        return false;
    const QString rights =
        main.scalar(QStringLiteral("select QX_CD from BM_YG where BM=%1").arg(main.dialect().textParam()),
                    {state.operatorCode})
            .toString();
    if (rightsListHolds(rights, item))
        return false;
    ui.message(QStringLiteral("提示："),
               QStringLiteral("对不起，您没有[") + caption + QStringLiteral("]操作权限！\n\n") +
                   QStringLiteral("请在[系统维护->权限设置->菜单]中设置！"),
               MsgIcon::Warning);
    return true;
}

OpenBillResult openBillByType(db::Database& main, const LoginState& state, Interaction& ui,
                              BillWindowOpener& windows, const QString& typeText, const QString& billNo)
{
    // An empty number is dropped before any right is checked, so the user sees no refusal for it.
    if (typeText.isEmpty() || billNo.isEmpty())
        return OpenBillResult::Ignored;
    const BillKind* kind = BillRegistry::find(typeText);
    if (!kind)
        return OpenBillResult::Ignored;

    // Runs before any window is looked up, so a refused user neither brings an open window to the
    // front nor gets asked about unsaved edits.
    if (!kind->rightItem.isEmpty()) {
        if (checkMenuRight(main, state, kind->rightItem, kind->rightCaption, ui))
            return OpenBillResult::Refused;
    } else if (checkBillRight(state, kind->code(), BillAction::See, &ui)) {
        // The kinds without a menu item of their own still need the right
        // to see bills of the kind.
        return OpenBillResult::Refused;
    }

    // Dialog kinds end here; the search for an open window and the question about unsaved edits
    // below concern child windows only.
    if (kind->kind == WindowKind::Dialog)
        return windows.runBillDialog(*kind, billNo) ? OpenBillResult::DialogShown : OpenBillResult::Unavailable;

    // A number box that shows the number already keeps its bill (its change
    // event would not fire); the opening-stock window always reloads.
    if (BillLoader* open = windows.findBillWindow(*kind)) {
        // With number 5 showing and 5 asked for, a number-box window is merely brought to the
        // front; with 6 asked for it reloads. The ComboBox kind reloads in both cases, so it can
        // also ask about unsaved edits for the same number.
        const bool reload = kind->loadStep == BillLoadStep::ComboBox || open->billNumber() != billNo;
        if (!reload) {
            windows.showBillWindow(*kind);
            return OpenBillResult::Shown;
        }
        // The question comes up only when there are edits to lose. Its third argument is false,
        // and a false answer leaves the loader untouched.
        if (open->hasPendingChanges() &&
            !ui.ask(QStringLiteral("提示"), QStringLiteral("数据还没有保存，您确信要退出吗？"), false,
                    MsgIcon::Question)) {
            // The window still comes to the front, so the user sees the edits that were kept.
            windows.showBillWindow(*kind);
            return OpenBillResult::Kept;
        }
    }
    // Reached with no open window as well as with one that is to be reloaded. The loader is taken
    // from this call, not from the earlier lookup, because a window made just now has no earlier
    // pointer.
    BillLoader* loader = windows.showBillWindow(*kind);
    if (!loader)
        return OpenBillResult::Unavailable;
    // loadBill returns nothing, so Loaded means that the load step ran, not that the bill was
    // found.
    loader->loadBill(billNo);
    return OpenBillResult::Loaded;
}

} // namespace lc
