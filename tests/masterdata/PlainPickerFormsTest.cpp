// The plain stand-ins of the picker services as the program installs them:
// a picker service opening the plain list end to end, and the plain goods
// picture viewer. On both kinds.
#include "core/LoginState.h"
#include "core/Pickers.h"
#include "core/RecordSet.h"
#include "core/Rights.h"
#include "core/db/Database.h"
#include "core/forms/DataGrid.h"
#include "core/forms/ListPickerDialog.h"
#include "masterdata/forms/ShowMatchForms.h"
#include "support/ModalSteps.h"
#include "support/PickerFormsFixture.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"

#include <QBuffer>
#include <QImage>
#include <QLineEdit>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

using namespace lc;
using lc::test::ScriptedInteraction;
using lc::test::whenShown;
using lc::test::TestAccountSet;

namespace {

class PickerFormsTest : public lc::test::PickerFormsFixture {};

} // namespace

TEST_P(PickerFormsTest, PickerServiceOpensThePlainListEndToEnd)
{
    installPlainMasterDataPickers();
    PickerContext ctx{db(), state, ui, nullptr};
    QString code = QStringLiteral("keep"), name = QStringLiteral("keep");

    QString caption;
    int listed = -1;
    whenShown<ListPickerDialog>([&](ListPickerDialog* dialog) {
        caption = dialog->windowTitle();
        listed = dialog->grid()->view()->model()->rowCount();
        QTest::keyClick(dialog->grid()->view(), Qt::Key_Escape);
    });
    EXPECT_FALSE(chooseWarehouse(ctx, code, name));
    EXPECT_EQ(caption, QStringLiteral("<<仓库>>选择窗口"));
    EXPECT_EQ(listed, 2); // 01 and 02: the user's warehouses
    EXPECT_EQ(code, QStringLiteral("keep"));

    whenShown<ListPickerDialog>([](ListPickerDialog* dialog) {
        QTest::keyClicks(dialog->searchEdit(), QStringLiteral("02"));
        QTest::keyClick(dialog->searchEdit(), Qt::Key_Enter);
    });
    EXPECT_TRUE(chooseWarehouse(ctx, code, name));
    EXPECT_EQ(code, QStringLiteral("02"));
    EXPECT_EQ(name, QStringLiteral("分店"));
}

TEST_P(PickerFormsTest, PlainPictureViewerShowsTheStoredPicture)
{
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
    ASSERT_TRUE(image.save(&buffer, "JPG"));
    db().insertRow(QStringLiteral("SP_PIC"), {{QStringLiteral("SPBM"), QStringLiteral("G01")},
                                              {QStringLiteral("PIC"), jpeg}});
    PickerContext ctx{db(), state, ui, nullptr};
    EXPECT_TRUE(GoodsPictureDialog(ctx, QStringLiteral("G01")).hasPicture());
    EXPECT_FALSE(GoodsPictureDialog(ctx, QStringLiteral("G02")).hasPicture());

    installPlainMasterDataPickers();
    bool shown = false;
    whenShown<GoodsPictureDialog>([&](GoodsPictureDialog* dialog) {
        shown = dialog->hasPicture();
        dialog->reject();
    });
    showGoodsPicture(ctx, QStringLiteral("G01"));
    EXPECT_TRUE(shown);
    showGoodsPicture(ctx, QString()); // nothing for an empty code
}

LC_INSTANTIATE_DB_TESTS(PickerFormsTest);
