// lanchuan-journal: writes one accounting year of an account set's books as
// a plain-text journal that hledger and ledger read, to standard output.
//   lanchuan-journal YEAR SQLITE-FILE
//   lanchuan-journal YEAR HOST PORT DATABASE USER   (PostgreSQL; the password from PGPASSWORD)
#include "books/Journal.h"
#include "core/db/DbError.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    bool yearOk = false;
    const int year = args.value(0).toInt(&yearOk);
    if (!yearOk || (args.size() != 2 && args.size() != 5)) {
        std::fputs("usage: lanchuan-journal YEAR SQLITE-FILE\n"
                   "       lanchuan-journal YEAR HOST PORT DATABASE USER  (password from PGPASSWORD)\n",
                   stderr);
        return 2;
    }
    lc::db::ConnectionSpec spec;
    if (args.size() == 2) {
        spec = lc::db::ConnectionSpec::sqlite(args[1]);
    } else {
        // Not a branch: the command line names a server, so a PostgreSQL set.
        spec.kind = lc::db::DbKind::PostgreSQL;
        spec.host = args[1];
        spec.port = args[2].toInt();
        spec.databaseName = args[3];
        spec.userName = args[4];
        spec.password = qEnvironmentVariable("PGPASSWORD");
    }
    try {
        lc::db::Database db(spec);
        db.open();
        QFile out;
        if (!out.open(stdout, QIODevice::WriteOnly))
            return 1;
        lc::books::writeJournal(db, year, out);
    } catch (const lc::db::DbError& e) {
        std::fputs((e.message() + QLatin1Char('\n')).toLocal8Bit().constData(), stderr);
        return 1;
    }
    return 0;
}
