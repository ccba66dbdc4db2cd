#pragma once
// Goods barcodes: the barcode library beside the program and the check a
// barcode typed into a goods row goes through.

#include <QString>
#include <QVariantMap>

#include <optional>

namespace lc {

class Interaction;
class IniFile;

namespace db {
class Database;
}

// The barcode library: a read-only SQLite file holding the table CodeBar,
// keyed by the barcode TM, its other columns named like goods columns. The
// file is Default.ini [Public] CodeBarStorage (default "DB_Codebar.db"); a
// name without "/" lies in `dataDir` (the program home's DATA folder), a
// name without "." gets ".db". Empty when the setting is empty.
QString barcodeLibraryPath(const IniFile& defaultIni, const QString& dataDir);

// The library row of `barcode` (column name -> value); nothing when the
// file is missing, is no such library, or does not list the barcode.
std::optional<QVariantMap> lookUpBarcodeLibrary(const QString& libraryPath, const QString& barcode);

// The goods row of `table` other than `goodsCode` that has the barcode
// (lowest code first): its BM and MC; nullopt when there is none.
struct BarcodeOwner {
    QString code;
    QString name;
};
std::optional<BarcodeOwner> barcodeOwner(db::Database& db, const QString& table, const QString& goodsCode,
                                         const QString& barcode);

// Called when a barcode is typed into the goods row `goodsCode` of `table`.
// When another goods item has the barcode already, the user is asked
// whether it is right; No (or nobody to ask) returns true: the barcode must
// not be stored. Otherwise a 13-character barcode is looked up in the
// barcode library at `libraryPath`; when listed, its row goes to
// `libraryRow` and true is returned: the caller fills the goods row from it
// (every column of the same name, the barcode included) instead of storing
// the barcode itself. Library errors are silent (false).
bool checkGoodsBarcode(db::Database& db, const QString& table, const QString& goodsCode, const QString& barcode,
                       Interaction* ui, const QString& libraryPath = {}, QVariantMap* libraryRow = nullptr);

} // namespace lc
