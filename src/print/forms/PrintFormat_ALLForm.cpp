/*
 * Lets a user choose, edit and store the print format of one bill or report kind, and holds the
 * shared routine that opens a format file in its designer. openPrintFormatSetup checks the kind
 * code and the user's right, then runs the dialog modally. The dialog fills its widgets from a
 * PrintFormatSetup, takeEdits copies them back, and done stores the result once as the window
 * closes. designFormatFile chooses by file name between the template editor and a receipt designer
 * callback, which must be installed beforehand.
 */
#include "print/forms/PrintFormat_ALLForm.h"

#include "core/DataModule.h"
#include "core/Interaction.h"
#include "core/db/DbError.h"
#include "core/forms/FormHelpers.h"
#include "print/forms/ReportDesignerForm.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace lc::print {

namespace {

// The one opener shared by the whole program, created empty on first use. While it is empty,
// designFormatFile reports that the receipt designer is not available.
ReceiptDesignerOpener& receiptOpener()
{
    static ReceiptDesignerOpener opener;
    return opener;
}

} // namespace

// Replaces the opener set before; an empty function switches receipt design off again.
void setReceiptDesignerOpener(ReceiptDesignerOpener opener)
{
    receiptOpener() = std::move(opener);
}

// Two semicolons separate the entries of a Qt file filter, so bills offer two file types and
// reports one.
QString formatFileFilter(FormatKind kind)
{
    QString filter = QStringLiteral("打印模板文件 (*%1)").arg(QLatin1String(TemplateExtension));
    if (kind == FormatKind::Bill)
        filter += QStringLiteral(";;小票打印格式文件 (*.jcf)");
    return filter;
}

void designFormatFile(QWidget* parent, Interaction& ui, const QString& fullName, const QString& path)
{
    if (path.trimmed().isEmpty())
        return;
    // isFile is also false for a folder, so a path that names a folder is reported as missing too.
    if (!QFileInfo(path).isFile()) {
        ui.message(QStringLiteral("提示："), fullName + QStringLiteral("格式文件(") + path + QStringLiteral(")不存在！"),
                   MsgIcon::Warning);
        return;
    }
    if (isTemplateFileName(path)) {
        TFormReportDesigner designer(parent, ui);
        // openFile shows its own message when loading fails, so the designer is simply not run
        // then.
        if (designer.openFile(path))
            designer.exec();
        return;
    }
    if (receiptOpener())
        receiptOpener()(parent, path);
    else
        ui.message(QStringLiteral("提示："), QStringLiteral("小票格式设计器不可用！"), MsgIcon::Warning);
}

TFormPrintFormat_ALL::TFormPrintFormat_ALL(QWidget* owner, const QString& kind, const QString& shortName,
                                           db::Database& db, const LoginState& state, const ProgramHome& home,
                                           IniFile& ini, Interaction& ui)
    : QDialog(owner), m_ui(ui)
{
    FormatKind k = FormatKind::Bill;
    // The result is not checked because openPrintFormatSetup has already turned unknown codes
    // away; k starts as Bill so that it has a defined value.
    kindFromCode(kind, &k);
    m_setup = std::make_unique<PrintFormatSetup>(db, state, home, ini, k, shortName);
    setObjectName(QStringLiteral("FormPrintFormat_ALL"));
    setWindowTitle(m_setup->caption());

    auto* folderCaption = new QLabel(QStringLiteral("系统默认的打印格式存放位置是："), this);
    lbFolder = new QLabel(m_setup->folder(), this);
    lbFolder->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lbFolder->setWordWrap(true);
    auto* fileCaption = new QLabel(QStringLiteral("打印格式文件："), this);
    Edit_FileName = new QLineEdit(m_setup->fileName, this);
    Edit_FileName->setMinimumWidth(360);
    btBrowse = new QPushButton(QStringLiteral("浏览[&B]"), this);
    cbPreview = new QCheckBox(QStringLiteral("打印前先预览"), this);
    cbPreview->setChecked(m_setup->preview);
    lbRows = new QLabel(QStringLiteral("每页打印行数："), this);
    Edit_AllRows = new QSpinBox(this);
    // 0 is a valid number of rows here, while copies start at 1.
    Edit_AllRows->setRange(0, 999);
    Edit_AllRows->setValue(m_setup->allRows);
    lbCopies = new QLabel(QStringLiteral("打印份数："), this);
    Edit_AllCopies = new QSpinBox(this);
    Edit_AllCopies->setRange(1, 99);
    // A stored count of 0 shows as 1, and takeEdits then writes that 1 back to the setup.
    Edit_AllCopies->setValue(qMax(1, m_setup->allCopies));
    // Settings that the kind lacks are hidden, not left out: takeEdits still reads their boxes, so
    // the widgets must exist.
    const bool rows = m_setup->hasRowsSetting(), copies = m_setup->hasCopiesSetting();
    lbRows->setVisible(rows);
    Edit_AllRows->setVisible(rows);
    lbCopies->setVisible(copies);
    Edit_AllCopies->setVisible(copies);
    memoHelp = new QPlainTextEdit(this);
    memoHelp->setReadOnly(true);
    memoHelp->setPlainText(QStringLiteral(
        "浏览：选择打印格式文件（打印模板 *%1，单据也可以选择小票打印格式 *.jcf）。\n"
        "设计：在模板编辑器中修改所选的打印格式。编辑器中可以添加文本、线条、方框、图片和条码，"
        "用鼠标拖动对象，Del 键删除所选对象，Ctrl+S 保存。\n"
        "文件名不带路径时，表示上面的存放位置中的文件。")
                              .arg(QLatin1String(TemplateExtension)));
    memoHelp->setMaximumHeight(90);
    btDesign = new QPushButton(QStringLiteral("设计[&D]"), this);
    btExit = new QPushButton(QStringLiteral("退出[&E]"), this);

    auto* grid = new QGridLayout;
    grid->addWidget(folderCaption, 0, 0, 1, 3);
    grid->addWidget(lbFolder, 1, 0, 1, 3);
    grid->addWidget(fileCaption, 2, 0);
    grid->addWidget(Edit_FileName, 2, 1);
    grid->addWidget(btBrowse, 2, 2);
    grid->addWidget(cbPreview, 3, 1);
    grid->addWidget(lbRows, 4, 0);
    grid->addWidget(Edit_AllRows, 4, 1, Qt::AlignLeft);
    grid->addWidget(lbCopies, 5, 0);
    grid->addWidget(Edit_AllCopies, 5, 1, Qt::AlignLeft);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btDesign);
    buttons->addWidget(btExit);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(memoHelp);
    layout->addLayout(buttons);

    connect(btBrowse, &QPushButton::clicked, this, &TFormPrintFormat_ALL::btBrowseClick);
    connect(btDesign, &QPushButton::clicked, this, &TFormPrintFormat_ALL::btDesignClick);
    // Leaving this way ends in done, which stores the choices. The dialog has no button that drops
    // them.
    connect(btExit, &QPushButton::clicked, this, &QDialog::reject);
}

TFormPrintFormat_ALL::~TFormPrintFormat_ALL() = default;

// The widgets do not write through to m_setup, so this must run before the setup is stored or
// asked for its file. A name of blanks becomes empty.
void TFormPrintFormat_ALL::takeEdits()
{
    m_setup->fileName = Edit_FileName->text().trimmed();
    m_setup->preview = cbPreview->isChecked();
    m_setup->allRows = Edit_AllRows->value();
    m_setup->allCopies = Edit_AllCopies->value();
}

// Changes the edit box only; m_setup follows at the next takeEdits.
void TFormPrintFormat_ALL::btBrowseClick()
{
    const QString path = fileChooser().openFileName(
        this, QStringLiteral("选择“") + m_setup->row().fullName + QStringLiteral("”打印格式文件"), m_setup->folder(),
        formatFileFilter(m_setup->kind()));
    if (!path.isEmpty())
        Edit_FileName->setText(path);
}

void TFormPrintFormat_ALL::btDesignClick()
{
    takeEdits();
    if (m_setup->fileName.isEmpty())
        return;
    // An unresolved name is passed on as typed, so that the message about the missing file can
    // show it.
    QString path = m_setup->resolvedFile();
    if (path.isEmpty())
        path = m_setup->fileName;
    designFormatFile(this, m_ui, m_setup->row().fullName, path);
}

// QDialog calls this for accept, reject and the window's close button, which makes it the single
// place to store the choices.
void TFormPrintFormat_ALL::done(int result)
{
    if (!m_stored) {
        takeEdits();
        try {
            m_setup->store();
        } catch (const db::DbError& e) {
            showReasonBox(m_ui, QStringLiteral("保存打印格式失败！"), e.message(), QStringLiteral("提示"));
        } catch (const std::exception& e) {
            m_ui.message(QStringLiteral("提示"), db::failureText(e), MsgIcon::Warning);
        }
        // Set after a failure as well: the error has been shown, the window still closes, and a
        // second call does not repeat the attempt.
        m_stored = true;
    }
    QDialog::done(result);
}

// An unknown kind code returns false without a message. Once the window was shown the result is
// true, even if storing the choices failed.
bool openPrintFormatSetup(TFormDM& dm, Interaction& ui, const QString& kind, const QString& shortName, QWidget* parent)
{
    FormatKind k = FormatKind::Bill;
    if (!kindFromCode(kind, &k))
        return false;
    if (printFormatSetupRefused(dm.main(), dm.state(), k, ui))
        return false;
    TFormPrintFormat_ALL form(parent, kind, shortName, dm.main(), dm.state(), dm.home(), dm.printFormatIni(), ui);
    form.exec();
    return true;
}

} // namespace lc::print
