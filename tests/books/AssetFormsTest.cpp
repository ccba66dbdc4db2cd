// The fixed-asset windows offscreen on both databases, reached from the main
// menu: an asset added on the card, depreciated for two months in the
// depreciation window, and retired on the card again. With LANCHUAN_SHOT_DIR
// set the card and the depreciation window are saved as pictures at 1366x768
// and 1024x768.
#include "books/FixedAssets.h"
#include "books/forms/BooksWindows.h"
#include "books/forms/FA_Forms.h"
#include "core/DataModule.h"
#include "core/LoginState.h"
#include "core/Pickers.h"
#include "core/RecordSet.h"
#include "core/WindowRegistry.h"
#include "core/forms/DataGrid.h"
#include "shell/MainForm.h"
#include "support/ModalSteps.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"
#include "support/TestHome.h"
#include "BooksWindowsFixture.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>

using namespace lc;

namespace {

// Decodes the Chinese literals as UTF-8. QLatin1String would turn each byte into a character, so
// the two characters of 总店 would become six.
QString s(const char* t)
{
    return QString::fromUtf8(t);
}

// The base fixture supplies the main window, the scripted answers, the menu lookup and the picture
// helper used below; this class adds one asset type and helpers for typing and for reading the
// register back.
class AssetFormsTest : public lc::test::BooksWindowsTest {
protected:
    void SetUp() override
    {
        BooksWindowsTest::SetUp();
        // A skip in the base SetUp ends only the base function, so it is asked for again here
        // before the database is touched.
        if (IsSkipped())
            return;
        // The type that the Down key picks on the card and that both tests expect as type code 01.
        db().insertRow(QStringLiteral("FA_Type"), {{QStringLiteral("BM"), QStringLiteral("01")},
                                                   {QStringLiteral("MC"), s("办公设备")},
                                                   {QStringLiteral("QY_FLAG"), QStringLiteral("T")}});
    }

    // Reads one column of asset A1 straight from the register, so the checks see what was saved
    // and not what the window shows.
    QString card(const char* column)
    {
        // A column name cannot be bound as a parameter, so it is put into the statement text; pass
        // column names only.
        const QVariant v = db().scalar(QStringLiteral("select %1 from FA_Info where Code='A1'").arg(QLatin1String(column)));
        // Text comes back unchanged. Anything else goes through Decimal with two places, so 950
        // reads as 950.00 whatever number type the database driver returns.
        return v.metaType().id() == QMetaType::QString ? v.toString() : Decimal::fromVariant(v).toString(2);
    }

    // Looks through all descendants for the object name; the result is null when no action carries
    // it.
    static QAction* action(QWidget* w, const char* name)
    {
        return w->findChild<QAction*>(QLatin1String(name));
    }

    // Typed key by key; a character without a key of its own comes as the
    // text of a key press, as an input method gives it.
    static void type(QWidget* w, const QString& text)
    {
        // The focus is set on the widget itself before w may be replaced by the line edit inside a
        // combo box.
        w->setFocus();
        // An editable combo box takes its text in an inner line edit, so the keys go there. A
        // combo box without one keeps receiving them itself.
        if (auto* c = qobject_cast<QComboBox*>(w); c && c->lineEdit())
            w = c->lineEdit();
        for (const QChar ch : text) {
            if (ch.unicode() < 128) {
                QTest::keyClicks(w, QString(ch));
                continue;
            }
            // Key_unknown carries no meaning of its own; the line edit inserts the text of the
            // event. The press alone is enough, no release is needed for the text to go in.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(w, &press);
        }
    }
};

// Follows asset A1 through its whole life. Each stage builds on what the one before it saved: the
// card gives the monthly value, two audited months give the accumulated depreciation, and the
// retirement records that amount.
TEST_P(AssetFormsTest, AddDepreciateTwoMonthsAndRetireFromTheMenu)
{
    showMain();
    bool ran = false;
    // Registered before the menu item is triggered, because trigger() returns only after the card
    // has been closed; the step runs while the card is open.
    lc::test::whenShown<books::TFormFA_Change>([&](books::TFormFA_Change* w) {
        ran = true;
        EXPECT_EQ(w->windowTitle(), s("固定资产增加"));
        type(w->Edit_Code, QStringLiteral("A1"));
        QTest::keyClick(w->Edit_Code, Qt::Key_Return);
        // Enter in the code field has to load the card first: the record set and the inputs filled
        // in below belong to the loaded card.
        ASSERT_TRUE(w->editor().isLoaded());
        type(w->input(QStringLiteral("NAME")), s("笔记本电脑"));
        w->ComboBox_Type->setFocus();
        // One Down from the empty choice selects type 01, which the TypeCode check confirms after
        // saving.
        QTest::keyClick(w->ComboBox_Type, Qt::Key_Down);
        // The accounts come from the account pickers.
        RecordSet& c = w->editor().card();
        // Written straight into row 0 of the card's record set, code and name together for the
        // asset, accumulated depreciation and expense accounts, so no picker window has to be
        // driven.
        c.setValue(0, QStringLiteral("FASUBCODE"), QStringLiteral("1501"));
        c.setValue(0, QStringLiteral("FASUBNAME"), s("固定资产"));
        c.setValue(0, QStringLiteral("ACCDEPSUBCODE"), QStringLiteral("1502"));
        c.setValue(0, QStringLiteral("ACCDEPSUBNAME"), s("累计折旧"));
        c.setValue(0, QStringLiteral("DEPEXPSUBCODE"), QStringLiteral("5501"));
        c.setValue(0, QStringLiteral("DEPEXPSUBNAME"), s("营业费用"));
        // The second page is brought up before typing, since a widget on a hidden page cannot take
        // the focus.
        w->PC1->setCurrentIndex(1);
        type(w->input(QStringLiteral("USEDEPT")), s("总店"));
        type(w->input(QStringLiteral("ORGVALUE")), QStringLiteral("12000"));
        type(w->input(QStringLiteral("NETVALUE")), QStringLiteral("600"));
        type(w->input(QStringLiteral("LIFESPAN")), QStringLiteral("12"));
        QTest::keyClick(w->input(QStringLiteral("LIFESPAN")), Qt::Key_Return);
        // Straight-line value per month: (12000 - 600) / 12 = 950. Enter in the life span
        // completes the last figure before the label is read.
        EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("Label_PerValue"))->text(), QStringLiteral("950.00"));
        shoot(w, "asset-card");
        w->btSave->click();
        EXPECT_EQ(ui.lastText(), s("保存成功！"));
        w->btExit->click();
    });
    menuItem("FA_Add")->trigger();
    // Without this check a card that never opened would pass unnoticed, as the expectations inside
    // the step would simply not run.
    ASSERT_TRUE(ran);
    EXPECT_EQ(card("Name"), s("笔记本电脑"));
    EXPECT_EQ(card("TypeCode"), QStringLiteral("01"));
    EXPECT_EQ(card("UseDept"), s("总店"));
    EXPECT_EQ(card("PerValue"), QStringLiteral("950.00"));

    // Entered in March: April and May are depreciated.
    menuItem("FA_Depreciation")->trigger();
    // The depreciation window is a child window of the main window and not a modal dialog, so it
    // is fetched after the trigger instead of through whenShown.
    auto* dep = qobject_cast<books::TFormFA_Depreciation*>(main->childWindow(QStringLiteral("TFormFA_Depreciation")));
    ASSERT_NE(dep, nullptr);
    for (int month = 4; month <= 5; ++month) {
        dep->frame->Edit_Month->setFocus();
        QTest::keyClick(dep->frame->Edit_Month, Qt::Key_Up);
        // Up adds one to the month shown, so the first turn must give 202404 and the second
        // 202405. The month is padded to two digits.
        ASSERT_EQ(dep->frame->period(), QStringLiteral("2024%1").arg(month, 2, 10, QLatin1Char('0')));
        action(dep, "tbGenerate")->trigger();
        // One asset in the register gives one row. On failure the last message is printed, as it
        // usually tells why nothing was generated.
        ASSERT_EQ(dep->frame->rows->rowCount(), 1) << ui.lastText().toStdString();
        // The answer is prepared beforehand, because the question comes up while trigger() is
        // still running.
        ui.answerYes();
        action(dep, "tbAduit")->trigger();
        EXPECT_EQ(dep->frame->rows->row(0).text(QStringLiteral("AUDIT")), QStringLiteral("T"));
    }
    // Two months at 950 make 1900, which leaves 12000 - 1900 = 10100.
    EXPECT_EQ(card("AccDepValue"), QStringLiteral("1900.00"));
    EXPECT_EQ(card("RemainderValue"), QStringLiteral("10100.00"));
    shoot(dep, "asset-depreciation");

    // Reset, or the true left by the first card would hide a second card that never opened.
    ran = false;
    lc::test::whenShown<books::TFormFA_Change>([&](books::TFormFA_Change* w) {
        ran = true;
        type(w->Edit_Code, QStringLiteral("A1"));
        QTest::keyClick(w->Edit_Code, Qt::Key_Return);
        ASSERT_TRUE(w->editor().isLoaded());
        // Opened for retirement, the card shows the second page of PC2 and locks the asset's name.
        EXPECT_EQ(w->PC2->currentIndex(), 1);
        EXPECT_FALSE(w->input(QStringLiteral("NAME"))->isEnabled());
        // Saving without a way of retirement must be refused by a message naming the field; the
        // card stays open for the next attempt.
        w->btSave->click();
        EXPECT_EQ(ui.lastText(), s("还没有填写[减少方式]呢！"));
        auto* cutMode = qobject_cast<QComboBox*>(w->input(QStringLiteral("CUTMODE")));
        cutMode->setFocus();
        // Two steps down the list reach 报废, the value checked in CutMode below.
        QTest::keyClick(cutMode, Qt::Key_Down);
        QTest::keyClick(cutMode, Qt::Key_Down);
        w->btSave->click();
        EXPECT_EQ(ui.lastText(), s("保存成功！"));
        w->PC1->setCurrentIndex(1);
        shoot(w, "asset-card-retire");
        w->btExit->click();
    });
    menuItem("FA_Cut")->trigger();
    ASSERT_TRUE(ran);
    EXPECT_EQ(card("InState"), s("退役"));
    EXPECT_EQ(card("CutMode"), s("报废"));
    // The change type joins the kind of change and its mode with a colon. The amount is the 1900
    // depreciated so far, compared as a number because its text form may differ between the
    // databases.
    EXPECT_EQ(db().scalar(QStringLiteral("select AccDepCredit from FA_Change where FaCode='A1' and ChangeType=?"),
                          {s("减少:报废")})
                  .toString()
                  .toDouble(),
              1900.0);
}

// The two lists from the menu list what the register holds.
TEST_P(AssetFormsTest, ListsFromTheMenu)
{
    // The asset is added through the editor without a window, which keeps this test independent of
    // the card's keyboard handling.
    books::AssetCardEditor e(db(), dm->state(), ui, books::AssetMode::Add);
    ASSERT_TRUE(e.load(QStringLiteral("A1")));
    // With 不计提折旧 as the depreciation mode the card is saved here without an original value or a
    // life span.
    for (auto [f, v] : {std::pair{"NAME", "电脑"}, {"TYPECODE", "01"}, {"USEDEPT", "总店"}, {"FASUBCODE", "1501"},
                        {"DEPMODE", "不计提折旧"}})
        e.card().setText(0, QLatin1String(f), s(v));
    ASSERT_TRUE(e.save(true)) << ui.lastText().toStdString();
    showMain();
    menuItem("FA_List")->trigger();
    auto* list = qobject_cast<books::TFormFA_List*>(main->childWindow(QStringLiteral("TFormFA_List")));
    ASSERT_NE(list, nullptr);
    list->tbHZClick();
    EXPECT_EQ(list->rows->rowCount(), 1);
    // The asset was added and not retired, so it drops out once CheckBox1 is off and CheckBox2 is
    // on. The list has to be run again for the boxes to count.
    list->CheckBox1->setChecked(false);
    list->CheckBox2->setChecked(true);
    list->tbHZClick();
    EXPECT_EQ(list->rows->rowCount(), 0);
    menuItem("FA_Changes")->trigger();
    auto* changes = qobject_cast<books::TFormFA_Changes*>(main->childWindow(QStringLiteral("TFormFA_Changes")));
    ASSERT_NE(changes, nullptr);
    changes->tbHZClick();
    ASSERT_EQ(changes->rows->rowCount(), 1);
    // Adding an asset also writes a change record. The test sets no way of acquisition, so 购入 is
    // filled in by the editor.
    EXPECT_EQ(changes->rows->row(0).text(QStringLiteral("CHANGETYPE")), s("增加:购入"));
    shoot(changes, "asset-changes");
}

} // namespace

// A TEST_P runs only once its suite is instantiated; this line gives the two tests above their
// databases.
LC_INSTANTIATE_DB_TESTS(AssetFormsTest);
