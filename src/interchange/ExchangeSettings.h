#pragma once

#include <QString>

namespace lc {

class IniFile;
class PasswordStore;

namespace interchange {

// The station's interchange settings, Default.ini section JK: the three
// exchange files, the four "also ..." ticks, the last page, the head-office
// database of the direct link. The link's password never lies in the file as
// typed: it goes to the desktop keyring when there is one, else it is kept
// scrambled in a file readable by its owner only.
struct ExchangeSettings {
    QString file2; // head office: base-data export file
    QString file3; // store: business-data export file
    QString file4; // store: base-data file to receive
    bool wldwImport = true; // head office: also receive new partners and cards
    bool wldwExport = true; // store: also export or upload new partners and cards
    bool tjdImport = true;  // store: also receive or download price-adjustment bills
    bool tjdExport = true;  // head office: also export price-adjustment bills
    int activePageIndex = 0;
    QString server;   // "host[,port]", or a company code of the address service
    QString user;     // empty: the station's own operating-system login
    QString password;
    QString dbName;

    // Reads the section; `backupDir` and `defaultWarehouse` give the
    // default file names.
    static ExchangeSettings load(const IniFile& ini, PasswordStore* passwords, const QString& backupDir,
                                 const QString& defaultWarehouse);
    // What the window writes when it closes: files, ticks, page.
    void saveWindowState(IniFile& ini) const;
    // What the set-up dialog writes: server, user, password, database.
    void saveLink(IniFile& ini, PasswordStore* passwords) const;

    static QString baseFileName() { return QStringLiteral("BaseData.db"); }
    static QString businessFileName(const QString& defaultWarehouse)
    {
        return QStringLiteral("BusinessData") + defaultWarehouse + QStringLiteral(".db");
    }
};

// The keyring the station keeps the link's password in (none: Default.ini,
// scrambled). Set by the program at start-up; not owned.
void setPasswordStore(PasswordStore* passwords);
PasswordStore* passwordStore();

} // namespace interchange
} // namespace lc
