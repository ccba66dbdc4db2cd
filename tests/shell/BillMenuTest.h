#pragma once
// The start of a test that reaches bill windows through the main window's
// menu: the bill windows registered, the main window shown at the given
// size; the window a menu item opened; pictures with LANCHUAN_SHOT_DIR.
#include "bills/forms/BillWindows.h"
#include "bills/forms/PartnerPanel.h"
#include "bills/forms/PartnerBillHeader.h"
#include "core/Pickers.h"
#include "core/WindowRegistry.h"
#include "shell/MainForm.h"
#include "support/WindowFixture.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QApplication>
#include <QDir>

namespace lc::test {

class BillMenuTest : public WindowTest {
protected:
    // After the fixture's rows are seeded.
    void showMain(int width, int height)
    {
        registerBillWindows(windows);
        main = std::make_unique<shell::TFormMain>(*dm, ui, windows);
        main->resize(width, height);
        main->show();
    }

    // The window the menu item opened, of the expected class.
    template <class Form>
    Form* openFromMenu(const char* item, const char* windowClass)
    {
        QAction* action = main->menuAction(QLatin1String(item));
        EXPECT_NE(action, nullptr) << item;
        if (!action)
            return nullptr;
        EXPECT_TRUE(action->isEnabled()) << item;
        action->trigger();
        return qobject_cast<Form*>(main->childWindow(QLatin1String(windowClass)));
    }
    // The main window as a picture in LANCHUAN_SHOT_DIR, when set.
    void shoot(const char* name)
    {
        const QString dir = qEnvironmentVariable("LANCHUAN_SHOT_DIR");
        QApplication::processEvents(); // pending layout requests
        if (!dir.isEmpty())
            main->grab().save(QDir(dir).filePath(QLatin1String(name)));
    }
    // Picks the entry of a list by its code, as a click would.
    static void choose(QComboBox* box, const QString& code)
    {
        ASSERT_NE(box, nullptr);
        const int i = box->findData(code);
        ASSERT_GE(i, 0) << box->objectName().toStdString() << " " << code.toStdString();
        box->setCurrentIndex(i);
        Q_EMIT box->activated(i);
    }
    // Department 01 (named `department`) with the handler 101 李四.
    void seedDepartment(const char* department)
    {
        db::Database& d = set->db();
        d.exec(QStringLiteral("delete from BM_BM"));
        d.insertRow(QStringLiteral("BM_BM"), {{QStringLiteral("BM"), QStringLiteral("01")},
                                              {QStringLiteral("MC"), QString::fromUtf8(department)},
                                              {QStringLiteral("QY_FLAG"), QStringLiteral("T")}});
        d.insertRow(QStringLiteral("BM_YG"), {{QStringLiteral("BM"), QStringLiteral("101")},
                                              {QStringLiteral("MC"), QStringLiteral("李四")},
                                              {QStringLiteral("SSBM"), QStringLiteral("01")},
                                              {QStringLiteral("QY_FLAG"), QStringLiteral("T")}});
    }
    // The partner typed into the header, department 01 and handler 101.
    static void fillPartnerHeader(bills::PartnerBillHeader* h, const QString& partner)
    {
        h->partner()->codeBox()->setText(partner);
        h->partner()->DBEdit_DWExit();
        choose(h->department(), QStringLiteral("01"));
        choose(h->handler(), QStringLiteral("101"));
    }
    QString stored(const char* sql) { return set->db().scalar(QLatin1String(sql)).toString(); }

    void TearDown() override
    {
        main.reset();
        PickerWindows::global().clear(); // the bill windows install the serial dialogs
    }

    WindowRegistry windows;
    std::unique_ptr<shell::TFormMain> main;
};

} // namespace lc::test
