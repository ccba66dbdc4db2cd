#pragma once

#include "core/Decimal.h"
#include "core/db/Database.h"

#include <QDate>
#include <QList>
#include <QString>

#include <optional>

namespace lc::books {

// One line of a voucher (JZPZ_MX). Exactly one of debit and credit is set;
// the amount keeps its sign on its side.
struct VoucherLine {
    int xh = 0;
    QString summary; // ZY
    QString km1, km2, km3, account, fullName; // KM1BM..KM3BM, KMBM, KMQC
    std::optional<Decimal> debit, credit;      // JFJE, DFJE
    QString partner, warehouse, department, employee; // DWBM, CKBM, BMBM, YGBM

    bool operator==(const VoucherLine&) const = default;
};

// One voucher (JZPZ_ZB) with its lines.
struct Voucher {
    QString id;
    QDate date;
    QString word;     // PZZ
    int attachments = 1;
    QString maker, auditor; // ZDR, SHR
    bool audited = false;
    QString source;   // DJLX
    QString sourceName, sourceBill; // DJMC, DJID
    QString number;   // PZH
    QList<VoucherLine> lines;
};

// The voucher tables: a voucher is loaded, saved (header and lines replaced)
// and deleted in one transaction each.
class VoucherStore {
public:
    explicit VoucherStore(db::Database& db) : m_db(db) {}

    std::optional<Voucher> load(const QString& id);
    void save(const Voucher& v);
    // As save, inside the caller's transaction.
    void write(const Voucher& v);
    void remove(const QString& id);
    // The ids of every voucher carrying the number (a bill's stamp), in id order.
    QStringList idsForNumber(const QString& number);

    // Column lists of the two tables as the writers bind them, and the values
    // of one header or line in that order.
    static const QStringList& headerColumns();
    static const QStringList& lineColumns();
    // The columns a line with a partner or warehouse item only fills (no
    // department, no employee): the first ones of lineColumns().
    static const QStringList& itemLineColumns();
    static QVariantList headerValues(const Voucher& v);
    static QVariantList lineValues(const QString& id, const VoucherLine& l);
    // The values of itemLineColumns().
    static QVariantList itemLineValues(const QString& id, const VoucherLine& l);

private:
    db::Database& m_db;
};

// Voucher numbers: yymmdd of the date, the operator code's last four
// characters, a source digit and a five-digit serial. The allocator reads the
// highest serial of its prefix and hands out the next ones; a serial beyond
// 99999 is refused, never repeated.
class VoucherNumbers {
public:
    enum class Source : char { Bills = '9', CarryForward = '8', Wages = '3', AssetChange = '4', Depreciation = '5' };

    VoucherNumbers(db::Database& db, const QDate& date, const QString& operatorCode, Source source);

    QString prefix() const { return m_prefix; }
    // Reads the highest stored serial again (inside the caller's
    // transaction); the next number is above it and above every number this
    // allocator gave out.
    void refresh();
    // The next number; throws db::DbError past 99999.
    QString next();

    static QString prefixFor(const QDate& date, const QString& operatorCode, Source source);
    static constexpr int maxSerial = 99999;

private:
    db::Database& m_db;
    QString m_prefix;
    int m_serial = 0;
};

} // namespace lc::books
