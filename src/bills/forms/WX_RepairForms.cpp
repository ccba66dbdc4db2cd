/*
 * Carries a repair bill through three dialogs, registration of the device, issue of parts and
 * collection of the money, and prints the stored bill. The registration dialog moves data between
 * a header map and a one-row record set bound to the boxes: showHeader goes one way, readHeader
 * the other, and a snapshot tells what has changed since. The parts dialog keeps its lines in a
 * record set whose hooks look up typed codes and derive the amounts. The payment dialog recomputes
 * its labels as figures are typed and hands over one payment record on OK. The dialogs read and
 * save through a repair desk object of their own, while printing and splitting a payment load a
 * separate bill document.
 */
#include "bills/forms/WX_RepairForms.h"

#include "bills/BillDocument.h"
#include "bills/Allocation.h"
#include "bills/BillStore.h"
#include "bills/SettlementLines.h"
#include "bills/forms/BillWindow.h"
#include "core/DataModule.h"
#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/NumericEntry.h"
#include "core/Pickers.h"
#include "core/RecordSet.h"
#include "core/Rights.h"
#include "core/db/DbError.h"
#include "core/GridColumn.h"
#include "core/GridLayouts.h"
#include "core/forms/DataGrid.h"
#include "core/forms/GridLayout.h"
#include "core/forms/RecordNavigator.h"
#include "engines/LinePricing.h"
#include "platform/IniFile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace lc::bills {

namespace {

const QString kUnsaved = QStringLiteral("数据还没有保存，您确信要退出吗？");

// The registration's boxes over a code table: field, table, picker caption.
struct TextLookup {
    const char* field;
    const char* table;
    const char* caption;
};
// The field names must match registrationBoxes and the constructor's list of looked-up boxes: a
// box connected there but absent here would take any text without a lookup.
constexpr TextLookup kTextLookups[] = {{"KHSM", "BM_KHSM", "客户申明"}, {"PZMC", "BM_PZ", "商品配置"},
                                       {"CDMC", "BM_CD", "商品产地"},   {"YSMC", "BM_YS", "商品颜色"},
                                       {"GZMS", "BM_GZMS", "故障描述"}, {"JLDW", "BM_JLDW", "计量单位"}};

// The pointer leads into the static table and stays valid. Null means the field has no code table;
// pickerClicked and textEntered then do nothing.
const TextLookup* textLookup(const QString& field)
{
    for (const TextLookup& l : kTextLookups)
        if (field == QLatin1String(l.field))
            return &l;
    return nullptr;
}

// The registration's text boxes: field, caption, length (the column's
// width). Three to a row; a long box takes the rest of its row.
struct Box {
    const char* field;
    const char* caption;
    // Becomes the width of the record field, which limits typing in the box and cuts longer stored
    // text in showHeader.
    int length;
};
// Built on the first call and shared by defineRegistrationValues and the constructor, which must
// see the same boxes. A field name is the key in the header map, the record set and m_edits at
// once, so renaming one here also means changing the literals passed to edit() and the keys handed
// to the desk.
const QList<QList<Box>>& registrationBoxes()
{
    static const QList<QList<Box>> rows = {
        {{"DWBM", "客户编码", 15}, {"DWMC", "客户", 60}, {"LXDH", "电话", 50}},
        {{"DWDZ", "地址", 250}},
        {{"CHKH", "串号卡号", 30}, {"SPBM", "商品编码", 30}, {"SPMC", "商品名称", 50}},
        {{"PZMC", "配置", 20}, {"CDMC", "产地", 20}, {"YSMC", "颜色", 20}},
        {{"JLDW", "单位", 4}, {"SPSL", "数量", 12}, {"GMRQ", "购买日期", 10}},
        {{"BXQZ", "保修期至", 10}},
        {{"KHSM", "客户申明", 250}},
        {{"GZMS", "故障描述", 250}},
        {{"BZ", "备注", 250}}};
    return rows;
}

// The fields the registration's inputs hold besides its boxes.
const QString kRq = QStringLiteral("RQ");
const QString kStoreCode = QStringLiteral("CKBM");
const QString kStoreName = QStringLiteral("CKMC");
const QString kInWarranty = QStringLiteral("BXQN");
const QString kQuantity = QStringLiteral("SPSL");
const QString kApproved = QStringLiteral("SH");

// The one-row set behind the inputs: a text field per box (its length),
// the date, the store and the warranty mark; SH tells the binder whether
// the bill is approved.
void defineRegistrationValues(RecordSet& values)
{
    const auto text = [&values](const QString& name, int width) {
        RecordField f;
        f.name = name;
        f.type = FieldType::Text;
        f.width = width;
        f.runtime = true;
        values.defineField(f);
    };
    for (const QList<Box>& line : registrationBoxes())
        for (const Box& b : line)
            text(QLatin1String(b.field), b.length);
    text(kStoreCode, 10);
    text(kStoreName, 50);
    text(kInWarranty, 1);
    // showHeader fills this from the header, but readHeader does not copy it back, as no input box
    // writes it.
    text(kApproved, 1);
    RecordField date;
    date.name = kRq;
    date.type = FieldType::DateTime;
    date.runtime = true;
    values.defineField(date);
    values.openEmpty();
    // The row has to exist before anything is shown: showHeader and readHeader address row 0
    // without checking.
    values.appendRow();
}

QPushButton* repairButton(const char* name, const char* text, QWidget* parent)
{
    auto* b = new QPushButton(QString::fromUtf8(text), parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

} // namespace

// Loads the bill afresh from the store, so it prints what was last saved and not what a dialog
// shows; a dialog with edits has to save first. Returns false for an empty id, a refused right or
// a database error, and otherwise the result of the printing.
bool printRepairBill(TFormDM& dm, Interaction& ui, const QString& id, QWidget* parent, bool tellDone)
{
    // A true answer from the right check means refused, so it ends the call just as an empty id
    // does.
    if (id.isEmpty() || checkBillRight(dm.state(), QStringLiteral("WXD"), BillAction::Print, &ui))
        return false;
    const BillDescriptor& d = repairBill();
    try {
        BillDocument doc(d, &ui);
        BillStore(dm.main(), d).load(doc, id);
        return printBillDocument(dm, ui, doc, parent, {}, tellDone);
    } catch (const db::DbError& e) {
        ui.message(kPromptCaption, QStringLiteral("打印失败！原因：") + e.message(), MsgIcon::Warning);
    }
    return false;
}

// ---------------------------------------------------------------- registration

TFormSH_InputWXD::TFormSH_InputWXD(TFormDM& dm, Interaction& ui, const QString& billNo, QWidget* parent)
    : QDialog(parent), m_dm(dm), m_ui(ui), m_desk(dm.main(), dm.state(), ui), m_values(repairBill(), &ui)
{
    setObjectName(QStringLiteral("TFormSH_InputWXD"));
    setWindowTitle(QStringLiteral("维修登记       [F1=>输入焦点定位到(串号卡号)栏]"));
    auto* top = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    m_number = new QLineEdit(this);
    m_number->setObjectName(QStringLiteral("Edit_ID"));
    m_number->setMaxLength(30);
    // A typed number is loaded when the box is left.
    connect(m_number, &QLineEdit::textEdited, this, [this] { m_numberTyped = true; });
    // textEdited does not fire for setText, so numbers the dialog writes itself leave the flag
    // alone. editingFinished comes on Enter as well as on leaving the box.
    connect(m_number, &QLineEdit::editingFinished, this, &TFormSH_InputWXD::numberLeft);
    // The fields have to exist before the binder ties widgets to them. The date must also be in
    // the set before a bill is started, because startNew carries over whatever date it finds
    // there.
    defineRegistrationValues(m_values.header());
    m_binder = std::make_unique<HeaderBinder>(m_values, nullptr);
    m_date = new QDateEdit(this);
    m_date->setObjectName(QStringLiteral("DateTimePicker1"));
    m_date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_date->setCalendarPopup(true);
    // The server's date wins over the workstation's, which serves when the server's is not valid.
    // The time is midnight, the same form loadBill gives a stored date.
    m_values.setValue(kRq, QDateTime(dm.state().serverToday.isValid() ? dm.state().serverToday : QDate::currentDate(),
                                     QTime(0, 0)));
    m_binder->date(m_date, kRq);
    m_storeBox = new QComboBox(this);
    m_storeBox->setObjectName(QStringLiteral("DBLookupComboboxEh_CK"));
    try {
        for (const QVariantMap& s : m_desk.stores())
            m_storeBox->addItem(s.value(QStringLiteral("MC")).toString(), s.value(QStringLiteral("BM")));
    } catch (const db::DbError&) {
    }
    m_binder->code(m_storeBox, kStoreCode);
    // The list holds the stores the operator may use: a code it lacks is no
    // choice, and the name is the chosen item's.
    m_binder->watch({kStoreCode}, [this] {
        const bool chosen = m_storeBox->currentIndex() >= 0;
        m_values.setValue(kStoreCode, chosen ? m_storeBox->currentData().toString() : QString());
        m_values.setValue(kStoreName, chosen ? m_storeBox->currentText() : QString());
    });
    int row = 0;
    // Captions go to grid columns 0, 2 and 4 and boxes to 1, 3 and 5: col 2 puts its caption in
    // column 4 and its box in column 5. A span of 5 from column 1 fills columns 1 to 5. The row
    // counter is captured by reference, so each increment moves the later calls down.
    const auto put = [&](int col, const QString& caption, QWidget* w, int span = 1) {
        grid->addWidget(new QLabel(caption, this), row, col * 2);
        grid->addWidget(w, row, col * 2 + 1, 1, span);
    };
    put(0, QStringLiteral("单据编号"), m_number);
    put(1, QStringLiteral("登记日期"), m_date);
    put(2, QStringLiteral("门店"), m_storeBox);
    ++row;
    // The boxes with a picker button beside them, and the button's name.
    const QHash<QString, QString> pickers = {
        {QStringLiteral("DWBM"), QStringLiteral("btChoiceDWMC")}, {QStringLiteral("KHSM"), QStringLiteral("btChoiceKHSM")},
        {QStringLiteral("SPBM"), QStringLiteral("tbChoiceSPMC")}, {QStringLiteral("PZMC"), QStringLiteral("btChoicePZMC")},
        {QStringLiteral("CDMC"), QStringLiteral("btChoiceCDMC")}, {QStringLiteral("YSMC"), QStringLiteral("btChoiceYSMC")},
        {QStringLiteral("JLDW"), QStringLiteral("btChoiceJLDW")}, {QStringLiteral("GZMS"), QStringLiteral("btChoiceGZMS")}};
    for (const QList<Box>& line : registrationBoxes()) {
        for (int i = 0; i < line.size(); ++i) {
            const QString field = QLatin1String(line[i].field);
            auto* e = new QLineEdit(this);
            e->setObjectName(QStringLiteral("DBEdit_") + field);
            m_edits.insert(field, e);
            m_binder->text(e, field); // the length limit is the field's
            QWidget* cell = e;
            if (pickers.contains(field)) {
                // Box and button share one cell widget, so the grid still sees a single item for
                // the field and the box takes the width the button leaves.
                cell = new QWidget(this);
                // This is the cell's own layout and hides the grid's row counter inside the block;
                // put still uses the counter it captured.
                auto* row = new QHBoxLayout(cell);
                row->setContentsMargins(0, 0, 0, 0);
                row->setSpacing(2);
                row->addWidget(e, 1);
                auto* b = new QPushButton(QStringLiteral("…"), cell);
                b->setObjectName(pickers.value(field));
                b->setFixedWidth(26);
                b->setAutoDefault(false);
                // Without focus of its own, a click on the button leaves the cursor in the box, so
                // editingFinished does not start a lookup on half-typed text before the picker
                // opens. Enter and Tab also step from box to box past the buttons.
                b->setFocusPolicy(Qt::NoFocus);
                row->addWidget(b);
                m_pickerButtons.insert(field, b);
                e->installEventFilter(this);
                connect(b, &QPushButton::clicked, this, [this, field] { pickerClicked(field); });
            }
            put(i, QString::fromUtf8(line[i].caption), cell, line.size() == 1 ? 5 : 1);
        }
        // put has just stretched this lone box over columns 1 to 5, across the place of the check
        // box in column 3. The box is therefore taken out and set again in column 1 alone, while
        // its caption in column 0 stays.
        if (line.size() == 1 && QLatin1String(line[0].field) == QLatin1String("BXQZ")) {
            m_inWarrantyBox = new QCheckBox(QStringLiteral("保修期内"), this);
            m_inWarrantyBox->setObjectName(QStringLiteral("DBCheckBox_BXQN"));
            m_binder->check(m_inWarrantyBox, kInWarranty);
            grid->addWidget(m_inWarrantyBox, row, 3);
            grid->removeWidget(m_edits.value(QStringLiteral("BXQZ")));
            grid->addWidget(m_edits.value(QStringLiteral("BXQZ")), row, 1);
        }
        ++row;
    }
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    grid->setColumnStretch(5, 1);
    top->addLayout(grid);
    top->addStretch(1); // the rows keep their height when the dialog grows
    auto* bottom = new QHBoxLayout;
    m_printAfterSaveBox = new QCheckBox(QStringLiteral("打印维修单"), this);
    m_printAfterSaveBox->setObjectName(QStringLiteral("CheckBox_Print"));
    m_continueBox = new QCheckBox(QStringLiteral("继续登记"), this);
    m_continueBox->setObjectName(QStringLiteral("CheckBox_Continue"));
    // The two keys' names are swapped in files written before; kept so.
    m_printAfterSaveBox->setChecked(dm.defaultIni().readBool(QStringLiteral("WXD"), QStringLiteral("ContinueAdd"), false));
    m_continueBox->setChecked(dm.defaultIni().readBool(QStringLiteral("WXD"), QStringLiteral("PrintBill"), false));
    m_saveButton = repairButton("btSave", "保存(&S)", this);
    m_deleteButton = repairButton("btDelete", "删除(&D)", this);
    auto* printButton = repairButton("btPrint", "打印(&P)", this);
    auto* exit = repairButton("btExit", "退出(&E)", this);
    bottom->addWidget(m_printAfterSaveBox);
    bottom->addWidget(m_continueBox);
    bottom->addStretch();
    bottom->addWidget(m_saveButton);
    bottom->addWidget(m_deleteButton);
    bottom->addWidget(printButton);
    bottom->addWidget(exit);
    connect(printButton, &QPushButton::clicked, this, &TFormSH_InputWXD::btPrintClick);
    top->addLayout(bottom);
    resize(860, 420);

    connect(m_saveButton, &QPushButton::clicked, this, &TFormSH_InputWXD::btSaveClick);
    connect(m_deleteButton, &QPushButton::clicked, this, &TFormSH_InputWXD::btDeleteClick);
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_edits.value(QStringLiteral("CHKH")), &QLineEdit::editingFinished, this, &TFormSH_InputWXD::serialEntered);
    // These slots can run on Enter and again when the box then loses the focus, so the customer,
    // goods and text slots compare the text with what is already known before they look anything
    // up.
    connect(m_edits.value(QStringLiteral("DWBM")), &QLineEdit::editingFinished, this,
            &TFormSH_InputWXD::customerEntered);
    connect(m_edits.value(QStringLiteral("SPBM")), &QLineEdit::editingFinished, this,
            &TFormSH_InputWXD::goodsEntered);
    for (const char* f : {"KHSM", "PZMC", "CDMC", "YSMC", "GZMS", "JLDW"}) {
        const QString field = QLatin1String(f);
        connect(m_edits.value(field), &QLineEdit::editingFinished, this, [this, field] { textEntered(field); });
    }
    m_binder->showAll(); // the boxes take their fields' lengths
    if (billNo.isEmpty())
        addNewId();
    else
        loadBill(billNo);
}

// Gives null for a name that is not a registration box, and the callers use the result unchecked,
// so pass a field listed in registrationBoxes.
QLineEdit* TFormSH_InputWXD::edit(const char* field) const { return m_edits.value(QLatin1String(field)); }

// Passes no id, so the bill's number is the one found in the header that newRegistration returns.
bool TFormSH_InputWXD::addNewId()
{
    return startNew({});
}

// Replaces the dialog's bill by a new one that is not stored yet. The members change after the
// desk has answered, so a refusal or a database error returns false with the former bill still in
// place; numberLeft then clears the window, btSaveClick leaves it as it is.
bool TFormSH_InputWXD::startNew(const QString& id)
{
    try {
        std::optional<QVariantMap> h = m_desk.newRegistration(id);
        if (!h)
            return false;
        m_header = *h;
        m_header[kRq] = m_values.value(kRq); // the date shown stays for the next registration
    } catch (const db::DbError& e) {
        m_ui.message(kPromptCaption, QStringLiteral("新增失败！原因：") + e.message(), MsgIcon::Warning);
        return false;
    }
    m_id = m_header.value(QStringLiteral("ID")).toString();
    m_isNew = true;
    m_editable = true;
    // m_editable must be set by now, since showHeader enables the boxes from it. The focus comes
    // afterwards, because a disabled box cannot take it.
    showHeader();
    edit("DWBM")->setFocus();
    return true;
}

// Shows a stored bill. A false return leaves the former bill untouched, as the members are
// assigned after the checks.
bool TFormSH_InputWXD::loadBill(const QString& id)
{
    try {
        std::optional<QVariantMap> h = m_desk.load(id);
        // mayOpen is asked first, also for a number that was not found, and is told which case it
        // is; with the two tests swapped it would be skipped when nothing was found.
        if (!m_desk.mayOpen(id, h.has_value()) || !h)
            return false;
        m_header = *h;
    } catch (const db::DbError& e) {
        m_ui.message(kPromptCaption, QStringLiteral("打开单据失败！原因：") + e.message(), MsgIcon::Warning);
        return false;
    }
    m_id = id;
    m_isNew = false;
    // A bill in the waiting state can be edited. In any other state the boxes, saving and deleting
    // are locked, but it can still be printed.
    m_editable = m_header.value(QStringLiteral("WXZT")).toString() == repair::waiting();
    // The time of day is dropped. A null date becomes an invalid value here, and showHeader then
    // keeps the date already on screen.
    m_header[kRq] = QDateTime(m_header.value(kRq).toDate(), QTime(0, 0));
    showHeader();
    return true;
}

// Decides what a typed number means: the current bill needs nothing, an empty number clears the
// window, a stored number is loaded, and an unknown one starts a registration under that number.
// If loading or starting fails, the window is cleared so that the boxes do not go on showing
// another bill.
void TFormSH_InputWXD::numberLeft()
{
    // The flag is read and reset in one step. A question or message box takes the focus away and
    // could bring this slot back, and that second call must find nothing to do.
    if (!std::exchange(m_numberTyped, false))
        return;
    const QString typed = m_number->text().trimmed();
    if (typed == m_id)
        return;
    // On a refusal the old number is put back; setText does not raise textEdited, so the flag
    // stays down.
    if (hasUnsavedEdits() && !m_ui.ask(QStringLiteral("提示"), kUnsaved, false)) {
        m_number->setText(m_id);
        return;
    }
    if (typed.isEmpty()) {
        clearBill();
        return;
    }
    std::optional<QVariantMap> stored;
    try {
        stored = m_desk.load(typed);
        // For an unknown number the right is asked here, before startNew. For a stored one
        // loadBill asks it and reads the bill again.
        if (!stored && !m_desk.mayOpen(typed, false)) {
            clearBill();
            return;
        }
    } catch (const db::DbError& e) {
        m_ui.message(kPromptCaption, QStringLiteral("打开单据失败！原因：") + e.message(), MsgIcon::Warning);
        clearBill();
        return;
    }
    if (!(stored ? loadBill(typed) : startNew(typed)))
        clearBill();
}

// Leaves an empty, locked window. With m_editable false the save, delete and lookup methods return
// at once, and with m_id empty printing does too. The number box is not among the locked widgets,
// so another number can be typed.
void TFormSH_InputWXD::clearBill()
{
    const QVariant date = m_values.value(kRq); // the date shown stays for the next registration
    m_id.clear();
    m_isNew = false;
    m_editable = false;
    m_header.clear();
    m_header[kRq] = date;
    showHeader();
}

// Compares the text boxes with the snapshot. Both sides have been through readHeader, so trimming
// and the default quantity do not count as edits, and a locked bill has none. As a side effect
// m_header is brought up to date with the boxes.
bool TFormSH_InputWXD::hasUnsavedEdits()
{
    if (!m_editable)
        return false;
    readHeader();
    for (auto it = m_edits.cbegin(); it != m_edits.cend(); ++it)
        if (m_header.value(it.key()).toString() != m_shown.value(it.key()).toString())
            return true;
    return false;
}

// Writes m_header into the bound row, refreshes the widgets, sets what is enabled, then takes the
// result as the new snapshot. A caller that fills in values on the user's behalf must put the old
// snapshot back afterwards.
void TFormSH_InputWXD::showHeader()
{
    m_number->setText(m_id);
    RecordSet& values = m_values.header();
    {
        RecordSet::Batch batch(values);
        for (int i = 0; i < values.fieldCount(); ++i) {
            const RecordField& f = values.field(i);
            // A field the header lacks comes out as a null value and empties its box. Text is cut
            // to the field's width: a date-time value turned to ISO text, for example, ends after
            // its date part in a field of 10 characters.
            const QVariant v = m_header.value(f.name);
            // An invalid date leaves the row's own date in place instead of blanking it.
            if (f.type == FieldType::DateTime)
                values.setValue(0, f.name, v.toDateTime().isValid() ? v : values.row(0).value(f.name));
            else if (f.name == kQuantity && !v.isNull())
                values.setValue(0, f.name, Decimal::fromVariant(v).toString(0));
            else
                values.setValue(0, f.name, v.toString().left(f.width)); // as a box of that length takes it
        }
    }
    m_binder->showAll();
    for (QLineEdit* e : std::as_const(m_edits))
        e->setEnabled(m_editable);
    for (QWidget* w : std::initializer_list<QWidget*>{m_inWarrantyBox, m_storeBox, m_date, m_saveButton, m_deleteButton})
        w->setEnabled(m_editable);
    // The row is read back so that the snapshot holds the values as the boxes return them.
    // Otherwise a text cut to its length or a quantity defaulted to 1 would look like an edit
    // right after loading.
    readHeader();
    m_shown = m_header;
}

// The reverse of showHeader, but it merges into m_header: keys without an input, such as ID and
// WXZT, keep their values and go along when the bill is saved.
void TFormSH_InputWXD::readHeader()
{
    const RecordRow values = m_values.header().row(0);
    for (auto it = m_edits.cbegin(); it != m_edits.cend(); ++it)
        m_header[it.key()] = values.text(it.key()).trimmed();
    // Must follow the loop, which has just stored the quantity as plain text. Text that does not
    // parse as a number, such as "abc", becomes 1.
    m_header[kQuantity] = Decimal::tryParse(values.text(kQuantity).trimmed()).value_or(Decimal(1)).toVariant();
    m_header[kStoreCode] = values.text(kStoreCode);
    m_header[kStoreName] = values.text(kStoreName);
    // Anything but T becomes F, an empty value included.
    m_header[kInWarranty] = values.text(kInWarranty) == QLatin1String("T") ? QStringLiteral("T") : QStringLiteral("F");
    m_header[kRq] = values.value(kRq);
    // A header with no value here gets 0; takeCustomer puts in the chosen customer's figure.
    if (m_header.value(QStringLiteral("SKQX")).isNull())
        m_header[QStringLiteral("SKQX")] = 0;
}

// Looks for a sale of the typed serial number and lets applySerialSale merge it into the header,
// given the registration date. Without a sale the boxes stay as typed.
void TFormSH_InputWXD::serialEntered()
{
    if (!m_editable)
        return;
    // What was typed has to reach m_header first, since showHeader below rewrites the boxes from
    // it and would undo the typing.
    readHeader();
    try {
        if (const auto sale = findSerialSale(m_dm.main(), edit("CHKH")->text().trimmed())) {
            applySerialSale(m_header, *sale, m_header.value(kRq).toDate());
            // showHeader takes a new snapshot, so the old one is kept and put back. The values
            // just filled in then still count as unsaved, and leaving the dialog asks about them.
            const QVariantMap keep = m_shown;
            showHeader();
            m_shown = keep;
        }
    } catch (const db::DbError& e) {
        m_ui.message(kPromptCaption, e.message(), MsgIcon::Warning);
    }
}

// Resolves the text in the customer box: a single match is taken as it is, several open the
// partner picker, and none gives a warning and puts the focus back.
void TFormSH_InputWXD::customerEntered()
{
    const QString text = edit("DWBM")->text().trimmed();
    // The comparison must come before readHeader, which copies the box into m_header and would
    // make a new text look unchanged.
    if (!m_editable || text.isEmpty() || text == m_header.value(QStringLiteral("DWBM")).toString())
        return;
    readHeader();
    QList<QVariantMap> rows;
    try {
        rows = m_desk.findCustomers(text);
    } catch (const db::DbError& e) {
        m_ui.message(kPromptCaption, e.message(), MsgIcon::Warning);
        return;
    }
    QVariantMap chosen;
    if (rows.isEmpty()) {
        m_ui.message(kPromptCaption, QStringLiteral("无符合条件的客户！"), MsgIcon::Warning);
        edit("DWBM")->setFocus();
        return;
    }
    if (rows.size() == 1) {
        chosen = rows.first();
    } else {
        QString code, name;
        if (!choosePartner(PickerContext{m_dm.main(), m_dm.state(), m_ui, this}, code, name, QStringLiteral("KH")))
            return;
        // The search may return more than the customer picked, so the row with exactly that code
        // is used.
        for (const QVariantMap& r : m_desk.findCustomers(code))
            if (r.value(QStringLiteral("BM")).toString() == code)
                chosen = r;
    }
    takeCustomer(chosen);
}

// Copies the customer's code, name, address and phone into the header. The caller must have run
// readHeader, because the redraw at the end replaces the contents of the other boxes too.
void TFormSH_InputWXD::takeCustomer(const QVariantMap& chosen)
{
    m_header[QStringLiteral("DWBM")] = chosen.value(QStringLiteral("BM"));
    m_header[QStringLiteral("DWMC")] = chosen.value(QStringLiteral("MC"));
    m_header[QStringLiteral("DWDZ")] = chosen.value(QStringLiteral("DZ"));
    m_header[QStringLiteral("LXDH")] = chosen.value(QStringLiteral("DH"));
    // toInt turns an absent figure into 0.
    m_header[QStringLiteral("SKQX")] = chosen.value(QStringLiteral("XYTS")).toInt();
    const QVariantMap keep = m_shown;
    showHeader();
    m_shown = keep;
}

// Prefers an exact code, then a single match, and opens the goods picker when several are left. If
// A1 and A10 are found for the text A1, A1 is taken without asking; if A10 and A11 are found for
// A, the picker opens.
void TFormSH_InputWXD::goodsEntered()
{
    const QString text = edit("SPBM")->text().trimmed();
    if (!m_editable || text.isEmpty() || text == m_header.value(QStringLiteral("SPBM")).toString())
        return;
    readHeader();
    try {
        const QList<QVariantMap> rows = m_desk.findDeviceGoods(text);
        QVariantMap chosen;
        for (const QVariantMap& r : rows)
            if (r.value(QStringLiteral("BM")).toString() == text)
                chosen = r;
        if (chosen.isEmpty() && rows.size() == 1)
            chosen = rows.first();
        if (chosen.isEmpty() && rows.size() > 1) {
            QStringList selection{QString(), QStringLiteral("0")};
            if (chooseGoods(PickerContext{m_dm.main(), m_dm.state(), m_ui, this}, selection) && !selection.isEmpty())
                for (const QVariantMap& r : m_desk.findDeviceGoods(selection.first()))
                    if (r.value(QStringLiteral("BM")).toString() == selection.first())
                        chosen = r;
            // Nothing was picked, or the picked goods are not among the device goods. The user
            // goes back to the box without the warning below, because matches did exist.
            if (chosen.isEmpty()) {
                edit("SPBM")->setFocus();
                return;
            }
        }
        if (chosen.isEmpty()) {
            m_ui.message(kPromptCaption, QStringLiteral("无符合条件的商品！"), MsgIcon::Warning);
            edit("SPBM")->setFocus();
            return;
        }
        takeDevice(chosen);
    } catch (const db::DbError& e) {
        m_ui.message(kPromptCaption, e.message(), MsgIcon::Warning);
    }
}

void TFormSH_InputWXD::takeDevice(const QVariantMap& chosen)
{
    m_header[QStringLiteral("SPBM")] = chosen.value(QStringLiteral("BM"));
    // MC in the goods row is SPMC in the header; the other three fields have the same name on both
    // sides. The colour is not among them and stays as it was.
    for (const char* f : {"MC", "PZMC", "CDMC", "JLDW"})
        m_header[QLatin1String(f) == QLatin1String("MC") ? QStringLiteral("SPMC") : QLatin1String(f)] =
            chosen.value(QLatin1String(f));
    // A quantity typed before is reset to 1 along with the new goods.
    m_header[QStringLiteral("SPSL")] = 1;
    const QVariantMap keep = m_shown;
    showHeader();
    m_shown = keep;
}

// Opens the picker that fits the box: partners, goods, or the code table named in kTextLookups.
// Cancelling it leaves the boxes as they were.
void TFormSH_InputWXD::pickerClicked(const QString& field)
{
    if (!m_editable)
        return;
    readHeader();
    const PickerContext ctx{m_dm.main(), m_dm.state(), m_ui, this};
    try {
        if (field == QLatin1String("DWBM")) {
            QString code, name;
            if (!choosePartner(ctx, code, name, QStringLiteral("KH")))
                return;
            for (const QVariantMap& r : m_desk.findCustomers(code))
                if (r.value(QStringLiteral("BM")).toString() == code)
                    takeCustomer(r);
        } else if (field == QLatin1String("SPBM")) {
            QStringList selection{QString(), QStringLiteral("0")};
            if (!chooseGoods(ctx, selection) || selection.isEmpty())
                return;
            for (const QVariantMap& r : m_desk.findDeviceGoods(selection.first()))
                if (r.value(QStringLiteral("BM")).toString() == selection.first())
                    takeDevice(r);
        } else if (const TextLookup* l = textLookup(field)) {
            QString code, name;
            if (!chooseCode(ctx, code, name, QString::fromUtf8(l->caption), QLatin1String(l->table)))
                return;
            // Box and header are set together, so textEntered finds them equal when the box is
            // left and does not look the chosen name up again.
            edit(l->field)->setText(name);
            m_header[field] = name;
        }
    } catch (const db::DbError& e) {
        m_ui.message(kPromptCaption, e.message(), MsgIcon::Warning);
    }
}

// showHeader switches the boxes alone; Qt sends each box whose state changes an EnabledChange, and
// its button follows from here. The event is passed on afterwards.
bool TFormSH_InputWXD::eventFilter(QObject* watched, QEvent* event)
{
    // A picker button is usable exactly while its box is.
    if (event->type() == QEvent::EnabledChange)
        for (auto it = m_pickerButtons.cbegin(); it != m_pickerButtons.cend(); ++it)
            if (m_edits.value(it.key()) == watched)
                it.value()->setEnabled(static_cast<QWidget*>(watched)->isEnabled());
    return QDialog::eventFilter(watched, event);
}

// Checks a box against its code table. One match replaces the typed text by the table's name,
// several open the picker, and with none the free text stays. For the unit the picker opens
// without a match too, and cancelling brings the former unit back. readHeader is not called first,
// as it would overwrite the former value that is compared and restored here.
void TFormSH_InputWXD::textEntered(const QString& field)
{
    QLineEdit* box = m_edits.value(field);
    const QString text = box ? box->text().trimmed() : QString();
    if (!m_editable || !box || text.isEmpty() || text == m_shown.value(field).toString()
        || text == m_header.value(field).toString())
        return;
    if (const TextLookup* found = textLookup(field)) {
        const TextLookup& l = *found;
        const bool unit = field == QLatin1String("JLDW");
        try {
            const QList<QVariantMap> rows = m_desk.lookupNames(QLatin1String(l.table), text);
            QString name = rows.size() == 1 ? rows.first().value(QStringLiteral("MC")).toString() : QString();
            if (rows.size() > 1 || (unit && rows.isEmpty())) {
                QString code;
                if (!chooseCode(PickerContext{m_dm.main(), m_dm.state(), m_ui, this}, code, name,
                                QString::fromUtf8(l.caption), QLatin1String(l.table), text))
                    name.clear();
            }
            if (!name.isEmpty())
                box->setText(name);
            else if (unit)
                box->setText(m_header.value(field).toString()); // free text is never kept for the unit
            // Records the settled text, so that leaving the box once more does not repeat the
            // lookup or the picker.
            m_header[field] = box->text().trimmed();
        } catch (const db::DbError& e) {
            m_ui.message(kPromptCaption, e.message(), MsgIcon::Warning);
        }
    }
}

// Used by both the save and the print button. After a success the bill is no longer new, so a
// second save is passed on as a change to an existing bill, and the snapshot moves up so that
// leaving does not ask.
bool TFormSH_InputWXD::save()
{
    if (!m_editable)
        return false;
    readHeader();
    if (!m_desk.saveRegistration(m_header, m_isNew))
        return false;
    m_isNew = false;
    m_shown = m_header;
    return true;
}

void TFormSH_InputWXD::btPrintClick()
{
    // Printing reads the stored bill, so an editable one is saved first and a failed save stops
    // the print. A locked bill is printed as stored.
    if (m_id.isEmpty() || (m_editable && !save()))
        return;
    if (printRepairBill(m_dm, m_ui, m_id, this, false))
        m_ui.message(kPromptCaption, QStringLiteral("打印成功！"));
}

// The two check boxes decide what follows a successful save. Continue starts the next registration
// in the same window, whether or not the bill was printed. With neither ticked the dialog closes,
// and with print alone it stays open on the saved bill.
void TFormSH_InputWXD::btSaveClick()
{
    if (!save())
        return;
    if (m_printAfterSaveBox->isChecked())
        printRepairBill(m_dm, m_ui, m_id, this);
    if (m_continueBox->isChecked())
        addNewId();
    else if (!m_printAfterSaveBox->isChecked())
        accept();
}

void TFormSH_InputWXD::btDeleteClick()
{
    // A bill that is still new has nothing stored to delete, so it is turned away without a
    // question.
    if (!m_editable || m_isNew || !m_ui.ask(kPromptCaption, QStringLiteral("您确信要删除该单吗?"), false))
        return;
    if (m_desk.remove(m_id)) {
        // The window stays for the next number typed.
        clearBill();
        m_ui.message(kPromptCaption, QStringLiteral("删除成功！"));
    }
}

void TFormSH_InputWXD::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F1 && m_editable) {
        edit("CHKH")->setFocus();
        return;
    }
    // Enter moves on like Tab and is not passed to QDialog, which would otherwise press the
    // default button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(event);
}

// In Qt accept, reject and the window's close button all arrive here. Returning without calling
// the base class keeps the dialog open. An accepted result follows a successful save, so it does
// not ask.
void TFormSH_InputWXD::done(int result)
{
    if (result != QDialog::Accepted && hasUnsavedEdits() && !m_ui.ask(QStringLiteral("提示"), kUnsaved, false))
        return;
    m_dm.defaultIni().writeBool(QStringLiteral("WXD"), QStringLiteral("ContinueAdd"), m_printAfterSaveBox->isChecked());
    m_dm.defaultIni().writeBool(QStringLiteral("WXD"), QStringLiteral("PrintBill"), m_continueBox->isChecked());
    QDialog::done(result);
}

// ---------------------------------------------------------------- parts issue

namespace {
// The parts issue's lines: the columns of WXD_MX the window shows (cost,
// line cost and margin hidden until the column set-up shows them) and the
// attribute it reads.
constexpr GridColumn kPartColumns[] = {
    {.field = "XH", .title = "序号", .width = 4, .format = ColumnFormat::Number, .decimals = 0, .tag = gridtag::OwnFormat},
    {.field = "SPBM", .title = "商品编码", .width = 12, .editable = true, .button = true},
    {.field = "SPMC", .title = "商品名称", .width = 16},
    {.field = "PZMC", .title = "配置", .width = 7},
    {.field = "CDMC", .title = "产地", .width = 7},
    {.field = "YSBM", .title = "颜色", .width = 6, .editable = true, .button = true},
    {.field = "YSMC", .title = "颜色名称", .width = 7},
    {.field = "JLDW", .title = "单位", .width = 5},
    {.field = "SL", .title = "数量", .width = 7, .editable = true, .footer = true, .format = ColumnFormat::Number},
    {.field = "DJ", .title = "单价", .width = 9, .editable = true, .numeric = true, .format = ColumnFormat::Number, .decimals = 2},
    {.field = "JE", .title = "金额", .width = 10, .footer = true, .numeric = true, .format = ColumnFormat::Number, .decimals = 2},
    {.field = "CBJJ", .title = "成本均价", .width = 9, .shown = false, .cost = true, .numeric = true, .format = ColumnFormat::Number, .decimals = 2},
    {.field = "XSCB", .title = "销售成本", .width = 9, .shown = false, .footer = true, .cost = true, .numeric = true, .format = ColumnFormat::Number, .decimals = 2},
    {.field = "XSML", .title = "销售毛利", .width = 9, .shown = false, .footer = true, .cost = true, .numeric = true, .format = ColumnFormat::Number, .decimals = 2},
    {.field = "SXBM", .title = "属性", .width = 4, .shown = false, .tag = gridtag::NoLayout},
    {.field = "SXMC", .title = "属性名称", .width = 6, .shown = false, .tag = gridtag::NoLayout}};
// The constructor applies the grid layout under this key and btTableColumnClick sets it up under
// the same one. The two must agree, or a changed set-up would not be found when the window opens
// again.
const char kPartsLayout[] = "WXD";
} // namespace

// Builds the line set with its hooks first, then the grid on top, and loads the parts last, so
// that loaded lines get their amounts from the same hooks as typed ones. With editable false the
// window is a plain view: no navigator, no save, no column set-up.
TFormSH_GetGoods::TFormSH_GetGoods(TFormDM& dm, Interaction& ui, const QString& billNo, bool editable,
                                   QWidget* parent)
    : QDialog(parent), m_dm(dm), m_ui(ui), m_desk(dm.main(), dm.state(), ui), m_id(billNo), m_editable(editable)
{
    setObjectName(QStringLiteral("TFormSH_GetGoods"));
    setWindowTitle(editable ? QStringLiteral("维修领料") : QStringLiteral("费用明细"));
    auto* top = new QVBoxLayout(this);

    m_set = new RecordSet(&m_ui, this);
    m_set->setObjectName(QStringLiteral("ClientDataSet_MX"));
    GridColumnRules rules;
    rules.runtime = true;
    rules.readOnly = !editable;
    rules.hideCost = m_dm.state().hideCost;
    applyGridColumns(*m_set, kPartColumns, rules);
    m_set->openEmpty();
    // A typed price is checked as a number of the field's size; the
    // quantity takes what the set makes of it.
    attachNumericEntry(*m_set, {QStringLiteral("DJ")}, QStringLiteral("单价"));
    // A typed goods code or colour is looked up (and may be refused: the
    // cell stays open); quantity and price give the amount, the amount and
    // the cost the line's cost and margin.
    m_set->onSetText({QStringLiteral("SPBM")}, [this](RecordSet&, const FieldChange& c) {
        // Unchanged text is accepted without a lookup. Otherwise confirming the same code again
        // would replace the line and reset its quantity and price.
        const QString text = c.newValue.toString().trimmed();
        if (text.isEmpty() || text == m_set->row(c.row).text(QStringLiteral("SPBM")))
            return Verdict::accept();
        return enterGoods(c.row, text) ? Verdict::accept() : Verdict::refuse();
    });
    m_set->onSetText({QStringLiteral("YSBM")}, [this](RecordSet&, const FieldChange& c) {
        return enterColour(c.row, c.newValue.toString().trimmed()) ? Verdict::accept()
                                                                   : Verdict::refuse();
    });
    // The first link of the chain: quantity times price, rounded to 2 decimals. With SL 3 and DJ
    // 19.99, JE becomes 59.97.
    m_set->afterChange({QStringLiteral("SL"), QStringLiteral("DJ")}, [](RecordSet& s, const FieldChange& c) {
        const RecordRow r = s.row(c.row);
        s.setDecimal(c.row, QStringLiteral("JE"),
                     (r.decimal(QStringLiteral("SL")) * r.decimal(QStringLiteral("DJ"))).rounded(2));
    });
    // Listens to JE as well, so that a new price reaches the margin through the amount. With SL 3,
    // CBJJ 12.50 and JE 59.97, XSCB becomes 37.50 and XSML 22.47; a cost above the amount makes
    // XSML negative.
    m_set->afterChange({QStringLiteral("SL"), QStringLiteral("CBJJ"), QStringLiteral("JE")},
                       [](RecordSet& s, const FieldChange& c) {
                           const RecordRow r = s.row(c.row);
                           const Decimal cost = (r.decimal(QStringLiteral("SL")) * r.decimal(QStringLiteral("CBJJ"))).rounded(2);
                           s.setDecimal(c.row, QStringLiteral("XSCB"), cost);
                           s.setDecimal(c.row, QStringLiteral("XSML"), (r.decimal(QStringLiteral("JE")) - cost).rounded(2));
                       });
    // putLine writes under m_filling, so loading a bill does not count as a change. For the same
    // reason enterGoods and enterColour, which write through putLine, have to set m_changed
    // themselves.
    m_set->afterChange({QStringLiteral("SPBM"), QStringLiteral("YSBM"), QStringLiteral("SL"), QStringLiteral("DJ")},
                       [this](RecordSet&, const FieldChange&) {
                           if (!m_filling)
                               m_changed = true;
                       });

    m_grid = new DataGrid(this);
    m_grid->setObjectName(QStringLiteral("DBGridEh1"));
    m_grid->setRecordSet(m_set);
    try {
        m_grid->applyGridLayout(m_dm.main(), m_dm.state(), QLatin1String(kPartsLayout));
    } catch (const db::DbError& e) {
        m_ui.message(kPromptCaption, e.message(), MsgIcon::Warning);
    }
    m_grid->setFooterLabelText(QStringLiteral("合  计"));
    m_grid->setGridFooter(QStringLiteral("SPBM"),
                          {QStringLiteral("SL"), QStringLiteral("JE"), QStringLiteral("XSCB"), QStringLiteral("XSML")}, true);
    if (editable) {
        m_grid->markEditableColumns();
        m_grid->setRowAdder([this](int after) { return addLineAfter(after); });
    } else {
        m_grid->setViewOnly(true);
    }
    // Two columns carry a button, SPBM and YSBM, so whatever is not SPBM is the colour.
    connect(m_grid, &DataGrid::buttonClicked, this, [this](int row, const QString& field) {
        if (field.compare(QStringLiteral("SPBM"), Qt::CaseInsensitive) == 0)
            pickGoods(row);
        else
            pickColour(row);
    });
    connect(m_grid->view(), &QTableView::doubleClicked, this, [this](const QModelIndex&) {
        const int row = m_set->currentRow();
        if (row >= 0)
            showGoodsPicture(PickerContext{m_dm.main(), m_dm.state(), m_ui, this},
                             m_set->row(row).text(QStringLiteral("SPBM")));
    });
    m_grid->view()->installEventFilter(this);
    top->addWidget(m_grid, 1);

    auto* bottom = new QHBoxLayout;
    m_navigator = new RecordNavigator(m_grid, this);
    m_navigator->onInsert([this] { appendLine(); });
    m_navigator->onDelete([this] { deleteLine(); });
    m_navigator->setVisible(editable);
    bottom->addWidget(m_navigator);
    bottom->addStretch();
    auto* columns = repairButton("btTableColumn", "表栏(&B)", this);
    auto* save = repairButton("btSave", "保存(&S)", this);
    auto* exit = repairButton("btExit", "退出(&E)", this);
    columns->setVisible(editable);
    save->setVisible(editable);
    bottom->addWidget(columns);
    bottom->addWidget(save);
    bottom->addWidget(exit);
    top->addLayout(bottom);
    resize(900, 440);

    QList<RepairPart> parts;
    try {
        // The searches for parts and colour costs need the bill's store, so it is read before the
        // user can enter anything. If the bill is not found the store stays empty.
        m_store = m_desk.load(billNo).value_or(QVariantMap()).value(QStringLiteral("CKBM")).toString();
        parts = m_desk.parts(billNo);
    } catch (const db::DbError& e) {
        m_ui.message(kPromptCaption, e.message(), MsgIcon::Warning);
    }
    // A bill without parts opens with one blank line to type in. A view-only window stays without
    // lines, and then no row is made current below.
    if (parts.isEmpty() && editable)
        parts.append(RepairPart{});
    {
        m_filling = true;
        RecordSet::Batch batch(*m_set);
        m_set->appendRows(int(parts.size()), [this, &parts](RecordSet&, int row, int index) {
            putLine(row, parts[index]);
        });
        m_filling = false;
    }
    m_set->setCurrentRow(m_set->rowCount() > 0 ? 0 : -1);
    if (m_set->rowCount() > 0)
        m_grid->view()->setCurrentIndex(m_grid->view()->model()->index(0, m_grid->columnOf(QStringLiteral("SPBM"))));
    setFocusProxy(m_grid->view());

    connect(columns, &QPushButton::clicked, this, &TFormSH_GetGoods::btTableColumnClick);
    // The this-> is needed because the local button named save hides the method. A failed save
    // leaves the window open.
    connect(save, &QPushButton::clicked, this, [this] {
        if (this->save())
            accept();
    });
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
}

TFormSH_GetGoods::~TFormSH_GetGoods() = default;

void TFormSH_GetGoods::btTableColumnClick()
{
    if (m_editable)
        showGridSetup(*m_grid, m_dm.main(), m_dm.state(), m_ui, QLatin1String(kPartsLayout), {}, this);
}

// Writes a whole line and numbers it from its row. JE, XSCB and XSML are not written, because the
// hooks derive them from the cost, quantity and price set here. The former value of m_filling is
// restored instead of false, so that a call during the constructor's fill does not end that fill
// early.
void TFormSH_GetGoods::putLine(int row, const RepairPart& p)
{
    const bool filling = m_filling;
    m_filling = true;
    m_set->setValue(row, QStringLiteral("XH"), row + 1);
    m_set->setValue(row, QStringLiteral("SPBM"), p.goodsCode);
    m_set->setValue(row, QStringLiteral("SPMC"), p.goodsName);
    m_set->setValue(row, QStringLiteral("PZMC"), p.config);
    m_set->setValue(row, QStringLiteral("CDMC"), p.origin);
    m_set->setValue(row, QStringLiteral("SXBM"), p.attribute);
    m_set->setValue(row, QStringLiteral("SXMC"), p.attributeName);
    m_set->setValue(row, QStringLiteral("YSBM"), p.colourCode);
    m_set->setValue(row, QStringLiteral("YSMC"), p.colourName);
    m_set->setValue(row, QStringLiteral("JLDW"), p.unit);
    m_set->setDecimal(row, QStringLiteral("CBJJ"), p.cost);
    m_set->setDecimal(row, QStringLiteral("SL"), p.quantity);
    m_set->setDecimal(row, QStringLiteral("DJ"), p.price);
    m_filling = filling;
}

// The reverse of putLine, without the line number and the derived amounts. A field added to one
// has to be added to the other, or enterColour, which reads a line, changes it and writes it back,
// would lose it.
RepairPart TFormSH_GetGoods::lineAt(int row) const
{
    const RecordRow r = m_set->row(row);
    RepairPart p;
    p.goodsCode = r.text(QStringLiteral("SPBM"));
    p.goodsName = r.text(QStringLiteral("SPMC"));
    p.config = r.text(QStringLiteral("PZMC"));
    p.origin = r.text(QStringLiteral("CDMC"));
    p.attribute = r.text(QStringLiteral("SXBM"));
    p.attributeName = r.text(QStringLiteral("SXMC"));
    p.colourCode = r.text(QStringLiteral("YSBM"));
    p.colourName = r.text(QStringLiteral("YSMC"));
    p.unit = r.text(QStringLiteral("JLDW"));
    p.quantity = r.decimal(QStringLiteral("SL"));
    p.price = r.decimal(QStringLiteral("DJ"));
    p.cost = r.decimal(QStringLiteral("CBJJ"));
    return p;
}

// Needed once a line is put in or taken out above others. appendLine does without it, because
// putLine numbers the last row correctly by itself.
void TFormSH_GetGoods::renumber()
{
    const bool filling = m_filling;
    m_filling = true;
    RecordSet::Batch batch(*m_set);
    for (int r = 0; r < m_set->rowCount(); ++r)
        m_set->setValue(r, QStringLiteral("XH"), r + 1);
    m_filling = filling;
}

void TFormSH_GetGoods::pickGoods(int row)
{
    if (!m_editable || row < 0)
        return;
    // The list is used both ways: it goes in with the store and two keys and comes back with the
    // codes of the chosen goods.
    QStringList chosen{m_store, QStringLiteral("LSJ"), QStringLiteral("WXD")};
    if (!chooseStockGoods(PickerContext{m_dm.main(), m_dm.state(), m_ui, this}, chosen))
        return;
    // Each chosen goods on a line of its own, from the current line on.
    for (int i = 0; i < chosen.size(); ++i) {
        // The first goods replace the clicked line and the others go to new lines at the end. With
        // five lines, a click on row 2 and three goods chosen, they land in rows 2, 5 and 6.
        if (i > 0) {
            appendLine();
            row = m_set->rowCount() - 1;
        }
        if (enterGoods(row, chosen[i]))
            m_changed = true;
    }
}

// enterColour makes the same checks. They come first here so that the picker does not open for a
// line that has no goods yet or takes no colour.
void TFormSH_GetGoods::pickColour(int row)
{
    if (!m_editable || row < 0 || row >= m_set->rowCount())
        return;
    const RepairPart p = lineAt(row);
    if (p.goodsCode.isEmpty()) {
        m_ui.message(kPromptCaption, QStringLiteral("请先输入[商品]！"), MsgIcon::Warning);
        showGridRow(*m_grid, row);
        m_grid->view()->setCurrentIndex(m_grid->view()->model()->index(row, m_grid->columnOf(QStringLiteral("SPBM"))));
        return;
    }
    if (!canEnterColour(p.attribute, &m_ui, true))
        return;
    QString code, name;
    if (!chooseCode(PickerContext{m_dm.main(), m_dm.state(), m_ui, this}, code, name, QStringLiteral("商品颜色"),
                    QStringLiteral("BM_YS")))
        return;
    // The picked code goes through enterColour like typed text, so a cost kept for the colour is
    // applied as well.
    if (enterColour(row, code))
        m_changed = true;
}

bool TFormSH_GetGoods::eventFilter(QObject* watched, QEvent* event)
{
    // Lines are added by the navigator, the row keys and "+", not by Insert;
    // Ctrl+Delete does not delete them behind the user's back.
    if (watched == m_grid->view() && event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        // Returning true swallows the key before the table view can act on it.
        if (k->key() == Qt::Key_Insert || (k->key() == Qt::Key_Delete && k->modifiers() == Qt::ControlModifier))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

// An open cell is committed first; if its text is refused, no line is added and the user stays in
// that cell.
void TFormSH_GetGoods::appendLine()
{
    if (!m_editable || !m_grid->commitEditor())
        return;
    const int row = m_set->appendRow();
    putLine(row, RepairPart{});
    showGridRow(*m_grid, row);
    m_grid->view()->setCurrentIndex(m_grid->view()->model()->index(row, m_grid->columnOf(QStringLiteral("SPBM"))));
}

// Returns the new row, or -1 when none was added. An after of -1 asks for a line at the top: the
// goods test is skipped and the line goes in at row 0.
int TFormSH_GetGoods::addLineAfter(int after)
{
    // No new line after a line still without goods.
    if (!m_editable || (after >= 0 && after < m_set->rowCount() && lineAt(after).goodsCode.isEmpty()))
        return -1;
    const int row = m_set->insertRow(after + 1);
    putLine(row, RepairPart{});
    renumber();
    return row;
}

void TFormSH_GetGoods::deleteLine()
{
    if (!m_editable)
        return;
    m_grid->commitEditor();
    const int row = m_set->currentRow();
    // With no current row, or if the set refuses the deletion, nothing is renumbered and the bill
    // does not count as changed.
    if (row < 0 || !m_set->deleteRow(row))
        return;
    renumber(); // the line numbers close up
    m_changed = true;
}

// Turns a typed or picked code into a complete line. False means the text was not accepted and the
// line keeps its contents. A line is replaced as a whole: one with quantity 5 goes back to 1 and
// takes the price, cost and colour of the new goods.
bool TFormSH_GetGoods::enterGoods(int row, const QString& text)
{
    if (text.isEmpty() || row < 0)
        return false;
    while (row >= m_set->rowCount())
        appendLine();
    QList<QVariantMap> rows;
    try {
        rows = m_desk.findPartGoods(m_id, m_store, text);
    } catch (const db::DbError& e) {
        m_ui.message(kPromptCaption, e.message(), MsgIcon::Warning);
        return false;
    }
    // Same order of preference as for the device: the exact code, then a match that stands alone,
    // then a choice by the user.
    QVariantMap g;
    for (const QVariantMap& r : rows)
        if (r.value(QStringLiteral("BM")).toString() == text)
            g = r;
    if (g.isEmpty() && rows.size() == 1)
        g = rows.first();
    if (g.isEmpty() && rows.size() > 1) {
        // The matches to choose from, with the retail price; cancelled: back to the cell.
        RecordSet matches;
        QString chosen;
        try {
            m_desk.openPartGoods(matches, m_id, m_store, text);
            // A true answer from the picker counts as cancelled here, and so does a set without a
            // current row.
            if (pickGoodsFromMatches(PickerContext{m_dm.main(), m_dm.state(), m_ui, this}, matches, QString())
                || !matches.current().isValid())
                return false;
            chosen = matches.current().text(QStringLiteral("BM"));
        } catch (const db::DbError& e) {
            m_ui.message(kPromptCaption, e.message(), MsgIcon::Warning);
            return false;
        }
        // The picker worked on a record set of its own, so the picked code is looked up again in
        // the first result, whose maps fill the line.
        for (const QVariantMap& r : rows)
            if (r.value(QStringLiteral("BM")).toString() == chosen)
                g = r;
    }
    if (g.isEmpty()) {
        m_ui.message(kPromptCaption, QStringLiteral("无符合条件的商品！"), MsgIcon::Warning);
        return false;
    }
    // Whether the goods may be issued as a part depends on their attribute. The text returned is
    // the reason for a refusal, and it is empty when they may.
    const QString refusal = RepairDesk::partRefusal(g.value(QStringLiteral("SXBM")).toString());
    if (!refusal.isEmpty()) {
        m_ui.message(kPromptCaption, refusal, MsgIcon::Warning);
        return false;
    }
    RepairPart p;
    p.goodsCode = g.value(QStringLiteral("BM")).toString();
    p.goodsName = g.value(QStringLiteral("MC")).toString();
    p.config = g.value(QStringLiteral("PZMC")).toString();
    p.origin = g.value(QStringLiteral("CDMC")).toString();
    p.attribute = g.value(QStringLiteral("SXBM")).toString();
    p.attributeName = g.value(QStringLiteral("SXMC")).toString();
    p.unit = g.value(QStringLiteral("JLDW")).toString();
    p.quantity = Decimal(1);
    p.cost = Decimal::fromVariant(g.value(QStringLiteral("JJ")));
    p.price = Decimal::fromVariant(g.value(QStringLiteral("LSJ")));
    // Asked without an Interaction, since goods that take no colour are nothing to report at this
    // point; they simply get none. Other goods start with the first colour, if there is one, and
    // the user can change it afterwards.
    if (canEnterColour(p.attribute, nullptr, false))
        if (const auto colour = m_desk.firstColour()) {
            p.colourCode = colour->value(QStringLiteral("BM")).toString();
            p.colourName = colour->value(QStringLiteral("MC")).toString();
        }
    putLine(row, p);
    m_changed = true;
    return true;
}

// Sets the colour of a line that already has goods. Empty text removes the colour and leaves the
// cost alone. A single match is taken; none or several open the picker with the typed text. False
// leaves the line as it was.
bool TFormSH_GetGoods::enterColour(int row, const QString& text)
{
    if (row < 0 || row >= m_set->rowCount())
        return false;
    RepairPart p = lineAt(row);
    if (p.goodsCode.isEmpty()) {
        m_ui.message(kPromptCaption, QStringLiteral("请先输入[商品]！"), MsgIcon::Warning);
        m_grid->view()->setCurrentIndex(m_grid->view()->model()->index(row, m_grid->columnOf(QStringLiteral("SPBM"))));
        return false;
    }
    if (!canEnterColour(p.attribute, &m_ui, true))
        return false;
    QString code, name;
    if (!text.isEmpty()) {
        try {
            const QList<QVariantMap> rows = m_desk.lookupNames(QStringLiteral("BM_YS"), text);
            if (rows.size() == 1) {
                code = rows.first().value(QStringLiteral("BM")).toString();
                name = rows.first().value(QStringLiteral("MC")).toString();
            } else if (!chooseCode(PickerContext{m_dm.main(), m_dm.state(), m_ui, this}, code, name,
                                   QStringLiteral("商品颜色"), QStringLiteral("BM_YS"), text)) {
                return false;
            }
            // For goods stocked by colour, the cost kept for that colour replaces the cost of the
            // line, unless it is zero. A line at 80 goes to 85 if the colour's cost is 85, and
            // stays at 80 if it is 0.
            if (isColourStockGoods(p.attribute))
                if (const Decimal cost = m_desk.colourCost(m_store, p.goodsCode, code); cost != Decimal())
                    p.cost = cost;
        } catch (const db::DbError& e) {
            m_ui.message(kPromptCaption, e.message(), MsgIcon::Warning);
            return false;
        }
    }
    p.colourCode = code;
    p.colourName = name;
    // Writing the line back lets the hooks work out XSCB and XSML again from the new unit cost.
    putLine(row, p);
    m_changed = true;
    return true;
}

// Returns the rows in their order on screen, lines without goods included.
QList<RepairPart> TFormSH_GetGoods::lines() const
{
    QList<RepairPart> out;
    out.reserve(m_set->rowCount());
    for (int r = 0; r < m_set->rowCount(); ++r)
        out.append(lineAt(r));
    return out;
}

QString TFormSH_GetGoods::footerText(const QString& field) const { return m_grid->footerText(field); }

// The open cell is committed first, so that the value being typed is among the lines saved; a
// refused cell stops the save. m_changed falls after a success, not before, so a failed save still
// makes leaving ask.
bool TFormSH_GetGoods::save()
{
    if (!m_editable || !m_grid->commitEditor())
        return false;
    if (!m_desk.saveParts(m_id, lines()))
        return false;
    m_changed = false;
    return true;
}

void TFormSH_GetGoods::done(int result)
{
    if (result != QDialog::Accepted && m_editable) {
        // Committed before m_changed is read, so that a value still being typed counts as a
        // change. The result is not used: a refused cell does not by itself hold the window open.
        m_grid->commitEditor();
        if (m_changed && !m_ui.ask(QStringLiteral("提示"), kUnsaved, false))
            return;
    }
    QDialog::done(result);
}

// ---------------------------------------------------------------- collection

TFormSH_ReceiveMoney::TFormSH_ReceiveMoney(TFormDM& dm, Interaction& ui, const QString& billNo, QWidget* parent)
    : QDialog(parent), m_dm(dm), m_ui(ui), m_desk(dm.main(), dm.state(), ui), m_id(billNo)
{
    setObjectName(QStringLiteral("TFormSH_ReceiveMoney"));
    setWindowTitle(QStringLiteral("收款取机"));
    auto* form = new QFormLayout(this);
    m_totalLabel = new QLabel(this);
    m_totalLabel->setObjectName(QStringLiteral("stZHJ"));
    m_reductionEdit = new QLineEdit(this);
    m_reductionEdit->setObjectName(QStringLiteral("DBEdit_TJE"));
    m_dueLabel = new QLabel(this);
    m_dueLabel->setObjectName(QStringLiteral("stYJS"));
    m_receivedEdit = new QLineEdit(this);
    m_receivedEdit->setObjectName(QStringLiteral("DBEdit_SK"));
    m_changeLabel = new QLabel(this);
    m_changeLabel->setObjectName(QStringLiteral("stZL"));
    m_openLabel = new QLabel(this);
    m_openLabel->setObjectName(QStringLiteral("stWJS"));
    m_method = new QComboBox(this);
    m_method->setObjectName(QStringLiteral("DBLookupComboboxEh_JSFS"));
    form->addRow(QStringLiteral("总    计"), m_totalLabel);
    form->addRow(QStringLiteral("调    减"), m_reductionEdit);
    form->addRow(QStringLiteral("应    收"), m_dueLabel);
    form->addRow(QStringLiteral("收    款"), m_receivedEdit);
    form->addRow(QStringLiteral("找    零"), m_changeLabel);
    form->addRow(QStringLiteral("欠    账"), m_openLabel);
    m_splitButton = repairButton("btAssignJE", "结算金额分配(&F)", this);
    auto* methodRow = new QHBoxLayout;
    methodRow->addWidget(m_method, 1);
    methodRow->addWidget(m_splitButton);
    form->addRow(QStringLiteral("结算方式"), methodRow);
    auto* buttons = new QDialogButtonBox(this);
    auto* ok = repairButton("btOK", "确定(&O)", this);
    auto* cancel = repairButton("btCancel", "取消(&C)", this);
    buttons->addButton(ok, QDialogButtonBox::AcceptRole);
    buttons->addButton(cancel, QDialogButtonBox::RejectRole);
    form->addRow(buttons);
    form->addRow(new QLabel(QStringLiteral("热键提示：F1 => 调减  F2 => 结算方式 F3 => 收款"), this));

    try {
        const QVariantMap h = m_desk.load(billNo).value_or(QVariantMap());
        m_total = Decimal::fromVariant(h.value(QStringLiteral("ZHJ")));
        m_reductionEdit->setText(Decimal::fromVariant(h.value(QStringLiteral("TJE"))).toString(2));
        for (const QVariantMap& m : m_desk.paymentMethods()) {
            m_method->addItem(m.value(QStringLiteral("MC")).toString(), m.value(QStringLiteral("BM")));
            // The method's code sits in the default user role, where currentData and findData look
            // without being told, and LX one role above it.
            m_method->setItemData(m_method->count() - 1, m.value(QStringLiteral("LX")), Qt::UserRole + 1);
        }
    } catch (const db::DbError& e) {
        m_ui.message(kPromptCaption, e.message(), MsgIcon::Warning);
    }
    // findData gives -1 for a default that is not in the list, and the first entry is then chosen.
    const int def = m_method->findData(dm.state().defaultSettlement);
    m_method->setCurrentIndex(def >= 0 ? def : 0);
    m_receivedEdit->setText(QStringLiteral("0"));
    // A true answer means the operator may not change the reduction. The box is locked but keeps
    // the stored amount, which still enters the sum due and the payment.
    if (checkOtherRight(dm.state(), QStringLiteral("JETJ"), nullptr)) {
        m_reductionEdit->setReadOnly(true);
        m_reductionEdit->setFocusPolicy(Qt::NoFocus);
        m_reductionEdit->setEnabled(false);
    }
    m_receivedEdit->installEventFilter(this);
    // textChanged also fires for text set by code, so the proposed amount and the total of a split
    // refresh the labels as well.
    connect(m_reductionEdit, &QLineEdit::textChanged, this, &TFormSH_ReceiveMoney::recalc);
    connect(m_receivedEdit, &QLineEdit::textChanged, this, [this] {
        if (!m_taking)
            m_split.clear(); // a typed payment goes back to the chosen method
        recalc();
    });
    // A split belongs to the method it was made under, so changing the method drops it. The split
    // button is enabled for a method whose LX is 9.
    const auto methodChanged = [this] {
        m_split.clear();
        m_splitButton->setEnabled(m_method->currentData(Qt::UserRole + 1).toInt() == 9);
        recalc();
    };
    connect(m_method, &QComboBox::currentIndexChanged, this, methodChanged);
    // Called once by hand because the selection was made before the signal was connected; this
    // gives the split button its first state.
    methodChanged();
    connect(m_splitButton, &QPushButton::clicked, this, &TFormSH_ReceiveMoney::btAssignJEClick);
    connect(ok, &QPushButton::clicked, this, &TFormSH_ReceiveMoney::btOKClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    recalc();
    m_receivedEdit->setFocus();
}

// Runs before the box handles the event itself. With a total of 200 and a reduction of 20 it
// writes 180. Text that is no number counts as zero, and an amount other than zero is left as
// typed.
bool TFormSH_ReceiveMoney::eventFilter(QObject* watched, QEvent* event)
{
    // Entering the payment box with nothing received proposes the amount due.
    if (watched == m_receivedEdit && event->type() == QEvent::FocusIn
        && Decimal::tryParse(m_receivedEdit->text().trimmed()).value_or(Decimal()) == Decimal()) {
        const Decimal due = m_total - Decimal::tryParse(m_reductionEdit->text().trimmed()).value_or(Decimal());
        m_receivedEdit->setText(due.toString(2));
        // The selection is put off until the focus event, and the mouse click that may have caused
        // it, have been handled, since either could undo it.
        QTimer::singleShot(0, m_receivedEdit, &QLineEdit::selectAll);
    }
    return QDialog::eventFilter(watched, event);
}

void TFormSH_ReceiveMoney::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_F1:
        if (m_reductionEdit->isEnabled())
            m_reductionEdit->setFocus();
        return;
    case Qt::Key_F2:
        m_method->setFocus();
        return;
    case Qt::Key_F3:
        m_receivedEdit->setFocus();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // On a push button Enter goes on to Qt's own handling; anywhere else it moves to the next
        // widget, so that Enter in an amount box does not confirm the payment.
        if (!qobject_cast<QPushButton*>(focusWidget())) {
            focusNextChild();
            return;
        }
        break;
    default:
        break;
    }
    QDialog::keyPressEvent(event);
}

// Splits the payment over several settlement methods. The bill document loaded here is a working
// copy that this method does not save: it carries the sum due and the chosen method into the
// allocation, and the resulting lines and their total are kept. Cancelling leaves the payment and
// any earlier split as they were.
void TFormSH_ReceiveMoney::btAssignJEClick()
{
    const BillDescriptor& d = repairBill();
    const QString code = m_method->currentData().toString();
    try {
        BillDocument doc(d, &m_ui);
        BillStore(m_dm.main(), d).load(doc, m_id);
        // The reduction in the box may differ from the stored one, so the sum due is worked out
        // here and set in the document before the settlement lines are rebuilt.
        const Decimal due = m_total - Decimal::tryParse(m_reductionEdit->text().trimmed()).value_or(Decimal());
        doc.setValue(QStringLiteral("YJS"), due.toVariant());
        doc.setValue(QStringLiteral("SK"), QVariant());
        doc.setValue(QStringLiteral("JSFSBM"), code);
        rebuildSettlementLines(m_dm.main(), doc, code);
        if (!allocateSettlement(PickerContext{m_dm.main(), m_dm.state(), m_ui, this}, doc))
            return;
        QList<RepairPayment::Line> split;
        RecordSet& lines = *doc.settlement();
        for (int r = 0; r < lines.rowCount(); ++r)
            split.append({lines.row(r).value(QStringLiteral("BM")).toString(),
                          Decimal::fromVariant(lines.row(r).value(QStringLiteral("JSJE")))});
        // setText raises textChanged at once, and the flag tells that handler that the total comes
        // from the split and is not a typed payment. Lines of 100 and 80, for example, put 180 in
        // the box.
        m_taking = true;
        m_receivedEdit->setText(settlementTotal(doc).toString(2));
        m_taking = false;
        m_split = split;
        recalc();
    } catch (const db::DbError& e) {
        m_ui.message(kPromptCaption, e.message(), MsgIcon::Warning);
    }
}

// Runs on each change of text, so unreadable or half-typed amounts count as zero instead of
// raising a message; btOKClick makes the strict check. The method and the split are not passed on,
// as only the two amounts and the total enter the labels.
void TFormSH_ReceiveMoney::recalc()
{
    RepairPayment p;
    p.reduction = Decimal::tryParse(m_reductionEdit->text().trimmed()).value_or(Decimal());
    p.received = Decimal::tryParse(m_receivedEdit->text().trimmed()).value_or(Decimal());
    const RepairMoney m = repairMoney(m_total, p);
    m_totalLabel->setText(m_total.toString(2));
    m_dueLabel->setText(m.due.toString(2));
    m_changeLabel->setText(m.change.toString(2));
    m_openLabel->setText(m.open.toString(2));
}

QString TFormSH_ReceiveMoney::changeText() const { return m_changeLabel->text(); }
QString TFormSH_ReceiveMoney::openText() const { return m_openLabel->text(); }

void TFormSH_ReceiveMoney::btOKClick()
{
    const std::optional<Decimal> tje = Decimal::tryParse(m_reductionEdit->text().trimmed());
    const std::optional<Decimal> sk = Decimal::tryParse(m_receivedEdit->text().trimmed());
    // Both boxes must hold a number before anything is booked. If both fail, the message names the
    // reduction.
    if (!tje || !sk) {
        m_ui.message(kPromptCaption, QStringLiteral("[%1]的值不是有效的数字！").arg(!tje ? QStringLiteral("调减") : QStringLiteral("收款")),
                     MsgIcon::Warning);
        return;
    }
    // m_split is filled when the payment was divided and neither the amount nor the method has
    // changed since. Otherwise it is empty and the payment goes to the chosen method.
    RepairPayment p{*tje, *sk, m_method->currentData().toString(), m_split};
    m_desk.handBackWithPayment(m_id, p); // a failure is shown; the dialog closes either way
    accept();
}

} // namespace lc::bills
