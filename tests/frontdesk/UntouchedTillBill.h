#pragma once
// Both till windows, the sale's and the return's: a new bill nothing was typed
// into closes on 退出 and on Esc without the unsaved question; with a remark
// typed Esc asks, and No keeps the window.
#include "FocusKeys.h"
#include "bills/BillController.h"
#include "bills/BillDocument.h"
#include "support/ModalSteps.h"
#include "support/ScriptedInteraction.h"

#include <QAction>
#include <QApplication>
#include <QDialog>

#include <gtest/gtest.h>

namespace lc::test {

// Opens the till window `Window` by its menu item once for each way out.
template <typename Window>
void untouchedNewBillClosesWithoutAsking(ScriptedInteraction& ui, QAction* menuItem)
{
    using focuskeys::key;
    using focuskeys::type;
    ASSERT_NE(menuItem, nullptr);
    const struct {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        bool typed;
    } cases[] = {{"exit button", Qt::Key_E, Qt::AltModifier, false},
                 {"Esc", Qt::Key_Escape, Qt::NoModifier, false},
                 {"Esc after a remark", Qt::Key_Escape, Qt::NoModifier, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool ran = false;
        whenShown<QDialog>([&](QDialog* frame) {
            auto* w = frame->findChild<Window*>();
            ASSERT_NE(w, nullptr);
            ran = true;
            bills::BillDocument& doc = w->controller().document();
            ASSERT_TRUE(doc.isOpen()) << ui.lastText().toStdString();
            ASSERT_TRUE(doc.isNew());
            if (c.typed) {
                key(Qt::Key_5, Qt::AltModifier); // the remark
                type(QStringLiteral("x"));
            }
            ui.clear();
            if (c.typed)
                ui.answerNo();
            key(c.key, c.mods);
            QApplication::processEvents();
            EXPECT_EQ(ui.texts(), c.typed ? QStringList{bills::discardQuestion()} : QStringList());
            EXPECT_EQ(frame->isVisible(), c.typed);
            if (frame->isVisible()) {
                ui.answerYes();
                key(Qt::Key_Escape);
            }
        });
        menuItem->trigger();
        ASSERT_TRUE(ran);
    }
}

} // namespace lc::test
