/*
 * Builds the about box in its constructor: a title taken from the branding, the version, the lines
 * from aboutLines and an OK button that closes it. The version text comes from programVersion,
 * which other code can call too.
 */
#include "shell/AboutForm.h"

#include "core/DataModule.h"
#include "core/HelpPages.h"
#include "core/Settings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace lc::shell {

QString programVersion()
{
    // The one version the program shows: the window titles' (and the
    // database stamp's) "Ver24.0312" without its "Ver".
    QString v = QLatin1String(kProgramVersion);
    // The prefix is matched with its case and cut at the start only: "Ver24.0312" gives "24.0312",
    // while a text without it is returned whole.
    if (v.startsWith(QLatin1String("Ver")))
        v.remove(0, 3);
    return v;
}

TFormAbout::TFormAbout(TFormDM& dm, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormAbout"));
    setWindowTitle(QStringLiteral("关于本软件"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(10);
    auto* title = new QLabel(dm.branding().applicationTitle(), this);
    title->setObjectName(QStringLiteral("LabelTitle"));
    QFont f = title->font();
    // Scaled from the label's own font, so the title follows the desktop's size: 10 points become
    // 16.
    f.setPointSizeF(f.pointSizeF() * 1.6);
    f.setBold(true);
    title->setFont(f);
    layout->addWidget(title);
    auto* version = new QLabel(aboutVersionText(programVersion()), this);
    version->setObjectName(QStringLiteral("LabelVersion"));
    layout->addWidget(version);
    // The labels have the dialog as parent, which deletes them with it.
    for (const QString& line : aboutLines())
        layout->addWidget(new QLabel(line, this));
    auto* ok = new QPushButton(QStringLiteral("确定[&O]"), this);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(ok);
    layout->addLayout(row);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

} // namespace lc::shell
