/*
 * Two dialogs, each with its own Backup object: one writes a backup of the open account set, the
 * other lists the logged backups and deletes or restores them. In the first, the edits start with
 * Backup's proposals, a click passes their text back to it, and the written path is left in a
 * dynamic property for whoever opened the window. In the second, readLog loads the log into m_rows
 * and mirrors it in the grid; the handlers look up m_rows by grid row, so the two must stay in
 * step. A successful delete and any restore attempt that returns are followed by a fresh read of
 * the log.
 */
#include "accountset/forms/ZT_BackupForm.h"
#include "core/db/DbError.h"

#include "accountset/forms/DialogButton.h"
#include "core/DataModule.h"
#include "core/Interaction.h"
#include "core/forms/FormHelpers.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace lc::accountset {

// --- backup ----------------------------------------------------------------------------

TFormZT_Backup::TFormZT_Backup(TFormDM& dm, Interaction& ui, QWidget* parent)
    : QDialog(parent), m_ui(ui), m_backup(dm, ui)
{
    setObjectName(QStringLiteral("FormZT_Backup"));
    setWindowTitle(QStringLiteral("数据备份"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    Edit_FileName = new QLineEdit(m_backup.proposedFileName(), this);
    Edit_FileName->setObjectName(QStringLiteral("Edit_FileName"));
    Edit_Path = new QLineEdit(m_backup.savedFolder(), this);
    Edit_Path->setObjectName(QStringLiteral("Edit_Path"));
    // With no saved folder the edit stays blank and shows the default one as a hint. Placeholder
    // text is not part of text(), so a blank edit reaches the backup as an empty string.
    Edit_Path->setPlaceholderText(QDir::toNativeSeparators(m_backup.defaultFolder()));
    auto* browse = dialogButton(this, QStringLiteral("…"), QStringLiteral("btnBrowse"));
    browse->setMinimumWidth(30);
    connect(browse, &QPushButton::clicked, this, [this] {
        // Browsing starts where the edit points, or in the default folder when it is blank or
        // holds only spaces. Cancelling returns an empty string, which leaves the edit as it was.
        const QString start = Edit_Path->text().trimmed().isEmpty() ? m_backup.defaultFolder() : Edit_Path->text();
        const QString dir = QFileDialog::getExistingDirectory(this, QStringLiteral("选择备份文件存放位置"), start);
        if (!dir.isEmpty())
            Edit_Path->setText(dir);
    });
    auto* defaultHint = new QLabel(QStringLiteral("    系统默认的备份文件存放位置是 ") +
                                       QDir::toNativeSeparators(m_backup.defaultFolder()),
                                   this);
    defaultHint->setWordWrap(true);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("备份文件名称："), Edit_FileName);
    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(Edit_Path, 1);
    pathRow->addWidget(browse);
    form->addRow(QStringLiteral("备份文件存放位置："), pathRow);
    form->addRow(defaultHint);

    btnBackup = dialogButton(this, QStringLiteral("备份[&B]"), QStringLiteral("btnBackup"));
    btnExit = dialogButton(this, QStringLiteral("退出[&E]"), QStringLiteral("btnExit"));
    connect(btnBackup, &QPushButton::clicked, this, [this] { btnBackupClick(); });
    connect(btnExit, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnBackup);
    buttons->addWidget(btnExit);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    setMinimumWidth(520);
    EnterNavigator::install(this);
}

TFormZT_Backup::~TFormZT_Backup() = default;

// Passes both edits to Backup and returns its result. A failed attempt keeps the window open and
// leaves the BackupFile property of an earlier success in place, so the property says that some
// backup was written, not that the last attempt worked.
bool TFormZT_Backup::btnBackupClick()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ok = m_backup.backup(Edit_Path->text(), Edit_FileName->text());
    QApplication::restoreOverrideCursor();
    // The property has to be set before accept() ends a modal run, because the opener reads it as
    // soon as exec() returns.
    if (ok)
        setProperty("BackupFile", m_backup.lastBackupFile()); // read by the windows that offer a backup
    // The backup offered at exit is done: the program goes on closing.
    if (ok && m_closeAfterBackup)
        accept();
    return ok;
}

// Accepting, rejecting and closing by the title bar all come through here, so the folder is kept
// even when no backup was made. The base call comes last: the warning appears while the window is
// still up, and a failed save does not stop it from closing.
void TFormZT_Backup::done(int result)
{
    try {
        m_backup.saveFolder(Edit_Path->text().trimmed());
    } catch (const std::exception& e) {
        // A settings file that cannot be written loses only the folder.
        m_ui.message(QStringLiteral("提示："), QStringLiteral("保存设置失败！原因：") + db::failureText(e),
                     MsgIcon::Warning);
    }
    QDialog::done(result);
}

// --- restore ---------------------------------------------------------------------------

TFormZT_Restore::TFormZT_Restore(TFormDM& dm, Interaction& ui, QWidget* parent)
    : QDialog(parent), m_ui(ui), m_backup(dm, ui)
{
    setObjectName(QStringLiteral("FormZT_Restore"));
    setWindowTitle(QStringLiteral("数据恢复"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    DBGrid1 = new QTableWidget(0, 5, this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setHorizontalHeaderLabels({QStringLiteral("选择"), QStringLiteral("备份时间"), QStringLiteral("备份文件"),
                                        QStringLiteral("机器号"), QStringLiteral("操作员")});
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->verticalHeader()->setVisible(false);
    DBGrid1->setColumnWidth(0, 48);
    DBGrid1->setColumnWidth(1, 130);
    DBGrid1->setColumnWidth(3, 100);
    DBGrid1->setColumnWidth(4, 70);
    DBGrid1->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    // Ticking a row also picks its file for the restore; unticking leaves the edit alone. The last
    // tick wins: ticking row 0 and then row 2 leaves the file of row 2. m_filling shuts out the
    // changes readLog makes, since putting an item into the grid emits itemChanged as well.
    connect(DBGrid1, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (m_filling || item->column() != 0)
            return;
        if (item->checkState() == Qt::Checked && item->row() < m_rows.size())
            Edit_File->setText(m_rows[item->row()].file);
    });
    // A double-click picks the row's file for the restore without needing a tick.
    connect(DBGrid1, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        if (row >= 0 && row < m_rows.size())
            Edit_File->setText(m_rows[row].file);
    });

    Edit_File = new QLineEdit(this);
    Edit_File->setObjectName(QStringLiteral("Edit_File"));
    auto* browse = dialogButton(this, QStringLiteral("浏览..."), QStringLiteral("btnBrowse"));
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString f = fileChooser().openFileName(this, QStringLiteral("选择备份文件"), m_backup.defaultFolder(),
                                                     QStringLiteral("备份文件(*.bak)"));
        if (!f.isEmpty())
            Edit_File->setText(f);
    });
    auto* all = dialogButton(this, QStringLiteral("全选"), QStringLiteral("btnAll"));
    auto* none = dialogButton(this, QStringLiteral("全撤"), QStringLiteral("btnNone"));
    auto* del = dialogButton(this, QStringLiteral("删除备份日志及文件[&D]"), QStringLiteral("btnDelete"));
    auto* restore = dialogButton(this, QStringLiteral("恢复[&H]"), QStringLiteral("btnRestore"));
    auto* exit = dialogButton(this, QStringLiteral("退出[&E]"), QStringLiteral("btnExit"));
    connect(all, &QPushButton::clicked, this, [this] { tickAll(true); });
    connect(none, &QPushButton::clicked, this, [this] { tickAll(false); });
    connect(del, &QPushButton::clicked, this, &TFormZT_Restore::btnDeleteClick);
    connect(restore, &QPushButton::clicked, this, [this] { btnRestoreClick(); });
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);

    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(new QLabel(QStringLiteral("备件文件："), this));
    fileRow->addWidget(Edit_File, 1);
    fileRow->addWidget(browse);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(all);
    buttons->addWidget(none);
    buttons->addWidget(del);
    buttons->addStretch();
    buttons->addWidget(restore);
    buttons->addWidget(exit);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(DBGrid1);
    layout->addLayout(fileRow);
    layout->addLayout(buttons);
    resize(760, 420);
    readLog();
    EnterNavigator::install(this);
}

TFormZT_Restore::~TFormZT_Restore() = default;

// Rebuilds m_rows and the grid together, so ticks do not survive it. Rows are matched by index
// alone: if the grid were sorted by itself, a tick on one row would delete the backup of another.
void TFormZT_Restore::readLog()
{
    m_filling = true;
    DBGrid1->setRowCount(0);
    try {
        m_rows = m_backup.log();
    } catch (const db::DbError& e) {
        // Emptying the list keeps grid and m_rows in step after a failed read; old rows left here
        // would be drawn again below as if they were current.
        m_rows.clear();
        m_ui.message(QStringLiteral("提示："), e.message(), MsgIcon::Warning);
    }
    DBGrid1->setRowCount(int(m_rows.size()));
    for (int r = 0; r < m_rows.size(); ++r) {
        const BackupLogRow& row = m_rows[r];
        auto* tick = new QTableWidgetItem;
        tick->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        tick->setCheckState(Qt::Unchecked);
        DBGrid1->setItem(r, 0, tick);
        DBGrid1->setItem(r, 1, new QTableWidgetItem(row.time.toString(QStringLiteral("yyyy-MM-dd hh:mm"))));
        auto* file = new QTableWidgetItem(QDir::toNativeSeparators(row.file));
        file->setToolTip(file->text());
        DBGrid1->setItem(r, 2, file);
        DBGrid1->setItem(r, 3, new QTableWidgetItem(row.host));
        DBGrid1->setItem(r, 4, new QTableWidgetItem(row.operatorCode));
    }
    m_filling = false;
}

// The change goes through itemChanged just like a user's click, so ticking from code also puts the
// row's file into Edit_File. A row outside the grid has no item and is ignored.
void TFormZT_Restore::setTicked(int row, bool ticked)
{
    if (QTableWidgetItem* item = DBGrid1->item(row, 0))
        item->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
}

void TFormZT_Restore::tickAll(bool ticked)
{
    for (int r = 0; r < DBGrid1->rowCount(); ++r)
        setTicked(r, ticked);
}

// Passes the ticked rows on as log ids, so what Edit_File holds plays no part. With no ticks the
// empty list is passed on too. The log is read again only after deleteBackups returns true;
// otherwise the ticks stay for another try.
void TFormZT_Restore::btnDeleteClick()
{
    QList<qint64> ids;
    for (int r = 0; r < DBGrid1->rowCount() && r < m_rows.size(); ++r)
        if (DBGrid1->item(r, 0)->checkState() == Qt::Checked)
            ids << m_rows[r].id;
    if (m_backup.deleteBackups(ids))
        readLog();
}

bool TFormZT_Restore::btnRestoreClick()
{
    // The question comes from the restore itself: no hour-glass here.
    const bool ok = m_backup.restore(Edit_File->text().trimmed());
    // Once true, this stays true: a successful restore followed by a failed one still counts,
    // because the data was replaced during this window.
    m_restored = m_restored || ok;
    readLog();
    return ok;
}

} // namespace lc::accountset
