/*
 * Connects a goods bill's declared layout with its document and the line entry service. Header
 * combos are built from the layout and tied to header fields by the binder, while text typed in
 * the grid's entry columns passes through setters that ask the service for a verdict. Column
 * buttons and hot keys lead to the service's pickers by way of lineAction, which checks that the
 * bill is editable and closes the open cell first. Exceptions from entries and pickers become
 * messages here, so they do not travel into Qt's event handling.
 */
#include "bills/forms/GoodsBillWindow.h"

#include "core/DataModule.h"
#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/Lookups.h"
#include "core/db/DbError.h"
#include "core/forms/DataGrid.h"
#include "core/forms/FormHelpers.h"
#include "core/forms/ImportDataForm.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QToolBar>

namespace lc::bills {

// The base class owns the controller, so the document exists by the time m_entry is built on it.
// The layout is copied into the window because the header combos' handlers keep references into
// it; m_layout.header must not change once buildHeader has run. The columns are defined before
// bindEntryColumns attaches setters to them.
TGoodsBillWindow::TGoodsBillWindow(TFormDM& dm, Interaction& ui, const BillDescriptor& descriptor,
                                   const BillLayout& layout, QWidget* parent)
    : TBillWindow(dm, ui, descriptor, parent)
    , m_layout(layout)
    , m_entry(dm.main(), dm.state(), ui, m_controller.document())
{
    m_entry.setOwner(this);
    m_entry.focusWanted = [this](int row, const QString& field) { focusWanted(row, field); };
    buildHeader();
    defineBillColumns(m_controller.document().lines(), m_layout.columns);
    bindEntryColumns();
    if (m_layout.importButton) {
        QAction* import = lineToolBar()->addAction(QStringLiteral("导入[&I]"));
        import->setObjectName(QStringLiteral("tbImport"));
        import->setProperty(kEditsLines, true);
        connect(import, &QAction::triggered, this, &TGoodsBillWindow::tbImportClick);
    }
}

void TGoodsBillWindow::buildHeader()
{
    for (const BillHeaderField& h : m_layout.header) {
        headerRow()->addWidget(new QLabel(QString::fromUtf8(h.caption), this));
        auto* combo = new QComboBox(this);
        combo->setObjectName(QString::fromLatin1(h.objectName));
        combo->setMinimumContentsLength(h.width);
        setWidgetTag(combo, 5);
        try {
            const ListMode mode = h.everyWarehouse ? ListMode::Import : ListMode::Permitted;
            // The item's data is the bare code, which is what gets stored; the text with the name
            // is for reading.
            for (const ListRow& row : openWarehouseList(m_dm.main(), m_dm.state(), mode))
                combo->addItem(row.code + QLatin1Char(' ') + row.plainName, row.code);
        } catch (const std::exception&) {
            // an empty list; the save names the missing warehouse
        }
        // A combo selects its first item as soon as one is added. Without this reset, made before
        // the binder listens, a warehouse nobody chose would stand in the box.
        combo->setCurrentIndex(-1);
        headerRow()->addWidget(combo);
        m_headerCombos.insert(QString::fromLatin1(h.field), combo);
        binder().code(combo, QString::fromLatin1(h.field));
        // activated is emitted for the user's choices only, and after currentIndexChanged, so the
        // binder has already dealt with the code when headerChosen runs.
        connect(combo, &QComboBox::activated, this, [this, &h, combo] { headerChosen(h, combo); });
    }
    headerRow()->addStretch(1);
}

void TGoodsBillWindow::headerChosen(const BillHeaderField& field, QComboBox* combo)
{
    // The binder has stored the code (or shown the bill's again when the
    // kind refused it); a code taken becomes the default and names itself.
    BillDocument& doc = m_controller.document();
    const QString code = combo->currentData().toString();
    // The code is compared with the document because the combo alone does not prove it was stored.
    // A code the bill does not hold must neither become the default nor have its name written.
    if (!doc.isOpen() || doc.isApproved() || code.isEmpty() || doc.text(QString::fromLatin1(field.field)) != code)
        return;
    if (field.remembersDefault)
        m_dm.state().defaultWarehouse = code;
    // An empty nameField means the layout declares none; the pointer itself has to be valid.
    if (*field.nameField)
        doc.setValue(QString::fromLatin1(field.nameField), getNameByCode(m_dm.main(), QStringLiteral("BM_CK"), code));
}

void TGoodsBillWindow::showError(const std::exception& e)
{
    m_ui.message(QStringLiteral("提示："), db::failureText(e), MsgIcon::Warning);
}

// Makes an exception count as a refusal, so a setter has just two outcomes to pass on.
bool TGoodsBillWindow::typed(const std::function<bool()>& entry)
{
    try {
        return entry();
    } catch (const std::exception& e) {
        showError(e); // a failed look-up must not escape into the grid's editing
        return false;
    }
}

void TGoodsBillWindow::run(const std::function<void()>& action)
{
    try {
        action();
    } catch (const std::exception& e) {
        showError(e);
    }
}

// A negative row means a header field. The layout's own combos are tried first; a field without
// one, or with a disabled one, goes to the base window.
void TGoodsBillWindow::focusWanted(int row, const QString& field)
{
    if (row < 0) {
        if (QComboBox* combo = m_headerCombos.value(field); combo && combo->isEnabled())
            combo->setFocus();
        else
            TBillWindow::focusHeaderField(field);
        return;
    }
    // Moved to once the cell being written (if any) has closed.
    QTimer::singleShot(0, this, [this, row, field] {
        // The row count is checked at this point, not when the request was made, because lines may
        // have gone before the timer fires. The timer is tied to the window and does not fire once
        // that is destroyed.
        RecordSet& lines = m_controller.document().lines();
        if (row < lines.rowCount()) {
            lines.setCurrentRow(row);
            focusLineColumn(field);
        }
    });
}

// Attaches a setter only for entry columns the layout really has, so one function serves layouts
// with and without colours, serials or suppliers.
void TGoodsBillWindow::bindEntryColumns()
{
    RecordSet& lines = m_controller.document().lines();
    const QStringList fields = gridFieldNames(m_layout.columns);
    const auto verdict = [](bool taken) { return taken ? Verdict::accept() : Verdict::refuse(); };
    // A refused typed entry keeps the cell in edit for another try.
    if (fields.contains(QStringLiteral("SPBM")))
        lines.onSetText({QStringLiteral("SPBM")}, [this, verdict](RecordSet&, const FieldChange& c) {
            return verdict(typed([&] { return m_entry.enterGoods(c.row, c.newValue.toString(), EntryBy::Typed); }));
        });
    if (fields.contains(QStringLiteral("YSBM")))
        lines.onSetText({QStringLiteral("YSBM")}, [this, verdict](RecordSet&, const FieldChange& c) {
            return verdict(typed([&] { return m_entry.enterColour(c.row, c.newValue.toString()); }));
        });
    if (fields.contains(QStringLiteral("CHKH")))
        lines.onSetText({QStringLiteral("CHKH")}, [this, verdict](RecordSet&, const FieldChange& c) {
            return verdict(typed([&] { return m_entry.enterSerial(c.row, c.newValue.toString(), EntryBy::Typed); }));
        });
    if (fields.contains(QStringLiteral("DWBM")))
        lines.onSetText({QStringLiteral("DWBM")}, [this, verdict](RecordSet&, const FieldChange& c) {
            return verdict(typed([&] { return m_entry.enterSupplier(c.row, c.newValue.toString(), false); }));
        });
    connect(DBGridEh1, &DataGrid::buttonClicked, this, [this](int, const QString& field) {
        if (field == QLatin1String("SPBM"))
            pickGoodsClick();
        else if (field == QLatin1String("YSBM"))
            pickColourClick();
        else if (field == QLatin1String("CHKH"))
            inputSerialsClick();
        else if (field == QLatin1String("DWBM"))
            pickSupplierClick();
    });
}

void TGoodsBillWindow::lineAction(bool workingLine, const std::function<void(int row)>& action)
{
    if (!editable())
        return;
    // Done before the row is determined and the action runs, so that the service works with what
    // was typed in the cell and not with the value before it.
    DBGridEh1->commitEditor();
    // The pickers that fill lines start on the current line (a new one once
    // something was chosen); the others need a line to work on now.
    const int row = workingLine ? workingRow() : m_controller.document().lines().currentRow();
    run([&] { action(row); });
}

void TGoodsBillWindow::pickGoodsClick()
{
    lineAction(false, [this](int row) { m_entry.pickGoods(row); });
}

void TGoodsBillWindow::pickColourClick()
{
    lineAction(true, [this](int row) { m_entry.pickColour(row); });
}

void TGoodsBillWindow::inputSerialsClick()
{
    lineAction(true, [this](int row) { m_entry.inputSerials(row); });
}

void TGoodsBillWindow::pickSupplierClick()
{
    lineAction(false, [this](int row) { m_entry.pickSupplier(row); });
}

// Brings in the lines first and completes them in a second step, run only if the number of lines
// has changed; an import that was cancelled and left the count alone ends here.
void TGoodsBillWindow::tbImportClick()
{
    if (!editable())
        return;
    DBGridEh1->commitEditor();
    BillDocument& doc = m_controller.document();
    RecordSet& lines = doc.lines();
    const int before = lines.rowCount();
    {
        // The braces limit the guard to the import itself: it is released before completeImported
        // runs.
        BillDocument::RecalcGuard quiet(doc);
        showImportData(m_dm.main(), m_ui, m_controller.descriptor().kind, *DBGridEh1, this, m_entry.importRules());
    }
    if (lines.rowCount() != before)
        run([this] { m_entry.completeImported(0); });
}

// Offers the action to the header inputs first, then to the line entry, and leaves the rest to the
// base window.
void TGoodsBillWindow::runHotKey(const QString& action)
{
    for (const BillHeaderField& h : m_layout.header) {
        // An empty hotKeyAction means the input has no key; testing it keeps an empty action name
        // from matching.
        if (*h.hotKeyAction && action == QLatin1String(h.hotKeyAction)) {
            // Never null, because buildHeader entered a combo for each field of the layout. If it
            // is disabled, the key is used up without effect.
            QComboBox* combo = m_headerCombos.value(QString::fromLatin1(h.field));
            if (combo->isEnabled())
                combo->setFocus();
            return;
        }
    }
    const bool goods = action == QLatin1String("pickGoods") || action == QLatin1String("focusGoodsColumn");
    const bool colour = action == QLatin1String("pickColour");
    const bool serial = action == QLatin1String("inputSerial");
    if (!goods && !colour && !serial) {
        TBillWindow::runHotKey(action);
        return;
    }
    if (!DBGridEh1->commitEditor())
        return; // the cell being typed was refused and stays in edit
    // focusGoodsColumn stops after this move, while the other actions go on to open their picker;
    // pickColour, for example, moves to YSBM and then calls pickColourClick.
    focusLineColumn(goods ? QStringLiteral("SPBM") : colour ? QStringLiteral("YSBM") : QStringLiteral("CHKH"));
    if (action == QLatin1String("pickGoods"))
        pickGoodsClick();
    else if (colour)
        pickColourClick();
    else if (serial)
        inputSerialsClick();
}

void TGoodsBillWindow::prepareGrid()
{
    prepareBillGrid(*DBGridEh1, m_dm, m_controller.descriptor().kind, m_layout);
}

} // namespace lc::bills
