// The print formats that ship: every bill kind and report has a registry row
// whose stored template is the shipped file, and the opening stock bill
// prints through its format as the administrator (global formats) gets it.
#include "bills/BillDocument.h"
#include "bills/BillStore.h"
#include "bills/MemberBills.h"
#include "bills/OpeningBills.h"
#include "bills/PurchaseOrder.h"
#include "bills/PurchaseReceipt.h"
#include "bills/PurchaseReturn.h"
#include "bills/Repair.h"
#include "bills/SalesBills.h"
#include "bills/forms/BillPrint.h"
#include "core/LoginState.h"
#include "core/db/Database.h"
#include "platform/IniFile.h"
#include "platform/ProgramHome.h"
#include "platform/TableFile.h"
#include "print/PrintFormats.h"
#include "print/PrintJob.h"
#include "print/PrintPaint.h"
#include "print/Receipts.h"
#include "print/ReportTemplate.h"
#include "../print/PdfText.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"
#include "support/SeedRows.h"
#include "support/TestHome.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace lc;

namespace {

// Builds the path of a file below the shipped data directory; the argument is relative and has no
// leading slash.
QString shipped(const QString& relative) { return ProgramHome::shippedDataDir() + u'/' + relative; }

// Compares in two directions: each row found in a registry must match its file byte for byte and
// be readable, and each kind listed here must have a row.
TEST(ShippedPrintFormatsTest, SeedRowsCarryTheShippedTemplates)
{
    // The table names both the seed file and the trace, the folder is where that registry's
    // templates lie.
    struct Case {
        const char* table;
        const char* folder;
        QStringList kinds; // what must have a row
    };
    // The top-up and the redemption are listed by printKind, the other bills by kind. The report
    // codes are split at single blanks, so a double blank or a line without its closing blank
    // would produce a wrong code.
    const Case cases[] = {
        {"GG_PZ", "PrintFormatDJ",
         {bills::openingStockBill().kind, bills::openingPartnerBill().kind, bills::purchaseReceiptBill().kind,
          bills::purchaseReturnBill().kind, bills::purchaseOrderBill().kind, bills::repairBill().kind, bills::topUpBill().printKind,
          bills::redemptionBill().printKind}},
        {"GG_BB", "PrintFormatBB",
         QStringLiteral("CG001 CG002 CG101 CG102 XS101 XS102 XS104 XS108 KC001 KC002 KC004 KC005 KC007 KC009 LSZ_CG LSZ_XS "
                        "LSZ_GHSBJ LSZ_GHSFL LSZ_JXSBJ LSZ_JXSFL JS101 JS102 JS103 JS106 JS107 ZW101 ZW102 ZW201 ZW202 "
                        "ZW301 ZW302 GZ001")
             .split(u' ')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        const TableFile seeds = TableFile::read(shipped(QStringLiteral("ShareDATA/%1.dat").arg(QLatin1String(c.table))));
        // The columns are found by name, so their order in the seed file does not matter.
        const int shortName = seeds.columnIndex(QStringLiteral("ShortName"));
        const int fullName = seeds.columnIndex(QStringLiteral("FullName"));
        const int fileName = seeds.columnIndex(QStringLiteral("FileName"));
        const int fileData = seeds.columnIndex(QStringLiteral("FileData"));
        // Without the template column the index would be negative and reading a row with it would
        // go out of range.
        ASSERT_GE(fileData, 0);
        QStringList kinds;
        for (const QVariantList& row : seeds.rows) {
            kinds << row[shortName].toString();
            // A row leads to its file through the registry's folder, then FullName as the
            // subfolder, then FileName.
            const QString path = shipped(QStringLiteral("%1/%2/%3").arg(QLatin1String(c.folder), row[fullName].toString(),
                                                                         row[fileName].toString()));
            QFile file(path);
            // A row whose file cannot be opened ends the test at once, as there would be nothing
            // to compare the stored bytes with.
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
            // scripts/gen-print-formats writes the rows from the files.
            EXPECT_EQ(print::fromStoredBytes(row[fileData].toByteArray()), file.readAll()) << path.toStdString();
            // A receipt format (.jcf, the front desk's) is an ini file, not a template.
            if (QFileInfo(path).suffix().compare(QLatin1String("jcf"), Qt::CaseInsensitive) == 0)
                EXPECT_FALSE(readReceiptFormat(path).data.isEmpty()) << path.toStdString();
            else
                EXPECT_NO_THROW(print::ReportTemplate::load(path)) << path.toStdString();
        }
        // Rows beyond the list are allowed; they have passed the comparison above all the same. A
        // new kind that must ship with a format has to be added to the list by hand.
        for (const QString& kind : c.kinds)
            EXPECT_TRUE(kinds.contains(kind)) << kind.toStdString();
    }
}

// Goes the whole way from the registry to paper: look up the format for the kind, load a bill,
// build the job, write a PDF and search the text taken out of it.
TEST(ShippedPrintFormatsTest, OpeningStockBillPrintsThroughItsGlobalFormat)
{
    test::TestHome home;
    test::AccountSetRecipe recipe;
    // The bill loaded further down by its number is not created in this test; it comes with the
    // demo data.
    recipe.demo = true;
    test::TestAccountSet set(db::DbKind::SQLite, recipe);
    LoginState state;
    test::loginAsAdmin(state, QDate(2025, 10, 20));
    IniFile printIni(home.home().path(QStringLiteral("PrintFormat.ini")));

    // The lookup is checked for both opening bills, though just the stock bill is printed
    // afterwards.
    for (const bills::BillDescriptor* d : {&bills::openingStockBill(), &bills::openingPartnerBill()}) {
        const bills::BillPrintFormat f = bills::billPrintFormat(set.db(), state, home.home(), printIni, d->kind);
        EXPECT_TRUE(f.problem.isEmpty()) << f.problem.toStdString();
        // Loading the template needs a real file, so a lookup that gave no existing file stops
        // here instead of failing later with a less clear message.
        ASSERT_TRUE(QFile::exists(f.fileName)) << d->kind.toStdString();
        EXPECT_TRUE(f.fileName.contains(QStringLiteral("全局打印格式")));
    }

    const bills::BillDescriptor& d = bills::openingStockBill();
    const bills::BillPrintFormat f = bills::billPrintFormat(set.db(), state, home.home(), printIni, d.kind);
    bills::BillDocument doc(d, nullptr);
    bills::BillStore(set.db(), d).load(doc, QStringLiteral("251015000010001"));
    // A load that did not find the bill must not go on to print an empty document.
    ASSERT_TRUE(doc.isOpen());
    // The format supplies two things, the template file and the rows per page, and both must reach
    // the job.
    auto job = bills::makeBillPrintJob(set.db(), state, doc, print::ReportTemplate::load(f.fileName), f.rowsPerPage);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("qckcd.pdf"));
    job->writePdf(pdf);
    // The PDF is read while the temporary directory still exists, as it is removed with its
    // object. The pages are joined by line breaks, so an expected text has to lie within one page.
    const QString text = test::pdfPages(pdf).join(u'\n');
    // 17760.00 and 壹万柒仟柒佰陆拾元整 are the same amount in figures and in words. The literals are UTF-8
    // and must be converted as such, because a Latin-1 conversion would garble the Chinese text.
    for (const char* expected : {"期初商品库存单", "251015000010001", "解放路总店", "华为 Mate 60 Pro", "17760.00", "管理员", "壹万柒仟柒佰陆拾元整"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
}

// The member bills have no lines: the top-up prints its amounts and the
// amount paid in words, the redemption its points and what was given.
TEST(ShippedPrintFormatsTest, MemberBillsPrintTheirHeader)
{
    test::TestHome home;
    // No demo data is asked for here, as the bills are started in memory and filled by the test.
    test::TestAccountSet set(db::DbKind::SQLite);
    LoginState state;
    test::loginAsAdmin(state, QDate(2025, 10, 20));
    IniFile printIni(home.home().path(QStringLiteral("PrintFormat.ini")));
    using test::dv;
    // Values are pairs of a header field and what to put in it; expected holds the texts to find
    // in the printout besides the bill number.
    const struct {
        const bills::BillDescriptor* d;
        QList<std::pair<const char*, QVariant>> values;
        QStringList expected;
    } cases[] = {
        {&bills::topUpBill(),
         {{"DWMC", QStringLiteral("王会员")}, {"LXMC", QStringLiteral("充值赠送")}, {"JE", dv("100")},
          {"ZS", dv("20")}, {"HJ", dv("120")}},
         {QStringLiteral("王会员"), QStringLiteral("充值赠送"), QStringLiteral("120.00"), QStringLiteral("壹佰元整")}},
        {&bills::redemptionBill(),
         {{"DWMC", QStringLiteral("李会员")}, {"DXJF", dv("300")}, {"DXNR", QStringLiteral("电饭煲")}},
         {QStringLiteral("李会员"), QStringLiteral("300.00"), QStringLiteral("电饭煲")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.d->kind.toStdString());
        // The format is looked up by printKind, not by the kind used for the trace.
        const bills::BillPrintFormat f = bills::billPrintFormat(set.db(), state, home.home(), printIni, c.d->printKind);
        ASSERT_TRUE(QFile::exists(f.fileName)) << f.problem.toStdString();
        bills::BillDocument doc(*c.d, nullptr);
        // startNew gives the document its number, and the bill is printed without ever being
        // saved.
        bills::BillStore(set.db(), *c.d).startNew(doc, QStringLiteral("HY0001"), state);
        // The fields are set in the order of the list.
        for (const auto& [field, value] : c.values)
            doc.setValue(QString::fromLatin1(field), value);
        auto job = bills::makeBillPrintJob(set.db(), state, doc, print::ReportTemplate::load(f.fileName), f.rowsPerPage);
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("member.pdf"));
        job->writePdf(pdf);
        const QString text = test::pdfPages(pdf).join(u'\n');
        EXPECT_TRUE(text.contains(QStringLiteral("HY0001"))) << text.toStdString();
        for (const QString& expected : c.expected)
            EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << "\n" << text.toStdString();
    }
}

// A purchase receipt prints through the shipped RKD format: its caption as
// the title (the PDF text holds 入 as its radical form, so "采购" is looked
// for) and the amount due (YJS, after the reduction) in words.
TEST(ShippedPrintFormatsTest, PurchaseReceiptPrintsItsAmountDue)
{
    test::TestHome home;
    test::TestAccountSet set(db::DbKind::SQLite);
    LoginState state;
    test::loginAsAdmin(state, QDate(2025, 10, 20));
    IniFile printIni(home.home().path(QStringLiteral("PrintFormat.ini")));
    const bills::BillDescriptor& d = bills::purchaseReceiptBill();
    const bills::BillPrintFormat f = bills::billPrintFormat(set.db(), state, home.home(), printIni, d.printKind);
    ASSERT_TRUE(QFile::exists(f.fileName)) << f.problem.toStdString();

    // The document is filled in memory and printed unsaved, so the header amounts are given
    // explicitly.
    bills::BillDocument doc(d, nullptr);
    bills::BillStore(set.db(), d).startNew(doc, QStringLiteral("RK0001"), state);
    doc.setValue(QStringLiteral("DWMC"), QStringLiteral("华强供货商"));
    using test::dv;
    doc.setValue(QStringLiteral("ZHJ"), dv("120"));
    doc.setValue(QStringLiteral("TJE"), dv("20"));
    // 120 less the reduction of 20 is 100. The two amounts differ on purpose of the check: words
    // taken from ZHJ would read 壹佰贰拾元整, which does not contain 壹佰元整.
    doc.setValue(QStringLiteral("YJS"), dv("100"));
    // The line has to exist before values can be set at row 0.
    doc.lines().appendRow();
    doc.lines().setValue(0, QStringLiteral("SPMC"), QStringLiteral("数据线"));
    doc.lines().setValue(0, QStringLiteral("SL"), dv("2"));
    doc.lines().setValue(0, QStringLiteral("JE"), dv("120"));
    auto job = bills::makeBillPrintJob(set.db(), state, doc, print::ReportTemplate::load(f.fileName), f.rowsPerPage);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("rkd.pdf"));
    job->writePdf(pdf);
    const QString text = test::pdfPages(pdf).join(u'\n');
    for (const char* expected : {"采购", "RK0001", "华强供货商", "数据线", "壹佰元整"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
}

// The purchase return and order print their header, lines and money fields
// through their shipped formats.
TEST(ShippedPrintFormatsTest, PurchaseReturnAndOrderPrintThroughTheirFormats)
{
    test::TestHome home;
    test::TestAccountSet set(db::DbKind::SQLite);
    LoginState state;
    test::loginAsAdmin(state, QDate(2025, 10, 20));
    IniFile printIni(home.home().path(QStringLiteral("PrintFormat.ini")));
    // The header is a flat list of field name and value in turn, added to the fields both bills
    // share.
    struct Case {
        const bills::BillDescriptor* d;
        QStringList header;
        QStringList expected;
    };
    // The return has 240 due, 40 settled and 200 open. On the order YJS is the advance and prints
    // as 预付：100.00, while the words still give the total of 240, so the two bills take their words
    // from different amounts.
    const Case cases[] = {
        {&bills::purchaseReturnBill(), {"CKMC", "总仓", "YJS", "240", "XJS", "40", "WJS", "200"},
         {"采购退货单", "总仓", "应收：240.00", "未收：200.00", "数据线", "贰佰肆拾元整"}},
        {&bills::purchaseOrderBill(), {"DHDD", "华南仓库", "HTH", "HT-7", "YJS", "100", "ZZ", "F"},
         {"采购订货单", "华南仓库", "HT-7", "预付：100.00", "数据线", "贰佰肆拾元整"}},
    };
    for (const Case& c : cases) {
        const QString kind = c.d->kind;
        SCOPED_TRACE(kind.toStdString());
        db::Values header{{QStringLiteral("ID"), QStringLiteral("X1")},
                          {QStringLiteral("RQ"), QDateTime(QDate(2025, 10, 20), QTime(0, 0))},
                          {QStringLiteral("DWMC"), QStringLiteral("华南数码")},
                          {QStringLiteral("ZHJ"), QStringLiteral("240")},
                          {QStringLiteral("SH"), QStringLiteral("F")}};
        // Takes two entries at a time: the eight entries of the return give four fields. The bound
        // i + 1 keeps the value within the list.
        for (int i = 0; i + 1 < c.header.size(); i += 2)
            header.append({c.header.at(i), c.header.at(i + 1)});
        set.db().insertRow(c.d->headerTable, header);
        // 2 pieces at 120 make 240, in line with the ZHJ written to the header. The shared ID ties
        // the line to its bill.
        set.db().insertRow(c.d->lineTable, {{QStringLiteral("ID"), QStringLiteral("X1")},
                                            {QStringLiteral("XH"), 1},
                                            {QStringLiteral("SPBM"), QStringLiteral("P100")},
                                            {QStringLiteral("SPMC"), QStringLiteral("数据线")},
                                            {QStringLiteral("SL"), 2},
                                            {QStringLiteral("DJ"), QStringLiteral("120")},
                                            {QStringLiteral("JE"), QStringLiteral("240")},
                                            {QStringLiteral("HJ"), QStringLiteral("240")}});
        const bills::BillPrintFormat f = bills::billPrintFormat(set.db(), state, home.home(), printIni, kind);
        // The reason given by the lookup is shown when it fails, and the test stops before it
        // tries to load a template.
        ASSERT_TRUE(f.problem.isEmpty()) << f.problem.toStdString();
        bills::BillDocument doc(*c.d, nullptr);
        bills::BillStore(set.db(), *c.d).load(doc, QStringLiteral("X1"));
        ASSERT_TRUE(doc.isOpen());
        auto job = bills::makeBillPrintJob(set.db(), state, doc, print::ReportTemplate::load(f.fileName), f.rowsPerPage);
        QTemporaryDir dir;
        const QString pdf = dir.filePath(kind + QStringLiteral(".pdf"));
        job->writePdf(pdf);
        const QString text = test::pdfPages(pdf).join(u'\n');
        for (const QString& expected : c.expected)
            EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << "\n" << text.toStdString();
    }
}

// Header and line both have an SPMC field: the device in the header, the spare part in the line.
// The printout must take the part's name from the line.
TEST(ShippedPrintFormatsTest, RepairBillPrintsTheDeviceAndItsParts)
{
    test::TestHome home;
    test::TestAccountSet set(db::DbKind::SQLite);
    LoginState state;
    test::loginAsAdmin(state, QDate(2025, 10, 20));
    IniFile printIni(home.home().path(QStringLiteral("PrintFormat.ini")));
    // The 15-digit number is stored as text and must come out of the printout unchanged.
    set.db().insertRow(QStringLiteral("WXD_ZB"), {{QStringLiteral("ID"), QStringLiteral("W1")},
                                                  {QStringLiteral("RQ"), QDateTime(QDate(2025, 10, 20), QTime(0, 0))},
                                                  {QStringLiteral("DWMC"), QStringLiteral("王五")},
                                                  {QStringLiteral("SPMC"), QStringLiteral("智能手机")},
                                                  {QStringLiteral("CHKH"), QStringLiteral("860000000000001")},
                                                  {QStringLiteral("GZMS"), QStringLiteral("屏幕碎裂")},
                                                  {QStringLiteral("YJS"), 120}});
    // One part at 120 accounts for the full amount due, which is expected both as 120.00 and in
    // words.
    set.db().insertRow(QStringLiteral("WXD_MX"), {{QStringLiteral("ID"), QStringLiteral("W1")}, {QStringLiteral("XH"), 1},
                                                  {QStringLiteral("SPMC"), QStringLiteral("屏幕总成")},
                                                  {QStringLiteral("SL"), 1}, {QStringLiteral("DJ"), 120},
                                                  {QStringLiteral("JE"), 120}});
    const bills::BillDescriptor& d = bills::repairBill();
    const bills::BillPrintFormat f = bills::billPrintFormat(set.db(), state, home.home(), printIni, d.printKind);
    ASSERT_TRUE(f.problem.isEmpty()) << f.problem.toStdString();
    bills::BillDocument doc(d, nullptr);
    bills::BillStore(set.db(), d).load(doc, QStringLiteral("W1"));
    auto job = bills::makeBillPrintJob(set.db(), state, doc, print::ReportTemplate::load(f.fileName), f.rowsPerPage);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("WXD.pdf"));
    job->writePdf(pdf);
    const QString text = test::pdfPages(pdf).join(u'\n');
    for (const char* expected : {"维修单", "王五", "860000000000001", "屏幕碎裂", "屏幕总成", "应收：120.00", "壹佰贰拾元整"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
}

// Costs on paper: an operator without the cost right gets the cost fields of
// a bill's printout empty, as the grid hides them: a receipt's prices and
// amounts (the grid's cost list), its totals and amount due (also in words),
// a sale's costs and margins; the goods' purchase prices read through
// BM_SP."JJ" too, and the variables worked out of a cost (ZQHJ, YJHJ of a
// purchase's ZHJ). The kind says what is a cost: a caller passing no cost
// list (as makeBillPrintJob's default) hides the same. What is not a cost
// prints as ever.
class BillPrintCostsTest : public test::AccountSetTest {
protected:
    // Prints one bill with a single line and returns the text of the PDF. The header and line
    // values pass through dv and are therefore numbers; the goods code and name are set separately
    // as text.
    QString printed(const bills::BillDescriptor& d, const LoginState& state, const QString& costList,
                    const QList<std::pair<const char*, const char*>>& header,
                    const QList<std::pair<const char*, const char*>>& line)
    {
        // A template of the test's own, so the result does not depend on a shipped layout. Most
        // fields stand behind a label, so that a found text such as ZCB=1234.56 tells which field
        // printed it. The summary band adds up JE to show whether a hidden amount comes back
        // through a sum.
        static const QByteArray xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<template version="1" title="costs">
  <page paper="A4" width="210" height="297" orientation="portrait" left="10" top="10" right="10" bottom="10"/>
  <band type="PageHeader" height="30">
    <text x="0" y="0" width="190" height="6">ZJE=[SQL_ZB."ZJE":0.00] YJS=[SQL_ZB."YJS":0.00] WJS=[SQL_ZB."WJS":0.00]</text>
    <text x="0" y="8" width="190" height="6">ZCB=[SQL_ZB."ZCB":0.00] ZML=[SQL_ZB."ZML":0.00] ZSL=[SQL_ZB."ZSL":0.##]</text>
    <text x="0" y="16" width="190" height="6">[DXJE]</text>
    <text x="0" y="24" width="190" height="6">ZQHJ=[ZQHJ] YJHJ=[YJHJ]</text>
  </band>
  <band type="MasterData" dataset="SQL_MX" height="8">
    <text x="0" y="0" width="190" height="6">[SQL_MX."SPMC"] DJ=[SQL_MX."DJ":0.00] JE=[SQL_MX."JE":0.00] XSCB=[SQL_MX."XSCB":0.00] XSML=[SQL_MX."XSML":0.00] JJ=[BM_SP."JJ"] GZJ=[BM_SP."GZJ"]</text>
  </band>
  <band type="Summary" height="8">
    <text x="0" y="0" width="190" height="6">SUM=[SUM(SQL_MX."JE"):0.00]</text>
  </band>
</template>)";
        bills::BillDocument doc(d, nullptr);
        // The bill is started for the same login that prints it, and it stays unsaved.
        bills::BillStore(db(), d).startNew(doc, QStringLiteral("B0001"), state);
        for (const auto& [field, value] : header)
            doc.setValue(QLatin1String(field), test::dv(value));
        doc.lines().appendRow();
        // This code ties the line to the goods record added by the test, from which the BM_SP
        // fields are read.
        doc.lines().setValue(0, QStringLiteral("SPBM"), QStringLiteral("G1"));
        doc.lines().setValue(0, QStringLiteral("SPMC"), QStringLiteral("货品甲"));
        for (const auto& [field, value] : line)
            doc.lines().setValue(0, QLatin1String(field), test::dv(value));
        // The list is passed on as it comes, empty in the cases that rely on the descriptor alone.
        auto job = bills::makeBillPrintJob(db(), state, doc, print::ReportTemplate::fromXml(xml), 0, costList);
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("costs.pdf"));
        job->writePdf(pdf);
        return test::pdfPages(pdf).join(u'\n');
    }
};

TEST_P(BillPrintCostsTest, CostFieldsPrintEmptyWithoutTheCostRight)
{
    // The two purchase prices occur nowhere else in the cases, so finding one of them proves it
    // was read from the goods record.
    test::addGoods(db(), QStringLiteral("G1"), QStringLiteral("货品甲"),
                   {{QStringLiteral("JJ"), test::dv("55.11")}, {QStringLiteral("GZJ"), test::dv("58.23")}});
    LoginState admin;
    test::loginAsAdmin(admin, QDate(2025, 10, 20));
    // The clerk is a copy of the administrator with one flag changed, so any difference between
    // the two printouts comes from hideCost.
    LoginState clerk = admin;
    clerk.hideCost = true;
    struct Case {
        const char* name;
        const bills::BillDescriptor* d;
        QString costList; // as the window's grid has it
        QList<std::pair<const char*, const char*>> header, line;
        QStringList costs;  // printed for the admin only
        QStringList others; // printed for both
    };
    // The purchase amounts fit together: 2 at 61.37 make 122.74, less 22.74 leaves 100. For the
    // sale, 1500 less a cost of 1234.56 leaves a margin of 265.44. The same field changes sides
    // with the kind: DJ and JE are costs on a purchase but plain prices on a sale. The receipt
    // appears twice with equal expectations, once with a cost list and once without.
    const Case cases[] = {
        {"purchase receipt", &bills::purchaseReceiptBill(), QStringLiteral("[YJ][YJ_HS][ZK][DJ][DJ_HS][JE][HJ]"),
         {{"ZSL", "2"}, {"ZJE", "122.74"}, {"ZHJ", "122.74"}, {"TJE", "22.74"}, {"YJS", "100"}, {"WJS", "100"}},
         {{"SL", "2"}, {"DJ", "61.37"}, {"JE", "122.74"}},
         {"ZJE=122.74", "YJS=100.00", "WJS=100.00", "DJ=61.37", "JE=122.74", "SUM=122.74", "JJ=55.11", "GZJ=58.23",
          "壹佰元整", "ZQHJ=122.74", "YJHJ=122.74"},
         {"ZSL=2", "货品甲"}},
        {"purchase receipt, no cost list given", &bills::purchaseReceiptBill(), QString(),
         {{"ZSL", "2"}, {"ZJE", "122.74"}, {"ZHJ", "122.74"}, {"TJE", "22.74"}, {"YJS", "100"}, {"WJS", "100"}},
         {{"SL", "2"}, {"DJ", "61.37"}, {"JE", "122.74"}},
         {"ZJE=122.74", "YJS=100.00", "WJS=100.00", "DJ=61.37", "JE=122.74", "SUM=122.74", "JJ=55.11", "GZJ=58.23",
          "壹佰元整", "ZQHJ=122.74", "YJHJ=122.74"},
         {"ZSL=2", "货品甲"}},
        {"purchase order, no cost list given", &bills::purchaseOrderBill(), QString(),
         {{"ZSL", "2"}, {"ZJE", "122.74"}, {"ZHJ", "122.74"}, {"YJS", "100"}, {"WJS", "100"}},
         {{"SL", "2"}, {"DJ", "61.37"}, {"JE", "122.74"}},
         {"ZJE=122.74", "DJ=61.37", "JE=122.74", "SUM=122.74", "ZQHJ=122.74"},
         {"ZSL=2", "货品甲"}},
        {"sale", &bills::salesIssueBill(), QString(),
         {{"ZSL", "1"}, {"ZJE", "1500"}, {"ZHJ", "1500"}, {"YJS", "1500"}, {"ZCB", "1234.56"}, {"ZML", "265.44"}},
         {{"SL", "1"}, {"DJ", "1500"}, {"JE", "1500"}, {"XSCB", "1234.56"}, {"XSML", "265.44"}},
         {"ZCB=1234.56", "ZML=265.44", "XSCB=1234.56", "XSML=265.44", "JJ=55.11", "GZJ=58.23"},
         {"ZJE=1500.00", "YJS=1500.00", "DJ=1500.00", "JE=1500.00", "SUM=1500.00", "壹仟伍佰元整", "货品甲",
          "ZQHJ=1500"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both printouts are made from the same values, one for each login.
        const QString forAdmin = printed(*c.d, admin, c.costList, c.header, c.line);
        const QString forClerk = printed(*c.d, clerk, c.costList, c.header, c.line);
        // The administrator's printout must contain the text first. Otherwise its absence for the
        // clerk would prove nothing, as the template might not print the field at all.
        for (const QString& text : c.costs) {
            EXPECT_TRUE(forAdmin.contains(text)) << text.toStdString() << "\n" << forAdmin.toStdString();
            EXPECT_FALSE(forClerk.contains(text)) << text.toStdString() << "\n" << forClerk.toStdString();
        }
        // Looking for these in the clerk's printout shows that the hiding stops at the costs and
        // does not blank the rest of the bill.
        for (const QString& text : c.others)
            EXPECT_TRUE(forClerk.contains(text)) << text.toStdString() << "\n" << forClerk.toStdString();
    }
}

// Needed for the TEST_P above to run at all, once for each database it supplies.
LC_INSTANTIATE_DB_TESTS(BillPrintCostsTest);

} // namespace


// Every shipped bill format prints a 15-digit IMEI whole in its serial
// column at the column's own font (the printout leaves 0.6 mm inside each
// side of a text box), so a receipt's serials are never cut or shrunk.
TEST(ShippedPrintFormatsTest, SerialColumnsHoldAWholeImei)
{
    const QString imei = QStringLiteral("860000000000001");
    // The image is never painted on. It serves as a device with a known resolution for the font
    // metrics, so its size of 10 by 10 does not matter.
    QImage device(10, 10, QImage::Format_RGB32);
    // Qt wants dots per metre: 300 dots per inch are 300 / 0.0254, rounded to 11811. The
    // resolution must be set before the metrics are made from the device.
    device.setDotsPerMeterX(qRound(300 / 0.0254));
    device.setDotsPerMeterY(qRound(300 / 0.0254));
    // The same resolution in dots per millimetre, about 11.81, to turn a measured width into the
    // unit of the templates.
    const double perMm = 300 / 25.4;
    int columns = 0;
    // The formats lie in subfolders, hence the recursive search. The filter leaves out the .jcf
    // receipt formats, which are not templates.
    QDirIterator files(shipped(QStringLiteral("PrintFormatDJ")), {QStringLiteral("*.lct")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        const print::ReportTemplate tpl = print::ReportTemplate::load(path);
        for (const print::Band& band : tpl.bands)
            for (const print::ReportObject& o : band.objects) {
                // A serial column is recognised by the quoted field name in the text of a
                // MasterData object. Headings and fields in other bands are passed over.
                if (band.type != print::BandType::MasterData || !o.text.contains(QStringLiteral("\"CHKH\"")))
                    continue;
                ++columns;
                // The font is built from the object's own settings, because family, size and style
                // all change the width of the digits.
                const QFont font = print::templateFont(o.fontFamily, o.fontSize, o.bold, o.italic, o.underline);
                const double needed = QFontMetricsF(font, &device).horizontalAdvance(imei) / perMm;
                // The 1.2 is the margin of 0.6 mm on both sides. A box 30 mm wide leaves 28.8 mm
                // for the number.
                EXPECT_LE(needed, o.width - 1.2) << path.toStdString();
            }
    }
    // Without a lower limit the test would pass if the search found no files or no text matched
    // the field name.
    EXPECT_GE(columns, 3); // the receipt, the return and the count at least
}
