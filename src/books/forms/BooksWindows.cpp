/*
 * Connects the accounting dialogs to the window registry under their string names and installs the
 * handler through which a bill shows its voucher. Registration hands over factories, so each
 * window is built on request. Bills reach the voucher viewer by the number stamped on them, while
 * openVoucher starts from a voucher id and looks its number up first.
 */
#include "books/forms/BooksWindows.h"

#include "bills/BillController.h"
#include "bills/forms/BillViewers.h"
#include "books/VoucherQuery.h"
#include "books/forms/CX_JZPZForm.h"
#include "books/forms/KQ_MainForm.h"
#include "books/forms/GZ_MainForm.h"
#include "books/forms/FA_Forms.h"
#include "books/forms/ZW_JzpzForm.h"
#include "books/forms/ZW_JZForm.h"
#include "books/forms/ZW_JzpzQueryForm.h"
#include "books/forms/ZW_MakeJzpzForm.h"
#include "core/DataModule.h"
#include "core/Interaction.h"
#include "core/WindowRegistry.h"
#include "core/db/DbError.h"

namespace lc::books {

void registerBooksWindows(WindowRegistry& registry)
{
    registry.registerWindow(QStringLiteral("TFormKQ_Main"), dialogFactory<TFormKQ_Main>());
    registry.registerWindow(QStringLiteral("TFormZW_MakeJzpz"), dialogFactory<TFormZW_MakeJzpz>());
    registry.registerWindow(QStringLiteral("TFormZW_Jzpz"), dialogFactory<TFormZW_Jzpz>());
    registry.registerWindow(QStringLiteral("TFormZW_JZ"), dialogFactory<TFormZW_JZ>());
    registry.registerWindow(QStringLiteral("TFormZW_JzpzQuery"), [](const WindowRequest& r) -> QWidget* {
        return new TFormZW_JzpzQuery(*r.dm, *r.ui, r.host, r.parent);
    });
    registry.registerWindow(QStringLiteral("TFormGZ_Main"), dialogFactory<TFormGZ_Main>());
    registerAssetWindows(registry);
    // PZH is trimmed because the viewer looks its vouchers up by that exact text.
    bills::setVoucherViewer([](TFormDM& dm, Interaction&, bills::BillController& bill, QWidget* parent) {
        TFormCX_JZPZ viewer(dm.main(), bill.document().text(QStringLiteral("PZH")).trimmed(), parent);
        viewer.exec();
    });
}

void openVoucher(TFormDM& dm, Interaction& ui, const QString& id, QWidget* parent)
{
    try {
        const QString number = voucherNumberOf(dm.main(), id);
        TFormCX_JZPZ viewer(dm.main(), number, parent);
        // The constructor has already drawn the first voucher of the number, which may be a
        // different one, so the requested id is selected before the dialog runs.
        viewer.showVoucher(id);
        viewer.exec();
    } catch (const db::DbError& e) {
        ui.message(QStringLiteral("提示："), e.message(), MsgIcon::Warning);
    }
}

} // namespace lc::books
