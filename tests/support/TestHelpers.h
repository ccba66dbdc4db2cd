#pragma once

#include "core/Decimal.h"
#include "core/LoginState.h"
#include "core/RecordSet.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <ostream>

// GoogleTest prints QStrings in failure messages as text.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace lc::test {

// A word of a database's or a library's English ("CHECK", "database",
// "ERROR", "bad_alloc"); a name in brackets ([MC], a check's name, a file's
// path) is none.
inline bool hasEnglish(const QString& text)
{
    static const QRegularExpression named(QStringLiteral("\\[[^\\]]*\\]"));
    static const QRegularExpression word(QStringLiteral("[A-Za-z_]{4,}"));
    return word.match(QString(text).remove(named)).hasMatch();
}

// An exact decimal written as a literal: dec("12.50").
inline Decimal dec(const char* s)
{
    return Decimal::fromString(QString::fromLatin1(s));
}

// The same as a QVariant, as record sets and rows hold it.
inline QVariant dv(const char* s)
{
    return QVariant::fromValue(dec(s));
}

// A record-set field as tests define them.
inline RecordField field(const QString& name, FieldType type, const QString& label = {}, int scale = -1, int tag = 0)
{
    RecordField f;
    f.name = name;
    f.type = type;
    f.label = label;
    f.scale = scale;
    f.tag = tag;
    return f;
}

// The administrator logged in at station 00 on `today`, as window tests
// start.
inline void loginAsAdmin(LoginState& s, const QDate& today)
{
    s.loginName = QStringLiteral("admin");
    s.operatorCode = QStringLiteral("000");
    s.operatorName = QStringLiteral("管理员");
    s.stationCode = QStringLiteral("00");
    s.serverToday = today;
}

// Operator 001 张三 at station 00 on 2024-03-12, warehouse 01, with every
// bill right (actions 1..7) of the given kinds.
inline LoginState clerkWithBillRights(const QStringList& kinds)
{
    LoginState s;
    s.operatorCode = QStringLiteral("001");
    s.operatorName = QStringLiteral("张三");
    s.loginName = QStringLiteral("zs");
    s.stationCode = QStringLiteral("00");
    s.serverToday = QDate(2024, 3, 12);
    s.defaultWarehouse = QStringLiteral("01");
    QStringList keys;
    for (const QString& kind : kinds)
        for (int i = 1; i <= 7; ++i)
            keys << QStringLiteral("'%1%2'").arg(kind).arg(i);
    s.billRights = keys.join(QLatin1Char(','));
    return s;
}

} // namespace lc::test
