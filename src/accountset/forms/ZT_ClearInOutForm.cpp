/*
 * Two dialogs that let the user tick tables and run a long job on them, one clearing the tables
 * and one copying them to or from files, plus a function that runs the backup window modally. Each
 * constructor reads its table list into a TableChoice and gives that to a panel; Start takes the
 * ticked tables from it and hands them to DataClearing or TableTransfer. The job reports through a
 * callback made by ProgressShown, which drives the bar and the wait cursor. Clearing also receives
 * a callback that offers a backup.
 */
#include "accountset/forms/ZT_ClearInOutForm.h"

#include "accountset/forms/TableChoicePanel.h"
#include "accountset/forms/ZT_BackupForm.h"
#include "accountset/forms/DialogButton.h"
#include "core/DataModule.h"
#include "core/Interaction.h"
#include "core/WindowRegistry.h"
#include "core/forms/FormHelpers.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <memory>

namespace lc::accountset {

namespace {

// The import and export window reads this entry when it opens and writes it when it closes, so
// both sides must use the same section and key.
const QString kSection = QStringLiteral("Public");
const QString kFolderKey = QStringLiteral("InOutPath");


// Lists the category types in the order of tableCategories(), leaving out type 9 unless withSystem
// is set. Types 1, 2 and 9 would give 1 and 2 for clearing, which passes false, and all three for
// import and export.
QList<int> categoryTypes(bool withSystem)
{
    QList<int> types;
    for (const TableCategory& c : tableCategories())
        if (withSystem || c.type != 9)
            types << c.type;
    return types;
}

// Runs in the initialiser lists of both dialogs, so a database error is reported before the window
// is built. The empty list returned then lets the window open with no tables to tick instead of
// the constructor throwing.
QList<DictionaryTable> tablesOrNone(TFormDM& dm, TableListKind kind, Interaction& ui)
{
    try {
        return listDictionaryTables(dm.main(), kind);
    } catch (const db::DbError& e) {
        ui.message(QStringLiteral("提示"), e.message(), MsgIcon::Warning);
        return {};
    }
}

// The progress bar of a run; the hour-glass shows from the first step (the
// questions are answered by then) until the run ends.
class ProgressShown {
public:
    explicit ProgressShown(QProgressBar* bar) : m_bar(bar) { bar->setValue(0); }
    ~ProgressShown()
    {
        // Override cursors are stacked, so one is taken off only if step() put one on. A run that
        // ends before its first step leaves the cursor alone.
        if (m_busy)
            QApplication::restoreOverrideCursor();
    }
    // The callback holds a pointer to this object, so the object must outlive the run. The callers
    // keep it as a local variable until the job returns.
    std::function<void(int, int)> step()
    {
        return [this](int done, int total) {
            if (!m_busy) {
                m_busy = true;
                QApplication::setOverrideCursor(Qt::WaitCursor);
            }
            // The maximum goes first because QProgressBar ignores a value above it: with the
            // maximum still at 100, step 150 of 200 would be dropped. At least 1 is used because a
            // range of 0 to 0 turns the bar into a busy indicator, so a total of 0 shows as 0 of
            // 1.
            m_bar->setMaximum(qMax(1, total));
            m_bar->setValue(done);
            // Lets the bar repaint during the run. User input is held back in the queue, since a
            // click on Start handled here would begin a second run inside the first.
            QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        };
    }

private:
    QProgressBar* m_bar;
    bool m_busy = false;
};

} // namespace

// The result comes from the BackupFile property, not from how the dialog was closed. A window that
// never set it yields an empty string and so false, as do a missing registry entry and a window
// that is not a QDialog.
bool runBackupWindow(const WindowRegistry& registry, TFormDM& dm, Interaction& ui, QWidget* parent)
{
    const WindowRegistry::Entry* entry = registry.window(QStringLiteral("TFormZT_Backup"));
    if (!entry) {
        ui.message(QStringLiteral("提示"), QStringLiteral("数据备份窗口不可用！"), MsgIcon::Warning);
        return false;
    }
    WindowRequest request;
    request.dm = &dm;
    request.ui = &ui;
    request.parent = parent;
    // The window is owned here although it may also have a parent; a deleted child leaves its
    // parent's list, so it is not deleted twice. It has to live past exec() for the property to be
    // read.
    std::unique_ptr<QWidget> window(entry->factory(request));
    auto* dialog = qobject_cast<QDialog*>(window.get());
    if (!dialog)
        return false;
    // Once the backup is written the window closes and the caller goes on.
    if (auto* backup = qobject_cast<TFormZT_Backup*>(dialog))
        backup->setCloseAfterBackup(true);
    dialog->exec();
    return !dialog->property("BackupFile").toString().isEmpty();
}

// --- clearing ----------------------------------------------------------------------------

TFormZT_Clear::TFormZT_Clear(TFormDM& dm, Interaction& ui, QWidget* parent)
    : QDialog(parent), m_clearing(dm.main(), dm.state(), ui),
      m_choice(tablesOrNone(dm, TableListKind::Clearing, ui))
{
    setObjectName(QStringLiteral("FormZT_Clear"));
    setWindowTitle(QStringLiteral("账套数据清理"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // dm and ui are captured by reference and must outlive this window. The registry is searched
    // on each offer, not now.
    m_backupOffer = [this, &dm, &ui] { return runBackupWindow(WindowRegistry::global(), dm, ui, this); };

    m_panel = new TableChoicePanel(m_choice, categoryTypes(false), this);
    // Category ticks are routed through DataClearing, which gets the whole choice along with the
    // category. The import and export window sets no such handler.
    m_panel->setCategoryHandler([this](int type, bool ticked) { m_clearing.categoryClicked(m_choice, type, ticked); });
    auto* hint = new QLabel(QStringLiteral("    清理将删除所选表中的全部数据，账套启用后不能再清理。清理之前请先备份数据。"), this);
    hint->setWordWrap(true);

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setValue(0);
    btnDeleteGoods = dialogButton(this, QStringLiteral("删除未启用且未在业务单据中使用的商品资料"), QStringLiteral("btnDeleteGoods"));
    btnStart = dialogButton(this, QStringLiteral("开始[&K]"), QStringLiteral("btnStart"));
    auto* exit = dialogButton(this, QStringLiteral("退出[&E]"), QStringLiteral("btnExit"));
    connect(btnDeleteGoods, &QPushButton::clicked, this, &TFormZT_Clear::btnDeleteGoodsClick);
    connect(btnStart, &QPushButton::clicked, this, [this] { btnStartClick(); });
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnDeleteGoods);
    buttons->addStretch();
    buttons->addWidget(btnStart);
    buttons->addWidget(exit);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_panel, 1);
    layout->addWidget(hint);
    layout->addWidget(ProgressBar1);
    layout->addLayout(buttons);
    resize(640, 520);
}

TFormZT_Clear::~TFormZT_Clear() = default;

// The backup offer is passed along, not called here, so clear() decides when it is made. progress
// stays alive until clear() returns, and its destructor then restores the cursor.
bool TFormZT_Clear::btnStartClick()
{
    ProgressShown progress(ProgressBar1);
    return m_clearing.clear(m_choice.tickedTables(), m_backupOffer, progress.step());
}

void TFormZT_Clear::btnDeleteGoodsClick()
{
    m_clearing.deleteUnusedGoods();
}

// --- import and export ---------------------------------------------------------------------

TFormZT_InOut::TFormZT_InOut(TFormDM& dm, Interaction& ui, QWidget* parent)
    : QDialog(parent), m_dm(dm), m_transfer(dm.main(), dm.state(), ui),
      m_choice(tablesOrNone(dm, TableListKind::Transfer, ui))
{
    setObjectName(QStringLiteral("FormZT_InOut"));
    setWindowTitle(QStringLiteral("数据导入导出"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    m_panel = new TableChoicePanel(m_choice, categoryTypes(true), this);

    Edit_Path = new QLineEdit(dm.defaultIni().readString(kSection, kFolderKey, dm.home().backupDir()), this);
    Edit_Path->setObjectName(QStringLiteral("Edit_Path"));
    auto* browse = dialogButton(this, QStringLiteral("…"), QStringLiteral("btnBrowse"));
    browse->setFixedWidth(36);
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString typed = Edit_Path->text().trimmed();
        // A typed folder that does not exist is not used as the starting point; browsing then
        // begins in the backup folder.
        const QString start = !typed.isEmpty() && QDir(typed).exists() ? typed : m_dm.home().backupDir();
        const QString dir = QFileDialog::getExistingDirectory(this, QStringLiteral("选择文件存放位置"), start);
        if (!dir.isEmpty())
            Edit_Path->setText(QDir::toNativeSeparators(dir));
    });
    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(new QLabel(QStringLiteral("文件存放位置："), this));
    pathRow->addWidget(Edit_Path, 1);
    pathRow->addWidget(browse);

    // Each radio button gets its caption's index as id, and btnStartClick casts that id straight
    // to the enum. The captions must therefore follow the enum's values: a new one put in the
    // middle would shift the meaning of those after it. checked must be one of these ids, as
    // button() returns null for any other.
    const auto radioGroup = [this](const QString& title, const QStringList& captions, int checked, QButtonGroup*& group) {
        auto* box = new QGroupBox(title, this);
        auto* column = new QVBoxLayout(box);
        group = new QButtonGroup(box);
        for (int i = 0; i < captions.size(); ++i) {
            auto* radio = new QRadioButton(captions[i], box);
            group->addButton(radio, i);
            column->addWidget(radio);
        }
        group->button(checked)->setChecked(true);
        return box;
    };
    auto* types = radioGroup(QStringLiteral("文件类型"),
                             {QStringLiteral("DBF 文件(dBASE)"), QStringLiteral("XLS 文件(Excel)"),
                              QStringLiteral("Dat 文件(文本表)")},
                             int(TransferFileType::Dat), RadioGroup1);
    // Export is preselected, so pressing Start without touching the choices does not import
    // anything.
    auto* operations = radioGroup(QStringLiteral("操作类型"),
                                  {QStringLiteral("导入(添加)"), QStringLiteral("导入(替换)"), QStringLiteral("导出")},
                                  int(TransferOperation::Export), RadioGroup2);
    auto* choices = new QHBoxLayout;
    choices->addWidget(types, 1);
    choices->addWidget(operations, 1);

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setValue(0);
    // The transfer counts rows: the bar says how many of how many.
    ProgressBar1->setFormat(QStringLiteral("%v/%m"));
    btnStart = dialogButton(this, QStringLiteral("开始[&K]"), QStringLiteral("btnStart"));
    auto* exit = dialogButton(this, QStringLiteral("退出[&E]"), QStringLiteral("btnExit"));
    connect(btnStart, &QPushButton::clicked, this, [this] { btnStartClick(); });
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnStart);
    buttons->addWidget(exit);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_panel, 1);
    layout->addLayout(pathRow);
    layout->addLayout(choices);
    layout->addWidget(ProgressBar1);
    layout->addLayout(buttons);
    resize(640, 600);
}

TFormZT_InOut::~TFormZT_InOut() = default;

bool TFormZT_InOut::btnStartClick()
{
    ProgressShown progress(ProgressBar1);
    // The edit may show native separators, so they are turned back into forward slashes first. One
    // button of each group is checked from the start and the groups are exclusive, so checkedId()
    // is not -1 here.
    return m_transfer.run(QDir::fromNativeSeparators(Edit_Path->text().trimmed()),
                          TransferFileType(RadioGroup1->checkedId()), TransferOperation(RadioGroup2->checkedId()),
                          m_choice.tickedTables(), progress.step());
}

// Keeps the folder however the window is closed, even if no transfer was run. A failed write is
// passed over without a message, and closing goes on.
void TFormZT_InOut::done(int result)
{
    try {
        m_dm.defaultIni().writeString(kSection, kFolderKey, Edit_Path->text().trimmed());
    } catch (const std::exception&) {
        // A settings file that cannot be written loses only the folder.
    }
    QDialog::done(result);
}

} // namespace lc::accountset
