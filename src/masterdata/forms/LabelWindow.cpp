/*
 * Lets the user collect goods lines in a LabelQueue and print them as barcode labels or price
 * tags, with the LabelKind choosing texts, buttons and hot key numbers. The boxes above the grid
 * write their choices into the queue as they change, and the fill buttons then ask the queue to
 * add goods. The grid edits the queue's records directly, so commands that work on the lines first
 * commit the open cell editor and stop if it refuses. Cursor moves to the goods code cell are
 * deferred through focusGoodsCell. Database errors caught here are shown as messages and leave the
 * window open.
 */
#include "masterdata/forms/LabelWindow.h"

#include "core/DataModule.h"
#include "core/Interaction.h"
#include "core/Pickers.h"
#include "core/RecordSet.h"
#include "core/db/DbError.h"
#include "core/forms/DataGrid.h"
#include "core/forms/FormHelpers.h"
#include "core/forms/GridLayout.h"
#include "core/forms/HotKeyDefForm.h"
#include "core/forms/HotKeyFilter.h"
#include "core/forms/RecordNavigator.h"
#include "masterdata/forms/ListWindowParts.h"
#include "platform/IniFile.h"
#include "print/PrintJob.h"
#include "print/forms/PrintFormat_ALLForm.h"
#include "print/forms/PrintOutput.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace lc {

namespace {

// Default.ini: whether the stock fill of the barcode labels keeps to goods
// without a barcode or with an in-store one.
const QString kLimitSection = QStringLiteral("SPTM");
// The constructor reads this with true as the default for a missing key, and closeEvent writes it
// back, both for LabelKind::Barcode only.
const QString kLimitKey = QStringLiteral("Limit");

} // namespace

LabelWindow::LabelWindow(TFormDM& dm, Interaction& ui, LabelKind kind, QWidget* parent)
    : QWidget(parent)
    , m_dm(dm)
    , m_ui(ui)
    , m_queue(std::make_unique<LabelQueue>(dm.main(), dm.state(), ui, kind))
    , m_toolBar(new ListToolBar(this))
    , DBLookupComboboxEh_CK(new QComboBox)
    , DBLookupComboboxEh_LB(new QComboBox)
    , CheckBox1(new QCheckBox)
    , btGenerate(new QPushButton)
    , DBGridEh1(new DataGrid)
    , DBNavigator1(new RecordNavigator(DBGridEh1))
{
    const bool barcode = kind == LabelKind::Barcode;
    setObjectName(barcode ? QStringLiteral("FormPrintTM") : QStringLiteral("FormPrintJQ"));
    setWindowTitle(m_queue->info().caption);
    // Gives the queue this window as the owner for its pickers, before a click can start one.
    m_queue->setPickerOwner(this);

    m_toolBar->addCommand(QStringLiteral("tbSave"), QStringLiteral("保存[&S]"), [this] { tbSaveClick(); });
    m_toolBar->addCommand(QStringLiteral("tbDelete"), QStringLiteral("删除[&D]"), [this] { tbDeleteClick(); });
    m_toolBar->addCommand(QStringLiteral("tbPrint"), QStringLiteral("打印[&P]"), [this] { tbPrintClick(); });
    m_toolBar->addCommand(QStringLiteral("tbPrintFormat"), QStringLiteral("格式[&G]"), [this] { tbPrintFormatClick(); });
    // Alt+G stays with 格式: every Alt key of a window presses one command.
    if (barcode)
        m_toolBar->addCommand(QStringLiteral("tbGenerate"), QStringLiteral("生成[&N]"), [this] { tbGenerateClick(); });
    m_toolBar->addCommand(QStringLiteral("tbSZBL"), QStringLiteral("表栏[&B]"), [this] { tbSZBLClick(); });
    m_toolBar->addCommand(QStringLiteral("tbHotKey"), QStringLiteral("热键[&H]"), [this] { tbHotKeyClick(); });
    m_toolBar->addCommand(QStringLiteral("tbExit"), QStringLiteral("退出[&E]"), [this] { close(); });

    DBLookupComboboxEh_CK->setObjectName(QStringLiteral("DBLookupComboboxEh_CK"));
    DBLookupComboboxEh_LB->setObjectName(QStringLiteral("DBLookupComboboxEh_LB"));
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    btGenerate->setObjectName(QStringLiteral("btGenerate"));
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBNavigator1->setObjectName(QStringLiteral("DBNavigator1"));

    auto* choices = new QHBoxLayout;
    auto* ckLabel = new QLabel(QStringLiteral("仓库："));
    ckLabel->setBuddy(DBLookupComboboxEh_CK);
    choices->addWidget(ckLabel);
    choices->addWidget(DBLookupComboboxEh_CK);
    auto* lbLabel = new QLabel(QStringLiteral("类别："));
    lbLabel->setBuddy(DBLookupComboboxEh_LB);
    choices->addWidget(lbLabel);
    choices->addWidget(DBLookupComboboxEh_LB);
    choices->addWidget(CheckBox1);
    choices->addWidget(btGenerate);
    if (barcode) {
        CheckBox1->setText(QStringLiteral("仅提取没有条码(即值为空)或条码是以20开头的商品"));
        CheckBox1->setChecked(m_dm.defaultIni().readBool(kLimitSection, kLimitKey, true));
        btGenerate->setText(QStringLiteral("根据条件从库存中提取商品[&T]"));
        // Created for barcode labels only, so code shared by both kinds must not rely on this
        // button.
        btReference = new QPushButton(QStringLiteral("从[采购入库单]中提取商品[&K]"));
        btReference->setObjectName(QStringLiteral("btReference"));
        connect(btReference, &QPushButton::clicked, this, [this] { btReferenceClick(); });
        choices->addWidget(btReference);
    } else {
        CheckBox1->setText(QStringLiteral("库存数量大于零"));
        // The price tag window starts ticked each time, as its choice is not stored.
        CheckBox1->setChecked(true);
        btGenerate->setText(QStringLiteral("提取[&T]"));
    }
    choices->addStretch(1);
    connect(btGenerate, &QPushButton::clicked, this, [this] { btGenerateClick(); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 6);
    layout->addWidget(m_toolBar);
    layout->addLayout(choices);
    layout->addWidget(DBGridEh1, 1);
    layout->addWidget(DBNavigator1);

    // The boxes: the user's warehouses (the default one chosen) and the categories.
    try {
        // A failure in one of these steps skips the ones after it but keeps what was already
        // added. If open() is not reached or fails, the records stay closed and the grid is left
        // unbound further down.
        for (const ListRow& w : m_queue->warehouses())
            DBLookupComboboxEh_CK->addItem(w.name, w.code);
        for (const ListRow& c : m_queue->categories())
            DBLookupComboboxEh_LB->addItem(c.name, c.code);
        m_queue->open();
    } catch (const db::DbError& e) {
        m_ui.message(kPromptCaption, e.message(), MsgIcon::Warning);
    }
    // If the queue's warehouse is not in the box, findData gives -1, nothing is selected and
    // currentData() yields an empty string.
    DBLookupComboboxEh_CK->setCurrentIndex(DBLookupComboboxEh_CK->findData(m_queue->warehouse()));
    // The change signal is connected only further down, so the starting warehouse has to be handed
    // to the queue by hand. The two flags below are set by hand for the same reason.
    m_queue->setWarehouse(DBLookupComboboxEh_CK->currentData().toString());
    // One check box drives both flags whatever the kind, here and in the toggled handler. A change
    // to its meaning has to be made in both places.
    m_queue->inStockOnly = CheckBox1->isChecked();
    m_queue->storeCodesOnly = CheckBox1->isChecked();
    connect(DBLookupComboboxEh_CK, &QComboBox::currentIndexChanged, this,
            [this] { m_queue->setWarehouse(DBLookupComboboxEh_CK->currentData().toString()); });
    connect(DBLookupComboboxEh_LB, &QComboBox::currentIndexChanged, this,
            [this] { m_queue->setCategory(DBLookupComboboxEh_LB->currentData().toString()); });
    connect(CheckBox1, &QCheckBox::toggled, this, [this](bool on) {
        m_queue->inStockOnly = on;
        m_queue->storeCodesOnly = on;
    });

    // The grid: goods picker on the code column, picture on a double click.
    if (m_queue->records().isOpen()) {
        // Layout, button column, footer and editable marks are set up on a bound grid, so this
        // whole block is left out when the queue did not open.
        DBGridEh1->setRecordSet(&m_queue->records());
        DBGridEh1->applyGridLayout(m_dm.main(), m_dm.state(), m_queue->info().code);
        DBGridEh1->setButtonColumn(QStringLiteral("SPBM"));
        DBGridEh1->setFooterLabelText(QStringLiteral("合  计"));
        DBGridEh1->setGridFooter(QStringLiteral("SPBM"), {QStringLiteral("SL")}, true);
        DBGridEh1->markEditableColumns();
    }
    DBGridEh1->view()->setToolTip(QStringLiteral("双击－显示商品图例(片) "));
    // The button in the code cell takes the same path as hot key 402, so both commit the editor
    // and handle errors alike.
    connect(DBGridEh1, &DataGrid::buttonClicked, this, [this](int, const QString& field) {
        if (field == QLatin1String("SPBM"))
            runHotKey(402);
    });
    connect(DBGridEh1->view(), &QTableView::doubleClicked, this, [this] { showPicture(); });
    // The queue calls this with the row whose goods it refused, and the cursor goes back to that
    // row's code cell. The callback captures this window, which owns the queue.
    m_queue->goodsRefused = [this](int row) { focusGoodsCell(row); };
    // 新增: a line to type the goods code into, the cursor in its code cell.
    DBNavigator1->onInsert([this] {
        if (!DBGridEh1->commitEditor())
            return;
        // A negative row means no line was added, and the cursor then stays where it is.
        const int row = m_queue->addLine();
        if (row >= 0)
            focusGoodsCell(row);
    });
    // The current row is read after the commit, so the line deleted is the one current once the
    // edit is in.
    DBNavigator1->onDelete([this] {
        if (DBGridEh1->commitEditor())
            m_queue->deleteLine(m_queue->records().currentRow());
    });

    // A plain QWidget does not close on Esc as a QDialog does, hence the shortcut. It goes through
    // close(), so closeEvent runs.
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(esc, &QShortcut::activated, this, [this] { close(); });
    // Enter moves to the next input; the hot keys are looked up first.
    EnterNavigator::install(this);
    // A failure here costs only the hot keys. The tool bar and the buttons are already connected.
    try {
        m_hotKeys = HotKeyFilter::install(this, m_dm.main(), m_queue->info().code, [this](int command) { runHotKey(command); });
    } catch (const db::DbError& e) {
        m_ui.message(kPromptCaption, e.message(), MsgIcon::Warning);
    }
    // Puts the cursor in the code cell of the current line, or of row 0 if there is none. With
    // closed records the -1 does no harm, because the deferred step returns early.
    focusGoodsCell(m_queue->records().isOpen() ? qMax(0, m_queue->records().currentRow()) : -1);
}

LabelWindow::~LabelWindow()
{
    // m_queue is destroyed before the child widgets, so the grid has to let go of the queue's
    // records first.
    DBGridEh1->setRecordSet(nullptr);
}

void LabelWindow::focusGoodsCell(int row)
{
    // After the cell's editor has closed.
    QTimer::singleShot(0, this, [this, row] {
        // The state is looked up when the timer fires and not when the move was asked for, since
        // lines may have changed in between. Passing this window as the timer's context drops the
        // call if the window is destroyed first.
        RecordSet& rs = m_queue->records();
        const int column = DBGridEh1->columnOf(QStringLiteral("SPBM"));
        // A refused code stays in its open editor for the user to mend.
        if (!rs.isOpen() || column < 0 || DBGridEh1->isEditing())
            return;
        // A row outside the set falls back to the current one: with 3 lines, both -1 and 5 mean
        // the current line, while 2 is taken as given. A current row of -1 becomes 0 in the next
        // step.
        const int at = row >= 0 && row < rs.rowCount() ? row : rs.currentRow();
        DBGridEh1->view()->setCurrentIndex(DBGridEh1->view()->model()->index(qMax(0, at), column));
        DBGridEh1->view()->setFocus();
    });
}

void LabelWindow::showPicture()
{
    // Without a current line there is no goods code to show, so a double click then does nothing.
    const RecordRow line = m_queue->records().current();
    if (!line.isValid())
        return;
    const PickerContext ctx{m_dm.main(), m_dm.state(), m_ui, this};
    showGoodsPicture(ctx, line.text(QStringLiteral("SPBM")));
}

void LabelWindow::runHotKey(int command)
{
    // Runs one command by number, for the hot keys and for the grid's code button. The same action
    // has a different number in each kind: the picture is 403 for barcode labels and 406 for price
    // tags, the search 404 and 407. So 406 does nothing in the barcode window. 402 and 801 are
    // shared, and a number not listed is ignored.
    RecordSet& rs = m_queue->records();
    if (!rs.isOpen() || !DBGridEh1->commitEditor())
        return;
    const bool barcode = m_queue->kind() == LabelKind::Barcode;
    const PickerContext ctx{m_dm.main(), m_dm.state(), m_ui, this};
    try {
        if (command == 402) {
            // Only queues the move: the cursor reaches the code cell when control returns to an
            // event loop, not before pickGoods() starts.
            focusGoodsCell(rs.currentRow());
            m_queue->pickGoods();
        } else if (command == (barcode ? 403 : 406)) {
            showPicture();
        } else if (command == (barcode ? 404 : 407)) {
            showGoodsSearch(ctx, rs);
        } else if (command == 801) {
            m_queue->deleteLine(rs.currentRow());
        }
    } catch (const db::DbError& e) {
        m_ui.message(kPromptCaption, e.message(), MsgIcon::Warning);
    }
}

void LabelWindow::tbSaveClick()
{
    if (DBGridEh1->commitEditor())
        m_queue->save();
}

void LabelWindow::tbDeleteClick()
{
    if (!DBGridEh1->commitEditor())
        return;
    // The grid is detached while the queue is emptied, so it shows no row that is being removed.
    // It is bound again below even when clear() fails, with the layout and editable marks applied
    // anew as in the constructor.
    DBGridEh1->setRecordSet(nullptr);
    try {
        m_queue->clear();
    } catch (const db::DbError& e) {
        m_ui.message(kPromptCaption, e.message(), MsgIcon::Warning);
    }
    DBGridEh1->setRecordSet(&m_queue->records());
    DBGridEh1->applyGridLayout(m_dm.main(), m_dm.state(), m_queue->info().code);
    DBGridEh1->markEditableColumns();
}

void LabelWindow::tbPrintClick()
{
    if (!DBGridEh1->commitEditor())
        return;
    try {
        const LabelQueue::Format format = m_queue->printFormat(m_dm.home(), m_dm.printFormatIni());
        // Printing needs a file name that isTemplateFileName accepts. Otherwise the queue's own
        // explanation is shown if it gave one, and failing that the general request to set up a
        // format for this window.
        if (format.fileName.isEmpty() || !print::isTemplateFileName(format.fileName)) {
            m_ui.message(kPromptCaption,
                         format.problem.isEmpty() ? QStringLiteral("请先设置[%1]的打印格式！").arg(m_queue->info().caption)
                                                  : format.problem,
                         MsgIcon::Warning);
            return;
        }
        // The printout must outlive the calls below, which receive its job by reference. An empty
        // result ends the command without a message from here.
        std::optional<LabelPrintout> out = m_queue->preparePrintout(print::ReportTemplate::load(format.fileName));
        if (!out)
            return;
        // The preview path gives no completion message. Direct printing reports completion only
        // when printDocument returns true.
        if (format.preview) {
            print::showPrintout(*out->job, true, 1, this, &m_ui);
        } else if (print::printDocument(*out->job, this, 1, false, m_printer, &m_ui)) {
            m_ui.message(kPromptCaption, QStringLiteral("打印完成！"));
        }
    } catch (const print::TemplateError& e) {
        // Loading the template can fail even though its name was accepted, so its error is caught
        // apart from the database's.
        m_ui.message(kPromptCaption, e.message(), MsgIcon::Warning);
    } catch (const db::DbError& e) {
        m_ui.message(kPromptCaption, e.message(), MsgIcon::Warning);
    }
}

void LabelWindow::tbPrintFormatClick()
{
    if (DBGridEh1->commitEditor())
        print::openPrintFormatSetup(m_dm, m_ui, QStringLiteral("DJ"), m_queue->info().code, this);
}

void LabelWindow::tbGenerateClick()
{
    if (DBGridEh1->commitEditor())
        m_queue->generateBarcodes();
}

void LabelWindow::tbSZBLClick()
{
    // Checks for open records before committing, because without them the grid was never given its
    // columns.
    if (m_queue->records().isOpen() && DBGridEh1->commitEditor())
        showGridSetup(*DBGridEh1, m_dm.main(), m_dm.state(), m_ui, m_queue->info().code, {}, this);
}

void LabelWindow::tbHotKeyClick()
{
    editHotKeys(this, m_dm.main(), m_dm.state(), m_ui, m_queue->info().code, m_hotKeys);
}

void LabelWindow::btGenerateClick()
{
    if (!DBGridEh1->commitEditor())
        return;
    try {
        // Price tags are filled from the goods and barcode labels from stock. No choices are
        // passed, because the boxes have already written them to the queue.
        if (m_queue->kind() == LabelKind::PriceTag)
            m_queue->fillFromGoods();
        else
            m_queue->fillFromStock();
    } catch (const db::DbError& e) {
        m_ui.message(kPromptCaption, e.message(), MsgIcon::Warning);
    }
}

void LabelWindow::btReferenceClick()
{
    if (!DBGridEh1->commitEditor())
        return;
    try {
        m_queue->fillFromReceipt();
    } catch (const db::DbError& e) {
        m_ui.message(kPromptCaption, e.message(), MsgIcon::Warning);
    }
}

void LabelWindow::closeEvent(QCloseEvent* event)
{
    // The result is not checked, so a value the editor refuses does not keep the window open.
    DBGridEh1->commitEditor();
    // Only the barcode window reads this setting when it opens, so the price tag window must not
    // overwrite it with its own tick, which means something else.
    if (m_queue->kind() == LabelKind::Barcode) {
        try {
            m_dm.defaultIni().writeBool(kLimitSection, kLimitKey, CheckBox1->isChecked());
        } catch (const IniFileError& e) {
            // The window closes all the same; only the choice is lost.
            m_ui.message(kPromptCaption, QStringLiteral("保存设置失败！原因：") + QString::fromUtf8(e.what()), MsgIcon::Warning);
        }
    }
    event->accept();
}

} // namespace lc
