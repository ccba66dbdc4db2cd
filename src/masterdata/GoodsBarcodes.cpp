/*
 * Finds out whether a barcode already belongs to other goods and looks up article data for it in a
 * separate SQLite library. checkGoodsBarcode joins the two steps: the owner check on the shop's
 * own table comes first, and the library is read once that raises no objection. A library that is
 * absent or unreadable counts as having no entry, not as an error.
 */
#include "masterdata/GoodsBarcodes.h"

#include "core/Interaction.h"
#include "core/db/Database.h"
#include "platform/IniFile.h"

#include <QAtomicInt>
#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>

namespace lc {

// A bare name is placed in the data folder, and ".db" is added when the file name has no dot:
// "lib" with "/data" becomes "/data/lib.db". Dots in folder names do not count. A blank setting
// gives an empty path, which the lookup treats as no library.
QString barcodeLibraryPath(const IniFile& defaultIni, const QString& dataDir)
{
    QString name = defaultIni.readString(QStringLiteral("Public"), QStringLiteral("CodeBarStorage"),
                                         QStringLiteral("DB_Codebar.db"))
                       .trimmed();
    if (name.isEmpty())
        return {};
    if (!name.contains(u'/'))
        name = QDir(dataDir).filePath(name);
    if (!QFileInfo(name).fileName().contains(u'.'))
        name += QStringLiteral(".db");
    return name;
}

std::optional<QVariantMap> lookUpBarcodeLibrary(const QString& libraryPath, const QString& barcode)
{
    if (libraryPath.isEmpty() || !QFileInfo(libraryPath).isFile())
        return std::nullopt;
    static QAtomicInt serial;
    // Qt keeps connections by name, and adding one under a name in use replaces it; the counter
    // gives each call its own.
    const QString connection = QStringLiteral("barcode-library-%1").arg(serial.fetchAndAddRelaxed(1));
    std::optional<QVariantMap> found;
    {
        // The inner block makes the query and the database handle go out of scope before
        // removeDatabase, which Qt requires.
        QSqlDatabase lib = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        lib.setDatabaseName(libraryPath);
        lib.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (lib.open()) {
            QSqlQuery q(lib);
            q.prepare(QStringLiteral("select * from CodeBar where TM=?"));
            q.addBindValue(barcode);
            if (q.exec() && q.next()) {
                QVariantMap row;
                const QSqlRecord rec = q.record();
                for (int i = 0; i < rec.count(); ++i)
                    row.insert(rec.fieldName(i), q.value(i));
                found = row;
            }
        }
        lib.close();
    }
    QSqlDatabase::removeDatabase(connection);
    return found;
}

std::optional<BarcodeOwner> barcodeOwner(db::Database& db, const QString& table, const QString& goodsCode,
                                         const QString& barcode)
{
    // A table name cannot be bound as a value, so it passes through checkedIdentifier. The goods
    // item itself is excluded, and of several owners the lowest code is returned.
    db::Query q = db.query(QStringLiteral("select BM,MC from ") + db::Dialect::checkedIdentifier(table)
                               + QStringLiteral(" where TM=? and BM<>? order by BM") + db.dialect().limit(1),
                           {barcode, goodsCode});
    if (!q.next())
        return std::nullopt;
    return BarcodeOwner{q.text(QStringLiteral("BM")), q.text(QStringLiteral("MC"))};
}

// True has two meanings: the barcode is taken and was not accepted, or a library row was found.
// *libraryRow is written in the second case alone. Without a ui a taken barcode returns true
// unasked, and an empty goodsCode skips the owner check.
bool checkGoodsBarcode(db::Database& db, const QString& table, const QString& goodsCode, const QString& barcode,
                       Interaction* ui, const QString& libraryPath, QVariantMap* libraryRow)
{
    if (!goodsCode.isEmpty()) {
        if (const std::optional<BarcodeOwner> owner = barcodeOwner(db, table, goodsCode, barcode)) {
            if (!ui)
                return true;
            const QString question = QStringLiteral("该条码已被[") + owner->name + QStringLiteral("(") + owner->code
                + QStringLiteral(")]使用，您确信输入正确吗?");
            if (!ui->ask(kPromptCaption, question, false, MsgIcon::Question))
                return true;
        }
    }
    // The library is consulted for codes of exactly 13 characters, and just when the caller wants
    // the row.
    if (barcode.size() != 13 || !libraryRow)
        return false;
    const std::optional<QVariantMap> row = lookUpBarcodeLibrary(libraryPath, barcode);
    if (!row)
        return false;
    *libraryRow = *row;
    return true;
}

} // namespace lc
