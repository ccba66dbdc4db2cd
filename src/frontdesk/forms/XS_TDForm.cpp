/*
 * Lets the operator list held sales bills for a date range and pick one. The constructor builds
 * the widgets, restores the two limit boxes from the default ini and runs tbHZClick once, so the
 * grid is filled before the dialog is shown. tbHZClick loads the bills into m_bills, and the
 * filter box then narrows that same record set. Button, double click and Enter all end in
 * tbChoiceClick, which stores the ID for chosen() and accepts the dialog. On closing, done writes
 * the limit boxes back.
 */
#include "frontdesk/forms/XS_TDForm.h"
#include "core/db/DbError.h"

#include "core/DataModule.h"
#include "core/Dates.h"
#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/RecordSet.h"
#include "core/forms/DataGrid.h"
#include "frontdesk/HeldBills.h"
#include "platform/IniFile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace lc::frontdesk {

namespace {
// Section used both when the constructor reads the limit boxes and when done writes them; section
// and keys must match in both places, or the ticks are not restored.
const QString kPublic = QStringLiteral("Public");
}

// Signals are connected after the widgets are filled, because adding items to an empty combo box
// emits currentIndexChanged, and ComboBox_sdChange needs both date pickers to exist.
TFormXS_TD::TFormXS_TD(TFormDM& dm, Interaction& ui, QWidget* parent)
    : QDialog(parent), m_dm(dm), m_ui(ui), m_bills(std::make_unique<RecordSet>())
{
    setObjectName(QStringLiteral("FormXS_TD"));
    // The bill date is the header's date-time column on either engine (SQLite
    // reports the query's column as text), so its column takes the date and
    // time whole.
    RecordField date;
    date.name = QStringLiteral("RQ");
    date.sourceTable = QStringLiteral("XSD_ZB");
    m_bills->defineField(date);
    setWindowTitle(QStringLiteral("提单") + QStringLiteral("(操作员：") + dm.state().operatorName + u')');
    auto* root = new QVBoxLayout(this);
    auto* bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    QAction* hz = bar->addAction(QStringLiteral("汇总[&H]"));
    hz->setObjectName(QStringLiteral("tbHZ"));
    QAction* choice = bar->addAction(QStringLiteral("选中[&O]"));
    choice->setObjectName(QStringLiteral("tbChoice"));
    QAction* exit = bar->addAction(QStringLiteral("退出[&E]"));
    exit->setObjectName(QStringLiteral("tbExit"));
    root->addWidget(bar);

    auto* row = new QHBoxLayout;
    ComboBox_sd = new QComboBox(this);
    ComboBox_sd->setObjectName(QStringLiteral("ComboBox_sd"));
    ComboBox_sd->addItems(fillPeriodCombo());
    row->addWidget(ComboBox_sd);
    row->addWidget(new QLabel(QStringLiteral("日期范围："), this));
    // The server's date is preferred and the PC clock is the fallback. Both pickers start on this
    // day, so the first list covers a single day.
    const QDate today = dm.state().serverToday.isValid() ? dm.state().serverToday : QDate::currentDate();
    for (QDateEdit** d : {&DateTimePicker1, &DateTimePicker2}) {
        *d = new QDateEdit(today, this);
        (*d)->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        (*d)->setCalendarPopup(true);
    }
    DateTimePicker1->setObjectName(QStringLiteral("DateTimePicker1"));
    DateTimePicker2->setObjectName(QStringLiteral("DateTimePicker2"));
    row->addWidget(DateTimePicker1);
    row->addWidget(new QLabel(QStringLiteral("至"), this));
    row->addWidget(DateTimePicker2);
    CheckBox1 = new QCheckBox(QStringLiteral("仅提取当前操作员的挂单"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox2 = new QCheckBox(QStringLiteral("仅提取当前默认门店的挂单"), this);
    CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
    // Both limits default to true, so with no stored value the list starts at its narrowest.
    CheckBox1->setChecked(dm.defaultIni().readBool(kPublic, QStringLiteral("LIMIT_CZY"), true));
    CheckBox2->setChecked(dm.defaultIni().readBool(kPublic, QStringLiteral("LIMIT_CK"), true));
    row->addWidget(CheckBox1);
    row->addWidget(CheckBox2);
    row->addStretch(1);
    root->addLayout(row);

    auto* filter = new QHBoxLayout;
    ComboBox_FilterItems = new QComboBox(this);
    ComboBox_FilterItems->setObjectName(QStringLiteral("ComboBox_FilterItems"));
    ComboBox_FilterItems->addItems(heldBillFilterFields());
    filter->addWidget(ComboBox_FilterItems);
    auto* label = new QLabel(QStringLiteral("过滤："), this);
    filter->addWidget(label);
    Edit_FilterContent = new QLineEdit(this);
    Edit_FilterContent->setObjectName(QStringLiteral("Edit_FilterContent"));
    label->setBuddy(Edit_FilterContent);
    filter->addWidget(Edit_FilterContent, 1);
    root->addLayout(filter);

    DBGridEh1 = new DataGrid(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setViewOnly(true);
    root->addWidget(DBGridEh1, 1);
    resize(900, 480);

    connect(hz, &QAction::triggered, this, &TFormXS_TD::tbHZClick);
    connect(choice, &QAction::triggered, this, &TFormXS_TD::tbChoiceClick);
    connect(exit, &QAction::triggered, this, &QDialog::reject);
    connect(ComboBox_sd, &QComboBox::currentIndexChanged, this, &TFormXS_TD::ComboBox_sdChange);
    // Clearing a non-empty text fires textChanged, which runs the filter again with empty text, so
    // words typed for one field are not applied to the next.
    connect(ComboBox_FilterItems, &QComboBox::currentIndexChanged, this, [this] { Edit_FilterContent->clear(); });
    connect(Edit_FilterContent, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (m_bills->isOpen())
            filterHeldBills(*m_bills, ComboBox_FilterItems->currentText(), text);
    });
    connect(DBGridEh1->view(), &QAbstractItemView::doubleClicked, this, &TFormXS_TD::tbChoiceClick);
    // Focus stays in the filter box; the event filter passes its arrow keys and Enter on to the
    // list.
    Edit_FilterContent->installEventFilter(this);
    // Must come after the pickers, boxes and grid are created, since it reads or fills all of
    // them.
    tbHZClick();
    Edit_FilterContent->setFocus();
}

// Defined here because the header only forward-declares RecordSet, and unique_ptr needs the
// complete type to delete it.
TFormXS_TD::~TFormXS_TD() = default;

// Runs the query for the current dates and limits, then sets formats and titles again on the
// result. A failed query is reported and leaves before the grid is touched.
void TFormXS_TD::tbHZClick()
{
    HeldBillQuery q;
    q.from = DateTimePicker1->date();
    q.to = DateTimePicker2->date();
    q.ownOnly = CheckBox1->isChecked();
    q.storeOnly = CheckBox2->isChecked();
    try {
        openHeldBills(m_dm.main(), m_dm.state(), q, *m_bills);
    } catch (const std::exception& e) {
        m_ui.message(QStringLiteral("提示："), db::failureText(e), MsgIcon::Warning);
        return;
    }
    // Captions pair with fields by index, so the caption list must be at least as long as the
    // field list.
    const QStringList fields = heldBillColumns();
    const QStringList captions = heldBillCaptions();
    // Takes the columns at positions 4 to 8. Reordering heldBillColumns would move the two-decimal
    // format to other columns.
    for (const QString& f : fields.mid(4, 5))
        m_bills->setDisplayFormat(f, QStringLiteral("0.00"));
    m_bills->setDisplayFormat(QStringLiteral("RQ"), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    DBGridEh1->setRecordSet(m_bills.get());
    for (int i = 0; i < fields.size(); ++i)
        if (const int c = DBGridEh1->columnOf(fields.at(i)); c >= 0)
            DBGridEh1->setColumnTitle(c, captions.at(i));
    // The bills were just loaded without regard to the filter text, so it is applied again to keep
    // list and box in step.
    if (!Edit_FilterContent->text().isEmpty())
        filterHeldBills(*m_bills, ComboBox_FilterItems->currentText(), Edit_FilterContent->text());
    // A current row lets Enter choose at once and gives the arrow keys a starting point.
    if (m_bills->rowCount() > 0)
        m_bills->setCurrentRow(0);
}

// Turns the chosen period into dates, starting from the pickers' present values. When
// setPeriodDates returns false the pickers keep their dates. The list itself is not reloaded here;
// that takes tbHZClick.
void TFormXS_TD::ComboBox_sdChange()
{
    QDate from = DateTimePicker1->date(), to = DateTimePicker2->date();
    const QDate today = m_dm.state().serverToday.isValid() ? m_dm.state().serverToday : QDate::currentDate();
    if (setPeriodDates(ComboBox_sd->currentText(), today, from, to)) {
        DateTimePicker1->setDate(from);
        DateTimePicker2->setDate(to);
    }
}

void TFormXS_TD::tbChoiceClick()
{
    // A closed set counts as no row, and without a row the dialog simply stays open.
    const int row = m_bills->isOpen() ? m_bills->currentRow() : -1;
    if (row < 0)
        return;
    // Set before accept, because the caller reads chosen() once the dialog has closed.
    m_chosen = m_bills->row(row).text(QStringLiteral("ID"));
    accept();
}

bool TFormXS_TD::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Edit_FilterContent && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) {
            if (m_bills->isOpen() && m_bills->rowCount() > 0) {
                // Clamped to the list: with 5 rows, Down on row 4 gives 5 and is held at 4, and Up
                // on row 0 gives -1 and is held at 0.
                const int row = qBound(0, m_bills->currentRow() + (key->key() == Qt::Key_Up ? -1 : 1),
                                       m_bills->rowCount() - 1);
                m_bills->setCurrentRow(row);
            }
            // Consumed even when the list is empty, so the arrows have no other effect in this
            // box.
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            tbChoiceClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// QDialog's accept and reject both come through here, so the ticks are kept after a cancel too.
// The base call stands outside the try block, so a failed ini write cannot keep the dialog open.
void TFormXS_TD::done(int result)
{
    try {
        m_dm.defaultIni().writeBool(kPublic, QStringLiteral("LIMIT_CZY"), CheckBox1->isChecked());
        m_dm.defaultIni().writeBool(kPublic, QStringLiteral("LIMIT_CK"), CheckBox2->isChecked());
    } catch (const std::exception&) {
        // the choice of the boxes is a convenience
    }
    QDialog::done(result);
}

} // namespace lc::frontdesk
