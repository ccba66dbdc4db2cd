/*
 * Moves the link and window settings between the JK section of the ini file and an
 * ExchangeSettings value. load fills all fields at once, while saving is split in two:
 * saveWindowState and saveLink write different keys, so neither touches what the other keeps. The
 * flag PasswordInKeyring ties saveLink to load, as it tells where the password was put. The
 * password store is a shared pointer that is set once and handed out again; the methods here take
 * theirs as a parameter.
 */
#include "interchange/ExchangeSettings.h"

#include "core/Passwords.h"
#include "platform/IniFile.h"
#include "platform/Keyring.h"

#include <QDir>
#include <QFile>

namespace lc::interchange {

namespace {
const QString Section = QStringLiteral("JK");
const QString KeyringSet = QStringLiteral("JK");
PasswordStore* g_passwords = nullptr;

// The keyring entry of a link: one per server, database and user.
QString keyringLogin(const ExchangeSettings& s)
{
    // Server and database are trimmed because saveLink writes them trimmed, so a later load builds
    // the same key. User "u1", server " hq " and database "main" give "u1@hq/main".
    return s.user + u'@' + s.server.trimmed() + u'/' + s.dbName.trimmed();
}
} // namespace

void setPasswordStore(PasswordStore* passwords)
{
    g_passwords = passwords;
}

PasswordStore* passwordStore()
{
    return g_passwords;
}

ExchangeSettings ExchangeSettings::load(const IniFile& ini, PasswordStore* passwords, const QString& backupDir,
                                        const QString& defaultWarehouse)
{
    ExchangeSettings s;
    const QDir dir(backupDir);
    // With no stored name, File2 and File4 both fall back to BaseData.db in the backup folder.
    // File3 carries the warehouse: "01" gives BusinessData01.db.
    s.file2 = ini.readString(Section, QStringLiteral("File2"), dir.filePath(baseFileName()));
    s.file3 = ini.readString(Section, QStringLiteral("File3"), dir.filePath(businessFileName(defaultWarehouse)));
    s.file4 = ini.readString(Section, QStringLiteral("File4"), dir.filePath(baseFileName()));
    s.wldwImport = ini.readBool(Section, QStringLiteral("wldw_import"), true);
    s.wldwExport = ini.readBool(Section, QStringLiteral("wldw_export"), true);
    s.tjdImport = ini.readBool(Section, QStringLiteral("tjd_import"), true);
    s.tjdExport = ini.readBool(Section, QStringLiteral("tjd_export"), true);
    s.activePageIndex = ini.readInteger(Section, QStringLiteral("ActivePageIndex"), 0);
    s.server = ini.readString(Section, QStringLiteral("Server"));
    s.user = ini.readString(Section, QStringLiteral("User"));
    s.dbName = ini.readString(Section, QStringLiteral("Dbname"));
    // Server, user and database must be read before this point, since the keyring key is built
    // from them. With the flag at 1 but no usable keyring, or no entry in it, the password stays
    // empty.
    if (ini.readInteger(Section, QStringLiteral("PasswordInKeyring"), 0) == 1) {
        if (passwords && passwords->available())
            s.password = passwords->lookup(KeyringSet, keyringLogin(s)).value_or(QString());
    } else {
        s.password = scrambleText(ini.readString(Section, QStringLiteral("Password")));
    }
    return s;
}

void ExchangeSettings::saveWindowState(IniFile& ini) const
{
    ini.writeString(Section, QStringLiteral("File2"), file2);
    ini.writeString(Section, QStringLiteral("File3"), file3);
    ini.writeString(Section, QStringLiteral("File4"), file4);
    ini.writeBool(Section, QStringLiteral("wldw_import"), wldwImport);
    ini.writeBool(Section, QStringLiteral("wldw_export"), wldwExport);
    ini.writeBool(Section, QStringLiteral("tjd_import"), tjdImport);
    ini.writeBool(Section, QStringLiteral("tjd_export"), tjdExport);
    ini.writeInteger(Section, QStringLiteral("ActivePageIndex"), activePageIndex);
}

void ExchangeSettings::saveLink(IniFile& ini, PasswordStore* passwords) const
{
    ini.writeString(Section, QStringLiteral("Server"), server.trimmed());
    ini.writeString(Section, QStringLiteral("User"), user);
    ini.writeString(Section, QStringLiteral("Dbname"), dbName.trimmed());
    // The text in the ini file is blanked only once the keyring has taken the password; if storing
    // fails, the else branch keeps it in the file.
    if (passwords && passwords->available() && passwords->store(KeyringSet, keyringLogin(*this), password)) {
        ini.writeString(Section, QStringLiteral("Password"), QString());
        ini.writeInteger(Section, QStringLiteral("PasswordInKeyring"), 1);
    } else {
        ini.writeString(Section, QStringLiteral("Password"), scrambleText(password));
        // Must go back to 0, or load would ask the keyring and ignore the text just written.
        ini.writeInteger(Section, QStringLiteral("PasswordInKeyring"), 0);
        // The scrambling hides the password from a glance only.
        QFile::setPermissions(ini.path(), QFile::ReadOwner | QFile::WriteOwner);
    }
}

} // namespace lc::interchange
