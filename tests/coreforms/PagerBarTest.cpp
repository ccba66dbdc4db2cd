// A paged partner list over a real account set, driven as a user drives it:
// the pager buttons across page boundaries, the page-size box, and the
// search bar narrowing the list.
#include "core/PagedList.h"
#include "core/RecordSet.h"
#include "core/db/Database.h"
#include "core/forms/PagerBar.h"
#include "core/forms/SearchBar.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "support/TestHelpers.h"

using namespace lc;

namespace {

// The window side of a partner list: the search bar and the pager over a
// record set of the suppliers (DWLX 1).
class PartnerListTest : public lc::test::AccountSetTest {
protected:
    // Leaves 41 suppliers and one partner of another type in the table, then wires the search bar
    // and the pager to it. No page is loaded explicitly here; the tests do that by typing a page
    // size.
    void SetUp() override
    {
        AccountSetTest::SetUp();
        if (IsSkipped())
            return;
        db().exec(QStringLiteral("delete from BM_WLDW"));
        // Codes are padded to three digits, P001 to P041, so they sort as text in number order.
        // The names are not padded, which is why a search for 供货商4 finds 4, 40 and 41.
        for (int i = 1; i <= 41; ++i)
            partner(QStringLiteral("P%1").arg(i, 3, 10, QChar(u'0')), 1, QStringLiteral("供货商%1").arg(i));
        // This partner has another type and must never be counted; if the type condition were
        // lost, the total would read 42.
        partner(QStringLiteral("K001"), 2, QStringLiteral("经销商1"));

        auto* layout = new QVBoxLayout(&window);
        search = new SearchBar;
        pager = new PagerBar;
        layout->addWidget(search);
        layout->addWidget(pager);
        // The type is a bound parameter placed before the search condition, so the fixed
        // restriction holds whatever the user types. The search text is read at each load, not
        // when the loader is set.
        pager->setLoader([this](PageState& state) {
            SqlCondition kind;
            kind.text = QStringLiteral("DWLX=?");
            kind.params << 1;
            openPagedRecordSet(rows, db(), {QStringLiteral("BM_WLDW"), QStringLiteral("BM"),
                                            {QStringLiteral("BM"), QStringLiteral("MC")},
                                            kind && search->condition(db().dialect())},
                               state);
        });
        QObject::connect(search, &SearchBar::searchRequested, pager, [this] { pager->showPage(1); });
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    void partner(const QString& bm, int kind, const QString& mc)
    {
        db().insertRow(QStringLiteral("BM_WLDW"),
                       {{QStringLiteral("BM"), bm}, {QStringLiteral("DWLX"), kind}, {QStringLiteral("MC"), mc}});
    }
    // Selecting everything first makes the typed digits replace the old size instead of being
    // added to it. Return is what applies the value.
    void typePageSize(const QString& text)
    {
        QLineEdit* edit = pager->pageSizeEdit();
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    }
    // Types without pressing Enter, so the tests can tell live search from search on Enter. The
    // text is added to what is already in the box.
    void typeSearch(const QString& text)
    {
        search->textEdit()->setFocus();
        // QTest types ASCII only; Chinese comes in whole, as from an input method.
        for (const QChar c : text) {
            if (c.unicode() < 0x80)
                QTest::keyClicks(search->textEdit(), QString(c));
            else
                search->textEdit()->insert(QString(c));
        }
    }
    // Gives one digit per button in the order first, prior, next, last: 0011 on the first of
    // several pages, 1100 on the last.
    QString buttons() const // which of 首页 上页 下页 尾页 are enabled
    {
        QString s;
        for (const QPushButton* b :
             {pager->firstButton(), pager->priorButton(), pager->nextButton(), pager->lastButton()})
            s += b->isEnabled() ? u'1' : u'0';
        return s;
    }
    // Lists the codes of the loaded page, not of the whole result.
    QStringList codes() const
    {
        QStringList out;
        for (int r = 0; r < rows.rowCount(); ++r)
            out << rows.row(r).value(QStringLiteral("BM")).toString();
        return out;
    }

    lc::test::ScriptedInteraction ui;
    // The record set is declared after ui, whose address it takes, and before the window, whose
    // pager loads into it.
    RecordSet rows{&ui};
    QWidget window;
    SearchBar* search = nullptr;
    PagerBar* pager = nullptr;
};

TEST_P(PartnerListTest, PagerButtonsTurnThePagesAcrossTheBoundaries)
{
    EXPECT_EQ(pager->pageSizeEdit()->toolTip(), QStringLiteral("值为[0]时不分页"));
    // 41 rows at 20 a page make three pages of 20, 20 and 1, so the boundaries fall after P020 and
    // P040.
    typePageSize(QStringLiteral("20"));
    EXPECT_EQ(pager->state().pageSize, 20);
    EXPECT_EQ(codes().size(), 20);
    EXPECT_EQ(codes().first(), QStringLiteral("P001"));
    EXPECT_EQ(pager->pageLabel()->text(), QStringLiteral("第1页 共3页 记录总数：41"));
    EXPECT_FALSE(pager->pageLabel()->isHidden());
    EXPECT_EQ(buttons(), QStringLiteral("0011"));

    QTest::mouseClick(pager->nextButton(), Qt::LeftButton);
    EXPECT_EQ(codes().first(), QStringLiteral("P021"));
    EXPECT_EQ(codes().last(), QStringLiteral("P040"));
    EXPECT_EQ(buttons(), QStringLiteral("1111"));

    QTest::mouseClick(pager->lastButton(), Qt::LeftButton);
    EXPECT_EQ(codes(), QStringList{"P041"});
    EXPECT_EQ(pager->pageLabel()->text(), QStringLiteral("第3页 共3页 记录总数：41"));
    EXPECT_EQ(buttons(), QStringLiteral("1100"));

    QTest::mouseClick(pager->priorButton(), Qt::LeftButton);
    EXPECT_EQ(codes().first(), QStringLiteral("P021"));
    QTest::mouseClick(pager->firstButton(), Qt::LeftButton);
    EXPECT_EQ(codes().first(), QStringLiteral("P001"));
    EXPECT_EQ(buttons(), QStringLiteral("0011"));

    // A size that is no number means no paging: the whole list, no label.
    typePageSize(QStringLiteral("abc"));
    // The rejected text is replaced by the size now in force, 0, which the tooltip describes as no
    // paging.
    EXPECT_EQ(pager->pageSizeEdit()->text(), QStringLiteral("0"));
    EXPECT_EQ(codes().size(), 41);
    EXPECT_TRUE(pager->pageLabel()->isHidden());
    EXPECT_EQ(buttons(), QStringLiteral("0000"));

    // Forced paging holds whatever is typed.
    pager->setPageSizeLimit(true, 15);
    typePageSize(QStringLiteral("0"));
    EXPECT_EQ(pager->pageSizeEdit()->text(), QStringLiteral("15"));
    EXPECT_EQ(pager->pageLabel()->text(), QStringLiteral("第1页 共3页 记录总数：41"));
    typePageSize(QStringLiteral("500"));
    EXPECT_EQ(pager->state().pageSize, 15);
    typePageSize(QStringLiteral("10"));
    EXPECT_EQ(pager->pageLabel()->text(), QStringLiteral("第1页 共5页 记录总数：41"));
}

TEST_P(PartnerListTest, SearchBarNarrowsTheListToPageOne)
{
    EXPECT_EQ(search->fieldBox()->currentText(), QStringLiteral("全部"));
    typePageSize(QStringLiteral("20"));
    // Leaving page 1 first makes the return to it visible when the search runs.
    QTest::mouseClick(pager->lastButton(), Qt::LeftButton);

    // Live search: a pause in the typing reloads page 1 of the matches.
    typeSearch(QStringLiteral("p03"));
    // The live search waits for a pause, so the result can be checked only once nothing is
    // pending.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !search->isSearchPending(); }));
    // The match ignores case and may lie inside the code: p03 finds P030 to P039. P003 is not
    // among them, as it has another 0 before the 3.
    EXPECT_EQ(codes().size(), 10);
    EXPECT_EQ(codes().first(), QStringLiteral("P030"));
    EXPECT_EQ(pager->pageLabel()->text(), QStringLiteral("第1页 共1页 记录总数：10"));
    EXPECT_EQ(buttons(), QStringLiteral("0000"));

    // Another field starts an empty search: the whole list again.
    search->fieldBox()->setCurrentText(QStringLiteral("名称"));
    EXPECT_TRUE(search->text().isEmpty());
    // The count is back at once, without waiting for a pause as after typing.
    EXPECT_EQ(pager->state().recordCount, 41);

    // With paging on only Enter searches.
    search->setLive(false);
    typeSearch(QStringLiteral("供货商4"));
    // Still the full count: the typed text has not been searched for yet.
    EXPECT_EQ(pager->state().recordCount, 41);
    QTest::keyClick(search->textEdit(), Qt::Key_Return);
    EXPECT_EQ(codes(), (QStringList{"P004", "P040", "P041"}));

    // A quote is only text; nothing matches and the page reads empty.
    search->textEdit()->setText(QStringLiteral("供'"));
    QTest::keyClick(search->textEdit(), Qt::Key_Return);
    EXPECT_TRUE(codes().isEmpty());
    // The page number stays at 1 although there are no pages, and the 0000 below shows that no
    // button can then be used.
    EXPECT_EQ(pager->pageLabel()->text(), QStringLiteral("第1页 共0页 记录总数：0"));
    EXPECT_EQ(buttons(), QStringLiteral("0000"));
    // Covers the whole test: neither the searches nor the quote caused a message to the user.
    EXPECT_TRUE(ui.shown().isEmpty());
}

// Parameterised tests run only when their suite is instantiated. The two tests below use no
// database and stand outside it.
LC_INSTANTIATE_DB_TESTS(PartnerListTest);

TEST(SearchFields, ComboBoxesOfferTheModesLabelsWithAllSelected)
{
    QComboBox box;
    fillGoodsSearchFields(&box, 1);
    QStringList labels;
    for (int i = 0; i < box.count(); ++i)
        labels << box.itemText(i);
    EXPECT_EQ(labels, goodsSearchLabels(1));
    EXPECT_TRUE(labels.contains(QStringLiteral("串号卡号")));
    // Moves the selection off the first entry, so the check for index 0 below shows that refilling
    // the box resets it. The last label, 生日, shows that the partner fields took the place of the
    // goods fields.
    box.setCurrentIndex(3);
    fillPartnerSearchFields(&box, 2);
    EXPECT_EQ(box.currentIndex(), 0);
    EXPECT_EQ(box.currentText(), QStringLiteral("全部"));
    EXPECT_EQ(box.itemText(box.count() - 1), QStringLiteral("生日"));
}

TEST(PagerControls, ButtonsAndLabelFollowTheState)
{
    QPushButton first, prior, next, last;
    QLabel label;
    PageState s;
    s.pageSize = 20;
    // Page 4 of 0 can arise when rows disappear while a later page is open. The label reports the
    // numbers as they are, and all four buttons must be off.
    s.pageNo = 4;
    s.pageCount = 0;
    s.recordCount = 0;
    updatePagerControls(&first, &prior, &next, &last, &label, s); // beyond the last page
    EXPECT_EQ(label.text(), QStringLiteral("第4页 共0页 记录总数：0"));
    // A label without a parent counts as hidden until it is shown, so this holds only because the
    // update made it visible.
    EXPECT_FALSE(label.isHidden());
    EXPECT_FALSE(first.isEnabled() || prior.isEnabled() || next.isEnabled() || last.isEnabled());
    s.pageNo = 2;
    s.pageCount = 3;
    // The label may be null, for a window that has the buttons but no page text. On page 2 of 3
    // there is a page on either side, so all four buttons are on.
    updatePagerControls(&first, &prior, &next, &last, nullptr, s);
    EXPECT_TRUE(first.isEnabled() && prior.isEnabled() && next.isEnabled() && last.isEnabled());
}

} // namespace
