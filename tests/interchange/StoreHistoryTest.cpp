// A store's history made by the program's own bills and till, exported and
// received by a head office of either kind: what the store accepted merges,
// a bill the store changed after sending it is taken as changed, and a file
// no store could have written moves nothing.
#include "InterchangeTestSupport.h"

#include "bills/BillController.h"
#include "bills/PurchaseReceipt.h"
#include "bills/SettleFixture.h"
#include "frontdesk/PosSale.h"
#include "interchange/Interchange.h"
#include "platform/IniFile.h"
#include "support/ScriptedInteraction.h"
#include "support/SeedRows.h"
#include "support/TestDatabase.h"

#include <QTemporaryDir>

#include <functional>

using namespace lc;
using namespace lc::interchange;
using namespace lc::test;

namespace {

const QString PhoneA = QStringLiteral("860000000000001");
const QString PhoneB = QStringLiteral("860000000000002");

class StoreHistoryTest : public AccountSetTest {
protected:
    void SetUp() override
    {
        AccountSetTest::SetUp();
        if (IsSkipped())
            return;
        // The till dates its bills by the server's clock: the receipts are of that day too.
        clerk = clerkWithBillRights({QStringLiteral("RKD"), QStringLiteral("XSD")});
        clerk.serverToday = QDate::currentDate();
        clerk.operatorDept = QStringLiteral("01");
        clerk.defaultSettlement = QStringLiteral("01");
        clerk.defaultCustomer = QStringLiteral("C1");
        clerk.accountSetType = 1; // a store
        loginAsAdmin(admin, clerk.serverToday);
        ini = std::make_unique<IniFile>(dir.filePath(QStringLiteral("Default.ini")));
        store = std::make_unique<TestAccountSet>(db::DbKind::SQLite);
        for (db::Database* d : {&store->db(), &db()})
            seedChain(*d);
    }

    // What a store and its head office both hold: warehouse 01, the phone
    // PH (serial goods) and the case CS, supplier S1, walk-in customer C1.
    static void seedChain(db::Database& d)
    {
        seedSettlementMethods(d);
        addWarehouse(d, QStringLiteral("01"), QStringLiteral("一店"));
        addColour(d, QStringLiteral("01"), QStringLiteral("黑色"));
        addGoods(d, QStringLiteral("PH"), QStringLiteral("手机"),
                 {{QStringLiteral("SXBM"), QStringLiteral("S")}, {QStringLiteral("LSJ"), dv("1500")},
                  {QStringLiteral("ZDJ"), dv("1200")}});
        addGoods(d, QStringLiteral("CS"), QStringLiteral("手机套"),
                 {{QStringLiteral("SXBM"), QStringLiteral("P")}, {QStringLiteral("LSJ"), dv("50")}});
        addPartner(d, QStringLiteral("S1"), QStringLiteral("供货商甲"), 1);
        addPartner(d, QStringLiteral("C1"), QStringLiteral("散客"), 2);
    }

    struct Line {
        QString goods;
        QString serial;
        const char* quantity;
        const char* price;
    };

    static void fillReceipt(bills::BillDocument& doc, const QList<Line>& lines)
    {
        doc.setValue(QStringLiteral("DWBM"), QStringLiteral("S1"));
        doc.setValue(QStringLiteral("DWMC"), QStringLiteral("供货商甲"));
        doc.setValue(QStringLiteral("JSFSBM"), QStringLiteral("01"));
        doc.setValue(QStringLiteral("BMBM"), QStringLiteral("01"));
        doc.setValue(QStringLiteral("JBRBM"), QStringLiteral("001"));
        RecordSet& rs = doc.lines();
        while (rs.rowCount() > 0)
            rs.deleteRow(0);
        for (const Line& l : lines) {
            const int r = rs.appendRow();
            rs.setValue(r, QStringLiteral("SPBM"), l.goods);
            rs.setValue(r, QStringLiteral("SPMC"), l.goods);
            rs.setValue(r, QStringLiteral("SXBM"), l.serial.isEmpty() ? QStringLiteral("P") : QStringLiteral("S"));
            rs.setValue(r, QStringLiteral("YSBM"), QStringLiteral("01"));
            rs.setValue(r, QStringLiteral("CHKH"), l.serial);
            rs.setValue(r, QStringLiteral("SL"), dv(l.quantity));
            rs.setValue(r, QStringLiteral("DJ"), dv(l.price));
        }
    }

    // A purchase receipt approved at the store through its controller.
    QString receive(const QList<Line>& lines)
    {
        bills::BillController c(store->db(), clerk, ui, bills::purchaseReceiptBill());
        EXPECT_TRUE(c.newBill()) << ui.lastText().toStdString();
        fillReceipt(c.document(), lines);
        EXPECT_TRUE(c.approve()) << ui.lastText().toStdString();
        return c.document().number();
    }

    // A sale of `scans` settled in cash at the store's till.
    QString sellAtTill(const QStringList& scans)
    {
        frontdesk::PosSale pos(store->db(), clerk, ui, {});
        EXPECT_TRUE(pos.startNext()) << ui.lastText().toStdString();
        for (const QString& s : scans)
            pos.scan(s);
        pos.receivedEntered();
        const QString id = pos.document().number();
        EXPECT_TRUE(pos.settle()) << ui.lastText().toStdString();
        return id;
    }

    // The store's export of the day into `name`; `tamper` changes the file
    // before it travels. The head office's receipt: true when it says
    // "接收成功！".
    bool sendToHeadOffice(const std::function<void(db::Database&)>& tamper = {},
                          const QString& name = QStringLiteral("BusinessData01.db"))
    {
        const QString file = dir.filePath(name);
        QFile::remove(file);
        Interchange out(store->db(), admin, *ini, ui);
        EXPECT_TRUE(out.exportBusiness(file, tickedRows(store->db(), true, tables), clerk.serverToday,
                                       clerk.serverToday, false));
        if (tamper) {
            db::Database f(db::ConnectionSpec::sqlite(file));
            f.open();
            tamper(f);
            f.close();
        }
        return receiveAtHeadOffice(file);
    }
    bool receiveAtHeadOffice(const QString& file)
    {
        ui.clear();
        Interchange in(db(), admin, *ini, ui);
        const bool ok = in.receiveStores({{QStringLiteral("01"), QStringLiteral("一店"), 0, file, true}},
                                         tickedRows(db(), true, tables), false);
        memo = in.memo();
        return ok && ui.lastText() == QStringLiteral("接收成功！");
    }

    // Stock rows and the supplier's and customer's balances, as text.
    static QStringList ledger(db::Database& d)
    {
        QStringList out;
        db::Query k = d.query(QStringLiteral("select SPBM,CHKH,KCSL,KCJE from KC_KCDTB where KCSL<>0 order by SPBM,CHKH"));
        while (k.next())
            out << QStringLiteral("stock %1 %2 %3 %4")
                       .arg(k.text(QStringLiteral("SPBM")).trimmed(), k.text(QStringLiteral("CHKH")).trimmed(),
                            k.decimal(QStringLiteral("KCSL")).toString(), k.decimal(QStringLiteral("KCJE")).toString());
        db::Query p = d.query(QStringLiteral("select BM,YINFYE,YINSYE from BM_WLDW order by BM"));
        while (p.next())
            out << QStringLiteral("partner %1 %2 %3")
                       .arg(p.text(QStringLiteral("BM")).trimmed(), p.decimal(QStringLiteral("YINFYE")).toString(),
                            p.decimal(QStringLiteral("YINSYE")).toString());
        return out;
    }
    QString memoText() const { return memo.join(u'|'); }

    const QStringList tables{QStringLiteral("RKD_ZB"), QStringLiteral("XSD_ZB")};

    LoginState clerk, admin;
    ScriptedInteraction ui;
    QTemporaryDir dir;
    std::unique_ptr<IniFile> ini;
    std::unique_ptr<TestAccountSet> store;
    QStringList memo;
};

// A phone received (dated the day only), sold at the till (dated by the
// clock) and received again the same day: the head office replays the
// store's approvals in the order the store made them, whatever the bills'
// times, and both sides hold the phone once.
TEST_P(StoreHistoryTest, APhoneReceivedSoldAndReceivedAgainOnOneDayMerges)
{
    receive({{QStringLiteral("PH"), PhoneA, "1", "1000"}});
    sellAtTill({PhoneA});
    receive({{QStringLiteral("PH"), PhoneA, "1", "1000"}, {QStringLiteral("CS"), {}, "3", "20"}});
    sellAtTill({QStringLiteral("CS")});

    ASSERT_TRUE(sendToHeadOffice()) << memoText().toStdString();
    EXPECT_EQ(ledger(db()), ledger(store->db()));
    EXPECT_EQ(Decimal::fromVariant(db().scalar(QStringLiteral("select KCSL from KC_KCDTB where CHKH=?"), {PhoneA})),
              Decimal(1));

    // Sent again: every bill skipped, nothing moves.
    ASSERT_TRUE(sendToHeadOffice()) << memoText().toStdString();
    EXPECT_EQ(ledger(db()), ledger(store->db()));
}

// A receipt sent to the head office, then un-approved at the store (which is
// told the head office keeps it as sent), changed and approved again: the
// head office takes the bill as it stands now, says so, and agrees with the
// store on stock and the supplier's balance; sent once more, or the first
// file received again, nothing moves.
TEST_P(StoreHistoryTest, ABillTheStoreChangedAfterSendingItIsTakenAsChanged)
{
    const QString id = receive({{QStringLiteral("PH"), PhoneA, "1", "1000"}, {QStringLiteral("CS"), {}, "5", "20"}});
    ASSERT_TRUE(sendToHeadOffice({}, QStringLiteral("first.db"))) << memoText().toStdString();

    bills::BillController c(store->db(), clerk, ui, bills::purchaseReceiptBill());
    ASSERT_TRUE(c.moveTo(id)) << ui.lastText().toStdString();
    ASSERT_TRUE(c.unapprove()) << ui.lastText().toStdString();
    // The store is told the head office keeps the bill as sent until it comes again.
    EXPECT_EQ(ui.lastText(), bills::BillController::sentBillUnapprovedMessage());
    fillReceipt(c.document(), {{QStringLiteral("PH"), PhoneB, "1", "1100"}, {QStringLiteral("CS"), {}, "2", "20"}});
    ASSERT_TRUE(c.approve()) << ui.lastText().toStdString();
    sellAtTill({PhoneB});

    ASSERT_TRUE(sendToHeadOffice()) << memoText().toStdString();
    EXPECT_TRUE(memoText().contains(QStringLiteral("单据[%1]门店已取消审核并修改").arg(id))) << memoText().toStdString();
    EXPECT_EQ(ledger(db()), ledger(store->db()));
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from RKD_MX where ID=?"), {id}).toInt(), 2);
    EXPECT_EQ(db().scalar(QStringLiteral("select CHKH from RKD_MX where ID=? and SPBM='PH'"), {id}).toString(), PhoneB);

    ASSERT_TRUE(sendToHeadOffice()) << memoText().toStdString();
    EXPECT_TRUE(memo.contains(StoreMerge::skippedBillLine(QStringLiteral("采购入库单"), id))) << memoText().toStdString();
    EXPECT_EQ(ledger(db()), ledger(store->db()));
    // The first file received again does not bring the bill back as it was.
    ASSERT_TRUE(receiveAtHeadOffice(dir.filePath(QStringLiteral("first.db")))) << memoText().toStdString();
    EXPECT_TRUE(memo.contains(StoreMerge::skippedBillLine(QStringLiteral("采购入库单"), id))) << memoText().toStdString();
    EXPECT_EQ(ledger(db()), ledger(store->db()));
}

// The store un-approves a sale made between two receipts of one phone: the
// sale that took the phone out between them is not in the file, yet the
// head office takes what the store holds, and then agrees with it; the
// file sent again moves nothing.
TEST_P(StoreHistoryTest, ASaleUnapprovedBetweenTwoReceiptsOfOnePhoneMerges)
{
    receive({{QStringLiteral("PH"), PhoneA, "1", "1000"}});
    const QString firstSale = sellAtTill({PhoneA});
    receive({{QStringLiteral("PH"), PhoneA, "1", "1100"}});
    sellAtTill({PhoneA});
    bills::BillController c(store->db(), clerk, ui, bills::salesIssueBill());
    ASSERT_TRUE(c.moveTo(firstSale)) << ui.lastText().toStdString();
    ASSERT_TRUE(c.unapprove()) << ui.lastText().toStdString();
    ASSERT_EQ(Decimal::fromVariant(store->db().scalar(QStringLiteral("select KCSL from KC_KCDTB where CHKH=?"), {PhoneA})),
              Decimal(1));

    ASSERT_TRUE(sendToHeadOffice()) << memoText().toStdString();
    EXPECT_EQ(ledger(db()), ledger(store->db()));
    EXPECT_EQ(column(db(), QStringLiteral("select ID from XSD_ZB order by ID")),
              column(store->db(), QStringLiteral("select ID from XSD_ZB where SH='T' order by ID")));
    ASSERT_TRUE(sendToHeadOffice()) << memoText().toStdString();
    EXPECT_EQ(ledger(db()), ledger(store->db()));
}

// Files no store could have written are refused, naming the store, the bill
// and the field, and the head office's stock and balances stay as they were.
TEST_P(StoreHistoryTest, HostileFilesMoveNothingAndNameStoreBillAndField)
{
    const QString receipt = receive({{QStringLiteral("PH"), PhoneA, "1", "1000"}});
    const QString sale = sellAtTill({PhoneA});
    struct Case {
        const char* name;
        QStringList statements; // run on the file
        QString bill;
        QString says;
    };
    const QList<Case> cases = {
        {"a line of -1000 phones", {QStringLiteral("update RKD_MX set SL=-1000")}, receipt,
         QStringLiteral("的[总数量][1]与明细的合计[-1000]不符")},
        {"the header made to agree",
         {QStringLiteral("update RKD_MX set SL=-1000"), QStringLiteral("update RKD_ZB set ZSL=-1000")}, receipt,
         QStringLiteral("的[数量][-1000]不正确")},
        {"a serial line without its serial", {QStringLiteral("update RKD_MX set CHKH=''")}, receipt,
         QStringLiteral("的[串号卡号]还没有填写呢")},
        {"an approval flag the store never writes", {QStringLiteral("update RKD_ZB set SH='t'")}, receipt,
         QStringLiteral("的[审核]的值[t]")},
        {"a sale of a serial never received", {QStringLiteral("update RKD_ZB set SH='F'")}, sale,
         QStringLiteral("[%1]在总店的库存中不存在").arg(PhoneA)},
    };
    const QStringList before = ledger(db());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(sendToHeadOffice([&](db::Database& f) {
            for (const QString& sql : c.statements)
                f.exec(sql);
        }));
        EXPECT_EQ(ui.lastText(), QStringLiteral("以下门店接收失败：01-一店"));
        const QStringList failure = memo.filter(QStringLiteral("<01-一店> 上传"));
        ASSERT_EQ(failure.size(), 1) << memoText().toStdString();
        EXPECT_TRUE(failure.first().contains(QStringLiteral("原因：单据[") + c.bill + u']')) << failure.first().toStdString();
        EXPECT_TRUE(failure.first().contains(c.says)) << failure.first().toStdString();
        EXPECT_EQ(ledger(db()), before);
        EXPECT_EQ(rowCount(db(), QStringLiteral("RKD_ZB")) + rowCount(db(), QStringLiteral("XSD_ZB")), 0);
    }
    // The file as the store wrote it merges.
    ASSERT_TRUE(sendToHeadOffice()) << memoText().toStdString();
    EXPECT_EQ(ledger(db()), ledger(store->db()));
}

LC_INSTANTIATE_DB_TESTS(StoreHistoryTest);

} // namespace
