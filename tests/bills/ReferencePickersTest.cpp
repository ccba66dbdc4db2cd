// The reference-bill picker and the receipt-line picker driven as a user
// would, offscreen, through the picker services a bill window calls.
#include "bills/forms/CX_CKDJForm.h"
#include "bills/forms/CX_RKDForm.h"
#include "core/Pickers.h"
#include "core/RecordSet.h"
#include "core/forms/DataGrid.h"
#include "core/RecordSetModel.h"
#include "platform/IniFile.h"
#include "support/ModalSteps.h"
#include "support/SeedRows.h"
#include "support/WindowFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QApplication>
#include <QToolButton>

using namespace lc;
using namespace lc::bills;
using lc::test::dv;
using lc::test::whenShown;

namespace {

template <class T>
T* child(QWidget* w, const char* name)
{
    T* c = w->findChild<T*>(QLatin1String(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
}

QStringList ids(const RecordSet& set)
{
    QStringList values;
    if (!set.isOpen())
        return values;
    for (int r = 0; r < set.rowCount(); ++r)
        values << set.row(r).text(QStringLiteral("ID"));
    return values;
}

// Puts the grid's current cell on `row`, `field` and presses `key` there.
void keyOnCell(DataGrid* grid, int row, const QString& field, int key, Qt::KeyboardModifiers mods = {})
{
    QTableView* view = grid->view();
    view->setFocus();
    view->setCurrentIndex(view->model()->index(row, grid->columnOf(field)));
    QTest::keyClick(view, Qt::Key(key), mods);
}

class ReferencePickersTest : public lc::test::WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        PickerWindows::global().clear();
        installReferencePickers();
        const QDate t = today();
        bill(QStringLiteral("R1"), t, "S01", "T");
        bill(QStringLiteral("R2"), t, "S02", "T");
        bill(QStringLiteral("R3"), t.addDays(-1), "S01", "T");
        bill(QStringLiteral("R4"), t, "S01", "F");
    }
    void TearDown() override { PickerWindows::global().clear(); }

    void bill(const QString& id, const QDate& day, const char* partner, const char* sh)
    {
        db().insertRow(QStringLiteral("RKD_ZB"), {{QStringLiteral("ID"), id},
                                                  {QStringLiteral("RQ"), QDateTime(day, QTime(9, 0))},
                                                  {QStringLiteral("DWBM"), QString::fromLatin1(partner)},
                                                  {QStringLiteral("SH"), QString::fromLatin1(sh)}});
    }

    PickerContext context() { return PickerContext{db(), dm->state(), ui, nullptr}; }
    ReferenceBillRequest request(const char* partner, int mode)
    {
        return ReferenceBillRequest{QString::fromLatin1(partner), QStringLiteral("RKD_ZB"), QStringLiteral("采购入库单"),
                                    mode, &dm->defaultIni()};
    }
    bool storedLimit() { return dm->defaultIni().readBool(QStringLiteral("Public"), QStringLiteral("LIMIT_WLDW"), false); }
};

// With the stored partner limit the list starts on the partner's approved
// bills of today; unticking and "汇总" lists every partner's; a typed number
// closes the list and leaving the box finds every bill it begins; Ctrl+Enter
// chooses; the tick is remembered.
TEST_F(ReferencePickersTest, ReferenceBillPickerListsSearchesAndChooses)
{
    dm->defaultIni().writeBool(QStringLiteral("Public"), QStringLiteral("LIMIT_WLDW"), true);
    whenShown<TFormCX_CKDJ>([](TFormCX_CKDJ* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("参考单据 - 采购入库单"));
        auto* limit = child<QCheckBox>(d, "CheckBox_WLDW");
        EXPECT_TRUE(limit->isVisible());
        EXPECT_TRUE(limit->isChecked());
        EXPECT_EQ(ids(d->records()), QStringList{QStringLiteral("R1")});
        QTest::mouseClick(limit, Qt::LeftButton, {}, QPoint(4, limit->height() / 2));
        QTest::mouseClick(child<QPushButton>(d, "btHZ"), Qt::LeftButton);
        EXPECT_EQ(ids(d->records()), (QStringList{"R1", "R2"}));

        auto* number = child<QLineEdit>(d, "Edit_ID");
        number->setFocus();
        QTest::keyClicks(number, QStringLiteral("r"));
        EXPECT_TRUE(ids(d->records()).isEmpty());
        QTest::keyClick(number, Qt::Key_Return);
        EXPECT_EQ(ids(d->records()), (QStringList{"R3", "R1", "R2", "R4"}));
        // Choosing on no row does nothing; Ctrl+Enter on R4 chooses it.
        auto* grid = child<DataGrid>(d, "DBGridEh1");
        keyOnCell(grid, 3, QStringLiteral("ID"), Qt::Key_Return, Qt::ControlModifier);
    });
    QString number;
    ASSERT_TRUE(chooseReferenceBill(context(), request("S01", 0), number));
    EXPECT_EQ(number, QStringLiteral("R4"));
    EXPECT_FALSE(storedLimit());
}

// By keys alone, as the till's return uses it (mode 2): a number typed into
// the box, Down goes into the list of the bills it begins and on through
// them, Enter there chooses the row.
TEST_F(ReferencePickersTest, DownAndEnterChooseFromTheList)
{
    const struct {
        int downs;
        const char* chosen;
    } cases[] = {{1, "R3"}, {2, "R1"}, {3, "R2"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.downs);
        whenShown<TFormCX_CKDJ>([&c](TFormCX_CKDJ* d) {
            auto* number = child<QLineEdit>(d, "Edit_ID");
            ASSERT_TRUE(number->isVisible());
            number->setFocus();
            QTest::keyClicks(number, QStringLiteral("r"));
            QTest::keyClick(number, Qt::Key_Down); // into the list, on its first row
            for (int i = 1; i < c.downs; ++i) {
                ASSERT_NE(QApplication::focusWidget(), nullptr);
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
            }
            EXPECT_EQ(ids(d->records()), (QStringList{"R3", "R1", "R2", "R4"}));
            EXPECT_EQ(QApplication::focusWidget(), child<DataGrid>(d, "DBGridEh1")->view());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            if (d->isVisible())
                d->reject(); // not chosen: fail below, but never hang
        });
        QString number;
        EXPECT_TRUE(chooseReferenceBill(context(), request("", 2), number));
        EXPECT_EQ(number, QLatin1String(c.chosen));
    }
}

// The modes hide their panels; in mode 2 the stored limit still applies
// although its box is hidden. Esc and "退出[&E]" close without a choice;
// "选中[&O]" and a double-click choose.
TEST_F(ReferencePickersTest, ModesAndClosing)
{
    dm->defaultIni().writeBool(QStringLiteral("Public"), QStringLiteral("LIMIT_WLDW"), true);
    const struct {
        const char* partner;
        int mode;
        bool number, limit, dates;
        QStringList listed;
        int close; // 0 Esc, 1 退出, 2 选中 on the first row, 3 double-click on the first row
        QString chosen;
    } cases[] = {
        {"S01", 0, true, true, true, {"R1"}, 0, {}},
        {"", 0, true, false, true, {"R1", "R2"}, 1, {}},
        {"", 1, false, false, true, {"R1", "R2"}, 2, QStringLiteral("R1")},
        {"S01", 2, true, false, false, {"R1"}, 3, QStringLiteral("R1")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        whenShown<TFormCX_CKDJ>([&c](TFormCX_CKDJ* d) {
            EXPECT_EQ(child<QLineEdit>(d, "Edit_ID")->isVisible(), c.number);
            EXPECT_EQ(child<QCheckBox>(d, "CheckBox_WLDW")->isVisible(), c.limit);
            EXPECT_EQ(child<QComboBox>(d, "ComboBox_SD")->isVisible(), c.dates);
            EXPECT_EQ(child<QPushButton>(d, "btHZ")->isVisible(), c.dates);
            EXPECT_EQ(ids(d->records()), c.listed);
            auto* grid = child<DataGrid>(d, "DBGridEh1");
            QTableView* view = grid->view();
            switch (c.close) {
            case 0:
                QTest::keyClick(view, Qt::Key_Escape);
                break;
            case 1:
                QTest::mouseClick(child<QPushButton>(d, "btExit"), Qt::LeftButton);
                break;
            case 2:
                QTest::mouseClick(child<QPushButton>(d, "btOK"), Qt::LeftButton);
                break;
            default: {
                const QRect cell = view->visualRect(view->model()->index(0, grid->columnOf(QStringLiteral("ID"))));
                QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
                QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell.center());
            }
            }
            if (d->isVisible())
                d->reject(); // not closed by the step: fail below, but never hang
        });
        QString number = QStringLiteral("unchanged");
        EXPECT_EQ(chooseReferenceBill(context(), request(c.partner, c.mode), number), !c.chosen.isEmpty());
        EXPECT_EQ(number, c.chosen.isEmpty() ? QStringLiteral("unchanged") : c.chosen);
    }
}

// The receipt-line picker: the picture button chooses the receipt in the
// reference-bill picker, "全撤" and a tick on one line set the marks, and
// "确定[&O]" writes them and returns the number. A stored mark shows as it was.
TEST_F(ReferencePickersTest, ReceiptLinePickerMarksLinesForLabels)
{
    test::addGoods(db(), QStringLiteral("G1"), QStringLiteral("手机"), {{QStringLiteral("TM"), QStringLiteral("690001")}});
    test::addGoods(db(), QStringLiteral("G2"), QStringLiteral("耳机"));
    for (int xh : {1, 2, 3}) {
        db().insertRow(QStringLiteral("RKD_MX"), {{QStringLiteral("ID"), QStringLiteral("R1")},
                                                  {QStringLiteral("XH"), xh},
                                                  {QStringLiteral("SPBM"), xh == 2 ? QStringLiteral("G2") : QStringLiteral("G1")},
                                                  {QStringLiteral("SL"), dv("1")},
                                                  {QStringLiteral("FLAG"), xh == 3 ? QVariant(QStringLiteral("T")) : QVariant()}});
    }
    whenShown<TFormCX_RKD>([](TFormCX_RKD* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("从[采购入库单]中选取商品"));
        // "确定" without a number does nothing.
        QTest::mouseClick(child<QPushButton>(d, "btOK"), Qt::LeftButton);
        EXPECT_TRUE(d->isVisible());
        whenShown<TFormCX_CKDJ>([](TFormCX_CKDJ* picker) {
            EXPECT_FALSE(child<QLineEdit>(picker, "Edit_ID")->isVisible());
            EXPECT_EQ(ids(picker->records()), (QStringList{"R1", "R2"}));
            keyOnCell(child<DataGrid>(picker, "DBGridEh1"), 0, QStringLiteral("ID"), Qt::Key_Return, Qt::ControlModifier);
        });
        QTest::mouseClick(child<QToolButton>(d, "btCK"), Qt::LeftButton);
        EXPECT_EQ(child<QLineEdit>(d, "Edit_ID")->text(), QStringLiteral("R1"));
        RecordSet& lines = d->records();
        ASSERT_EQ(lines.rowCount(), 3);
        EXPECT_EQ(lines.row(0).text(QStringLiteral("TM")), QStringLiteral("690001"));
        EXPECT_EQ(lines.row(2).text(QStringLiteral("FLAG")), QStringLiteral("T"));
        QTest::mouseClick(child<QPushButton>(d, "btAll"), Qt::LeftButton);
        QTest::mouseClick(child<QPushButton>(d, "btNone"), Qt::LeftButton);
        keyOnCell(child<DataGrid>(d, "DBGridEh1"), 1, QStringLiteral("FLAG"), Qt::Key_Space);
        // The quantity is not the user's to change.
        EXPECT_FALSE(lines.setText(1, QStringLiteral("SL"), QStringLiteral("5")));
        QTest::mouseClick(child<QPushButton>(d, "btOK"), Qt::LeftButton);
    });
    QString number;
    ASSERT_TRUE(pickReceiptLines(context(), number));
    EXPECT_EQ(number, QStringLiteral("R1"));
    QStringList flags;
    db::Query q = db().query(QStringLiteral("select FLAG,SL from RKD_MX where ID='R1' order by XH"));
    while (q.next()) {
        flags << q.text(QStringLiteral("FLAG"));
        EXPECT_EQ(q.decimal(QStringLiteral("SL")), lc::test::dec("1"));
    }
    EXPECT_EQ(flags, (QStringList{"F", "T", "F"}));
}

} // namespace
