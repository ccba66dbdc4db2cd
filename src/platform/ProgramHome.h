#pragma once

#include <QString>
#include <QStringList>

namespace lc {

// The program folder of a station: Default.ini, PrintFormat.ini, the
// registry data/zt.db, the SQLite account sets under DATA/, the seed files
// under ShareDATA/, the print-format folders and Sound/. It defaults to a
// per-user data folder and is chosen by --home DIR or LANCHUAN_HOME.
class ProgramHome {
public:
    explicit ProgramHome(const QString& root);

    // --home DIR (or --home=DIR) from the arguments, else LANCHUAN_HOME, else
    // the per-user data folder.
    static QString resolveRoot(const QStringList& arguments);
    // Where the data shipped with the program lives: LANCHUAN_DATA, else
    // share/lanchuan/data beside the installed program, else the source tree.
    static QString shippedDataDir();

    QString root() const { return m_root; }
    QString path(const QString& relative) const;
    QString defaultIni() const { return path(QStringLiteral("Default.ini")); }
    QString printFormatIni() const { return path(QStringLiteral("PrintFormat.ini")); }
    QString registryPath() const { return path(QStringLiteral("data/zt.db")); }
    QString accountSetDir() const { return path(QStringLiteral("DATA")); }
    QString shareDataDir() const { return path(QStringLiteral("ShareDATA")); }
    QString backupDir() const { return path(QStringLiteral("backup")); }
    QString soundDir() const { return path(QStringLiteral("Sound")); }

    // Creates the folders and copies every shipped file that the home does
    // not have yet (files the station changed are kept). The schema folder is
    // not copied: the registry is generated from it (Registry::ensure).
    // Throws std::runtime_error when the home cannot be written.
    void fill(const QString& shippedDir) const;

private:
    QString m_root;
};

} // namespace lc
