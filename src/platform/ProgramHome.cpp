/*
 * Settles which folder a station works in and where the shipped data lies, and fills the first
 * from the second. The two static lookups go from explicit choices to defaults, and their results
 * are meant for the constructor and fill(). Paths inside the home are built by path() from the one
 * stored root.
 */
#include "platform/ProgramHome.h"

#include "lanchuan_config.h"
#include "platform/SafeWrite.h"
#include "platform/IoFailure.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <stdexcept>

namespace lc {

// Made absolute at once, so a later change of the working directory does not move the home.
ProgramHome::ProgramHome(const QString& root) : m_root(QDir(root).absolutePath()) {}

QString ProgramHome::resolveRoot(const QStringList& arguments)
{
    // Starts at 1 to pass over the program name. The first match wins; a final "--home" without a
    // value is ignored and the environment is tried next.
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (a == QLatin1String("--home") && i + 1 < arguments.size())
            return arguments[i + 1];
        // 7 is the length of "--home=", so "--home=/srv/a" gives "/srv/a".
        if (a.startsWith(QLatin1String("--home=")))
            return a.mid(7);
    }
    const QString env = qEnvironmentVariable("LANCHUAN_HOME");
    if (!env.isEmpty())
        return env;
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/lanchuan");
}

QString ProgramHome::shippedDataDir()
{
    const QString env = qEnvironmentVariable("LANCHUAN_DATA");
    if (!env.isEmpty())
        return env;
    // applicationDirPath() needs an application object. The schema folder marks a real data
    // folder; without it the source tree's is used.
    if (QCoreApplication::instance()) {
        const QString installed =
            QCoreApplication::applicationDirPath() + QStringLiteral("/../share/lanchuan/data");
        if (QFileInfo::exists(installed + QStringLiteral("/schema")))
            return QDir(installed).absolutePath();
    }
    return QStringLiteral(LANCHUAN_SOURCE_DATA_DIR);
}

QString ProgramHome::path(const QString& relative) const
{
    return m_root + u'/' + relative;
}

// Can be run again: existing files are skipped, so after an exception the next run goes on with
// what is still absent.
void ProgramHome::fill(const QString& shippedDir) const
{
    QDir root(m_root);
    for (const char* sub : {"data", "DATA", "ShareDATA", "backup", "PrintFormatDJ", "PrintFormatBB", "Sound"}) {
        if (!root.mkpath(QLatin1String(sub)))
            throw std::runtime_error(QStringLiteral("无法创建目录%1").arg(path(QLatin1String(sub))).toStdString());
    }
    const QDir src(shippedDir);
    if (!src.exists())
        throw std::runtime_error(QStringLiteral("找不到程序数据目录%1").arg(shippedDir).toStdString());
    QDirIterator it(shippedDir, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString rel = src.relativeFilePath(file);
        // Tested on the relative path, so only a README at the top is left out; "Sound/README"
        // would be copied.
        if (rel.startsWith(QLatin1String("schema/")) || rel.startsWith(QLatin1String("README")))
            continue;
        const QString target = path(rel);
        if (QFileInfo::exists(target))
            continue;
        root.mkpath(QFileInfo(target).path());
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly))
            throw std::runtime_error(QStringLiteral("无法读取%1：%2").arg(file, fileFailureText(in)).toStdString());
        const QByteArray bytes = in.readAll();
        // readAll() returns what it got before an error. Without this check a cut-off copy would
        // be written, and later runs would keep it as an existing file.
        if (in.error() != QFileDevice::NoError)
            throw std::runtime_error(QStringLiteral("无法读取%1：%2").arg(file, fileFailureText(in)).toStdString());
        // A false return, meaning the target appeared in the meantime, is ignored: that file is
        // kept.
        try {
            // The copy gets the umask's mode: a read-only shipped file becomes the user's to change.
            writeNewFileSafely(target, bytes);
        } catch (const SafeWriteError& e) {
            throw std::runtime_error(QStringLiteral("无法复制%1到%2：%3").arg(file, target, e.reason()).toStdString());
        }
    }
}

} // namespace lc
