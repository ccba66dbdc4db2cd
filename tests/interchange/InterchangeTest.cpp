// The interchange transfers on a real database of either kind: the store's
// export of its bills, the head office's base export received by a store,
// the warehouse-limited download, the head office's receipt of store files
// and the link's settings.
#include "InterchangeTestSupport.h"

#include "interchange/ExchangeSettings.h"
#include "interchange/Interchange.h"
#include "interchange/StoreMerge.h"
#include "core/Decimal.h"
#include "platform/IniFile.h"
#include "platform/Keyring.h"
#include "support/ScriptedInteraction.h"
#include "support/SeedRows.h"
#include "support/TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <functional>
#include <tuple>

using namespace lc;
using namespace lc::interchange;
using namespace lc::test;

namespace {

const QDate Today(2024, 3, 12);

class InterchangeTest : public AccountSetTest {
protected:
    void SetUp() override
    {
        AccountSetTest::SetUp();
        if (IsSkipped())
            return;
        loginAsAdmin(state, Today);
        ini = std::make_unique<IniFile>(dir.filePath(QStringLiteral("Default.ini")));
    }
    Interchange work(db::Database& main) { return Interchange(main, state, *ini, ui); }
    QString path(const char* name) const { return dir.filePath(QLatin1String(name)); }
    std::unique_ptr<db::Database> openFile(const QString& file)
    {
        auto f = std::make_unique<db::Database>(db::ConnectionSpec::sqlite(file));
        f->open();
        return f;
    }

    // The direct link to a PostgreSQL set, as a store reaches its head office.
    static ExchangeSettings linkTo(const db::ConnectionSpec& s)
    {
        ExchangeSettings link;
        link.server = s.host + QStringLiteral(",%1").arg(s.port);
        link.user = s.userName;
        link.password = s.password;
        link.dbName = s.databaseName;
        return link;
    }

    QTemporaryDir dir;
    LoginState state;
    std::unique_ptr<IniFile> ini;
    ScriptedInteraction ui;
};

// --- a store's day, from its export to the head office's books -------------------

const QDateTime Morning(Today, QTime(9, 0));

// The same with the member M1, who holds no points, at the head office.
QStringList withMember(QStringList books)
{
    books.insert(books.indexOf(QStringLiteral("partner S1 500 0 -500")), QStringLiteral("partner M1 0 0 0"));
    return books;
}

// Makes the store's next export fail at the head office: M1 redeems 50
// points the head office's M1 does not have.
void addRedemption(db::Database& d, const QString& id)
{
    if (!d.scalar(QStringLiteral("select 1 from BM_WLDW where BM='M1'")).isValid())
        addPartner(d, QStringLiteral("M1"), QStringLiteral("会员甲"), 3);
    d.insertRow(QStringLiteral("DFD_ZB"), {{QStringLiteral("ID"), id},
                                           {QStringLiteral("RQ"), Morning},
                                           {QStringLiteral("DWBM"), QStringLiteral("M1")},
                                           {QStringLiteral("DXJF"), dv("50")},
                                           {QStringLiteral("SH"), QStringLiteral("T")}});
}

// --- the store's export --------------------------------------------------------------

TEST_P(InterchangeTest, StoreExportHoldsEveryApprovedBillOfTheRangeWithItsLinesAndNewPartners)
{
    // An export fraction left in the settings drops nothing.
    ini->writeString(QStringLiteral("JK"), QStringLiteral("BL"), QStringLiteral("0.5"));
    for (int i = 1; i <= 7; ++i)
        addSale(db(), QStringLiteral("XSD00240310000%1").arg(i), QDateTime(QDate(2024, 3, 10), QTime(9 + i, 0)), true);
    addSale(db(), QStringLiteral("XSD002403100008"), QDateTime(QDate(2024, 3, 10), QTime(12, 0)), false);
    addSale(db(), QStringLiteral("XSD002403010001"), QDateTime(QDate(2024, 3, 1), QTime(12, 0)), true);
    addSale(db(), QStringLiteral("XSD002403120001"), QDateTime(QDate(2024, 3, 12), QTime(23, 59, 30)), true, 1);
    addPartner(db(), QStringLiteral("C01"), QStringLiteral("新客户"), 2, {{QStringLiteral("DJRQ"), QDateTime(QDate(2024, 3, 11), QTime(8, 0))}});
    addPartner(db(), QStringLiteral("C02"), QStringLiteral("老客户"), 2, {{QStringLiteral("DJRQ"), QDateTime(QDate(2023, 1, 1), QTime(8, 0))}});

    const QString file = path("BusinessData01.db");
    Interchange w = work(db());
    ASSERT_TRUE(w.exportBusiness(file, tickedRows(db(), true, {QStringLiteral("XSD_ZB")}), QDate(2024, 3, 10), Today, true));
    EXPECT_EQ(ui.lastText(), QStringLiteral("导出成功！"));
    EXPECT_TRUE(w.memo().contains(QStringLiteral("销售出库单: 8 条"))) << w.memo().join(u'|').toStdString();
    EXPECT_TRUE(w.memo().contains(QStringLiteral("往来单位: 1 条")));

    auto f = openFile(file);
    EXPECT_EQ(column(*f, QStringLiteral("select ID from XSD_ZB order by ID")).size(), 8);
    EXPECT_EQ(rowCount(*f, QStringLiteral("XSD_ZB"), QStringLiteral(" where SH<>'T' or RQ<'2024-03-10'")), 0);
    EXPECT_EQ(rowCount(*f, QStringLiteral("XSD_MX")), 15); // the lines of those bills only
    EXPECT_TRUE(f->tableExists(QStringLiteral("XSD_JS")));
    EXPECT_EQ(column(*f, QStringLiteral("select BM from BM_WLDW")), QStringList{QStringLiteral("C01")});
    EXPECT_TRUE(f->tableExists(QStringLiteral("HY_CARD")));
    f->close();

    // Exporting again rebuilds the file from nothing.
    ASSERT_TRUE(w.exportBusiness(file, tickedRows(db(), true, {QStringLiteral("XSD_ZB")}), Today, Today, false));
    f = openFile(file);
    EXPECT_EQ(rowCount(*f, QStringLiteral("XSD_ZB")), 1);
    EXPECT_FALSE(f->tableExists(QStringLiteral("BM_WLDW")));
}

TEST_P(InterchangeTest, ExportRefusesBadFilesAndStopsAtATableItCannotCreate)
{
    struct Case {
        QString file;
        QString message;
    };
    const QList<Case> cases = {
        {QString(), QStringLiteral("[导出数据文件]还没有填写！")},
        {dir.filePath(QStringLiteral("nowhere/BaseData.db")), QStringLiteral("导出数据文件位置[")},
    };
    for (const Case& c : cases) {
        ui.clear();
        EXPECT_FALSE(work(db()).exportBase(c.file, tickedRows(db(), false, {QStringLiteral("BM_SP")}), false));
        EXPECT_TRUE(ui.lastText().startsWith(c.message)) << ui.lastText().toStdString();
    }
    // A catalogue table without a key column cannot be made in a file.
    db().insertRow(QStringLiteral("GG_TB_ZB"), {{QStringLiteral("TableName"), QStringLiteral("ZZ_NOKEY")},
                                                {QStringLiteral("IsType"), QStringLiteral("1")},
                                                {QStringLiteral("DisplayName"), QStringLiteral("无键表")},
                                                {QStringLiteral("ID"), 99999}});
    db().insertRow(QStringLiteral("GG_TB_MX"), {{QStringLiteral("TableName"), QStringLiteral("ZZ_NOKEY")},
                                                {QStringLiteral("XH"), 1},
                                                {QStringLiteral("MC"), QStringLiteral("MC")},
                                                {QStringLiteral("LX"), QStringLiteral("varchar")},
                                                {QStringLiteral("KD"), 10},
                                                {QStringLiteral("AllowNull"), QStringLiteral("T")}});
    ui.clear();
    EXPECT_FALSE(work(db()).exportBase(path("BaseData.db"), tickedRows(db(), false, {QStringLiteral("BM_SP"), QStringLiteral("ZZ_NOKEY")}), false));
    EXPECT_TRUE(ui.lastText().startsWith(QStringLiteral("创建ZZ_NOKEY失败！原因："))) << ui.lastText().toStdString();
    EXPECT_FALSE(ui.showed(QStringLiteral("导出成功！")));
}

// --- base data from the head office -------------------------------------------------

TEST_P(InterchangeTest, HeadOfficeBaseExportReplacesTheStoresBaseDataButNeverItsStock)
{
    TestAccountSet head(db::DbKind::SQLite);
    addGoods(head.db(), QStringLiteral("G1"), QStringLiteral("总店商品一"));
    addGoods(head.db(), QStringLiteral("G2"), QStringLiteral("总店商品二"));
    addPriceBill(head.db(), QStringLiteral("TJD002403120001"), Today, QStringLiteral("今天"));
    addPriceBill(head.db(), QStringLiteral("TJD002403050001"), Today.addDays(-7), QStringLiteral("七天前"));
    addPriceBill(head.db(), QStringLiteral("TJD002402010001"), QDate(2024, 2, 1), QStringLiteral("太早"));
    addPriceBill(head.db(), QStringLiteral("TJD002403110001"), Today.addDays(-1), QStringLiteral("总店的"));
    head.db().insertRow(QStringLiteral("KC_KCDTB"), {{QStringLiteral("CKBM"), QStringLiteral("01")},
                                                     {QStringLiteral("SPBM"), QStringLiteral("G1")},
                                                     {QStringLiteral("YSBM"), QStringLiteral("")},
                                                     {QStringLiteral("CHKH"), QStringLiteral("")},
                                                     {QStringLiteral("KCSL"), 100}});
    // The stock rows are no base data: they are not even listed.
    for (const CatalogueRow& r : ExchangeCatalogue(head.db()).rows(false))
        EXPECT_FALSE(r.tableName.startsWith(QStringLiteral("KC_"))) << r.tableName.toStdString();

    const QString file = path("BaseData.db");
    ASSERT_TRUE(work(head.db()).exportBase(file, tickedRows(head.db(), false, {QStringLiteral("BM_SP")}), true));
    EXPECT_EQ(ui.lastText(), QStringLiteral("导出成功！"));

    addGoods(db(), QStringLiteral("G9"), QStringLiteral("门店旧商品"));
    addPriceBill(db(), QStringLiteral("TJD002403110001"), Today.addDays(-1), QStringLiteral("门店的"));
    db().insertRow(QStringLiteral("KC_KCDTB"), {{QStringLiteral("CKBM"), QStringLiteral("01")},
                                                {QStringLiteral("SPBM"), QStringLiteral("G9")},
                                                {QStringLiteral("YSBM"), QStringLiteral("")},
                                                {QStringLiteral("CHKH"), QStringLiteral("")},
                                                {QStringLiteral("KCSL"), 4}});
    ui.clear();
    Interchange store = work(db());
    ASSERT_TRUE(store.receiveBase(file, tickedRows(db(), false, {QStringLiteral("BM_SP"), QStringLiteral("BM_WLDW")}), true));
    EXPECT_EQ(ui.lastText(), QStringLiteral("接收成功！"));
    EXPECT_EQ(column(db(), QStringLiteral("select BM from BM_SP order by BM")),
              (QStringList{QStringLiteral("G1"), QStringLiteral("G2")}));
    EXPECT_EQ(column(db(), QStringLiteral("select MC from BM_SP where BM='G2'")), QStringList{QStringLiteral("总店商品二")});
    // The store's stock is its own.
    EXPECT_EQ(column(db(), QStringLiteral("select SPBM from KC_KCDTB")), QStringList{QStringLiteral("G9")});
    // Price bills of the last seven days, today's included; the store's own copy stays.
    EXPECT_EQ(column(db(), QStringLiteral("select ID from TJD_ZB order by ID")),
              (QStringList{QStringLiteral("TJD002403050001"), QStringLiteral("TJD002403110001"), QStringLiteral("TJD002403120001")}));
    EXPECT_EQ(column(db(), QStringLiteral("select BZ from TJD_ZB where ID='TJD002403110001'")), QStringList{QStringLiteral("门店的")});
    EXPECT_EQ(rowCount(db(), QStringLiteral("TJD_MX")), 3);
    EXPECT_TRUE(store.memo().contains(QStringLiteral("调价(促销)单: 2 条"))) << store.memo().join(u'|').toStdString();

    // A missing file is refused and changes nothing.
    ui.clear();
    EXPECT_FALSE(store.receiveBase(path("none.db"), tickedRows(db(), false, {QStringLiteral("BM_SP")}), true));
    EXPECT_EQ(ui.lastText(), QStringLiteral("[接收数据文件]不存在。请重新设置！"));
    EXPECT_EQ(rowCount(db(), QStringLiteral("BM_SP")), 2);
}

// A clerk limited to warehouse 01 downloads the per-store prices: only the
// rows of 01 and of all warehouses are replaced; the other stores' rows stay.
TEST_P(InterchangeTest, BaseDownloadOfAWarehouseLimitedUserTouchesOnlyItsWarehouses)
{
    TestAccountSet head(kind());
    auto price = [](db::Database& d, const char* warehouse, const char* goods, const char* retail) {
        d.insertRow(QStringLiteral("SP_PRICE"), {{QStringLiteral("CKBM"), QLatin1String(warehouse)},
                                                 {QStringLiteral("SPBM"), QLatin1String(goods)},
                                                 {QStringLiteral("LSJ"), QLatin1String(retail)}});
    };
    price(head.db(), "01", "G1", "10");
    price(head.db(), "01", "G2", "20");
    price(head.db(), "02", "G1", "11");
    price(head.db(), "%", "G1", "9");
    price(db(), "01", "G1", "5");
    price(db(), "01", "G3", "5");
    price(db(), "02", "G1", "7");
    price(db(), "03", "G1", "8");

    state = LoginState();
    state.loginName = QStringLiteral("zs");
    state.operatorCode = QStringLiteral("001");
    state.serverToday = Today;
    state.menuRights = QStringLiteral("'XT_JK'");
    state.warehouseRights = QStringLiteral("'01'");
    const auto rows = tickedRows(db(), false, {QStringLiteral("SP_PRICE")});
    Interchange w = work(db());
    if (kind() == db::DbKind::PostgreSQL) {
        // Over the direct link, as a store reaches the head office.
        ASSERT_TRUE(w.downloadBase(linkTo(head.spec()), rows, false)) << ui.lastText().toStdString();
        EXPECT_EQ(ui.lastText(), QStringLiteral("自动下载成功！"));
    } else {
        ASSERT_TRUE(w.downloadFrom(head.db(), rows, false));
    }
    EXPECT_EQ(column(db(), QStringLiteral("select CKBM||'/'||SPBM||'='||cast(cast(LSJ as integer) as varchar(10)) "
                                          "from SP_PRICE order by CKBM,SPBM")),
              (QStringList{QStringLiteral("%/G1=9"), QStringLiteral("01/G1=10"), QStringLiteral("01/G2=20"),
                           QStringLiteral("02/G1=7"), QStringLiteral("03/G1=8")}));
    EXPECT_TRUE(w.memo().contains(QStringLiteral("分仓库(门店)商品售价: 3 条"))) << w.memo().join(u'|').toStdString();

    // Without the menu right nothing moves.
    state.menuRights.clear();
    ui.clear();
    EXPECT_FALSE(work(db()).receiveBase(path("BaseData.db"), rows, false));
    EXPECT_EQ(ui.lastText(), QStringLiteral("对不起，您没有[数据接口]的使用权限！"));
}

// --- the head office's receipt of store files ---------------------------------------

TEST_P(InterchangeTest, ReceiptNamesTheStoresWhoseFilesAreMissingOrUnreadable)
{
    const QString garbage = path("garbage.db");
    {
        QFile f(garbage);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("this is no database file at all, just text that goes on for a while..............");
    }
    QList<StoreRow> stores = {
        {QStringLiteral("01"), QStringLiteral("一店"), 0, path("BusinessData01.db"), true},
        {QStringLiteral("02"), QStringLiteral("二店"), 0, garbage, true},
        {QStringLiteral("03"), QStringLiteral("三店"), 0, QString(), false},
    };
    Interchange w = work(db());
    EXPECT_FALSE(w.receiveStores(stores, tickedRows(db(), true, {QStringLiteral("XSD_ZB")}), true));
    EXPECT_TRUE(w.memo().contains(QStringLiteral("<01-一店> 上传数据文件不存在！")));
    EXPECT_TRUE(w.memo().contains(QStringLiteral("<02-二店> 打开上传数据文件失败！")));
    EXPECT_FALSE(ui.showed(QStringLiteral("接收成功！")));
    EXPECT_EQ(ui.lastText(), QStringLiteral("以下门店接收失败：01-一店，02-二店"));
    EXPECT_EQ(ui.shown().last().icon, MsgIcon::Warning);

    // No store ticked: nothing is received and nothing claims success.
    for (StoreRow& s : stores)
        s.ticked = false;
    ui.clear();
    EXPECT_FALSE(w.receiveStores(stores, tickedRows(db(), true, {QStringLiteral("XSD_ZB")}), true));
    EXPECT_FALSE(ui.showed(QStringLiteral("接收成功！")));
}

// Store 01 (SQLite) exports its day; the head office receives the file: the
// receipts set the suppliers' balances and the stock exactly, the transfer
// moves both warehouses, the payment settles its receipt, the amortisation
// books against its prepaid line, the new supplier and card arrive once.
// Receiving the file again changes nothing and lists the skipped bills.
TEST_P(InterchangeTest, StoreFileReceivedAtTheHeadOfficeBooksTheStoresDayOnce)
{
    TestAccountSet store(db::DbKind::SQLite);
    seedStoreDay(store.db(), QStringLiteral("01"), Morning);
    seedCommon(db());
    const QString file = path("BusinessData01.db");
    ASSERT_TRUE(work(store.db()).exportBusiness(file, tickedRows(store.db(), true, StoreDayTables), Today, Today, true));

    const QList<StoreRow> stores = {{QStringLiteral("01"), QStringLiteral("一店"), 1, file, true}};
    ui.clear();
    Interchange w = work(db());
    ASSERT_TRUE(w.receiveStores(stores, tickedRows(db(), true, StoreDayTables), true)) << ui.lastText().toStdString();
    EXPECT_EQ(ui.lastText(), QStringLiteral("接收成功！"));
    EXPECT_EQ(books(db()), storeDayBooks());
    // Every memo line is followed by an empty one; the store opens and closes its
    // part under one name.
    const QStringList& memo = w.memo();
    ASSERT_GE(memo.size(), 4);
    EXPECT_EQ(memo.first(), QStringLiteral("接收<<01-一店>>数据开始=========="));
    EXPECT_EQ(memo.at(memo.size() - 2), QStringLiteral("接收<<01-一店>>数据结束=========="));
    for (int i = 1; i < memo.size(); i += 2)
        EXPECT_TRUE(memo.at(i).isEmpty()) << i << ' ' << memo.join(u'|').toStdString();
    EXPECT_TRUE(memo.contains(QStringLiteral("采购入库单: 2 条"))) << memo.join(u'|').toStdString();
    EXPECT_EQ(memo.count(QStringLiteral("往来单位: 1 条")), 1);
    EXPECT_EQ(memo.count(QStringLiteral("会员卡: 1 条")), 1);

    ui.clear();
    ASSERT_TRUE(w.receiveStores(stores, tickedRows(db(), true, StoreDayTables), true));
    EXPECT_EQ(ui.lastText(), QStringLiteral("接收成功！"));
    EXPECT_EQ(books(db()), storeDayBooks());
    EXPECT_TRUE(w.memo().contains(StoreMerge::skippedBillLine(QStringLiteral("采购入库单"), QStringLiteral("RKD010002"))))
        << w.memo().join(u'|').toStdString();
    EXPECT_TRUE(w.memo().contains(StoreMerge::skippedBillLine(QStringLiteral("付款单"), QStringLiteral("FKD010001"))));
    EXPECT_FALSE(w.memo().contains(QStringLiteral("采购入库单: 2 条")));
    EXPECT_FALSE(w.memo().contains(QStringLiteral("往来单位: 1 条")));

    // Without the tick no partner or card is taken in.
    TestAccountSet other(kind());
    seedCommon(other.db());
    ASSERT_TRUE(work(other.db()).receiveStores(stores, tickedRows(other.db(), true, StoreDayTables), false));
    EXPECT_EQ(column(other.db(), QStringLiteral("select BM from BM_WLDW order by BM")),
              (QStringList{QStringLiteral("C1"), QStringLiteral("S1")}));
    EXPECT_EQ(rowCount(other.db(), QStringLiteral("HY_CARD")), 0);
}

// Two stores ticked: the good one is merged, the failing one (a redemption
// the head office's member cannot cover) is rolled back whole and named,
// and no success is claimed.
TEST_P(InterchangeTest, AFailingStoreIsRolledBackAndNamedWhileTheOtherMerges)
{
    TestAccountSet good(db::DbKind::SQLite), bad(db::DbKind::SQLite);
    seedStoreDay(good.db(), QStringLiteral("01"), Morning);
    seedStoreDay(bad.db(), QStringLiteral("02"), Morning);
    addRedemption(bad.db(), QStringLiteral("DFD020001"));
    seedCommon(db());
    addPartner(db(), QStringLiteral("M1"), QStringLiteral("会员甲"), 3);
    QStringList tables = StoreDayTables;
    tables << QStringLiteral("DFD_ZB");
    QList<StoreRow> stores;
    for (const auto& [from, code, name] : {std::tuple{&good, "01", "一店"}, std::tuple{&bad, "02", "二店"}}) {
        const QString file = dir.filePath(QStringLiteral("BusinessData%1.db").arg(QLatin1String(code)));
        ASSERT_TRUE(work(from->db()).exportBusiness(file, tickedRows(from->db(), true, tables), Today, Today, true));
        stores << StoreRow{QLatin1String(code), QString::fromUtf8(name), 0, file, true};
    }
    ui.clear();
    Interchange w = work(db());
    EXPECT_FALSE(w.receiveStores(stores, tickedRows(db(), true, tables), true));
    EXPECT_FALSE(ui.showed(QStringLiteral("接收成功！")));
    EXPECT_EQ(ui.lastText(), QStringLiteral("以下门店接收失败：02-二店"));
    EXPECT_EQ(ui.shown().last().icon, MsgIcon::Warning);
    const QStringList failure = w.memo().filter(QStringLiteral("<02-二店> 上传兑现积分单失败！原因："));
    EXPECT_EQ(failure.size(), 1) << w.memo().join(u'|').toStdString();
    // Store 01 in full (its partner and card with it), nothing of store 02.
    EXPECT_EQ(books(db()), withMember(storeDayBooks()));
    EXPECT_EQ(rowCount(db(), QStringLiteral("DFD_ZB")), 0);
}

// --- what the head office takes from a store's file ------------------------------------

// A receipt into `warehouse`: `quantity` x G1 for `amount` from S1, serial
// `serial` ('' for none), numbered `id` as a store's clerk numbers it.
void addStoreReceipt(db::Database& d, const QString& id, const char* warehouse, const char* quantity,
                     const char* amount, const QString& serial = {})
{
    d.insertRow(QStringLiteral("RKD_ZB"),
                {{QStringLiteral("ID"), id}, {QStringLiteral("RQ"), Morning},
                 {QStringLiteral("CKBM"), QLatin1String(warehouse)}, {QStringLiteral("DWBM"), QStringLiteral("S1")},
                 {QStringLiteral("ZSL"), dv(quantity)}, {QStringLiteral("ZJE"), dv(amount)},
                 {QStringLiteral("YJS"), dv(amount)}, {QStringLiteral("XJS"), dv("0")}, {QStringLiteral("EJS"), dv("0")},
                 {QStringLiteral("WJS"), dv(amount)}, {QStringLiteral("SH"), QStringLiteral("T")}});
    d.insertRow(QStringLiteral("RKD_MX"),
                {{QStringLiteral("ID"), id}, {QStringLiteral("XH"), 1}, {QStringLiteral("SPBM"), QStringLiteral("G1")},
                 {QStringLiteral("CHKH"), serial}, {QStringLiteral("SL"), dv(quantity)},
                 {QStringLiteral("JE"), dv(amount)}});
}

// Two stores whose clerks share the operator code 001 on station 00 both
// number their first receipt of the day 240312001000001. The head office
// takes store 01's; store 02's (7 units into warehouse 02) is another bill
// under that number: its merge fails naming the bill, nothing of it is
// booked and no success is claimed. Store 01 sending its file again is the
// same bill: skipped, and the receipt succeeds.
TEST_P(InterchangeTest, AnotherStoresBillUnderAReceivedNumberFailsItsStoreInsteadOfBeingSkipped)
{
    const QString number = QStringLiteral("240312001000001");
    TestAccountSet first(db::DbKind::SQLite), second(db::DbKind::SQLite);
    seedCommon(first.db());
    seedCommon(second.db());
    seedCommon(db());
    addStoreReceipt(first.db(), number, "01", "10", "1000");
    addStoreReceipt(second.db(), number, "02", "7", "700");
    const QStringList tables{QStringLiteral("RKD_ZB")};
    QList<StoreRow> stores;
    for (const auto& [from, code, name] : {std::tuple{&first, "01", "一店"}, std::tuple{&second, "02", "二店"}}) {
        const QString file = dir.filePath(QStringLiteral("BusinessData%1.db").arg(QLatin1String(code)));
        ASSERT_TRUE(work(from->db()).exportBusiness(file, tickedRows(from->db(), true, tables), Today, Today, false));
        stores << StoreRow{QLatin1String(code), QString::fromUtf8(name), 0, file, true};
    }
    const auto stockOf = [this](const char* warehouse) {
        return column(db(), QStringLiteral("select KCSL from KC_KCDTB where CKBM=? and SPBM='G1'"),
                      {QString::fromLatin1(warehouse)});
    };

    ui.clear();
    Interchange w = work(db());
    EXPECT_FALSE(w.receiveStores(stores, tickedRows(db(), true, tables), false));
    EXPECT_FALSE(ui.showed(QStringLiteral("接收成功！")));
    EXPECT_EQ(ui.lastText(), QStringLiteral("以下门店接收失败：02-二店"));
    const QStringList failure = w.memo().filter(QStringLiteral("<02-二店> 上传采购入库单失败！原因：单据[") + number + u']');
    ASSERT_EQ(failure.size(), 1) << w.memo().join(u'|').toStdString();
    EXPECT_TRUE(failure.first().contains(QStringLiteral("操作员编码"))) << failure.first().toStdString();
    EXPECT_TRUE(failure.first().contains(QStringLiteral("[仓库编码]"))) << failure.first().toStdString();
    EXPECT_EQ(Decimal::fromVariant(db().scalar(QStringLiteral("select KCSL from KC_KCDTB where CKBM='01' and SPBM='G1'"))),
              dec("10"));
    EXPECT_TRUE(stockOf("02").isEmpty());
    EXPECT_EQ(Decimal::fromVariant(db().scalar(QStringLiteral("select YINFYE from BM_WLDW where BM='S1'"))), dec("1000"));

    // The same bill sent again by its own store is skipped as received.
    stores[1].ticked = false;
    ui.clear();
    EXPECT_TRUE(w.receiveStores(stores, tickedRows(db(), true, tables), false));
    EXPECT_EQ(ui.lastText(), QStringLiteral("接收成功！"));
    EXPECT_TRUE(w.memo().contains(StoreMerge::skippedBillLine(QStringLiteral("采购入库单"), number)));
    EXPECT_EQ(Decimal::fromVariant(db().scalar(QStringLiteral("select YINFYE from BM_WLDW where BM='S1'"))), dec("1000"));
}

// A member tops up 500 at 09:00 and pays 300 of it by card at 10:00. The
// head office replays the store's bills by their dates (a day's top-ups
// first), whatever the order of the tables in the list (sales before
// top-ups), so the card pays as it did at the store.
TEST_P(InterchangeTest, AMembersTopUpIsBookedBeforeTheSaleThatSpendsIt)
{
    TestAccountSet store(db::DbKind::SQLite);
    seedCommon(store.db());
    seedCommon(db());
    for (db::Database* d : {&store.db(), &db()})
        addPartner(*d, QStringLiteral("M1"), QStringLiteral("会员甲"), 3);
    store.db().insertRow(QStringLiteral("CZD_ZB"),
                         {{QStringLiteral("ID"), QStringLiteral("CZD010001")},
                          {QStringLiteral("RQ"), Morning},
                          {QStringLiteral("DWBM"), QStringLiteral("M1")},
                          {QStringLiteral("JE"), dv("500")},
                          {QStringLiteral("HJ"), dv("500")},
                          {QStringLiteral("SH"), QStringLiteral("T")}});
    store.db().insertRow(QStringLiteral("XSD_ZB"),
                         {{QStringLiteral("ID"), QStringLiteral("XSD010001")},
                          {QStringLiteral("RQ"), Morning.addSecs(3600)},
                          {QStringLiteral("CKBM"), QStringLiteral("01")},
                          {QStringLiteral("DWBM"), QStringLiteral("M1")},
                          {QStringLiteral("ZSL"), dv("1")},
                          {QStringLiteral("ZJE"), dv("300")},
                          {QStringLiteral("YJS"), dv("300")},
                          {QStringLiteral("XJS"), dv("300")},
                          {QStringLiteral("J2"), dv("300")},
                          {QStringLiteral("SH"), QStringLiteral("T")}});
    store.db().insertRow(QStringLiteral("XSD_MX"),
                         {{QStringLiteral("ID"), QStringLiteral("XSD010001")}, {QStringLiteral("XH"), 1},
                          {QStringLiteral("SPBM"), QStringLiteral("G1")}, {QStringLiteral("SL"), dv("1")},
                          {QStringLiteral("JE"), dv("300")}, {QStringLiteral("XSCB"), dv("200")}});
    const QStringList tables{QStringLiteral("XSD_ZB"), QStringLiteral("CZD_ZB")};
    const QString file = path("BusinessData01.db");
    ASSERT_TRUE(work(store.db()).exportBusiness(file, tickedRows(store.db(), true, tables), Today, Today, false));

    ui.clear();
    Interchange w = work(db());
    const QList<StoreRow> stores = {{QStringLiteral("01"), QStringLiteral("一店"), 0, file, true}};
    ASSERT_TRUE(w.receiveStores(stores, tickedRows(db(), true, tables), false)) << w.memo().join(u'|').toStdString();
    EXPECT_EQ(ui.lastText(), QStringLiteral("接收成功！"));
    db::Query m = db().query(QStringLiteral("select CARD_CZ,CARD_XF,CARD_YE,YUSYE,LJXF from BM_WLDW where BM='M1'"));
    ASSERT_TRUE(m.next());
    EXPECT_EQ(m.decimal(QStringLiteral("CARD_CZ")), dec("500"));
    EXPECT_EQ(m.decimal(QStringLiteral("CARD_XF")), dec("300"));
    EXPECT_EQ(m.decimal(QStringLiteral("CARD_YE")), dec("200"));
    EXPECT_EQ(m.decimal(QStringLiteral("YUSYE")), dec("200"));
    EXPECT_EQ(m.decimal(QStringLiteral("LJXF")), dec("300"));

    // Received again: nothing moves.
    ASSERT_TRUE(w.receiveStores(stores, tickedRows(db(), true, tables), false));
    EXPECT_EQ(Decimal::fromVariant(db().scalar(QStringLiteral("select CARD_YE from BM_WLDW where BM='M1'"))), dec("200"));
}

// What no store's bill could hold is refused by the head office in its own
// words, naming the store, the bill and the column, on either kind of head
// office, and nothing of the store is booked: a quantity or an amount its
// column cannot hold, goods it does not know, a serial already in its
// stock (repeated serials not allowed there), a negative top-up.
TEST_P(InterchangeTest, ValuesNoStoreCouldHaveMadeAreRefusedNamingTheBillAndColumn)
{
    TestAccountSet store(db::DbKind::SQLite);
    seedCommon(store.db());
    seedCommon(db());
    addPartner(store.db(), QStringLiteral("M1"), QStringLiteral("会员甲"), 3);
    addPartner(db(), QStringLiteral("M1"), QStringLiteral("会员甲"), 3);
    const QString serial = QStringLiteral("860000000000001");
    db().insertRow(QStringLiteral("KC_KCDTB"),
                   {{QStringLiteral("CKBM"), QStringLiteral("02")}, {QStringLiteral("SPBM"), QStringLiteral("G1")},
                    {QStringLiteral("YSBM"), QStringLiteral("")}, {QStringLiteral("CHKH"), serial},
                    {QStringLiteral("KCSL"), dv("1")}, {QStringLiteral("KCJE"), dv("100")}});
    struct Case {
        const char* name;
        std::function<void(db::Database&, const QString& bill)> make;
        QStringList tables;
        QString says; // what the reason holds after the bill's number
        // A value written into the exported file itself (a file edited by
        // hand): the store's own export refuses what its columns cannot hold.
        const char* inFile = nullptr;
    };
    const QList<Case> cases = {
        {"quantity 1e30",
         [&](db::Database& d, const QString& bill) {
             addStoreReceipt(d, bill, "01", "10", "1000");
         },
         {QStringLiteral("RKD_ZB")}, QStringLiteral("的[数量]的值["), "update RKD_MX set SL=1e30"},
        {"amount -1e15",
         [&](db::Database& d, const QString& bill) {
             addStoreReceipt(d, bill, "01", "10", "1000");
         },
         {QStringLiteral("RKD_ZB")}, QStringLiteral("的[金额]的值["), "update RKD_MX set JE=-1e15"},
        {"unknown goods",
         [&](db::Database& d, const QString& bill) {
             addStoreReceipt(d, bill, "01", "10", "1000");
             d.exec(QStringLiteral("update RKD_MX set SPBM='G9'"));
         },
         {QStringLiteral("RKD_ZB")}, QStringLiteral("的[商品编码][G9]")},
        {"serial in stock",
         [&](db::Database& d, const QString& bill) { addStoreReceipt(d, bill, "01", "1", "100", serial); },
         {QStringLiteral("RKD_ZB")}, QStringLiteral("串号重复")},
        {"negative top-up",
         [&](db::Database& d, const QString& bill) {
             d.insertRow(QStringLiteral("CZD_ZB"),
                         {{QStringLiteral("ID"), bill}, {QStringLiteral("RQ"), Morning},
                          {QStringLiteral("DWBM"), QStringLiteral("M1")}, {QStringLiteral("JE"), dv("-1000")},
                          {QStringLiteral("HJ"), dv("-1000")}, {QStringLiteral("SH"), QStringLiteral("T")}});
         },
         {QStringLiteral("CZD_ZB")}, QStringLiteral("[充值金额]不能小于零！")},
    };
    const QStringList before = books(db());
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString bill = QStringLiteral("RKD01000%1").arg(++n);
        for (const char* t : {"RKD_ZB", "RKD_MX", "CZD_ZB"})
            store.db().exec(QStringLiteral("delete from ") + QLatin1String(t));
        c.make(store.db(), bill);
        const QString file = path("BusinessData01.db");
        ASSERT_TRUE(work(store.db()).exportBusiness(file, tickedRows(store.db(), true, c.tables), Today, Today, false));
        if (c.inFile)
            openFile(file)->exec(QString::fromLatin1(c.inFile));
        ui.clear();
        Interchange w = work(db());
        const QList<StoreRow> stores = {{QStringLiteral("01"), QStringLiteral("一店"), 0, file, true}};
        EXPECT_FALSE(w.receiveStores(stores, tickedRows(db(), true, c.tables), false));
        EXPECT_EQ(ui.lastText(), QStringLiteral("以下门店接收失败：01-一店"));
        const QStringList failure = w.memo().filter(QStringLiteral("<01-一店> 上传"));
        EXPECT_EQ(failure.size(), 1) << w.memo().join(u'|').toStdString();
        const QString reason = failure.value(0);
        EXPECT_TRUE(reason.contains(QStringLiteral("失败！原因：单据[") + bill + u']')) << reason.toStdString();
        EXPECT_TRUE(reason.contains(c.says)) << reason.toStdString();
        EXPECT_EQ(books(db()), before);
        EXPECT_EQ(rowCount(db(), QStringLiteral("KC_KCDTB")), 1);
        EXPECT_EQ(rowCount(db(), QStringLiteral("CZD_ZB")), 0);
        EXPECT_EQ(Decimal::fromVariant(db().scalar(QStringLiteral("select CARD_YE from BM_WLDW where BM='M1'"))),
                  Decimal());
    }
}

// The direct upload from a store to a head office on PostgreSQL books
// exactly what receiving the store's file books.
TEST_P(InterchangeTest, DirectUploadBooksWhatTheFileBooks)
{
    if (kind() != db::DbKind::PostgreSQL)
        GTEST_SKIP() << "the direct link is a PostgreSQL connection";
    TestAccountSet store(db::DbKind::SQLite);
    seedStoreDay(store.db(), QStringLiteral("01"), Morning);
    seedCommon(db());
    Interchange w = work(store.db());
    ASSERT_TRUE(w.upload(linkTo(set->spec()), tickedRows(store.db(), true, StoreDayTables), Today, Today, true))
        << ui.lastText().toStdString();
    EXPECT_EQ(ui.lastText(), QStringLiteral("自动上传成功！"));
    EXPECT_EQ(books(db()), storeDayBooks());
    EXPECT_EQ(w.memo().count(QStringLiteral("往来单位: 1 条")), 1);

    // Again: nothing moves, the bills are named as received.
    ASSERT_TRUE(w.upload(linkTo(set->spec()), tickedRows(store.db(), true, StoreDayTables), Today, Today, true));
    EXPECT_EQ(books(db()), storeDayBooks());
    EXPECT_TRUE(w.memo().contains(StoreMerge::skippedBillLine(QStringLiteral("采购入库单"), QStringLiteral("RKD010001"))))
        << w.memo().join(u'|').toStdString();

    // A failing upload names its reason and leaves the head office as it was.
    addRedemption(store.db(), QStringLiteral("DFD010001"));
    addPartner(db(), QStringLiteral("M1"), QStringLiteral("会员甲"), 3);
    addReceipt(store.db(), QStringLiteral("RKD010003"), QStringLiteral("S1"), "300", Morning);
    QStringList tables = StoreDayTables;
    tables << QStringLiteral("DFD_ZB");
    ui.clear();
    EXPECT_FALSE(w.upload(linkTo(set->spec()), tickedRows(store.db(), true, tables), Today, Today, true));
    EXPECT_TRUE(ui.lastText().startsWith(QStringLiteral("自动上传失败！原因：上传兑现积分单失败！原因：")))
        << ui.lastText().toStdString();
    EXPECT_EQ(books(db()), withMember(storeDayBooks()));
}

// A store's file whose text is longer than the head office's column (a
// file edited by hand, or made by a set whose columns were wider) is refused
// like a number beyond its column: in the program's words, naming the bill
// and the column, on either kind of head office, and nothing is booked.
TEST_P(InterchangeTest, TextLongerThanItsColumnIsRefusedNamingTheBillAndColumn)
{
    TestAccountSet store(db::DbKind::SQLite);
    seedCommon(store.db());
    seedCommon(db());
    struct Case {
        const char* table;
        const char* column;
        int length;
        QString says;
    };
    const QList<Case> cases = {
        {"RKD_ZB", "ZY", 300, QStringLiteral("的[摘要]的长度超过了50个字符！")},
        {"RKD_MX", "SPMC", 60, QStringLiteral("的[商品名称]的长度超过了50个字符！")},
        {"RKD_MX", "CHKH", 300, QStringLiteral("的[串号卡号]的长度超过了30个字符！")},
    };
    const QStringList before = books(db());
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        const QString bill = QStringLiteral("RKD01000%1").arg(++n);
        for (const char* t : {"RKD_ZB", "RKD_MX"})
            store.db().exec(QStringLiteral("delete from ") + QLatin1String(t));
        addStoreReceipt(store.db(), bill, "01", "1", "100");
        const QString file = path("BusinessData01.db");
        ASSERT_TRUE(work(store.db()).exportBusiness(file, tickedRows(store.db(), true, {QStringLiteral("RKD_ZB")}),
                                                    Today, Today, false));
        {
            // The file's own length checks set aside, as an editor would.
            std::unique_ptr<db::Database> f = openFile(file);
            f->exec(QStringLiteral("pragma ignore_check_constraints=on"));
            f->exec(QStringLiteral("update %1 set %2=?").arg(QLatin1String(c.table), QLatin1String(c.column)),
                    {QString(c.length, u'码')});
        }
        ui.clear();
        Interchange w = work(db());
        const QList<StoreRow> stores = {{QStringLiteral("01"), QStringLiteral("一店"), 0, file, true}};
        EXPECT_FALSE(w.receiveStores(stores, tickedRows(db(), true, {QStringLiteral("RKD_ZB")}), false));
        EXPECT_EQ(ui.lastText(), QStringLiteral("以下门店接收失败：01-一店"));
        const QString reason = w.memo().filter(QStringLiteral("<01-一店> 上传")).value(0);
        EXPECT_TRUE(reason.contains(QStringLiteral("失败！原因：单据[") + bill + u']' + c.says)) << reason.toStdString();
        EXPECT_EQ(books(db()), before);
        EXPECT_EQ(rowCount(db(), QStringLiteral("RKD_ZB")), 0);
    }
}

// --- the catalogue and the link's settings -------------------------------------------

TEST_P(InterchangeTest, CatalogueListsShowBillCaptionsAndKeepTicks)
{
    db().exec(QStringLiteral("update GG_TB_ZB set IsExecute=null where TableName='XSD_ZB'"));
    ExchangeCatalogue catalogue(db());
    QList<CatalogueRow> rows = catalogue.rows(true);
    auto find = [&rows](const QString& t) {
        return std::find_if(rows.begin(), rows.end(), [&t](const CatalogueRow& r) { return r.tableName == t; });
    };
    ASSERT_NE(find(QStringLiteral("XSD_ZB")), rows.end());
    EXPECT_EQ(find(QStringLiteral("XSD_ZB"))->displayName, QStringLiteral("销售出库单"));
    EXPECT_FALSE(find(QStringLiteral("XSD_ZB"))->ticked);
    EXPECT_EQ(find(QStringLiteral("XSD_MX")), rows.end()); // lines travel with their bills
    EXPECT_EQ(column(db(), QStringLiteral("select IsExecute||DisplayName from GG_TB_ZB where TableName='XSD_ZB'")),
              QStringList{QStringLiteral("F销售出库单")});
    catalogue.setTicked(QStringLiteral("XSD_ZB"), true);
    rows = catalogue.rows(true);
    EXPECT_TRUE(find(QStringLiteral("XSD_ZB"))->ticked);
}

INSTANTIATE_TEST_SUITE_P(Db, InterchangeTest,
                         ::testing::Values(lc::db::DbKind::SQLite, lc::db::DbKind::PostgreSQL),
                         [](const ::testing::TestParamInfo<lc::db::DbKind>& i) {
                             return lc::test::kindName(i.param).toStdString();
                         });

// A keyring that is there or not.
class FakeStore final : public PasswordStore {
public:
    explicit FakeStore(bool there) : m_there(there) {}
    bool available() override { return m_there; }
    bool store(const QString& set, const QString& login, const QString& password) override
    {
        m_saved.insert(set + u'|' + login, password);
        return true;
    }
    std::optional<QString> lookup(const QString& set, const QString& login) override
    {
        const auto it = m_saved.constFind(set + u'|' + login);
        return it == m_saved.cend() ? std::nullopt : std::optional<QString>(*it);
    }
    bool clear(const QString&, const QString&) override { return true; }

private:
    bool m_there;
    QHash<QString, QString> m_saved;
};

TEST(ExchangeSettingsTest, TheLinksPasswordNeverLiesInTheFileAsTyped)
{
    QTemporaryDir dir;
    for (const bool keyring : {true, false}) {
        IniFile ini(dir.filePath(QStringLiteral("Default%1.ini").arg(int(keyring))));
        FakeStore store(keyring);
        ExchangeSettings s;
        s.server = QStringLiteral("10.0.0.5,5433");
        s.user = QStringLiteral("shop");
        s.password = QStringLiteral("Secret-42");
        s.dbName = QStringLiteral("head");
        s.saveLink(ini, &store);
        QFile raw(ini.path());
        ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
        EXPECT_FALSE(QString::fromUtf8(raw.readAll()).contains(QStringLiteral("Secret-42"))) << keyring;
        const ExchangeSettings back = ExchangeSettings::load(ini, &store, dir.path(), QStringLiteral("01"));
        EXPECT_EQ(back.password, QStringLiteral("Secret-42")) << keyring;
        EXPECT_EQ(back.server, QStringLiteral("10.0.0.5,5433"));
        EXPECT_EQ(back.file3, QDir(dir.path()).filePath(QStringLiteral("BusinessData01.db")));
    }
}

TEST(ExchangeSettingsTest, TheLinkNamesTheMissingServerOrDatabase)
{
    TestAccountSet set(db::DbKind::SQLite);
    QTemporaryDir dir;
    IniFile ini(dir.filePath(QStringLiteral("Default.ini")));
    LoginState state;
    loginAsAdmin(state, Today);
    struct Case {
        const char* server;
        const char* dbName;
        const char* message;
    };
    for (const Case& c : {Case{"", "", "[服务器]还没有配置！"}, Case{"", "head", "[服务器]还没有配置！"},
                          Case{"host", "", "[数据库]还没有配置！"}}) {
        ScriptedInteraction ui;
        ExchangeSettings s;
        s.server = QString::fromUtf8(c.server);
        s.dbName = QString::fromUtf8(c.dbName);
        EXPECT_EQ(ExchangeConnections(set.db(), ui).connectHeadOffice(s, state, ini), nullptr);
        EXPECT_EQ(ui.lastText(), QString::fromUtf8(c.message));
    }
    // A server that does not answer ends the upload before anything moves.
    ScriptedInteraction ui;
    ExchangeSettings s;
    s.server = QStringLiteral("127.0.0.1,1");
    s.dbName = QStringLiteral("head");
    s.user = QStringLiteral("shop");
    Interchange work(set.db(), state, ini, ui);
    EXPECT_FALSE(work.upload(s, tickedRows(set.db(), true, {QStringLiteral("XSD_ZB")}), Today, Today, true));
    EXPECT_TRUE(ui.lastText().startsWith(QStringLiteral("数据库链接失败！原因："))) << ui.lastText().toStdString();
    EXPECT_FALSE(ui.showed(QStringLiteral("自动上传成功！")));
}

} // namespace
