/*
 * Gives the shared code-table dialog a ShiftList on the main database, and sets its object name
 * and size.
 */
#include "books/forms/KQ_BCForm.h"

#include "books/Attendance.h"
#include "core/DataModule.h"

namespace lc::books {

TFormKQ_BC::TFormKQ_BC(TFormDM& dm, Interaction& ui, QWidget* parent)
    : TFormCodeTable(dm, ui, std::make_unique<ShiftList>(dm.main(), dm.state(), ui), parent)
{
    setObjectName(QStringLiteral("FormKQ_BC"));
    resize(520, 380);
}

} // namespace lc::books
