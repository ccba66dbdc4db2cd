// The voucher entry window from the main menu on both databases, driven by
// the keyboard: a new voucher entered, balanced, saved and audited; a
// template applied; the single voucher window on one voucher. With
// LANCHUAN_SHOT_DIR set the entry window is saved as pictures at 1366x768
// and 1024x768.
#include "books/VoucherTemplates.h"
#include "bills/forms/BillPrint.h"
#include "books/forms/BooksWindows.h"
#include "books/forms/VoucherPrint.h"
#include "books/forms/VoucherView.h"
#include "books/forms/ZW_JzpzForm.h"
#include "books/forms/ZW_JzpzMBForm.h"
#include "core/Pickers.h"
#include "support/ModalSteps.h"
#include "support/SeedRows.h"
#include "masterdata/forms/ChoiceForms.h"
#include "core/DataModule.h"
#include "core/LoginState.h"
#include "core/WindowRegistry.h"
#include "shell/MainForm.h"
#include "../print/PdfText.h"
#include "print/ReportTemplate.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"
#include "support/TestHome.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QLabel>
#include <QLineEdit>
#include <QComboBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

#include <tuple>

using namespace lc;
using namespace lc::books;
using lc::test::dec;

namespace {

QString qs(const char* t)
{
    return QString::fromUtf8(t);
}

class VoucherFormsTest : public lc::test::AccountSetTest {
protected:
    void SetUp() override
    {
        AccountSetTest::SetUp();
        if (IsSkipped())
            return;
        dm = std::make_unique<TFormDM>(home.home());
        dm->connectMain(set->spec());
        lc::test::loginAsAdmin(dm->state(), QDate(2024, 3, 12));
    }
    void TearDown() override
    {
        main.reset();
        PickerWindows::global().clear();
    }

    TFormZW_Jzpz* openEntryWindow(int width = 1366, int height = 768)
    {
        registerBooksWindows(windows);
        main = std::make_unique<shell::TFormMain>(*dm, ui, windows);
        main->resize(width, height);
        main->show();
        main->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(main.get()));
        EXPECT_TRUE(main->runMenuItem(QStringLiteral("ZW_JZPZ")));
        auto* w = qobject_cast<TFormZW_Jzpz*>(main->childWindow(QStringLiteral("TFormZW_Jzpz")));
        EXPECT_NE(w, nullptr);
        return w;
    }

    // Types ASCII text where the focus is, one key at a time, so that the
    // cell editor a first key opens gets the rest.
    // Where the keys go: the focused control, else `fallback`.
    static QWidget* target(QWidget* fallback)
    {
        QWidget* w = QApplication::focusWidget();
        return w ? w : fallback;
    }
    static void type(const char* text, QWidget* fallback = nullptr)
    {
        for (const char* c = text; *c; ++c)
            QTest::keyClick(target(fallback), *c);
    }
    static void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier, QWidget* fallback = nullptr)
    {
        QTest::keyClick(target(fallback), k, m);
    }
    static void alt(char c) { QTest::keyClick(QApplication::focusWidget(), c, Qt::AltModifier); }

    QString stored(const char* sql, const QString& id)
    {
        return db().scalar(QString::fromLatin1(sql), {id}).toString();
    }

    void shoot(const char* name)
    {
        const QString dir = qEnvironmentVariable("LANCHUAN_SHOT_DIR");
        if (dir.isEmpty())
            return;
        for (const QSize& size : {QSize(1366, 768), QSize(1024, 768)}) {
            main->resize(size);
            QApplication::processEvents();
            main->grab().save(QDir(dir).filePath(QStringLiteral("%1-%2.png").arg(QLatin1String(name)).arg(size.width())));
        }
    }

    lc::test::TestHome home;
    std::unique_ptr<TFormDM> dm;
    lc::test::ScriptedInteraction ui;
    WindowRegistry windows;
    std::unique_ptr<shell::TFormMain> main;
};

TEST_P(VoucherFormsTest, EnterBalanceSaveAndAuditByKeyboard)
{
    db().insertRow(QStringLiteral("BM_ZY"), {{QStringLiteral("BM"), QStringLiteral("01")}, {QStringLiteral("MC"), qs("提现")},
                                             {QStringLiteral("JP"), QStringLiteral("TX")}});
    TFormZW_Jzpz* w = openEntryWindow();
    ASSERT_NE(w, nullptr);
    VoucherView* v = w->view;
    v->Edit_ID->setFocus();
    alt('a'); // 新增[&A]
    const QString id = v->Edit_ID->text();
    ASSERT_FALSE(id.isEmpty());
    ASSERT_EQ(v->editor().state(), VoucherEditor::State::New);
    ASSERT_TRUE(v->DBGridEh1->hasFocus());

    // Line 1: the phrase by its initials, cash, debit 100; Enter moves on,
    // past the full name.
    type("tx");
    key(Qt::Key_Return);
    type("1001");
    key(Qt::Key_Return);
    type("100");
    key(Qt::Key_Return);
    key(Qt::Key_Return); // no credit
    // Line 2 starts with the remembered summary: the bank, no amount.
    key(Qt::Key_Return);
    type("1002");
    key(Qt::Key_Return);
    ASSERT_EQ(v->editor().lines().size(), 2);
    EXPECT_EQ(v->editor().lines()[0].summary, qs("提现"));
    EXPECT_EQ(v->editor().lines()[1].summary, qs("提现"));
    EXPECT_EQ(v->lbDebitTotal->text(), QStringLiteral("100.00"));
    EXPECT_EQ(v->lbCreditTotal->text(), QString());

    alt('b'); // 自动找平
    EXPECT_EQ(v->editor().lines()[1].credit, dec("100"));
    EXPECT_EQ(v->lbCreditTotal->text(), QStringLiteral("100.00"));
    shoot("voucher-entry");

    alt('s'); // 保存
    EXPECT_EQ(ui.lastText(), qs("保存成功！"));
    EXPECT_EQ(stored("select count(*) from JZPZ_MX where ID=?", id), QStringLiteral("2"));
    key(Qt::Key_F9); // the hot key of 审核通过
    EXPECT_EQ(ui.lastText(), qs("审核通过成功！"));
    EXPECT_EQ(stored("select SH from JZPZ_ZB where ID=?", id), QStringLiteral("T"));
    EXPECT_EQ(stored("select SHR from JZPZ_ZB where ID=?", id), qs("管理员"));
    EXPECT_EQ(v->DBText_SHR->text(), qs("管理员"));
    EXPECT_FALSE(v->btOK->isEnabled());
    EXPECT_TRUE(v->btNotOK->isEnabled());
    EXPECT_FALSE(v->DBGridEh1->item(0, VoucherView::ColDebit)->flags() & Qt::ItemIsEditable);
    key(Qt::Key_F1); // the number box
    EXPECT_TRUE(v->Edit_ID->hasFocus());
    alt('q'); // 取消审核
    EXPECT_EQ(ui.lastText(), qs("取消审核成功！"));
    EXPECT_EQ(stored("select SH from JZPZ_ZB where ID=?", id), QStringLiteral("F"));
}

// The auxiliary item picker an account with partner accounting opens lets
// the window's hot keys through: F9 there takes the typed partner and audits
// the voucher, which is stored with the partner.
TEST_P(VoucherFormsTest, AuditKeyInTheAuxiliaryItemPickerTakesTheItemAndAudits)
{
    registerMasterDataPickers();
    lc::test::addPartner(db(), QStringLiteral("0001"), qs("客户甲"), 2);
    TFormZW_Jzpz* w = openEntryWindow();
    ASSERT_NE(w, nullptr);
    VoucherView* v = w->view;
    v->Edit_ID->setFocus();
    alt('a');
    const QString id = v->Edit_ID->text();
    type("pay");
    key(Qt::Key_Return);
    type("1001");
    key(Qt::Key_Return);
    type("100");
    key(Qt::Key_Return);
    alt('b'); // the credit of 100 on a second line, the cursor on its account
    bool picked = false;
    lc::test::whenShown<TFormChoiceFzhs>([&](TFormChoiceFzhs* picker) {
        picked = true;
        picker->codeEdit()->setFocus();
        type("0001");
        key(Qt::Key_F9);
        if (picker->isVisible()) {
            ADD_FAILURE() << "the picker is still open";
            picker->reject();
        }
    });
    type("1131");
    key(Qt::Key_Return);
    EXPECT_TRUE(picked);
    QApplication::processEvents(); // the key goes on to the window
    EXPECT_EQ(ui.lastText(), qs("审核通过成功！")) << ui.texts().join(u'|').toStdString();
    EXPECT_EQ(stored("select SH from JZPZ_ZB where ID=?", id), QStringLiteral("T"));
    EXPECT_EQ(stored("select DWBM from JZPZ_MX where ID=? and XH=2", id), QStringLiteral("0001"));
    EXPECT_EQ(stored("select KMBM from JZPZ_MX where ID=? and XH=2", id), QStringLiteral("11310001"));
}

TEST_P(VoucherFormsTest, AmountsWithoutAnAccountAreRefused)
{
    TFormZW_Jzpz* w = openEntryWindow();
    ASSERT_NE(w, nullptr);
    VoucherView* v = w->view;
    v->tbAddClick();
    type("pay");
    key(Qt::Key_Return);
    key(Qt::Key_Return); // no account
    type("5");
    key(Qt::Key_Return);
    alt('s');
    EXPECT_EQ(ui.lastText(), qs("当前行的[科目编码]还没有填写呢！"));
    EXPECT_EQ(v->DBGridEh1->currentRow(), 0);
    EXPECT_EQ(v->DBGridEh1->currentColumn(), int(VoucherView::ColAccount));
    EXPECT_EQ(stored("select count(*) from JZPZ_ZB where ID=?", v->Edit_ID->text()), QStringLiteral("0"));
}

TEST_P(VoucherFormsTest, TemplateFillsTheLinesAndAnotherNumberAsksFirst)
{
    VoucherTemplates(db()).save({QStringLiteral("01"), qs("付房租"), qs("支付房租"), true,
                                 {VoucherLine{0, {}, QStringLiteral("5502"), QStringLiteral("550203"), {}, QStringLiteral("550203"),
                                              qs("管理费用 - 房租水电"), dec("3000"), {}, {}, {}, {}, {}},
                                  VoucherLine{0, {}, QStringLiteral("1002"), {}, {}, QStringLiteral("1002"), qs("银行存款"), {},
                                              dec("3000"), {}, {}, {}, {}}}});
    TFormZW_Jzpz* w = openEntryWindow();
    ASSERT_NE(w, nullptr);
    VoucherView* v = w->view;
    QTreeWidgetItem* root = w->tv_mb->topLevelItem(0);
    ASSERT_EQ(root->childCount(), 1);
    EXPECT_EQ(root->child(0)->text(0), qs("付房租"));

    // No voucher open: the click starts a new one.
    ui.answerYes(); // "您确信要使用[付房租]模板吗?"
    w->tv_mb->setCurrentItem(root->child(0));
    w->tv_mb->setFocus();
    key(Qt::Key_Return);
    EXPECT_EQ(ui.lastText(), qs("您确信要使用[付房租]模板吗?"));
    ASSERT_EQ(v->editor().lines().size(), 2);
    EXPECT_EQ(v->DBGridEh1->item(0, VoucherView::ColSummary)->text(), qs("支付房租"));
    EXPECT_EQ(v->lbDebitTotal->text(), QStringLiteral("3000.00"));
    shoot("voucher-entry-template");

    // Another number with these edits unsaved: No keeps the voucher.
    const QString id = v->Edit_ID->text();
    ui.answerNo();
    v->Edit_ID->setText(QStringLiteral("X1"));
    v->Edit_IDExit();
    EXPECT_EQ(ui.lastText(), qs("数据还没有保存，您确信要放弃修改吗？"));
    EXPECT_EQ(v->Edit_ID->text(), id);
    EXPECT_EQ(v->editor().lines().size(), 2);

    alt('s');
    EXPECT_EQ(ui.lastText(), qs("保存成功！"));
    EXPECT_EQ(stored("select count(*) from JZPZ_MX where ID=?", id), QStringLiteral("2"));
}

// The pickers of the lines by keyboard: a typed summary that stands for two
// phrases opens the phrase picker on the text; a typed account with partner
// accounting asks for the partner, booked one level below; F3 and F2 open
// the summary and account pickers on the next line; an account the chart
// does not hold opens the account picker.
TEST_P(VoucherFormsTest, SummaryAccountAndPartnerPickersOnTheLines)
{
    for (const auto& [code, name, initials] : {std::tuple{"01", "销售收款", "XSSK"}, std::tuple{"02", "销售退款", "XSTK"}})
        db().insertRow(QStringLiteral("BM_ZY"), {{QStringLiteral("BM"), QString::fromLatin1(code)},
                                                 {QStringLiteral("MC"), qs(name)},
                                                 {QStringLiteral("JP"), QString::fromLatin1(initials)}});
    QList<CodeRequest> phrases;
    QList<AuxItemRequest> items;
    int subjects = 0;
    PickerWindows& pickers = PickerWindows::global();
    pickers.code = [&](const PickerContext&, const CodeRequest& r) -> std::optional<CodeChoice> {
        phrases << r;
        return CodeChoice{QStringLiteral("02"), qs("销售退款")};
    };
    pickers.auxItem = [&](const PickerContext&, const AuxItemRequest& r) -> std::optional<CodeChoice> {
        items << r;
        return CodeChoice{QStringLiteral("0001"), qs("客户甲")};
    };
    pickers.subject = [&](const PickerContext&, const SubjectRequest& r) -> std::optional<SubjectChoice> {
        ++subjects;
        EXPECT_EQ(r.classNo, QStringLiteral("1"));
        return SubjectChoice{QStringLiteral("5502,550203"), qs("管理费用 - 房租水电"), {}};
    };
    TFormZW_Jzpz* w = openEntryWindow();
    ASSERT_NE(w, nullptr);
    VoucherView* v = w->view;
    v->Edit_ID->setFocus();
    alt('a');
    ASSERT_TRUE(v->DBGridEh1->hasFocus());

    type("xs");
    key(Qt::Key_Return);
    ASSERT_EQ(phrases.size(), 1);
    EXPECT_EQ(phrases[0].title, qs("摘要"));
    EXPECT_EQ(phrases[0].table, QStringLiteral("BM_ZY"));
    EXPECT_EQ(phrases[0].filterText, QStringLiteral("xs"));
    type("1131");
    key(Qt::Key_Return);
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].kind, QStringLiteral("DW"));
    EXPECT_TRUE(items[0].code.isEmpty());
    type("50");
    key(Qt::Key_Return);
    key(Qt::Key_Return);
    ASSERT_EQ(v->editor().lines().size(), 1);
    const VoucherLine first = v->editor().lines()[0];
    EXPECT_EQ(first.summary, qs("销售退款"));
    EXPECT_EQ(first.account, QStringLiteral("11310001"));
    EXPECT_EQ(first.km1, QStringLiteral("1131"));
    EXPECT_EQ(first.km2, QStringLiteral("11310001"));
    EXPECT_EQ(first.partner, QStringLiteral("0001"));
    EXPECT_EQ(first.fullName, qs("应收账款 - 客户甲(0001)"));
    EXPECT_EQ(v->DBGridEh1->item(0, VoucherView::ColFullName)->text(), qs("应收账款 - 客户甲(0001)"));

    // The next line by the hot keys: F3 the phrase, F2 the account.
    EXPECT_EQ(v->DBGridEh1->currentRow(), 1);
    key(Qt::Key_F3);
    ASSERT_EQ(phrases.size(), 2);
    EXPECT_TRUE(phrases[1].filterText.isEmpty());
    key(Qt::Key_F2);
    EXPECT_EQ(subjects, 1);
    ASSERT_EQ(v->editor().lines().size(), 2);
    EXPECT_EQ(v->editor().lines()[1].summary, qs("销售退款"));
    EXPECT_EQ(v->editor().lines()[1].account, QStringLiteral("550203"));
    EXPECT_EQ(v->editor().lines()[1].km2, QStringLiteral("550203"));
    EXPECT_EQ(v->DBGridEh1->currentColumn(), int(VoucherView::ColAccount));

    // An account the chart does not hold: the account picker.
    type("9999");
    key(Qt::Key_Return);
    EXPECT_EQ(subjects, 2);
    EXPECT_EQ(v->editor().lines()[1].account, QStringLiteral("550203"));
    alt('b');
    alt('s');
    EXPECT_EQ(ui.lastText(), qs("保存成功！"));
    EXPECT_EQ(stored("select KMBM from JZPZ_MX where ID=? and XH=1", v->Edit_ID->text()), QStringLiteral("11310001"));
    EXPECT_EQ(stored("select DWBM from JZPZ_MX where ID=? and XH=1", v->Edit_ID->text()), QStringLiteral("0001"));
    shoot("voucher-entry-pickers");
}

// The template manager from the entry window's tree: a template added with
// its name, its summary from the phrase button and two lines whose accounts
// come from the account picker (double click) and by code; saved, it shows
// in the tree and fills a voucher.
TEST_P(VoucherFormsTest, TemplateManagerFromTheTreeAddsATemplate)
{
    db().insertRow(QStringLiteral("BM_ZY"), {{QStringLiteral("BM"), QStringLiteral("01")}, {QStringLiteral("MC"), qs("付房租")},
                                             {QStringLiteral("JP"), QStringLiteral("FFZ")}});
    PickerWindows& pickers = PickerWindows::global();
    pickers.code = [&](const PickerContext&, const CodeRequest&) -> std::optional<CodeChoice> {
        return CodeChoice{QStringLiteral("01"), qs("付房租")};
    };
    pickers.subject = [&](const PickerContext&, const SubjectRequest&) -> std::optional<SubjectChoice> {
        return SubjectChoice{QStringLiteral("5502,550203"), qs("管理费用 - 房租水电"), {}};
    };
    TFormZW_Jzpz* w = openEntryWindow();
    ASSERT_NE(w, nullptr);
    QTreeWidgetItem* add = w->tv_mb->topLevelItem(1);
    ASSERT_EQ(add->text(0), qs("新增模板"));
    bool saved = false;
    lc::test::whenShown<TFormZW_JzpzMB>([&](TFormZW_JzpzMB* d) {
        d->tbADD->click();
        ASSERT_EQ(d->DBGridEh1->rowCount(), 1);
        EXPECT_EQ(d->DBGridEh1->item(0, TFormZW_JzpzMB::ColCode)->text(), QStringLiteral("01"));
        // What a cell editor commits reaches the template through the item.
        d->DBGridEh1->item(0, TFormZW_JzpzMB::ColName)->setText(QStringLiteral("rent"));
        d->pickSummary(0); // the summary column's button
        EXPECT_EQ(d->DBGridEh1->item(0, TFormZW_JzpzMB::ColSummary)->text(), qs("付房租"));
        // Line 1 by the account picker (the double click), line 2 by code.
        d->DBGridEh2->setCurrentCell(0, TFormZW_JzpzMB::LineAccount);
        d->ShowKM(0);
        EXPECT_EQ(d->DBGridEh2->item(0, TFormZW_JzpzMB::LineFullName)->text(), qs("管理费用 - 房租水电"));
        d->DBGridEh2->item(0, TFormZW_JzpzMB::LineDebit)->setText(QStringLiteral("3000"));
        d->DBGridEh2->item(1, TFormZW_JzpzMB::LineAccount)->setText(QStringLiteral("1002"));
        d->findChild<QPushButton*>(QStringLiteral("btLastLine"))->click();
        EXPECT_EQ(d->DBGridEh2->currentRow(), 2);
        EXPECT_EQ(d->DBGridEh2->item(1, TFormZW_JzpzMB::LineFullName)->text(), qs("银行存款"));
        d->tbSave->click();
        saved = ui.lastText() == qs("保存成功！");
        d->tbExit->click();
    });
    w->tv_mbClick(add);
    EXPECT_TRUE(saved);
    EXPECT_EQ(db().scalar(QStringLiteral("select MC from BM_PZMB where BM='01'")).toString(), QStringLiteral("rent"));
    EXPECT_EQ(db().scalar(QStringLiteral("select ZY from BM_PZMB where BM='01'")).toString(), qs("付房租"));
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from JZPZ_MB where BM='01'")).toInt(), 2);
    EXPECT_EQ(db().scalar(QStringLiteral("select KM2BM from JZPZ_MB where BM='01' and XH=1")).toString(),
              QStringLiteral("550203"));
    QTreeWidgetItem* root = w->tv_mb->topLevelItem(0);
    ASSERT_EQ(root->childCount(), 1);
    EXPECT_EQ(root->child(0)->text(0), QStringLiteral("rent"));
    ui.answerYes();
    w->tv_mbClick(root->child(0));
    ASSERT_EQ(w->view->editor().lines().size(), 2);
    EXPECT_EQ(w->view->editor().lines()[0].summary, qs("付房租"));
    EXPECT_EQ(w->view->lbDebitTotal->text(), QStringLiteral("3000.00"));
}

// The template manager takes no more than its columns hold, as typed: a
// name or summary beyond 50 characters, an amount beyond ten integer digits
// or two decimals is refused in the program's words and the cell keeps what
// it held; the save then stores the same on both kinds of database.
TEST_P(VoucherFormsTest, TemplateManagerRefusesValuesBeyondTheirColumnsAsTyped)
{
    TFormZW_JzpzMB d(*dm, ui);
    d.show();
    d.tbADD->click();
    d.DBGridEh1->item(0, TFormZW_JzpzMB::ColName)->setText(QStringLiteral("rent"));
    d.DBGridEh2->item(0, TFormZW_JzpzMB::LineAccount)->setText(QStringLiteral("1002"));
    d.DBGridEh2->item(0, TFormZW_JzpzMB::LineDebit)->setText(QStringLiteral("9999999999.99"));
    d.DBGridEh2->item(0, TFormZW_JzpzMB::LineCredit)->setText(QStringLiteral("-999999999.5"));
    ASSERT_EQ(d.DBGridEh2->item(0, TFormZW_JzpzMB::LineDebit)->text(), QStringLiteral("9999999999.99"));
    struct Case {
        QTableWidget* grid;
        int column;
        QString typed;
        QString says;
    };
    const QList<Case> cases = {
        {d.DBGridEh1, TFormZW_JzpzMB::ColName, QString(51, u'名'), qs("[模板名称]最多只能输入50个字符！")},
        {d.DBGridEh1, TFormZW_JzpzMB::ColSummary, QString(51, u'摘'), qs("[摘要]最多只能输入50个字符！")},
        {d.DBGridEh2, TFormZW_JzpzMB::LineDebit, QStringLiteral("1234567890123.45"),
         qs("对于[借方金额]的值[1234567890123.45],其整数部分超出允许范围！")},
        {d.DBGridEh2, TFormZW_JzpzMB::LineCredit, QStringLiteral("-9999999999"),
         qs("对于[贷方金额]的值[-9999999999],其整数部分超出允许范围！")},
        {d.DBGridEh2, TFormZW_JzpzMB::LineDebit, QStringLiteral("1.234"),
         qs("对于[借方金额]的值[1.234],其小数部分超出允许范围！")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        const QString before = c.grid->item(0, c.column)->text();
        ui.clear();
        c.grid->item(0, c.column)->setText(c.typed);
        EXPECT_EQ(ui.lastText(), c.says);
        EXPECT_EQ(c.grid->item(0, c.column)->text(), before);
    }
    ui.clear();
    d.tbSave->click();
    EXPECT_EQ(ui.lastText(), qs("保存成功！"));
    EXPECT_EQ(db().scalar(QStringLiteral("select MC from BM_PZMB where BM='01'")).toString(), QStringLiteral("rent"));
    EXPECT_EQ(Decimal::fromVariant(db().scalar(QStringLiteral("select JFJE from JZPZ_MB where BM='01'"))),
              dec("9999999999.99"));
    EXPECT_EQ(Decimal::fromVariant(db().scalar(QStringLiteral("select DFJE from JZPZ_MB where BM='01'"))),
              dec("-999999999.5"));
    d.close();
}

// The template manager by keys: the code box takes three characters, so a
// longer code that starts with a stored one is refused at once; Enter moves
// on through the template's cells into its lines; the account is chosen in
// a look-up list of code and name.
TEST_P(VoucherFormsTest, TemplateManagerByKeys)
{
    VoucherTemplate stored;
    stored.code = QStringLiteral("123");
    stored.name = QStringLiteral("stored");
    VoucherTemplates(db()).save(stored);
    TFormZW_JzpzMB d(*dm, ui);
    d.show();
    d.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    d.tbADD->click();
    ASSERT_EQ(d.DBGridEh1->rowCount(), 2);
    EXPECT_EQ(d.DBGridEh1->item(1, TFormZW_JzpzMB::ColCode)->text(), QStringLiteral("124"));
    key(Qt::Key_Left, Qt::NoModifier, d.DBGridEh1);
    ASSERT_EQ(d.DBGridEh1->currentColumn(), int(TFormZW_JzpzMB::ColCode));
    type("1234", d.DBGridEh1);
    auto* codeBox = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(codeBox, nullptr);
    EXPECT_EQ(codeBox->text(), QStringLiteral("123"));
    key(Qt::Key_Return);
    EXPECT_EQ(ui.lastText(), qs("该编码已存在!"));
    EXPECT_EQ(d.DBGridEh1->item(1, TFormZW_JzpzMB::ColCode)->text(), QStringLiteral("124"));

    // Enter moves on: name, summary, in use, then the first line's account.
    EXPECT_EQ(d.DBGridEh1->currentColumn(), int(TFormZW_JzpzMB::ColName));
    type("rent", d.DBGridEh1);
    key(Qt::Key_Return);
    EXPECT_EQ(d.DBGridEh1->item(1, TFormZW_JzpzMB::ColName)->text(), QStringLiteral("rent"));
    EXPECT_EQ(d.DBGridEh1->currentColumn(), int(TFormZW_JzpzMB::ColSummary));
    key(Qt::Key_Return, Qt::NoModifier, d.DBGridEh1);
    EXPECT_EQ(d.DBGridEh1->currentColumn(), int(TFormZW_JzpzMB::ColInUse));
    key(Qt::Key_Return, Qt::NoModifier, d.DBGridEh1);
    ASSERT_TRUE(d.DBGridEh2->hasFocus());
    EXPECT_EQ(d.DBGridEh2->currentRow(), 0);
    EXPECT_EQ(d.DBGridEh2->currentColumn(), int(TFormZW_JzpzMB::LineAccount));

    // The account's look-up list: code and name.
    key(Qt::Key_F2);
    auto* accounts = d.DBGridEh2->findChild<QComboBox*>();
    ASSERT_NE(accounts, nullptr);
    const int bank = accounts->findData(QStringLiteral("1002"));
    ASSERT_GE(bank, 0);
    EXPECT_TRUE(accounts->itemText(bank).startsWith(QStringLiteral("1002")));
    EXPECT_TRUE(accounts->itemText(bank).contains(qs("银行存款")));
    type("1002");
    key(Qt::Key_Return);
    EXPECT_EQ(d.DBGridEh2->item(0, TFormZW_JzpzMB::LineFullName)->text(), qs("银行存款"));
    EXPECT_EQ(d.DBGridEh2->currentColumn(), int(TFormZW_JzpzMB::LineDebit));
    type("100", d.DBGridEh2);
    key(Qt::Key_Return);
    EXPECT_EQ(d.DBGridEh2->currentColumn(), int(TFormZW_JzpzMB::LineCredit));
    EXPECT_TRUE(d.tbSaveClick()) << ui.lastText().toStdString();
    EXPECT_EQ(db().scalar(QStringLiteral("select MC from BM_PZMB where BM='124'")).toString(), QStringLiteral("rent"));
    EXPECT_EQ(db().scalar(QStringLiteral("select MC from BM_PZMB where BM='123'")).toString(), QStringLiteral("stored"));
    EXPECT_EQ(db().scalar(QStringLiteral("select KMBM from JZPZ_MB where BM='124' and XH=1")).toString(),
              QStringLiteral("1002"));
    EXPECT_EQ(Decimal::fromVariant(db().scalar(QStringLiteral("select JFJE from JZPZ_MB where BM='124' and XH=1"))),
              dec("100"));
}

// Walking the vouchers by keys: Ctrl+Up and Ctrl+Down from every place the
// focus can be (the number box, the voucher word, the attachment count, the
// grid, a cell in edit, the buttons), on an audited voucher too; Ctrl+Up
// repeated stops at the first voucher with the message. A click on the line
// navigator leaves the focus in the grid, a cell editor open or not, so that
// Ctrl+End and the arrows go on working.
TEST_P(VoucherFormsTest, CtrlUpAndDownWalkTheVouchersFromEveryPlace)
{
    for (const auto& [id, audited] : {std::pair{"V1", true}, std::pair{"V2", false}, std::pair{"V3", false}}) {
        Voucher voucher;
        voucher.id = QString::fromLatin1(id);
        voucher.date = QDate(2024, 3, 1);
        voucher.word = qs("记");
        voucher.maker = qs("管理员");
        voucher.source = QStringLiteral("SG");
        for (int i = 1; i <= 3; ++i) {
            voucher.lines << VoucherLine{2 * i - 1, qs("提现"), QStringLiteral("1001"), {}, {}, QStringLiteral("1001"),
                                         qs("现金"), dec("10"), {}, {}, {}, {}, {}};
            voucher.lines << VoucherLine{2 * i, qs("提现"), QStringLiteral("1002"), {}, {}, QStringLiteral("1002"),
                                         qs("银行存款"), {}, dec("10"), {}, {}, {}, {}};
        }
        VoucherStore(db()).save(voucher);
        if (audited)
            db().exec(QStringLiteral("update JZPZ_ZB set SH='T' where ID=?"), {voucher.id});
    }
    TFormZW_Jzpz* w = openEntryWindow();
    ASSERT_NE(w, nullptr);
    VoucherView* v = w->view;
    QTableWidget* grid = v->DBGridEh1;
    v->Edit_ID->setFocus();
    type("V3");
    key(Qt::Key_Return);
    ASSERT_EQ(v->editor().voucher().id, QStringLiteral("V3"));
    auto number = [v] { return v->editor().voucher().id.toStdString(); };

    // Ctrl+Up to the prior voucher, Ctrl+Down back, from each place.
    const std::vector<std::pair<const char*, std::function<void()>>> places{
        {"number", [v] { v->Edit_ID->setFocus(); }},
        {"word", [v] { v->DBComboBox_PZZ->setFocus(); }},
        {"attachments", [v] { v->DBEdit_FJS->setFocus(); }},
        {"grid", [grid] {
             grid->setFocus();
             grid->setCurrentCell(1, VoucherView::ColDebit);
         }},
        {"cell in edit", [grid] {
             grid->setFocus();
             grid->setCurrentCell(0, VoucherView::ColSummary);
             QTest::keyClick(grid, Qt::Key_Z); // opens the editor with the key typed
         }},
        {"button", [v] { v->tbHotKey->setFocus(); }},
        {"templates", [w] { w->tv_mb->setFocus(); }},
    };
    for (const auto& [place, focus] : places) {
        SCOPED_TRACE(place);
        focus();
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        if (QByteArray(place) == "cell in edit") {
            ASSERT_NE(focused, grid) << "no cell editor";
        }
        const bool editing = QByteArray(place) == "cell in edit";
        if (editing)
            ui.answerYes(); // the summary typed is given up
        key(Qt::Key_Up, Qt::ControlModifier);
        EXPECT_EQ(number(), "V2");
        EXPECT_EQ(v->editor().lines()[0].summary, qs("提现")); // nothing typed lands in another voucher
        focus();
        if (editing)
            ui.answerYes();
        key(Qt::Key_Down, Qt::ControlModifier);
        EXPECT_EQ(number(), "V3");
        EXPECT_EQ(v->editor().lines()[0].summary, qs("提现"));
        EXPECT_EQ(ui.pendingAnswers(), 0);
        ui.clear();
    }
    EXPECT_EQ(stored("select count(*) from JZPZ_MX where ZY<>?", qs("提现")), QStringLiteral("0"));

    // Ctrl+Up repeated from the grid reaches the first (audited) voucher,
    // then says there is none before and stays there.
    grid->setFocus();
    key(Qt::Key_Up, Qt::ControlModifier);
    grid->setFocus();
    key(Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(number(), "V1");
    EXPECT_EQ(v->editor().state(), VoucherEditor::State::Audited);
    ui.clear();
    grid->setFocus();
    grid->setCurrentCell(2, VoucherView::ColDebit);
    key(Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(number(), "V1");
    EXPECT_EQ(ui.lastText(), qs("不好意思，前面已经没有单据了！"));
    key(Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(number(), "V2");

    // The line navigator: a click keeps the focus in the grid, also when
    // a cell was in edit; Ctrl+End then goes to the last line.
    for (const char* button : {"btLastLine", "btFirstLine", "btNextLine", "btPriorLine", "btInsertLine", "btDeleteLine"}) {
        SCOPED_TRACE(button);
        for (const bool editing : {false, true}) {
            grid->setFocus();
            grid->setCurrentCell(1, VoucherView::ColDebit);
            if (editing) {
                QTest::keyClick(grid, Qt::Key_5);
                ASSERT_NE(QApplication::focusWidget(), grid) << "no cell editor";
            }
            auto* b = w->findChild<QPushButton*>(QLatin1String(button));
            ASSERT_NE(b, nullptr);
            QTest::mouseClick(b, Qt::LeftButton);
            EXPECT_EQ(QApplication::focusWidget(), grid) << QApplication::focusWidget()->metaObject()->className();
            key(Qt::Key_End, Qt::ControlModifier);
            EXPECT_EQ(grid->currentRow(), grid->rowCount() - 1);
            key(Qt::Key_Home, Qt::ControlModifier);
            EXPECT_EQ(grid->currentRow(), 0);
        }
    }
}

// The single voucher window on a stored voucher: audited there, the stored
// voucher is audited; closed without auditing, it stays as it was; a voucher
// of a closed period is refused.
TEST_P(VoucherFormsTest, SingleVoucherWindowAuditsItsVoucher)
{
    Voucher voucher;
    voucher.id = QStringLiteral("A1");
    voucher.date = QDate(2024, 3, 12);
    voucher.word = qs("记");
    voucher.maker = qs("管理员");
    voucher.source = QStringLiteral("SG");
    voucher.lines << VoucherLine{1, qs("折旧"), QStringLiteral("5502"), {}, {}, QStringLiteral("5502"), qs("管理费用"), dec("10"), {}, {}, {}, {}, {}};
    voucher.lines << VoucherLine{2, qs("折旧"), QStringLiteral("1502"), {}, {}, QStringLiteral("1502"), qs("累计折旧"), {}, dec("10"), {}, {}, {}, {}};
    VoucherStore(db()).save(voucher);
    {
        TFormZW_JzpzShow d(*dm, ui, QStringLiteral("A1"));
        EXPECT_EQ(d.view->editor().state(), VoucherEditor::State::Unaudited);
        EXPECT_EQ(d.view->DBGridEh1->item(1, VoucherView::ColFullName)->text(), qs("累计折旧"));
        d.reject();
    }
    EXPECT_EQ(stored("select SH from JZPZ_ZB where ID=?", QStringLiteral("A1")), QStringLiteral("F"));

    dm->state().accountSetEnabled = true;
    dm->state().accountYear = 2024;
    dm->state().currentMonth = 4;
    {
        TFormZW_JzpzShow d(*dm, ui, QStringLiteral("A1"));
        QTest::mouseClick(d.view->btOK, Qt::LeftButton);
        EXPECT_EQ(ui.lastText(), qs("记帐凭证的日期2024-03-12早于当前会计期间(从2024-04-01开始)，以前的期间已经结账，不能保存！"));
    }
    EXPECT_EQ(stored("select SH from JZPZ_ZB where ID=?", QStringLiteral("A1")), QStringLiteral("F"));

    dm->state().currentMonth = 3;
    TFormZW_JzpzShow d(*dm, ui, QStringLiteral("A1"));
    QTest::mouseClick(d.view->btOK, Qt::LeftButton);
    EXPECT_EQ(ui.lastText(), qs("审核通过成功！"));
    EXPECT_EQ(stored("select SH from JZPZ_ZB where ID=?", QStringLiteral("A1")), QStringLiteral("T"));
}

// A voucher prints through its shipped format: header, lines, totals and
// the amount in capitals.
TEST_P(VoucherFormsTest, VoucherPrintsThroughItsShippedFormat)
{
    Voucher voucher;
    voucher.id = QStringLiteral("P1");
    voucher.date = QDate(2024, 3, 12);
    voucher.word = qs("收");
    voucher.maker = qs("管理员");
    voucher.source = QStringLiteral("SG");
    voucher.lines << VoucherLine{1, qs("提现"), QStringLiteral("1001"), {}, {}, QStringLiteral("1001"), qs("现金"), dec("100"), {}, {}, {}, {}, {}};
    voucher.lines << VoucherLine{2, qs("提现"), QStringLiteral("1002"), {}, {}, QStringLiteral("1002"), qs("银行存款"), {}, dec("100"), {}, {}, {}, {}};
    VoucherStore(db()).save(voucher);
    const bills::BillPrintFormat f =
        bills::billPrintFormat(db(), dm->state(), dm->home(), dm->printFormatIni(), QStringLiteral("JZPZ"));
    ASSERT_TRUE(QFile::exists(f.fileName)) << f.problem.toStdString();
    auto printout = makeVoucherPrintout(db(), dm->state(), QStringLiteral("P1"), print::ReportTemplate::load(f.fileName),
                                        f.rowsPerPage);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("voucher.pdf"));
    printout->job->writePdf(pdf);
    const QString text = lc::test::pdfPages(pdf).join(u'\n');
    for (const char* expected : {"记帐凭证", "P1", "2024-03-12", "提现", "1002", "100.00", "壹佰元整", "管理员"})
        EXPECT_TRUE(text.contains(qs(expected))) << expected << "\n" << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("00:00:00"))) << "the date prints without its time";
}

} // namespace

LC_INSTANTIATE_DB_TESTS(VoucherFormsTest);
