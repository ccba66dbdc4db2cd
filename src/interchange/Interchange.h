#pragma once

#include "interchange/ExchangeFiles.h"

#include <QDate>
#include <QStringList>

namespace lc {

class IniFile;
class Interaction;
struct LoginState;

namespace interchange {

struct ExchangeSettings;

// The transfers of the interchange window, each reporting what it moved in
// memo() (cleared when a transfer starts) and its messages through the
// interaction. Every transfer needs the menu right of "数据接口".
//
// - exportBase (head office): the ticked base tables, whole, into a new
//   exchange file; optionally the approved price-adjustment bills of the
//   last seven days with their lines.
// - exportBusiness (store): every approved bill of the date range of each
//   ticked business table, with its lines and settlement lines as the
//   table's flag says; optionally the partners registered and the member
//   cards issued in the range.
// - upload (store): the same bills, through a scratch exchange file, merged
//   straight into the head office's database by StoreMerge.
// - receiveBase / downloadBase (store): each ticked base table replaced,
//   one transaction per table, from a file or from the head office. A user
//   limited to some warehouses replaces only the rows of those warehouses
//   (and the rows for all warehouses, "%") of a table with a CKBM column.
//   Price-adjustment bills the store lacks are added with their lines.
// - receiveStores (head office): each ticked store's upload file merged by
//   StoreMerge, every store in its own transaction; "接收成功！" only when
//   every store merged, else a warning naming the stores that failed.
//
// Each exchange file is marked with its kind (markExchangeFile). A receipt
// refuses a file of the other kind, an empty one, or one holding none of the
// ticked tables, before anything changes: a store's upload naming the store
// in the memo, base data at a store in a warning.
class Interchange {
public:
    Interchange(db::Database& main, const LoginState& state, const IniFile& defaultIni, Interaction& ui);

    const QStringList& memo() const { return m_memo; }

    bool exportBase(const QString& file, const QList<CatalogueRow>& tables, bool withPriceBills);
    bool exportBusiness(const QString& file, const QList<CatalogueRow>& tables, const QDate& from, const QDate& to,
                        bool withPartners);
    bool upload(const ExchangeSettings& link, const QList<CatalogueRow>& tables, const QDate& from, const QDate& to,
                bool withPartners);
    bool receiveBase(const QString& file, const QList<CatalogueRow>& tables, bool withPriceBills);
    bool downloadBase(const ExchangeSettings& link, const QList<CatalogueRow>& tables, bool withPriceBills);
    bool receiveStores(const QList<StoreRow>& stores, const QList<CatalogueRow>& tables, bool withPartners);

    // The parts the window's buttons call once a connection is open (tests
    // drive them on any pair of databases).
    bool downloadFrom(db::Database& headOffice, const QList<CatalogueRow>& tables, bool withPriceBills);
    // Writes the business bills of the range into an open, empty exchange file.
    bool writeBusiness(db::Database& file, const QList<CatalogueRow>& tables, const QDate& from, const QDate& to,
                       bool withPartners);
    // Merges a store's bills (an exchange file) into the head office, then
    // the new partners and cards when asked ("同时接收新增往来单位(会员)"),
    // all by StoreMerge in one transaction; its memo lines go to memo().
    // Empty on success, else the reason (nothing of the store stays).
    QString mergeStore(db::Database& source, db::Database& headOffice, const QList<CatalogueRow>& tables,
                       bool withPartners);

private:
    bool allowed();
    void add(const QString& line);
    void addCount(const QString& caption, int count);
    bool checkExportFile(const QString& file);
    bool checkReceiveFile(const QString& file);
    // Why a file is not the kind the receipt takes, or empty (ExchangeFileKind).
    QString fileRefusal(db::Database& file, ExchangeFileKind wanted, const QList<CatalogueRow>& tables,
                        const QString& alsoTaken = {});
    // Replaces one base table from `source`; throws db::DbError.
    int replaceTable(db::Database& source, const QString& table, bool limitToWarehouses);
    // Adds the price-adjustment bills of `source` the store lacks.
    void receivePriceBills(db::Database& source, const QString& condition, const db::Params& params);

    db::Database& m_main;
    const LoginState& m_state;
    const IniFile& m_ini;
    Interaction& m_ui;
    ExchangeConnections m_connections;
    QStringList m_memo;
};

} // namespace interchange
} // namespace lc
