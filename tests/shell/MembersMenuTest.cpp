// The member windows as a shop's staff reach them: "会员管理" of the main
// menu lists the members; a card is issued to one (Alt+F, Alt+S), the card
// is read through the card dialog from the station's reader, the card
// account is topped up and points are redeemed from the dialog; the
// database shows each step. With LANCHUAN_SHOT_DIR set the windows are saved
// as pictures at 1366x768 and 1024x768.
#include "BillMenuTest.h"
#include "bills/forms/MemberBillForms.h"
#include "core/RecordSet.h"
#include "core/forms/CategoryTree.h"
#include "core/forms/DataGrid.h"
#include "masterdata/MemberCardAdmin.h"
#include "masterdata/MemberList.h"
#include "reports/forms/MemberForms.h"
#include "bills/forms/BillPrint.h"
#include "masterdata/Sms.h"
#include "platform/GbkCodec.h"
#include "platform/IniFile.h"
#include "print/forms/PrintFormat_ALLForm.h"
#include "print/forms/PrintPreviewForm.h"
#include "support/FakeSmsProvider.h"
#include "support/ModalSteps.h"
#include "support/SeedRows.h"
#include "../print/PdfText.h"
#include "engines/CardStation.h"
#include "engines/MemberMessages.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

using namespace lc;
using namespace lc::reports;

namespace {

// The station's reader: hands out the card number it holds.
class FakeReader : public CardReader {
public:
    // The number given here is handed out on each read, so a test picks the card on the reader by
    // the factory it installs.
    explicit FakeReader(QString card) : m_card(std::move(card)) {}
    CardOutcome open(QString&) override { return {}; }
    // The default-made outcome counts as success for the card dialog: the first test finds the
    // number already filled in when the dialog shows.
    CardOutcome read(QString& cardNo) override
    {
        cardNo = m_card;
        return {};
    }
    CardOutcome write(const QString&, const QString&) override { return {}; }
    void close() override {}

private:
    QString m_card;
};

// Fixture for the member windows. It puts two members, one member category, one card level and two
// top-up kinds into the account set and replaces the station's card reader with a fake one.
class MembersMenuTest : public test::BillMenuTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first because db(), dm and windows, used below, belong to it.
        BillMenuTest::SetUp();
        db::Database& d = db();
        // Emptied so that the counts hold: the tests expect one card in the list after one issue,
        // and one Down key must reach the second top-up kind inserted below.
        for (const char* t : {"BM_DWLB", "BM_HYJB", "BM_CZLX", "HY_CARD"})
            d.exec(QStringLiteral("delete from ") + QString::fromLatin1(t));
        d.insertRow(QStringLiteral("BM_DWLB"), {{QStringLiteral("BM"), QStringLiteral("301")},
                                                {QStringLiteral("MC"), QStringLiteral("金卡会员")},
                                                {QStringLiteral("LX"), 3},
                                                {QStringLiteral("FL"), QStringLiteral("*")},
                                                {QStringLiteral("CC"), 0},
                                                {QStringLiteral("QY_FLAG"), QStringLiteral("T")}});
        // The first member points to this level by its code 01; the member list and the printed
        // card show its name instead.
        d.insertRow(QStringLiteral("BM_HYJB"), {{QStringLiteral("BM"), QStringLiteral("01")},
                                                {QStringLiteral("MC"), QStringLiteral("金卡")},
                                                {QStringLiteral("JG"), QStringLiteral("会员价")},
                                                {QStringLiteral("ZK"), 95}});
        d.insertRow(QStringLiteral("BM_CZLX"), {{QStringLiteral("BM"), QStringLiteral("01")},
                                                {QStringLiteral("MC"), QStringLiteral("普通充值")}});
        // The kind the tests pick with one Down key from kind 01: 100 paid plus 20 given makes 120
        // on the card account.
        d.insertRow(QStringLiteral("BM_CZLX"), {{QStringLiteral("BM"), QStringLiteral("02")},
                                                {QStringLiteral("MC"), QStringLiteral("充一百送二十")},
                                                {QStringLiteral("CZJE"), 100},
                                                {QStringLiteral("ZSJE"), 20}});
        // The figures the tests start from: 500 points gathered and 500 left, so redeeming 200
        // leaves 300. Month and day of the birthday have to match the day the birthday filter
        // works with, or the filtered list would be empty.
        test::addPartner(d, QStringLiteral("3010001"), QStringLiteral("王会员"), 3,
                         {{QStringLiteral("LB"), QStringLiteral("301")},
                          {QStringLiteral("HYJB"), QStringLiteral("01")},
                          {QStringLiteral("SR"), QStringLiteral("1990-03-12")},
                          {QStringLiteral("LJJF"), 500},
                          {QStringLiteral("SYJF"), 500},
                          {QStringLiteral("QY_FLAG"), QStringLiteral("T")}});
        // This member has no birthday, points or level, so the birthday filter drops it and the
        // points total stays at the 500 of the first member.
        test::addPartner(d, QStringLiteral("3010002"), QStringLiteral("李会员"), 3,
                         {{QStringLiteral("LB"), QStringLiteral("301")}, {QStringLiteral("QY_FLAG"), QStringLiteral("T")}});
        // The tests never choose a settlement method in the top-up window, so the session gets a
        // default that exists in the table: the lowest code with LX 0.
        dm->state().defaultSettlement = d.scalar(QStringLiteral("select min(BM) from BM_JSFS where LX=0")).toString();
        dm->state().cardReaderType = QStringLiteral("HCE300");
        dm->state().cardReaderPort = QStringLiteral("COM1");
        // Whatever the settings say, the reader made here holds 3010001, the first member's own
        // code, which is also the number its first card gets.
        setCardReaderFactory([](const CardReaderSettings&) { return std::make_unique<FakeReader>(QStringLiteral("3010001")); });
        registerMemberWindows(windows, PickerWindows::global(), *dm);
    }
    void TearDown() override
    {
        // The factory is set through a free function and not held by the fixture, so a fake left
        // in place would reach the tests that run after this one.
        setCardReaderFactory({});
        BillMenuTest::TearDown();
    }

    // A dialog or window at both sizes, when pictures are wanted.
    static void shootBoth(QWidget* w, const char* name)
    {
        const QString dir = qEnvironmentVariable("LANCHUAN_SHOT_DIR");
        if (dir.isEmpty())
            return;
        // The larger size comes first because a dialog is only ever shrunk: one of 1200x700 is
        // taken at 1200x700 and then at 1024x700. In the reverse order both pictures would be 1024
        // wide.
        for (const QSize size : {QSize(1366, 768), QSize(1024, 768)}) {
            // A page inside the main window is taken together with that main window, which gets
            // the exact size; a dialog keeps its own size where it fits the screen.
            QWidget* top = w->window();
            if (top->isModal() || qobject_cast<QDialog*>(top))
                top->resize(qMin(top->width(), size.width()), qMin(top->height(), size.height()));
            else
                top->resize(size);
            // Lets the layout follow the new size before the picture is taken.
            QApplication::processEvents();
            // The width tells the two pictures apart, as in hy-1366.png and hy-1024.png.
            top->grab().save(QDir(dir).filePath(QStringLiteral("%1-%2.png").arg(QLatin1String(name)).arg(size.width())));
        }
    }
    // Alt+key where the user is: the focused control, else the modal dialog
    // or the window in front.
    // Alt+key in a window (its focused control when it has one).
    static void alt(QWidget* window, char key)
    {
        // Focus left in another window, or nowhere, would send the key past this window. Qt
        // matches a window's Alt shortcuts while that window is the active one, hence the
        // activation.
        QWidget* focus = QApplication::focusWidget();
        if (!focus || !window->isAncestorOf(focus)) {
            // offscreen windows do not take the focus back from a closed dialog by themselves
            QApplication::setActiveWindow(window);
            focus = QApplication::focusWidget();
        }
        // The focus is looked at again since the activation may still leave none inside the
        // window; the key then goes to the window itself.
        QTest::keyClick(focus && window->isAncestorOf(focus) ? focus : window, key, Qt::AltModifier);
    }
    // The name must be that of a line edit inside the dialog, because findChild returns null for
    // anything else.
    static QString figure(TFormInputCard* w, const char* name)
    {
        return w->findChild<QLineEdit*>(QLatin1String(name))->text();
    }
};

// The dialogs are modal, so the key or call that opens one returns after it has closed. The steps
// for a dialog are therefore handed to whenShown beforehand, and they must end by closing it. The
// steps build on each other: the card issued first is the one read, topped up and redeemed from
// later.
TEST_F(MembersMenuTest, IssueACardReadItTopUpAndRedeemFromTheMemberWindow)
{
    showMain(1366, 768);
    auto* hy = openFromMenu<TFormHY>("FZ_HY", "TFormHY");
    ASSERT_NE(hy, nullptr);
    // A reference to the window's own records, not a snapshot, so the row count follows the
    // birthday filter switched on below.
    RecordSet& rows = hy->members().records();
    ASSERT_EQ(rows.rowCount(), 2);
    EXPECT_EQ(rows.row(0).text(QStringLiteral("HYJBMC")), QStringLiteral("金卡"));
    // totals of the whole list
    hy->showSums()->click();
    EXPECT_EQ(hy->grid()->footerText(QStringLiteral("LJJF")), QStringLiteral("500.00"));
    // today's birthdays only
    hy->birthdays()->click();
    // The filter leaves the member born on 03-12, which also makes it the row the card is issued
    // to.
    ASSERT_EQ(rows.rowCount(), 1);
    EXPECT_EQ(rows.row(0).text(QStringLiteral("BM")), QStringLiteral("3010001"));
    shootBoth(hy, "hy");
    // Taking the pictures can move activation and focus; the Alt keys below need them back in the
    // member window.
    main->activateWindow();
    hy->grid()->view()->setFocus();

    // 发卡[&F]: the member without cards gets one numbered with its code
    bool issued = false;
    test::whenShown<TFormHY_Card_Sale>([&](TFormHY_Card_Sale* w) {
        // The card row is proposed before anything is saved, HY_CARD being empty at this point.
        ASSERT_EQ(w->issue().cards().rowCount(), 1);
        EXPECT_EQ(w->issue().cards().row(0).text(QStringLiteral("CARD")), QStringLiteral("3010001"));
        EXPECT_EQ(w->edit(QStringLiteral("MC"))->text(), QStringLiteral("王会员"));
        QLineEdit* phone = w->edit(QStringLiteral("SJ"));
        phone->setFocus();
        // The phone belongs to the member record, so saving the card has to write two tables; both
        // are checked after the window has closed.
        QTest::keyClicks(phone, QStringLiteral("13800000001"));
        shootBoth(w, "card-sale");
        alt(w, 's');
        EXPECT_EQ(ui.lastText(), QStringLiteral("保存成功！"));
        issued = true;
        // Closes the window; the Alt+F call below would not return otherwise.
        alt(w, 'e');
    });
    alt(hy, 'f');
    // The flags set inside the steps prove that the dialog came up; without them, checks that
    // never ran would pass unnoticed.
    EXPECT_TRUE(issued);
    EXPECT_EQ(stored("select KHBM from HY_CARD where CARD='3010001'"), QStringLiteral("3010001"));
    EXPECT_EQ(stored("select SJ from BM_WLDW where BM='3010001'"), QStringLiteral("13800000001"));

    // 清单[&L]: the card list shows it
    int listed = 0;
    test::whenShown<TFormHY_Card_List>([&](TFormHY_Card_List* w) {
        listed = w->list().records().rowCount();
        shootBoth(w, "card-list");
        alt(w, 'e');
    });
    alt(hy, 'l');
    EXPECT_EQ(listed, 1);

    // The card dialog reads the card on showing; from it the account is
    // topped up and points are redeemed.
    QString member, card;
    bool topped = false, redeemed = false;
    test::whenShown<TFormInputCard>([&](TFormInputCard* w) {
        EXPECT_EQ(w->Edit_Card->text(), QStringLiteral("3010001"));
        EXPECT_EQ(w->Edit_Name->text(), QStringLiteral("王会员"));
        EXPECT_EQ(figure(w, "Edit_SY"), QStringLiteral("500.00"));
        // Set up from within the card dialog's step, because the top-up window opens on top of
        // that dialog.
        test::whenShown<bills::TFormJS_CZD>([&](bills::TFormJS_CZD* czd) {
            czd->topUpKind()->setFocus();
            QTest::keyClick(czd->topUpKind(), Qt::Key_Down);
            czd->findChild<QPushButton*>(QStringLiteral("btOK"))->click();
            // Compared before the window closes, while the approval message is still the last one
            // shown.
            topped = ui.lastText() == QStringLiteral("审核通过成功！");
            czd->close();
        });
        alt(w, 'c');
        // The dialog must load the account again once the top-up window is closed: 100 paid and 20
        // given show as 120.00.
        EXPECT_EQ(figure(w, "Edit_YE"), QStringLiteral("120.00"));
        test::whenShown<bills::TFormHY_DFD>([&](bills::TFormHY_DFD* dfd) {
            dfd->points()->setFocus();
            QTest::keyClicks(dfd->points(), QStringLiteral("200"));
            dfd->findChild<QPushButton*>(QStringLiteral("btOK"))->click();
            redeemed = ui.lastText() == QStringLiteral("审核通过成功！");
            dfd->close();
        });
        w->findChild<QPushButton*>(QStringLiteral("btExchange"))->click();
        // 500 points less the 200 redeemed.
        EXPECT_EQ(figure(w, "Edit_SY"), QStringLiteral("300.00"));
        shootBoth(w, "input-card");
        w->btOK->click();
    });
    const PickerContext ctx{db(), dm->state(), ui, main.get()};
    // The steps above run inside this call. It returns true once the dialog is left by OK with a
    // card read, and fills in the member code and the card number, which are equal here because
    // the card was numbered with the code.
    ASSERT_TRUE(inputMemberCard(ctx, member, card));
    EXPECT_TRUE(topped);
    EXPECT_TRUE(redeemed);
    EXPECT_EQ(member, QStringLiteral("3010001"));
    EXPECT_EQ(card, QStringLiteral("3010001"));
    // The dialog's figures are checked against the stored ones: the balance, the points redeemed
    // and the single approved top-up bill.
    EXPECT_EQ(stored("select CARD_YE from BM_WLDW where BM='3010001'").toDouble(), 120.0);
    EXPECT_EQ(stored("select DXJF from BM_WLDW where BM='3010001'").toDouble(), 200.0);
    EXPECT_EQ(stored("select count(*) from CZD_ZB where SH='T'"), QStringLiteral("1"));
}

// A refused card must not come back to the caller, even when the user then presses OK. The dialog
// runs without the main window here, so the context has no parent.
TEST_F(MembersMenuTest, CardDialogRefusesUnknownAndLostCardsTypedByHand)
{
    // Replaces the reader from SetUp with one that hands over no number, so the card field stays
    // free for typing.
    setCardReaderFactory([](const CardReaderSettings&) { return std::make_unique<FakeReader>(QString()); });
    db().insertRow(QStringLiteral("HY_CARD"), {{QStringLiteral("CARD"), QStringLiteral("L1")},
                                               {QStringLiteral("KHBM"), QStringLiteral("3010002")},
                                               {QStringLiteral("STATE"), QStringLiteral("挂失")},
                                               {QStringLiteral("YXQZ"), QDateTime(QDate(2030, 1, 1), QTime(0, 0))}});
    bool driven = false;
    test::whenShown<TFormInputCard>([&](TFormInputCard* w) {
        w->Edit_Card->setFocus();
        // Typed with the start and end marks a swiped card carries, the number itself being NOPE,
        // which HY_CARD does not have.
        QTest::keyClicks(w->Edit_Card, QStringLiteral(";NOPE?"));
        QTest::keyClick(w->Edit_Card, Qt::Key_Return);
        EXPECT_EQ(ui.lastText(), QStringLiteral("该会员卡号不存在！"));
        // The refused text has to be gone, or the next number would be typed onto its end.
        EXPECT_TRUE(w->Edit_Card->text().isEmpty());
        w->Edit_Card->setFocus();
        QTest::keyClicks(w->Edit_Card, QStringLiteral("L1"));
        QTest::keyClick(w->Edit_Card, Qt::Key_Return);
        EXPECT_EQ(ui.lastText(), QStringLiteral("该会员卡号已挂失！"));
        driven = true;
        // OK with no accepted card closes the dialog, and inputMemberCard reports false below.
        w->btOK->click();
    });
    QString member, card;
    const PickerContext ctx{db(), dm->state(), ui, nullptr};
    EXPECT_FALSE(inputMemberCard(ctx, member, card));
    EXPECT_TRUE(driven);
}

// The card-issue window prints the member and its cards through the card
// print format (preview first, as shipped) and opens that format's setup.
TEST_F(MembersMenuTest, CardIssuePrintsTheCardsAndOpensTheirFormat)
{
    showMain(1366, 768);
    auto* hy = openFromMenu<TFormHY>("FZ_HY", "TFormHY");
    ASSERT_NE(hy, nullptr);
    // The list is not filtered here; the card window opens for the current row, the first member,
    // as the stored phone confirms.
    hy->grid()->view()->setFocus();
    int pages = 0;
    QString text;
    bool formatShown = false;
    test::whenShown<TFormHY_Card_Sale>([&](TFormHY_Card_Sale* w) {
        QLineEdit* phone = w->edit(QStringLiteral("SJ"));
        phone->setFocus();
        QTest::keyClicks(phone, QStringLiteral("13800000001"));
        // Handed over before Alt+P, which returns once the preview is closed; reject leaves it
        // without printing.
        test::whenShown<print::TFormPrintPreview>([&](print::TFormPrintPreview* p) {
            pages = p->pageCount();
            p->reject();
        });
        alt(w, 'p'); // saved silently, then the preview
        // The phone was typed but never saved by hand, so finding it stored shows that printing
        // saves first and the print holds current data.
        EXPECT_EQ(stored("select SJ from BM_WLDW where BM='3010001'"), QStringLiteral("13800000001"));

        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("cards.pdf"));
        // HYK is the key of the card print format; the lookup gives the template file and the rows
        // per page, or the reason why there is none.
        const bills::BillPrintFormat f =
            bills::billPrintFormat(db(), dm->state(), dm->home(), dm->printFormatIni(), QStringLiteral("HYK"));
        ASSERT_FALSE(f.fileName.isEmpty()) << f.problem.toStdString();
        // The preview yields just a page count, so the same window's print job is also written to
        // a PDF whose text can be searched.
        auto job = w->makeCardPrintJob(print::ReportTemplate::load(f.fileName), f.rowsPerPage);
        job->writePdf(pdf);
        // pdftotext may give CJK characters as their radical forms
        text = test::pdfPages(pdf).join(u'\n').normalized(QString::NormalizationForm_KC);

        test::whenShown<print::TFormPrintFormat_ALL>([&](print::TFormPrintFormat_ALL* d) {
            formatShown = true;
            d->reject();
        });
        alt(w, 'g');
        alt(w, 'e');
    });
    alt(hy, 'f');
    EXPECT_EQ(pages, 1);
    EXPECT_TRUE(formatShown);
    EXPECT_FALSE(text.contains(QStringLiteral("发放会员卡"))) << "the title is the format's own";
    // The values come from different places: the format's title, the card number, the member's
    // name, the level name looked up by code, the phone typed above and the state of a newly
    // issued card.
    for (const char* expected : {"会员卡", "3010001", "王会员", "金卡", "13800000001", "在用"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
}

// The station's keyboard-wedge reader: the card dialog reads nothing by
// itself and takes the swiped text; the top-up made from it sends the
// top-up message to the provider without holding the approval, and a
// provider that refuses leaves the bill approved.
TEST_F(MembersMenuTest, WedgeCardTopUpSendsTheTopUpMessage)
{
    // Takes the fake reader away, so that the reader type set on the next line decides what the
    // dialog works with.
    setCardReaderFactory({});
    dm->state().cardReaderType = QStringLiteral("WEDGE");
    db().exec(QStringLiteral("update BM_WLDW set SJ=? where BM=?"), {QStringLiteral("13800000001"), QStringLiteral("3010001")});
    // Unlike in the other tests the card number differs from the member code, so a mix-up of the
    // two would show.
    db().insertRow(QStringLiteral("HY_CARD"), {{QStringLiteral("CARD"), QStringLiteral("8800123")},
                                               {QStringLiteral("KHBM"), QStringLiteral("3010001")},
                                               {QStringLiteral("STATE"), QStringLiteral("在用")},
                                               {QStringLiteral("YXQZ"), QDateTime(QDate(2099, 1, 1), QTime(0, 0))}});
    test::FakeSmsProvider provider;
    IniFile& ini = dm->defaultIni();
    sms::Settings settings;
    settings.userId = QStringLiteral("C01");
    settings.userName = QStringLiteral("shop");
    settings.password = QStringLiteral("pw");
    sms::saveSettings(ini, nullptr, settings);
    // Points the sending at the local fake provider, whose address is known only once it runs.
    ini.writeString(sms::Section, QStringLiteral("SMSEndpointA"), provider.url() + QStringLiteral("/"));
    // The top-up message uses text 1: the amount directly followed by the tail of the card number.
    ini.writeString(sms::Section, QStringLiteral("Content1"), QStringLiteral("[充值金额][卡号尾号]"));
    ini.writeInteger(sms::Section, QStringLiteral("SendWay1"), sms::Direct);
    sms::SmsMemberMessages messages(ini, ui, dm->state());
    // The installed pointer refers to a local object, so it has to be taken out again before the
    // test returns.
    installMemberMessages(&messages);

    showMain(1366, 768);
    // Two rounds on one account, the provider accepting and then refusing. Nothing is reset
    // between them but the recorded requests, so bills and balance add up.
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused);
        provider.requests.clear();
        // The refusal is encoded in GBK, as the provider's replies are read; its text after the
        // colon turns up in the message to the user.
        provider.reply(refused ? toGbk(QStringLiteral("-3:黑名单")) : QByteArray("1"));
        bool topped = false;
        test::whenShown<TFormInputCard>([&](TFormInputCard* w) {
            EXPECT_TRUE(w->Edit_Card->text().isEmpty()); // the wedge reads nothing by itself
            w->Edit_Card->setFocus();
            // The reader types like a keyboard: the marks around the number are dropped, and
            // Return ends the swipe.
            QTest::keyClicks(w->Edit_Card, QStringLiteral(";8800123?"));
            QTest::keyClick(w->Edit_Card, Qt::Key_Return);
            EXPECT_EQ(w->Edit_Name->text(), QStringLiteral("王会员"));
            test::whenShown<bills::TFormJS_CZD>([&](bills::TFormJS_CZD* czd) {
                czd->topUpKind()->setFocus();
                QTest::keyClick(czd->topUpKind(), Qt::Key_Down);
                czd->findChild<QPushButton*>(QStringLiteral("btOK"))->click();
                // Must hold in the refused round too, since the approval does not wait for the
                // provider's answer.
                topped = ui.lastText() == QStringLiteral("审核通过成功！");
                czd->close();
            });
            alt(w, 'c');
            w->btOK->click();
        });
        QString member, card;
        const PickerContext ctx{db(), dm->state(), ui, main.get()};
        ASSERT_TRUE(inputMemberCard(ctx, member, card));
        EXPECT_EQ(card, QStringLiteral("8800123"));
        EXPECT_TRUE(topped);
        // The message goes out in the background, so requests and messages to the user may be
        // looked at only after this wait of up to 5 seconds.
        ASSERT_TRUE(messages.waitForPending(5000));
        ASSERT_EQ(provider.requests.size(), 1);
        EXPECT_EQ(provider.requests.at(0).raw("MOBILE"), QByteArray("13800000001"));
        // The percent signs are undone first and the bytes then read as GBK. The text is 120, the
        // 100 paid with the 20 given, followed by 0123, the last four digits of 8800123.
        EXPECT_EQ(fromGbk(QByteArray::fromPercentEncoding(provider.requests.at(0).raw("CONTENT"))),
                  QStringLiteral("1200123"));
        EXPECT_EQ(ui.showed(QStringLiteral("发送短信失败！原因：不好意思，黑名单")), refused);
    }
    // Both rounds count, the refused one included: two approved bills and twice 120 on the
    // account.
    EXPECT_EQ(stored("select count(*) from CZD_ZB where SH='T'"), QStringLiteral("2"));
    EXPECT_EQ(stored("select CARD_YE from BM_WLDW where BM='3010001'").toDouble(), 240.0);
    installMemberMessages(nullptr);
}

} // namespace
