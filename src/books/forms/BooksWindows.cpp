#include "books/forms/BooksWindows.h"

#include "bills/BillController.h"
#include "bills/forms/BillViewers.h"
#include "books/forms/CX_JZPZForm.h"
#include "books/forms/ZW_JZForm.h"
#include "books/forms/ZW_MakeJzpzForm.h"
#include "core/DataModule.h"
#include "core/WindowRegistry.h"

namespace lc::books {

void registerBooksWindows(WindowRegistry& registry)
{
    registry.registerWindow(QStringLiteral("TFormZW_MakeJzpz"), dialogFactory<TFormZW_MakeJzpz>());
    registry.registerWindow(QStringLiteral("TFormZW_JZ"), dialogFactory<TFormZW_JZ>());
    bills::setVoucherViewer([](TFormDM& dm, Interaction&, bills::BillController& bill, QWidget* parent) {
        TFormCX_JZPZ viewer(dm.main(), bill.document().text(QStringLiteral("PZH")).trimmed(), parent);
        viewer.exec();
    });
}

} // namespace lc::books
