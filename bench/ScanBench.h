#pragma once

// What the scan benchmarks share: keys as a keyboard (or a scanner posing as
// one) sends them to the focused box, the percentiles they report, the
// barcodes and serials they scan and the store their account sets start
// from.
#include "core/db/Database.h"
#include "support/SeedRows.h"
#include "support/TestDatabase.h"

#include <QApplication>
#include <QKeyEvent>
#include <QString>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <string>
#include <cstddef>
#include <vector>

namespace lc::bench {

inline void sendKey(QWidget* target, int key, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &release);
}

// Digits and Latin letters typed key by key, then Enter.
inline void typeAndEnter(QWidget* box, const QString& text)
{
    for (QChar c : text)
        sendKey(box, c.isDigit() ? Qt::Key_0 + c.digitValue() : Qt::Key_A + (c.toUpper().unicode() - u'A'), QString(c));
    sendKey(box, Qt::Key_Return, QStringLiteral("\r"));
}

inline double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const std::size_t i = std::min(v.size() - 1, std::size_t(p * double(v.size() - 1) + 0.5));
    return v[i];
}

// A barcode ("69" and 11 digits) and an IMEI-like serial ("86" and 13).
inline QString scanBarcode(int n)
{
    return QStringLiteral("69%1").arg(n, 11, 10, QChar(u'0'));
}
inline QString scanSerial(int n)
{
    return QStringLiteral("86%1").arg(n, 13, 10, QChar(u'0'));
}

// The store a scan benchmark's account set starts from: the goods, stock,
// partners, promotions, prices, warehouses and settlement methods emptied,
// warehouse 01 and the cash settlement 01.
inline void seedScanStore(db::Database& d)
{
    for (const char* t : {"BM_SP", "KC_KCDTB", "BM_WLDW", "BM_ZPCX", "SP_PRICE", "BM_CK", "BM_JSFS"})
        d.exec(QStringLiteral("delete from ") + QString::fromLatin1(t));
    test::addWarehouse(d, QStringLiteral("01"), QStringLiteral("总店"));
    d.insertRow(QStringLiteral("BM_JSFS"), {{QStringLiteral("BM"), QStringLiteral("01")},
                                            {QStringLiteral("MC"), QStringLiteral("现金")},
                                            {QStringLiteral("LX"), 0},
                                            {QStringLiteral("QY_FLAG"), QStringLiteral("T")},
                                            {QStringLiteral("KMBM"), QStringLiteral("1001")},
                                            {QStringLiteral("KM1BM"), QStringLiteral("1001")}});
}

// A scan benchmark program: the windows on the offscreen platform unless
// another is asked for; `add(kind, name)` registers the cases of SQLite and,
// with a server, PostgreSQL; `dropSets` frees the account sets before the
// databases made are dropped.
inline int runScanBenchmarks(int argc, char** argv,
                             const std::function<void(db::DbKind, const std::string&)>& add,
                             const std::function<void()>& dropSets)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    add(db::DbKind::SQLite, test::kindName(db::DbKind::SQLite).toStdString());
    if (test::postgresServer())
        add(db::DbKind::PostgreSQL, test::kindName(db::DbKind::PostgreSQL).toStdString());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    dropSets();
    test::cleanupDatabases();
    return 0;
}

} // namespace lc::bench
