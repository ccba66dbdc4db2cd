#pragma once

#include <QFile>
#include <QFileInfo>
#include <QPair>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace lc::test {

// The text of each page of a PDF file, read back with pdftotext (poppler-utils).
// With LANCHUAN_TEST_KEEP set to a folder, the file is copied there to be looked at.
inline QStringList pdfPages(const QString& path)
{
    const QString keep = qEnvironmentVariable("LANCHUAN_TEST_KEEP");
    if (!keep.isEmpty()) {
        const QString target = keep + u'/' + QFileInfo(path).fileName();
        QFile::remove(target);
        QFile::copy(path, target);
    }
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-enc"), QStringLiteral("UTF-8"),
                                          path, QStringLiteral("-")});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return {};
    QStringList pages = QString::fromUtf8(p.readAllStandardOutput()).split(u'\f');
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// The font lines of pdffonts (name, type, encoding, emb, sub, uni, ...).
inline QStringList pdfFonts(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("pdffonts"), {path});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return {};
    QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    return lines.mid(2); // after the title and the rule
}

// The text with every run of blanks made one space. Qt's PDF writer maps
// some ideographs back to the radical that shares their glyph (日 as U+2F47,
// 页 as U+2EDA); those are read as the ideographs again.
inline QString squeezed(const QString& text)
{
    QString t;
    for (QChar c : text) // Kangxi radicals decompose to their ideographs
        t += c.unicode() >= 0x2F00 && c.unicode() <= 0x2FDF ? c.decomposition() : QString(c);
    static const QList<QPair<char16_t, char16_t>> supplement = {
        {0x2EDA, u'页'}, {0x2EC6, u'角'}, {0x2ED3, u'长'}, {0x2EC5, u'见'}, {0x2EE2, u'马'},
        {0x2EA0, u'民'}, {0x2ED4, u'门'}, {0x2EE9, u'黄'}, {0x2EC8, u'讠'}, {0x2EE5, u'鱼'},
    };
    for (const auto& [from, to] : supplement)
        t.replace(QChar(from), QChar(to));
    return t.simplified();
}

} // namespace lc::test
