#pragma once

#include "core/db/Database.h"
#include "core/schema/SchemaDictionary.h"
#include "interchange/StoreMerge.h"

#include <QList>
#include <QString>

#include <memory>

namespace lc {

class IniFile;
class Interaction;
struct LoginState;

namespace interchange {

struct ExchangeSettings;

// The pages of the interchange window: which site shows them and which
// tables they list.
enum class ExchangePage { StoreReceipt = 0, BaseExport = 1, StoreExport = 2, BaseReceipt = 3 };
bool isHeadOfficePage(ExchangePage page);
// Business pages list the exchanged bill tables, the others the base tables.
bool isBusinessPage(ExchangePage page);

// One row of the table list (GG_TB_ZB).
struct CatalogueRow {
    QString tableName;
    QString displayName;
    QString upDownFlag;
    bool ticked = false;
};

// The table lists of the window, read from the set's dictionary copy
// GG_TB_ZB. Business tables: IsType "2" with an exchange flag. Base tables:
// IsType "1" only: stock rows (IsType "3") belong to each site and never
// travel as base data. Ticks are stored in GG_TB_ZB at once and shared by
// every station of the set.
class ExchangeCatalogue {
public:
    explicit ExchangeCatalogue(db::Database& main) : m_db(main) {}

    // The list of a page in list order. First stores 'F' for an empty tick
    // and copies a non-empty BillName into DisplayName.
    QList<CatalogueRow> rows(bool business);
    void setTicked(const QString& table, bool ticked);
    // The business tables the merge takes, from ticked rows.
    static QVector<ExchangedTable> exchanged(const QList<CatalogueRow>& rows);

private:
    db::Database& m_db;
};

// A store of the head office's grid (BM_CK).
struct StoreRow {
    QString code;
    QString name;      // trimmed
    int level = 0;     // CC
    QString dataFile;  // the store's upload file at the head office
    bool ticked = false;
    // The name as the grid shows it: four blanks per level.
    QString shownName() const { return QString(level * 4, u' ') + name; }
};
QList<StoreRow> loadStores(db::Database& main);
// Stores each non-empty DataFile (the window's close).
void saveStoreFiles(db::Database& main, const QList<StoreRow>& stores);

// The four connection and file operations of the transfers. Each shows its
// own failure message and returns nullptr (or false) then.
class ExchangeConnections {
public:
    ExchangeConnections(db::Database& main, Interaction& ui) : m_main(main), m_ui(ui) {}

    // An exchange file made afresh: an existing file at the path is removed
    // first. "创建数据库失败！原因：" + the reason.
    std::unique_ptr<db::Database> createFile(const QString& path);
    // An existing exchange file. "数据库链接失败！原因：" + the reason (also
    // for a file that is no exchange file).
    std::unique_ptr<db::Database> openFile(const QString& path);
    // Creates one table in a file from the set's dictionary, with the extra
    // line columns the set's table has. "创建" + table + "失败！原因：" + reason + "。"
    bool createTable(db::Database& file, const QString& table);
    // The head office's database over the direct link (section JK of the
    // settings): the server name may be a company code of the address
    // service; the password follows the set's login rules for the user id;
    // an empty user connects as the station's operating-system login.
    std::unique_ptr<db::Database> connectHeadOffice(const ExchangeSettings& settings, const LoginState& state,
                                                    const IniFile& defaultIni);

private:
    db::Database& m_main;
    Interaction& m_ui;
    std::unique_ptr<schema::SchemaDictionary> m_dictionary;
};

// What an exchange file holds. Every exchange file the program makes is
// marked with its kind (markExchangeFile: the SQLite header's application
// id); a file made before the mark is told by its tables, as the receiving
// set's catalogue lists them: a store's bill tables make it business data,
// other base tables than the partners and member cards (which a store's file
// may carry) base data. A file of neither (no tables at all, a zero-length
// file) is Empty; one that holds only tables either kind may carry (price
// bills, partners, cards) or none the catalogue lists is Either.
enum class ExchangeFileKind { Empty, Business, Base, Either };
void markExchangeFile(db::Database& file, ExchangeFileKind kind);
ExchangeFileKind exchangeFileKind(db::Database& main, db::Database& file);

// The row copy of every transfer: the columns both tables have, read from
// `source` by "select <columns> from <table>" + `condition` and written to
// the same table of `target` in bulk. No value is converted or renumbered.
// Returns the number of rows copied.
int copyRows(db::Database& source, db::Database& target, const QString& table, const QString& condition = {},
             const db::Params& params = {});

} // namespace interchange
} // namespace lc
