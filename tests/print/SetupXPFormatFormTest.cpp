// "小票打印格式设计": opening a hand-edited format, editing it as a user
// would, the preview, and what saving writes (and refuses to write).
#include "core/LoginState.h"
#include "platform/IniFile.h"
#include "print/Receipts.h"
#include "print/forms/SetupXPFormatForm.h"
#include "support/ScriptedInteraction.h"
#include "support/TestHelpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace lc;
using lc::test::ScriptedInteraction;

namespace {

const QString kPublic = QStringLiteral("Public");
const QString kTitle = QStringLiteral("Title");

class SetupXPFormatFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("XS.jcf"));
        IniFile ini(path);
        ini.writeString(kPublic, QStringLiteral("XPPort"), QStringLiteral("LPT2"));
        // This key must be gone after a save: the key list expected later names the port, both
        // blank-line counts and the cut flag, but not this one.
        ini.writeString(kPublic, QStringLiteral("XPPrinter"), QStringLiteral("Receipt"));
        ini.writeString(kPublic, QStringLiteral("KH_BT"), QStringLiteral("1"));
        // The count says three while T1 is never written, so the reader has to fill the gap with
        // an empty line instead of moving T2 up.
        ini.writeString(kTitle, QStringLiteral("Count"), QStringLiteral("3"));
        ini.writeString(kTitle, QStringLiteral("T0"), QStringLiteral("销售小票"));
        ini.writeString(kTitle, QStringLiteral("T2"), QStringLiteral("单号:[id]"));
        ini.writeString(QStringLiteral("Data"), QStringLiteral("Count"), QStringLiteral("1"));
        // In the preview the first name is padded on the right to 10 columns and the second on the
        // left to 8. That gives 6 + 6 = 12 blanks between spmc and je.
        ini.writeString(QStringLiteral("Data"), QStringLiteral("D0"), QStringLiteral("[spmc,10][je,8]"));
    }
    QTemporaryDir dir;
    QString path;
    LoginState state;
    ScriptedInteraction ui;
};

TEST_F(SetupXPFormatFormTest, OpensEditsAndSavesTheFormat)
{
    TFormSetupXPFormat form(path, state, ui);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("小票打印格式设计 - ") + path);
    EXPECT_EQ(form.portCombo()->currentText(), QStringLiteral("LPT2"));
    EXPECT_EQ(form.blankBeforeEdit()->text(), QStringLiteral("1"));
    // KH_BW and QZ_Auto are absent from the file, so this zero and the unticked box below are the
    // defaults.
    EXPECT_EQ(form.blankAfterEdit()->text(), QStringLiteral("0"));
    EXPECT_FALSE(form.cutPaperCheck()->isChecked());
    EXPECT_EQ(form.titleMemo()->toPlainText(), QStringLiteral("销售小票\n\n单号:[id]")); // T1 missing: empty
    EXPECT_EQ(form.titleMemo()->placeholderText(), QStringLiteral("表头区"));
    EXPECT_TRUE(form.helpMemo()->toPlainText().startsWith(QStringLiteral("一、操作说明")));
    EXPECT_TRUE(form.helpMemo()->toPlainText().contains(QStringLiteral("商品名称\t[spmc]")));

    // The preview lines placeholders up at their widths.
    EXPECT_TRUE(form.previewMemo()->toPlainText().endsWith(QStringLiteral("\n单号:id\nspmc            je\n")));

    // Edit as a user: port, counts, paper cut, one more footer line.
    form.portCombo()->setCurrentIndex(form.portCombo()->findText(QStringLiteral("驱动")));
    // The field already holds 0. Without selecting it first, the typed 3 would be added to it
    // instead of replacing it.
    form.blankAfterEdit()->selectAll();
    QTest::keyClicks(form.blankAfterEdit(), QStringLiteral("3"));
    QTest::mouseClick(form.cutPaperCheck(), Qt::LeftButton);
    form.footerMemo()->setFocus();
    // The leading blanks are deliberate: receipt lines are laid out with spaces, and the footer
    // read back below must still have them.
    QTest::keyClicks(form.footerMemo(), QStringLiteral("  Thanks"));
    QTest::keyClick(form.footerMemo(), Qt::Key_Return);
    QTest::keyClicks(form.footerMemo(), QStringLiteral("[now]"));
    // An emptied area must leave a count of 0 and no D0 key behind from the old file.
    form.dataMemo()->clear();
    QTest::mouseClick(form.saveButton(), Qt::LeftButton);
    // This has to be an ASSERT, because last() on an empty list is not allowed.
    ASSERT_EQ(ui.shown().size(), 1);
    EXPECT_EQ(ui.shown().last().caption, QStringLiteral("提示："));
    EXPECT_EQ(ui.lastText(), QStringLiteral("保存成功！"));

    // Reads the saved file through a new object, so the checks see what was stored and not what
    // the form still holds.
    const IniFile ini(path);
    // The comparison covers order as well as presence, so a reordered or additional key fails too.
    EXPECT_EQ(ini.keys(kPublic),
              QStringList({QStringLiteral("XPPort"), QStringLiteral("KH_BT"), QStringLiteral("KH_BW"), QStringLiteral("QZ_Auto")}));
    EXPECT_EQ(ini.readString(kPublic, QStringLiteral("XPPort")), QStringLiteral("驱动"));
    EXPECT_EQ(ini.readString(kPublic, QStringLiteral("KH_BW")), QStringLiteral("3"));
    EXPECT_EQ(ini.readString(kPublic, QStringLiteral("QZ_Auto")), QStringLiteral("1"));
    // T1 now exists although its line is empty; saving writes the whole run T0 to T2 and closes
    // the gap.
    EXPECT_EQ(ini.keys(kTitle), QStringList({QStringLiteral("Count"), QStringLiteral("T0"), QStringLiteral("T1"), QStringLiteral("T2")}));
    EXPECT_EQ(ini.readString(kTitle, QStringLiteral("Count")), QStringLiteral("3"));
    EXPECT_EQ(ini.keys(QStringLiteral("Data")), QStringList({QStringLiteral("Count")}));
    EXPECT_EQ(ini.readString(QStringLiteral("Data"), QStringLiteral("Count")), QStringLiteral("0"));
    const ReceiptFormat saved = readReceiptFormat(path);
    EXPECT_EQ(saved.footer, QStringList({QStringLiteral("  Thanks"), QStringLiteral("[now]")}));

    // Exit drops unsaved edits without a question.
    form.titleMemo()->setPlainText(QStringLiteral("changed"));
    QTest::mouseClick(form.exitButton(), Qt::LeftButton);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(readReceiptFormat(path).title.value(0), QStringLiteral("销售小票"));
    // The one message is still the one from saving. A question on exit would have made it two.
    EXPECT_EQ(ui.shown().size(), 1);
}

TEST_F(SetupXPFormatFormTest, RefusesABadBlankLineCountAndOpensAMissingFileEmpty)
{
    IniFile(path).writeString(kPublic, QStringLiteral("KH_BT"), QStringLiteral("abc"));
    // Taken after the bad count is written and before the form exists, so any write by the form
    // shows up as a difference.
    const QByteArray before = [&] {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    TFormSetupXPFormat form(path, state, ui);
    EXPECT_EQ(form.blankBeforeEdit()->text(), QStringLiteral("abc"));
    // Calls the save handler directly, without showing the window, to get at its result: false
    // means nothing was saved.
    EXPECT_FALSE(form.BitBtn_SaveClick());
    EXPECT_EQ(ui.lastText(), QStringLiteral("表头空行[abc]不是0到99之间的整数！"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);

    TFormSetupXPFormat fresh(dir.filePath(QStringLiteral("new.jcf")), state, ui);
    EXPECT_EQ(fresh.portCombo()->currentText(), QStringLiteral("LPT1"));
    EXPECT_TRUE(fresh.titleMemo()->toPlainText().isEmpty());
    // No text means no lines at all, not a list holding one empty line.
    EXPECT_EQ(TFormSetupXPFormat::areaLines(fresh.titleMemo()), QStringList());
    // A final line break ends the last line and does not start a third one.
    fresh.titleMemo()->setPlainText(QStringLiteral("a\nb\n"));
    EXPECT_EQ(TFormSetupXPFormat::areaLines(fresh.titleMemo()), QStringList({QStringLiteral("a"), QStringLiteral("b")}));
}

} // namespace
