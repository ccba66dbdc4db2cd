// A store's history made by the program's own bills and till, exported and
// received by a head office of either kind: what the store accepted merges,
// a bill the store changed after sending it is taken as changed, and a file
// no store could have written moves nothing.
#include "InterchangeTestSupport.h"

#include "bills/BillController.h"
#include "bills/MemberBills.h"
#include "bills/PurchaseReceipt.h"
#include "bills/PurchaseReturn.h"
#include "bills/SalesBills.h"
#include "bills/SettleFixture.h"
#include "engines/SerialNumbers.h"
#include "frontdesk/PosSale.h"
#include "interchange/Interchange.h"
#include "platform/IniFile.h"
#include "support/ScriptedInteraction.h"
#include "support/SeedRows.h"
#include "stock/StockBills.h"
#include "support/TestDatabase.h"

#include <QTemporaryDir>

#include <functional>
#include <random>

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
        clerk = clerkWithBillRights({QStringLiteral("RKD"), QStringLiteral("THD"), QStringLiteral("XSD"),
                                     QStringLiteral("XTD"), QStringLiteral("DBD"), QStringLiteral("CZD")});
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
        addWarehouse(d, QStringLiteral("02"), QStringLiteral("一店仓库"));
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
    bool receiveAtHeadOffice(const QString& file) { return receiveAt(db(), file); }
    bool receiveAt(db::Database& office, const QString& file)
    {
        ui.clear();
        Interchange in(office, admin, *ini, ui);
        const bool ok = in.receiveStores({{QStringLiteral("01"), QStringLiteral("一店"), 0, file, true}},
                                         tickedRows(office, true, tables), false);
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

    // The member M1 (retail prices) with its card K1 in use, topping up by
    // the plain kind; no points are paid as cash.
    static void seedMember(db::Database& d)
    {
        addPartner(d, QStringLiteral("M1"), QStringLiteral("会员甲"), 3,
                   {{QStringLiteral("SYJG"), QStringLiteral("零售价")}, {QStringLiteral("SYZK"), dv("100")}});
        d.exec(QStringLiteral("delete from BM_CZLX"));
        d.exec(QStringLiteral("delete from BM_JSFS where LX=3"));
        d.insertRow(QStringLiteral("BM_CZLX"), {{QStringLiteral("BM"), QStringLiteral("01")},
                                                {QStringLiteral("MC"), QStringLiteral("普通充值")},
                                                {QStringLiteral("CZJE"), dv("0")},
                                                {QStringLiteral("ZSJE"), dv("0")}});
        d.insertRow(QStringLiteral("HY_CARD"), {{QStringLiteral("CARD"), QStringLiteral("K1")},
                                                {QStringLiteral("KHBM"), QStringLiteral("M1")},
                                                {QStringLiteral("STATE"), QStringLiteral("在用")},
                                                {QStringLiteral("YXQZ"), QDateTime(QDate(2030, 1, 1), QTime(0, 0))}});
    }
    // A top-up of 50 for M1.
    static bool fillTopUp(bills::BillController& c)
    {
        c.document().setValue(QStringLiteral("DWBM"), QStringLiteral("M1"));
        c.document().setValue(QStringLiteral("DWMC"), QStringLiteral("会员甲"));
        c.document().setValue(QStringLiteral("JE"), dv("50"));
        return true;
    }
    // A case (50) sold to M1, paid by the card.
    static bool fillCardSale(bills::BillController& c)
    {
        bills::BillDocument& doc = c.document();
        for (const auto& [field, value] : {std::pair{"DWBM", "M1"}, {"JSFSBM", "04"}, {"BMBM", "01"}, {"JBRBM", "001"}})
            doc.setValue(QLatin1String(field), QLatin1String(value));
        if (!bills::SalesBill(c).scan(QStringLiteral("CS")))
            return false;
        bills::BillDocument::SettlementLock lock(doc);
        RecordSet* js = doc.settlement();
        for (int r = 0; r < js->rowCount(); ++r)
            js->setValue(r, QStringLiteral("JSJE"), js->row(r).integer(QStringLiteral("LX")) == 2 ? dv("50") : QVariant());
        doc.setValue(QStringLiteral("SK"), dv("50"));
        return true;
    }
    // A new bill of `kind` filled by `fill` and approved at the store.
    QString approved(const bills::BillDescriptor& kind, bool (*fill)(bills::BillController&))
    {
        bills::BillController c(store->db(), clerk, ui, kind);
        EXPECT_TRUE(c.newBill() && fill(c)) << ui.lastText().toStdString();
        EXPECT_TRUE(c.approve()) << ui.lastText().toStdString();
        return c.document().number();
    }

    // A file a receipt refuses, and what it says.
    struct FileCase {
        const char* name;
        QString file;
        QString says;
    };
    // Files that are no exchange data.
    QString zeroLengthFile()
    {
        const QString path = dir.filePath(QStringLiteral("zero.db"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        return path;
    }
    QString sqliteFile(const QString& name, const QStringList& statements)
    {
        const QString path = dir.filePath(name);
        QFile::remove(path);
        db::Database f(db::ConnectionSpec::sqlite(path, true));
        f.open();
        for (const QString& sql : statements)
            f.exec(sql);
        f.close();
        return path;
    }
    QString tablelessFile()
    {
        return sqliteFile(QStringLiteral("tableless.db"),
                          {QStringLiteral("create table T(X int)"), QStringLiteral("drop table T")});
    }
    QString otherTablesFile()
    {
        return sqliteFile(QStringLiteral("other.db"), {QStringLiteral("create table NOTES(X varchar(10))"),
                                                       QStringLiteral("insert into NOTES values('x')")});
    }
    // A copy of an exchange file without the kind's mark, as files were
    // written before it.
    QString unmarkedCopy(const QString& file)
    {
        const QString path = file + QStringLiteral(".old");
        QFile::remove(path);
        EXPECT_TRUE(QFile::copy(file, path));
        db::Database f(db::ConnectionSpec::sqlite(path));
        f.open();
        f.exec(QStringLiteral("pragma application_id=0"));
        f.close();
        return path;
    }

    QStringList tables{QStringLiteral("RKD_ZB"), QStringLiteral("XSD_ZB")};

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

// A member tops up 50, pays 50 by card, tops up 50 again, and the store
// un-approves the first top-up: the card never held less than nothing at
// the store, though the bills approved now, in their order, spend before
// they top up. The head office takes the member's card as the store holds it.
TEST_P(StoreHistoryTest, ATopUpUnapprovedAfterTheCardPaidMerges)
{
    tables = {QStringLiteral("CZD_ZB"), QStringLiteral("RKD_ZB"), QStringLiteral("XSD_ZB")};
    for (db::Database* d : {&store->db(), &db()})
        seedMember(*d);
    const QString first = approved(bills::topUpBill(), fillTopUp);
    receive({{QStringLiteral("CS"), {}, "5", "20"}});
    approved(bills::salesIssueBill(), fillCardSale);
    approved(bills::topUpBill(), fillTopUp);
    bills::BillController c(store->db(), clerk, ui, bills::topUpBill());
    ASSERT_TRUE(c.moveTo(first)) << ui.lastText().toStdString();
    ASSERT_TRUE(c.unapprove()) << ui.lastText().toStdString();
    const auto card = [](db::Database& d) {
        QStringList out;
        db::Query q = d.query(QStringLiteral("select CARD_CZ,CARD_XF,CARD_YE,YUSYE,LJXF,LJJF,SYJF from BM_WLDW where BM='M1'"));
        while (q.next())
            for (int i = 0; i < 7; ++i)
                out << Decimal::fromVariant(q.value(i)).normalized().toString();
        return out;
    };
    ASSERT_EQ(card(store->db()).value(2), QStringLiteral("0"));
    ASSERT_EQ(card(store->db()).value(1), QStringLiteral("50"));

    ASSERT_TRUE(sendToHeadOffice()) << memoText().toStdString();
    EXPECT_EQ(card(db()), card(store->db()));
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
        // Texts no store writes: bytes of another encoding (GBK), a NUL.
        {"a summary in GBK", {QStringLiteral("update RKD_ZB set ZY=cast(x'D6D0CEC4' as text)")}, receipt,
         QStringLiteral("的[摘要]不是UTF-8编码的文本")},
        {"a partner name in GBK", {QStringLiteral("update RKD_ZB set DWMC=cast(x'B9A9BBF5C9CC' as text)")}, receipt,
         QStringLiteral("的[往来单位名称]不是UTF-8编码的文本")},
        {"a serial in GBK", {QStringLiteral("update RKD_MX set CHKH=cast(x'383630D6D0' as text)")}, receipt,
         QStringLiteral("的[串号卡号]不是UTF-8编码的文本")},
        {"a summary holding a NUL", {QStringLiteral("update RKD_ZB set ZY='a'||char(0)||'b'")}, receipt,
         QStringLiteral("的[摘要]中含有不允许的空字符")},
        // Dates that are no day.
        {"a date of no day", {QStringLiteral("update RKD_ZB set RQ='9999-99-99 99:99:99'")}, receipt,
         QStringLiteral("的[日期]的值[9999-99-99 99:99:99]不是合法的日期")},
        {"a date that is a word", {QStringLiteral("update XSD_ZB set RQ='yesterday'")}, sale,
         QStringLiteral("的[日期]的值[yesterday]不是合法的日期")},
        // A serial no line typed, scanned or imported holds.
        {"a serial with a TAB", {QStringLiteral("update RKD_MX set CHKH='86000000\t0000001'")}, receipt,
         serialControlRefusal()},
        {"a serial with a group separator",
         {QStringLiteral("update RKD_MX set CHKH='86000000'||char(29)||'0000001'")}, receipt, serialControlRefusal()},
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

// A serial holding a control character is refused at the approval as it is
// when typed (a line filled otherwise: an older saved bill, a program path
// that skips the typing): nothing is posted and the bill stays unapproved.
// An un-approval of a bill approved before the rule still takes it back.
TEST_P(StoreHistoryTest, ASerialWithAControlCharacterIsRefusedAtApproval)
{
    const QList<QString> serials = {QStringLiteral("86000000\t0000001"), QStringLiteral("86000000\n0000001"),
                                    QStringLiteral("86000000") + QChar(0x1D) + QStringLiteral("0000001")};
    for (const QString& serial : serials) {
        SCOPED_TRACE(serial.toStdString());
        bills::BillController c(db(), clerk, ui, bills::purchaseReceiptBill());
        ASSERT_TRUE(c.newBill()) << ui.lastText().toStdString();
        fillReceipt(c.document(), {{QStringLiteral("PH"), serial, "1", "1000"}});
        EXPECT_FALSE(c.approve());
        EXPECT_TRUE(ui.lastText().contains(serialControlRefusal())) << ui.lastText().toStdString();
        // A sale of it, too (its own posting step).
        bills::BillController sale(db(), clerk, ui, bills::salesIssueBill());
        ASSERT_TRUE(sale.newBill()) << ui.lastText().toStdString();
        fillReceipt(sale.document(), {{QStringLiteral("PH"), serial, "1", "1500"}});
        sale.document().setValue(QStringLiteral("DWBM"), QStringLiteral("C1"));
        sale.document().setValue(QStringLiteral("DWMC"), QStringLiteral("散客"));
        EXPECT_FALSE(sale.approve());
        EXPECT_TRUE(ui.lastText().contains(serialControlRefusal())) << ui.lastText().toStdString();
        EXPECT_EQ(rowCount(db(), QStringLiteral("RKD_ZB"), QStringLiteral(" where SH='T'")), 0);
        EXPECT_EQ(rowCount(db(), QStringLiteral("KC_KCDTB"), QStringLiteral(" where KCSL<>0")), 0);
        EXPECT_EQ(ledger(db()), QStringList({QStringLiteral("partner C1 0 0"), QStringLiteral("partner S1 0 0")}));
    }

    // Approved before the rule: the stored line and stock row hold a TAB.
    bills::BillController c(db(), clerk, ui, bills::purchaseReceiptBill());
    ASSERT_TRUE(c.newBill());
    fillReceipt(c.document(), {{QStringLiteral("PH"), PhoneA, "1", "1000"}});
    ASSERT_TRUE(c.approve()) << ui.lastText().toStdString();
    const QString old = QStringLiteral("86000000\t0000001");
    db().exec(QStringLiteral("update RKD_MX set CHKH=? where ID=?"), {old, c.document().number()});
    db().exec(QStringLiteral("update KC_KCDTB set CHKH=? where CHKH=?"), {old, PhoneA});
    bills::BillController back(db(), clerk, ui, bills::purchaseReceiptBill());
    ASSERT_TRUE(back.moveTo(c.document().number()));
    EXPECT_TRUE(back.unapprove()) << ui.lastText().toStdString();
    EXPECT_EQ(rowCount(db(), QStringLiteral("KC_KCDTB"), QStringLiteral(" where KCSL<>0")), 0);
}

// A file that is no store's business data (nothing in it, the head office's
// own base data, with or without the kind's mark) is refused as the store's
// upload, naming the store, and the head office stays as it was; the store's
// own file, also one made before files were marked, merges.
TEST_P(StoreHistoryTest, AnUploadThatIsNoStoresBusinessDataIsRefused)
{
    receive({{QStringLiteral("PH"), PhoneA, "1", "1000"}});
    sellAtTill({PhoneA});
    const QString base = dir.filePath(QStringLiteral("BaseData.db"));
    {
        Interchange out(db(), admin, *ini, ui);
        ASSERT_TRUE(out.exportBase(base, tickedRows(db(), false, {QStringLiteral("BM_WLDW"), QStringLiteral("BM_SP")}),
                                   true))
            << ui.lastText().toStdString();
    }
    const QString empty = QStringLiteral("<01-一店> 上传数据文件中没有任何数据，不是门店导出的业务数据！");
    const QString baseData = QStringLiteral("<01-一店> 上传数据文件是总店导出的基础数据，不是门店导出的业务数据！");
    const QList<FileCase> cases = {
        {"a zero-length file", zeroLengthFile(), empty},
        {"an SQLite file without tables", tablelessFile(), empty},
        {"the head office's base data", base, baseData},
        {"base data made before files were marked", unmarkedCopy(base), baseData},
        {"a file of other tables than the ticked", otherTablesFile(), QStringLiteral("<01-一店> 上传数据文件中没有所选的业务数据！")},
    };
    const QStringList before = ledger(db());
    const int partners = rowCount(db(), QStringLiteral("BM_WLDW"));
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(receiveAtHeadOffice(c.file));
        EXPECT_EQ(ui.lastText(), QStringLiteral("以下门店接收失败：01-一店"));
        EXPECT_TRUE(memo.contains(c.says)) << memoText().toStdString();
        EXPECT_EQ(ledger(db()), before);
        EXPECT_EQ(rowCount(db(), QStringLiteral("BM_WLDW")), partners);
        EXPECT_EQ(rowCount(db(), QStringLiteral("RKD_ZB")) + rowCount(db(), QStringLiteral("XSD_ZB")), 0);
    }
    // A store's file made before files were marked is told by its tables.
    ASSERT_TRUE(sendToHeadOffice([](db::Database& f) { f.exec(QStringLiteral("pragma application_id=0")); }))
        << memoText().toStdString();
    EXPECT_EQ(ledger(db()), ledger(store->db()));
}

// A store's business file (its bills and the partner registered today)
// received as base data at a store would replace the whole partner list by
// that one partner: it is refused, as an empty file is, and the list stays;
// base data, also made before files were marked, is received.
TEST_P(StoreHistoryTest, BusinessDataReceivedAsBaseDataIsRefused)
{
    const QDateTime now = QDateTime(clerk.serverToday, QTime(9, 0));
    addPartner(store->db(), QStringLiteral("C2"), QStringLiteral("新客户"), 2, {{QStringLiteral("DJRQ"), now}});
    receive({{QStringLiteral("PH"), PhoneA, "1", "1000"}});
    const QString business = dir.filePath(QStringLiteral("BusinessData01.db"));
    {
        Interchange out(store->db(), admin, *ini, ui);
        ASSERT_TRUE(out.exportBusiness(business, tickedRows(store->db(), true, tables), clerk.serverToday,
                                       clerk.serverToday, true));
    }
    // The receiving site holds three partners, one of them owed 500.
    addPartner(db(), QStringLiteral("C9"), QStringLiteral("老客户"), 2, {{QStringLiteral("YINSYE"), dv("500")}});
    const QList<CatalogueRow> partnerTable = tickedRows(db(), false, {QStringLiteral("BM_WLDW")});
    const auto receiveBase = [&](const QString& file) {
        ui.clear();
        return Interchange(db(), admin, *ini, ui).receiveBase(file, partnerTable, false)
               && ui.lastText() == QStringLiteral("接收成功！");
    };
    const QString businessData = QStringLiteral("[接收数据文件]是门店导出的业务数据，不是总店导出的基础数据！");
    const QString empty = QStringLiteral("[接收数据文件]中没有任何数据，不是总店导出的基础数据！");
    const QList<FileCase> cases = {
        {"a store's business file", business, businessData},
        {"business data made before files were marked", unmarkedCopy(business), businessData},
        {"a zero-length file", zeroLengthFile(), empty},
        {"an SQLite file without tables", tablelessFile(), empty},
        {"a file of other tables than the ticked", otherTablesFile(), QStringLiteral("[接收数据文件]中没有所选的基础数据！")},
    };
    const QStringList before = ledger(db());
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(receiveBase(c.file));
        EXPECT_EQ(ui.lastText(), c.says);
        EXPECT_EQ(ledger(db()), before);
        EXPECT_EQ(rowCount(db(), QStringLiteral("BM_WLDW")), 3);
    }
    // The base data of the store's set, marked or not, is received whole.
    const QString base = dir.filePath(QStringLiteral("BaseData.db"));
    {
        Interchange out(store->db(), admin, *ini, ui);
        ASSERT_TRUE(out.exportBase(base, tickedRows(store->db(), false, {QStringLiteral("BM_WLDW")}), false));
    }
    for (const QString& file : {base, unmarkedCopy(base)}) {
        ASSERT_TRUE(receiveBase(file)) << ui.lastText().toStdString();
        EXPECT_EQ(column(db(), QStringLiteral("select BM from BM_WLDW order by BM")),
                  QStringList({QStringLiteral("C1"), QStringLiteral("C2"), QStringLiteral("S1")}));
    }
}

LC_INSTANTIATE_DB_TESTS(StoreHistoryTest);

// Random days of a store over a few phones: receipts, sales by bill and at
// the till, returns of both kinds, top-ups and sales paid by a member's card,
// transfers between its two warehouses and bills
// un-approved and approved again, refusals included. Each day is sent
// halfway (the head office holds that file) and at its end; the end is
// received by that head office and by an empty one. Each time the head
// office holds what the store holds: its approved bills with their lines,
// the stock rows with their serials and the partners' balances and cards. A bill the
// head office already holds is un-approved at the store only to be approved
// again at once (the store is told the head office keeps it as sent).
// LANCHUAN_MERGE_HISTORIES sets the number of days.
class StoreHistoriesTest : public StoreHistoryTest {
protected:
    void SetUp() override
    {
        StoreHistoryTest::SetUp();
        if (IsSkipped())
            return;
        tables = {QStringLiteral("RKD_ZB"), QStringLiteral("THD_ZB"), QStringLiteral("XSD_ZB"), QStringLiteral("XTD_ZB"),
                  QStringLiteral("DBD_ZB"), QStringLiteral("CZD_ZB")};
        empty = std::make_unique<TestAccountSet>(kind());
        seedChain(empty->db());
        for (db::Database* d : {&store->db(), &db(), &empty->db()})
            seedMember(*d);
    }

    struct Made {
        const bills::BillDescriptor* kind;
        QString id;
        bool sent = false; // approved in the file sent halfway
    };

    // Everything of a day gone, the partners' balances 0: the next day starts afresh.
    void clear(db::Database& d)
    {
        for (const QString& t : std::as_const(tables))
            for (const QString& part : {QStringLiteral("ZB"), QStringLiteral("MX"), QStringLiteral("JS")})
                if (const QString name = t.left(4) + part; d.tableExists(name))
                    d.exec(QStringLiteral("delete from ") + name);
        d.exec(QStringLiteral("delete from KC_KCDTB"));
        d.exec(QStringLiteral("update BM_WLDW set ") + memberColumns().join(QStringLiteral("=0,")) + QStringLiteral("=0"));
    }

    // The balances of a partner the bills move, a member's card and points among them.
    static const QStringList& memberColumns()
    {
        static const QStringList columns = {QStringLiteral("YINFYE"), QStringLiteral("YINSYE"), QStringLiteral("WLYE"),
                                            QStringLiteral("CARD_CZ"), QStringLiteral("CARD_XF"), QStringLiteral("CARD_YE"),
                                            QStringLiteral("YUSYE"),  QStringLiteral("LJXF"),    QStringLiteral("LJJF"),
                                            QStringLiteral("DXJF"),   QStringLiteral("SYJF")};
        return columns;
    }

    static QString shown(db::Database& d, const db::Query& q, const QString& table, const QString& column)
    {
        const db::ColumnInfo* info = d.findColumn(table, column);
        if (info && info->isNumeric())
            return q.decimal(column).normalized().toString();
        return q.text(column).trimmed();
    }

    // What the two sides must agree on, as text: the approved bills of the
    // tables with their lines, the stock rows and the partners' balances.
    QStringList books(db::Database& d)
    {
        QStringList out;
        for (const QString& table : std::as_const(tables)) {
            const QString lines = table.left(4) + QStringLiteral("MX");
            QStringList head{QStringLiteral("ID")}, line{QStringLiteral("ID")};
            for (const char* c : {"DJBS", "SHXH", "CKBM", "DCCKBM", "DRCKBM", "DWBM", "ZSL", "ZJE", "HJ", "YJS", "J2"})
                if (d.findColumn(table, QLatin1String(c)))
                    head << QLatin1String(c);
            for (const char* c : {"XH", "SPBM", "YSBM", "CHKH", "SL", "DJ", "JE", "XSCB", "CBJJ"})
                if (d.findColumn(lines, QLatin1String(c)))
                    line << QLatin1String(c);
            db::Query h = d.query(QStringLiteral("select %1 from %2 where SH='T' order by ID").arg(head.join(u','), table));
            while (h.next()) {
                QStringList row{table};
                for (const QString& c : std::as_const(head))
                    row << shown(d, h, table, c);
                out << row.join(u' ');
            }
            if (!d.tableExists(lines))
                continue;
            db::Query l = d.query(QStringLiteral("select %1 from %2 where ID in (select ID from %3 where SH='T') order by ID,XH")
                                      .arg(line.join(u','), lines, table));
            while (l.next()) {
                QStringList row{lines};
                for (const QString& c : std::as_const(line))
                    row << shown(d, l, lines, c);
                out << row.join(u' ');
            }
        }
        db::Query k = d.query(QStringLiteral("select CKBM,SPBM,YSBM,CHKH,KCSL,KCJE,CBJJ from KC_KCDTB "
                                             "where KCSL<>0 or KCJE<>0 order by CKBM,SPBM,YSBM,CHKH"));
        while (k.next()) {
            const Decimal quantity = k.decimal(QStringLiteral("KCSL"));
            out << QStringLiteral("stock %1 %2 %3 [%4] %5 %6 %7")
                       .arg(k.text(QStringLiteral("CKBM")).trimmed(), k.text(QStringLiteral("SPBM")).trimmed(),
                            k.text(QStringLiteral("YSBM")).trimmed(), k.text(QStringLiteral("CHKH")).trimmed(),
                            quantity.normalized().toString(), k.decimal(QStringLiteral("KCJE")).normalized().toString(),
                            // the average cost of what is in stock
                            quantity > Decimal(0) ? k.decimal(QStringLiteral("CBJJ")).normalized().toString() : QString());
        }
        db::Query p = d.query(QStringLiteral("select BM,%1 from BM_WLDW order by BM").arg(memberColumns().join(u',')));
        while (p.next()) {
            QStringList row{QStringLiteral("partner"), p.text(QStringLiteral("BM")).trimmed()};
            for (const QString& c : memberColumns())
                row << p.decimal(c).normalized().toString();
            out << row.join(u' ');
        }
        return out;
    }

    static void fillPartyBill(bills::BillDocument& doc, const QString& serial, const char* partner = "C1")
    {
        for (const auto& [field, value] : {std::pair{"DWBM", partner}, {"JSFSBM", "01"}, {"BMBM", "01"}, {"JBRBM", "001"}})
            if (doc.header().fieldIndex(QLatin1String(field)) >= 0)
                doc.setValue(QLatin1String(field), QLatin1String(value));
        RecordSet& rs = doc.lines();
        const int r = rs.appendRow();
        rs.setValue(r, QStringLiteral("SPBM"), QStringLiteral("PH"));
        rs.setValue(r, QStringLiteral("SPMC"), QStringLiteral("PH"));
        rs.setValue(r, QStringLiteral("SXBM"), QStringLiteral("S"));
        rs.setValue(r, QStringLiteral("YSBM"), QStringLiteral("01"));
        rs.setValue(r, QStringLiteral("CHKH"), serial);
        rs.setValue(r, QStringLiteral("SL"), dv("1"));
        rs.setValue(r, QStringLiteral("DJ"), dv("1000"));
        if (rs.fieldIndex(QStringLiteral("CBJJ")) >= 0)
            rs.setValue(r, QStringLiteral("CBJJ"), dv("1000"));
    }

    // The customer pays (or is paid) the bill's amount in cash: no bill of
    // the walk-in customer stays open to stop the till.
    static bool paidInCash(bills::BillDocument& doc)
    {
        return doc.header().fieldIndex(QStringLiteral("SK")) < 0
               || doc.header().setText(0, QStringLiteral("SK"), doc.text(QStringLiteral("YJS")));
    }

    // A new bill of `kind` filled by `fill` and approved at the store
    // (which may refuse it); logged.
    void makeBill(const bills::BillDescriptor& kind, const std::function<bool(bills::BillController&)>& fill,
                  const QString& what)
    {
        bills::BillController c(store->db(), clerk, ui, kind);
        if (!c.newBill() || !fill(c)) {
            log << what + QStringLiteral(" not entered: ") + ui.lastText();
            return;
        }
        const bool ok = c.approve();
        made.push_back({&kind, c.document().number()});
        log << QStringLiteral("%1 %2: %3").arg(what, c.document().number(), ok ? QStringLiteral("ok") : ui.lastText());
    }

    // One step of the store's day, chosen by `rnd`.
    void step(std::mt19937& rnd)
    {
        const auto pick = [&rnd](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rnd); };
        static const QStringList phones = {QStringLiteral("861000000000001"), QStringLiteral("861000000000002"),
                                           QStringLiteral("861000000000003")};
        const QString phone = phones.at(pick(int(phones.size())));
        switch (pick(14)) {
        case 0:
        case 1: {
            QList<Line> lines{{QStringLiteral("PH"), phone, "1", pick(2) ? "1000" : "900"}};
            if (pick(2))
                lines << Line{QStringLiteral("CS"), {}, pick(2) ? "2" : "3", "20"};
            makeBill(bills::purchaseReceiptBill(), [&](bills::BillController& c) {
                fillReceipt(c.document(), lines);
                return true;
            }, QStringLiteral("receipt ") + phone);
            break;
        }
        case 2:
        case 6: {
            const bool phoneSale = pick(3) > 0;
            makeBill(bills::salesIssueBill(), [&](bills::BillController& c) {
                c.document().setValue(QStringLiteral("DWBM"), QStringLiteral("C1"));
                c.document().setValue(QStringLiteral("JSFSBM"), QStringLiteral("01"));
                c.document().setValue(QStringLiteral("BMBM"), QStringLiteral("01"));
                c.document().setValue(QStringLiteral("JBRBM"), QStringLiteral("001"));
                return bills::SalesBill(c).scan(phoneSale ? phone : QStringLiteral("CS")) && paidInCash(c.document());
            }, QStringLiteral("sale ") + (phoneSale ? phone : QStringLiteral("CS")));
            break;
        }
        case 3:
        case 7: {
            const QString scan = pick(3) > 0 ? phone : QStringLiteral("CS");
            frontdesk::PosSale pos(store->db(), clerk, ui, {});
            bool taken = false;
            if (!pos.startNext() || (pos.scan(scan, &taken), !taken)) {
                log << QStringLiteral("till ") + scan + QStringLiteral(" not entered: ") + ui.lastText();
                break;
            }
            pos.receivedEntered();
            const QString id = pos.document().number();
            const bool ok = pos.settle();
            if (ok)
                made.push_back({&bills::salesIssueBill(), id});
            log << QStringLiteral("till %1 %2: %3").arg(scan, id, ok ? QStringLiteral("ok") : ui.lastText());
            break;
        }
        case 4:
            makeBill(bills::salesReturnBill(), [&](bills::BillController& c) {
                fillPartyBill(c.document(), phone);
                return paidInCash(c.document());
            }, QStringLiteral("return ") + phone);
            break;
        case 5: {
            const bool out = pick(2);
            makeBill(stock::transferBill(), [&](bills::BillController& c) {
                fillPartyBill(c.document(), phone);
                c.document().setValue(QStringLiteral("DCCKBM"), out ? QStringLiteral("01") : QStringLiteral("02"));
                c.document().setValue(QStringLiteral("DRCKBM"), out ? QStringLiteral("02") : QStringLiteral("01"));
                return true;
            }, QStringLiteral("transfer ") + phone + (out ? QStringLiteral(" 01>02") : QStringLiteral(" 02>01")));
            break;
        }
        case 8:
            makeBill(bills::purchaseReturnBill(), [&](bills::BillController& c) {
                fillPartyBill(c.document(), phone, "S1");
                return true;
            }, QStringLiteral("purchase return ") + phone);
            break;
        case 9:
            makeBill(bills::topUpBill(), fillTopUp, QStringLiteral("top-up"));
            break;
        case 10:
            makeBill(bills::salesIssueBill(), fillCardSale, QStringLiteral("card sale"));
            break;
        default: {
            if (made.empty())
                break;
            Made& m = made.at(size_t(pick(int(made.size()))));
            bills::BillController c(store->db(), clerk, ui, *m.kind);
            if (!c.moveTo(m.id))
                break;
            if (c.document().text(QStringLiteral("SH")) != QLatin1String("T")) {
                const bool ok = c.approve();
                log << QStringLiteral("approve %1: %2").arg(m.id, ok ? QStringLiteral("ok") : ui.lastText());
                break;
            }
            const bool off = c.unapprove();
            log << QStringLiteral("unapprove %1: %2").arg(m.id, off ? QStringLiteral("ok") : ui.lastText());
            // The head office keeps a bill it holds until the store approves it again.
            if (off && (m.sent || pick(2))) {
                const bool on = c.approve();
                log << QStringLiteral("approve %1: %2").arg(m.id, on ? QStringLiteral("ok") : ui.lastText());
            }
        }
        }
    }

    QString exportDay(const QString& name)
    {
        const QString file = dir.filePath(name);
        QFile::remove(file);
        Interchange out(store->db(), admin, *ini, ui);
        EXPECT_TRUE(out.exportBusiness(file, tickedRows(store->db(), true, tables), clerk.serverToday,
                                       clerk.serverToday, false));
        return file;
    }

    std::unique_ptr<TestAccountSet> empty;
    std::vector<Made> made;
    QStringList log;
};

TEST_P(StoreHistoriesTest, EveryDayTheStoreAcceptedMergesAndBothSidesAgree)
{
    const int days = qEnvironmentVariableIsSet("LANCHUAN_MERGE_HISTORIES")
                         ? qEnvironmentVariableIntValue("LANCHUAN_MERGE_HISTORIES")
                         : 20;
    const int steps = 20; // on each side of the file sent halfway
    for (int day = 0; day < days; ++day) {
        for (db::Database* d : {&store->db(), &db(), &empty->db()})
            clear(*d);
        made.clear();
        log.clear();
        std::mt19937 rnd(unsigned(day) * 7919u + 17u);
        SCOPED_TRACE(QStringLiteral("day %1").arg(day).toStdString());
        const auto history = [this] { return log.join(u'\n').toStdString(); };

        for (int i = 0; i < steps; ++i)
            step(rnd);
        ASSERT_TRUE(receiveAt(db(), exportDay(QStringLiteral("halfway.db")))) << memoText().toStdString() << '\n' << history();
        ASSERT_EQ(books(db()), books(store->db())) << history();
        for (Made& m : made)
            m.sent = store->db().scalar(QStringLiteral("select SH from %1 where ID=?").arg(m.kind->headerTable), {m.id})
                         .toString() == QLatin1String("T");
        log << QStringLiteral("-- sent");

        for (int i = 0; i < steps; ++i)
            step(rnd);
        const QString end = exportDay(QStringLiteral("end.db"));
        const QStringList expected = books(store->db());
        ASSERT_TRUE(receiveAt(db(), end)) << memoText().toStdString() << '\n' << history();
        ASSERT_EQ(books(db()), expected) << history();
        ASSERT_TRUE(receiveAt(empty->db(), end)) << memoText().toStdString() << '\n' << history();
        ASSERT_EQ(books(empty->db()), expected) << history();
    }
}

LC_INSTANTIATE_DB_TESTS(StoreHistoriesTest);

} // namespace
