#pragma once
// Paged master-data lists and their search bars: the page size a station
// keeps per window, page counting and navigation, the page query, and the
// search conditions of the partner and goods lists (bound parameters only).

#include "core/db/Database.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace lc {

struct LoginState;
class IniFile;
class RecordSet;

// A WHERE fragment with its bound values, in placeholder order.
struct SqlCondition {
    QString text;
    db::Params params;

    bool isEmpty() const { return text.isEmpty(); }
    // this " and " other; either side may be empty. Each side is bracketed.
    SqlCondition operator&&(const SqlCondition& other) const;
};

// The list windows whose page size the account set can cap, numbered as
// the entries of LoginState::pageSizes (1-based).
enum class PagedListKind {
    GoodsInput = 1,
    GoodsPicker = 2,
    PartnerInput = 3,
    PartnerPicker = 4,
    Members = 5,
    MemberCards = 6,
    SmsSending = 7,
};

// The page size to use: with forced paging a size of 0 or one above the
// limit becomes the limit (a limit of 0 or less forces nothing).
int effectivePageSize(int stored, bool forcePaging, int limit);
// Reads "PageSize" of the window's section of Default.ini (0 = no paging,
// negative values read as 0; `defaultSize` when the window has none) and
// applies the account set's forced paging.
int loadPageSize(const IniFile& defaultIni, const QString& windowName, const LoginState& login,
                 PagedListKind kind, int defaultSize = 0);

// The page size of a long list window that has none stored yet.
inline constexpr int DefaultListPageSize = 200;
// A list without paging is read in steps of this many rows as it is
// scrolled; it holds every row once all are read (export and print read
// them all).
inline constexpr int LazyListStep = 500;
void savePageSize(IniFile& defaultIni, const QString& windowName, int pageSize);

struct PageState {
    int pageSize = 0; // 0 = the whole list
    int pageNo = 1;   // 1-based
    int pageCount = 0;
    qint64 recordCount = 0;
    // The list is still being counted (openPagedRecordSetCountingApart):
    // pageCount and recordCount are not known yet, and pageFull says
    // whether the page holds pageSize rows, so that a next page may follow.
    bool countPending = false;
    bool pageFull = false;
};

// Whole pages, rounded up; 0 when pageSize <= 0 or there are no records.
int pageCountFor(qint64 records, int pageSize);

enum class PageMove { First, Prior, Next, Last };
// The page number after a pager button; never below 1, never beyond the
// last page. While the count is pending: the next page only after a full
// one, and the last page is not known (stays where it is).
int movedPage(const PageState& state, PageMove move);

// What the pager shows: the four buttons and the page label. While the
// count is pending the label has no totals ("第1页 共?页 记录总数：?"), 下页
// is enabled after a full page only and 尾页 not at all.
struct PagerView {
    bool firstEnabled = false;
    bool priorEnabled = false;
    bool nextEnabled = false;
    bool lastEnabled = false;
    bool labelVisible = false;
    QString labelText;
};
PagerView pagerView(const PageState& state);

// One page of a table in key order. table, keyField and fields are
// identifiers from the caller's fixed lists (checked; "*" allowed as the
// whole field list).
struct PagedQuery {
    QString table;
    QString keyField;
    QStringList fields; // empty = "*"
    SqlCondition where;
};

// The select of page state.pageNo (the whole list when pageSize is 0).
QString pageSql(const db::Dialect& dialect, const PagedQuery& query, const PageState& state);

// Opens the page. An empty page sets pageCount and recordCount to 0; with
// paging and rows present both are counted with the same condition; with
// pageSize 0 and rows present they are left as they were.
db::Query openPagedQuery(db::Database& db, const PagedQuery& query, PageState& state);

// Opens the page in the set, with the counts of openPagedQuery. With paging
// it runs the count and the page, nothing else. Without paging (pageSize
// 0) it runs one statement for the first LazyListStep rows, and the set
// fetches the next ones (those after the last key read) as a view scrolls
// or a sort, filter, locate, export or print needs them; an empty
// list sets the counts to 0. Throws db::DbError.
void openPagedRecordSet(RecordSet& set, db::Database& db, const PagedQuery& query, PageState& state);

// The counts of a page opened before its list was counted, once the count
// arrived: `state` with them (countPending false), or the error that
// stopped the count (`state` then as it was, count still pending).
using PagesCounted = std::function<void(const PageState& state, const db::DbError* error)>;

// openPagedRecordSet for a window that shows page 1 at once and its totals
// when they come: page 1 opens without waiting for the count, which is
// taken apart (db::Database::scalarApart: on a connection of its own while
// this one goes on) and handed to `counted` later on this thread, through
// its event loop, unless the returned read was dropped first (a newer
// query, a closed window). Meanwhile state.countPending is set. A page 1
// holding fewer than pageSize rows is the whole list: its counts are set
// at once, as they are for any other page, a list without paging, or
// where no read can go apart (db::Database::readsApart: inside a
// transaction ...); then nothing is returned and `counted` is not called.
// Throws db::DbError.
[[nodiscard]] std::unique_ptr<db::ApartRead> openPagedRecordSetCountingApart(RecordSet& set, db::Database& db,
                                                                            const PagedQuery& query,
                                                                            PageState& state, PagesCounted counted);

// For tests: sees every statement the paged-list routines run (empty: none).
void setPagedStatementObserver(std::function<void(const QString& sql)> observer);

// Search bars ------------------------------------------------------------

inline const QString AllFieldsLabel = QStringLiteral("全部");

// mode 0 plain partner lists, 1 member-card lists, 2 member lists.
QStringList partnerSearchLabels(int mode);
// mode 1 lists of stock rows with serial numbers, else 0.
QStringList goodsSearchLabels(int mode);

// A case-insensitive "contains" search on the labelled column(s); empty when
// text is empty or the label is unknown. alias, when not empty, is put
// before every column with ".".
SqlCondition partnerFilter(const db::Dialect& dialect, const QString& label, const QString& text,
                           const QString& alias, int mode);
SqlCondition goodsFilter(const db::Dialect& dialect, const QString& label, const QString& text,
                         const QString& alias, int mode);

} // namespace lc
