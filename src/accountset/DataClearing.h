#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace lc {

class Interaction;
struct LoginState;

namespace db {
class Database;
}

namespace accountset {

// A table of the account set's dictionary copy (GG_TB_ZB), as the clearing
// and transfer windows list it.
struct DictionaryTable {
    QString name;        // TableName
    QString displayName; // DisplayName
    int category = 0;    // IsType
};

// The table categories (IsType) and their captions: 1 基础数据, 2 业务数据,
// 3 库存数据, 4 帐务数据, 6 资产数据, 7 工资数据, 8 期初数据, 9 系统数据.
struct TableCategory {
    int type;
    QString caption;
};
const QList<TableCategory>& tableCategories();
QString categoryCaption(int type);

// Which tables a window lists.
enum class TableListKind {
    Clearing, // every category but 5 (the dictionary copies and system variables)
    Transfer  // every table of the dictionary
};

// The tables of the dictionary copy in category and ID order; only tables
// the database has and whose names are plain identifiers are listed.
QList<DictionaryTable> listDictionaryTables(db::Database& db, TableListKind kind);

// The ticks of a table list: they live only in the window that shows the
// list, every tick clear when it opens.
class TableChoice {
public:
    explicit TableChoice(QList<DictionaryTable> tables = {});
    const QList<DictionaryTable>& tables() const { return m_tables; }
    bool isTicked(int row) const { return m_ticked.value(row); }
    void setTicked(int row, bool ticked);
    // Every table of the category gets the tick.
    void setCategory(int type, bool ticked);
    QStringList tickedTables() const;

private:
    QList<DictionaryTable> m_tables;
    QList<bool> m_ticked;
};

// "账套数据清理" (TFormZT_Clear): empties chosen tables so that a customer can
// start the account set afresh, and deletes disabled goods that nothing uses.
class DataClearing {
public:
    DataClearing(db::Database& main, const LoginState& state, Interaction& ui);

    // Whether the account set is enabled, from the login state or the
    // database (another station may have enabled it meanwhile).
    bool accountSetEnabled();

    // A category box clicked: ticking 基础数据 first warns. Sets the ticks.
    void categoryClicked(TableChoice& choice, int type, bool ticked);

    // "开始[&K]": refused on an enabled account set (before any right check),
    // then the right SJQL, an offered backup (`offerBackup` shows the backup
    // window and returns whether a backup was written), the question, and
    // the tables emptied in ONE transaction with a system-log entry naming
    // them. Table names must be listed for clearing (listDictionaryTables);
    // anything else is refused. `progress` gets (done, total).
    bool clear(const QStringList& tables, const std::function<bool()>& offerBackup,
               const std::function<void(int, int)>& progress = {});

    // "删除未启用且未在业务单据中使用的商品资料": right SJQL, the question,
    // then in one transaction every goods item with QY_FLAG 'F' that no line
    // table (a dictionary table with "_MX" in its name and an SPBM column) and
    // no stock row (KC_KCDTB) names is deleted with its prices, bar codes,
    // labels and pictures. Returns the number deleted, -1 when stopped.
    int deleteUnusedGoods();

    // The tables whose SPBM marks a goods item as used.
    QStringList goodsUseTables();

private:
    db::Database& m_db;
    const LoginState& m_state;
    Interaction& m_ui;
};

} // namespace accountset
} // namespace lc
