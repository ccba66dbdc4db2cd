/*
 * Builds the entry windows for bills whose lines each name an account subject, and checks the
 * subjects typed or picked there. The base window receives a subject list read once at
 * construction; a typed code and a code from the picker both end in takeSubject, which tests it
 * against that list before the line is written. The derived windows add their header rows, bind
 * the boxes to bill fields through the binder and call SetState as their last step. Hot keys go
 * from the derived window to the base windows until one handles the action.
 */
#include "settlement/forms/JS_SRDForm.h"
#include "core/db/DbError.h"

#include "bills/BillDocument.h"
#include "bills/forms/PartnerPanel.h"
#include "bills/forms/HeaderBinder.h"
#include "bills/forms/PartnerBillHeader.h"
#include "core/DataModule.h"
#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/NumericEntry.h"
#include "core/Pickers.h"
#include "core/RecordSet.h"
#include "core/forms/DataGrid.h"
#include "core/forms/MemoBox.h"
#include "settlement/PrepaidBills.h"
#include "settlement/forms/HeaderBoxes.h"
#include "settlement/forms/SettlementViews.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

namespace lc::settlement {

using bills::BillDocument;
using bills::PartnerBillHeader;

namespace {

const QString kKMBM = QStringLiteral("KMBM");

// Runs while the base-class arguments are being built, before the window exists, so a failed read
// becomes an empty list instead of an exception that would stop the window from opening.
QList<SubjectRow> subjectsOr(TFormDM& dm, const std::function<QList<SubjectRow>(db::Database&)>& read)
{
    try {
        return read(dm.main());
    } catch (const std::exception&) {
        return {}; // every typed subject is then refused
    }
}

} // namespace

TSubjectBillWindow::TSubjectBillWindow(TFormDM& dm, Interaction& ui, const BillDescriptor& descriptor,
                                       QList<SubjectRow> subjects, const QString& accountClass,
                                       const QString& itemCaption, QWidget* parent)
    : TBillWindow(dm, ui, descriptor, parent), m_subjects(std::move(subjects)), m_class(accountClass)
{
    setObjectName(QStringLiteral("FormJS_") + descriptor.kind);
    RecordSet& lines = m_controller.document().lines();
    lines.setLabel(QStringLiteral("XH"), QStringLiteral("序号"));
    lines.setLabel(kKMBM, itemCaption + QStringLiteral("|编码"));
    lines.setLabel(QStringLiteral("KMQC"), itemCaption + QStringLiteral("|名称"));
    lines.setLabel(QStringLiteral("BZ"), QStringLiteral("备注"));
    for (const char* f : {"ID", "KM1BM", "KM2BM", "KM3BM"})
        lines.setVisible(QString::fromLatin1(f), false);
    for (const char* f : {"XH", "KMQC"})
        lines.setReadOnly(QString::fromLatin1(f), true);
    // A typed code must be one of the window's subjects.
    lines.onSetText({kKMBM}, [this](RecordSet&, const FieldChange& c) {
        // The verdict follows takeSubject, which has then already written the subject through
        // setSubject or left the code refused.
        return takeSubject(c.row, c.newValue.toString()) ? Verdict::accept() : Verdict::refuse();
    });
    DBGridEh1->setButtonColumn(kKMBM);
    // Clicks on other columns' buttons are ignored. The clicked row is made current first because
    // chooseSubjectClick takes no row argument and asks workingRow() for one.
    connect(DBGridEh1, &DataGrid::buttonClicked, this, [this](int row, const QString& field) {
        if (field == kKMBM) {
            m_controller.document().lines().setCurrentRow(row);
            chooseSubjectClick();
        }
    });
}

// Takes a code for one line and returns whether it was accepted. Blanks around it are dropped, so
// " 5101 " is looked up as "5101", and the comparison is exact: a mere beginning of a listed code
// does not match. An empty code counts as a request to clear the subject.
bool TSubjectBillWindow::takeSubject(int row, const QString& code)
{
    const QString typed = code.trimmed();
    RecordSet& lines = m_controller.document().lines();
    const bool listed = std::any_of(m_subjects.cbegin(), m_subjects.cend(),
                                    [&typed](const SubjectRow& r) { return r.code == typed; });
    try {
        // The order of the tests matters: an unlisted code stops at `listed` and does not reach
        // setSubject, so the line keeps its subject. A listed code that setSubject turns down
        // falls through to the same message as an unlisted one, while an empty code returns
        // setSubject's own result.
        if (typed.isEmpty() || (listed && setSubject(m_dm.main(), lines, row, QString(), typed)))
            return typed.isEmpty() ? setSubject(m_dm.main(), lines, row, QString(), QString()) : true;
    } catch (const std::exception& e) {
        m_ui.message(QStringLiteral("提示："), db::failureText(e), MsgIcon::Warning);
        return false;
    }
    m_ui.message(QStringLiteral("提示："), QStringLiteral("无符合条件的科目！"), MsgIcon::Information);
    return false;
}

void TSubjectBillWindow::chooseSubjectClick()
{
    if (!editable())
        return;
    // The open cell editor is committed before the picker appears, so a half-typed cell is settled
    // before the chosen code is written.
    DBGridEh1->commitEditor();
    QString code, fullName;
    if (!chooseAccountSubject(PickerContext{m_dm.main(), m_dm.state(), m_ui, this}, m_class, QString(), code, fullName))
        return;
    // The row is asked for after the choice, so a cancelled picker returns without touching the
    // lines; a negative row means there is none to fill. The picker gets the account class and not
    // the window's list, so takeSubject still has to check the code.
    const int row = workingRow();
    if (row >= 0)
        takeSubject(row, code);
}

// The designed width is set first so that a stored layout can replace it; in the opposite order
// the 260 would overwrite the stored width. A column missing from the grid gives a negative index
// and is skipped.
void TSubjectBillWindow::prepareGrid()
{
    if (const int c = DBGridEh1->columnOf(QStringLiteral("KMQC")); c >= 0)
        DBGridEh1->setColumnWidth(c, 260);
    try {
        DBGridEh1->applyGridLayout(m_dm.main(), m_dm.state(), m_controller.descriptor().kind, QString());
    } catch (const std::exception&) {
        // the designed layout stays
    }
    DBGridEh1->markEditableColumns();
}

void TSubjectBillWindow::runHotKey(const QString& action)
{
    if (action == QLatin1String("focusSubjectColumn")) {
        focusLineColumn(kKMBM);
        return;
    }
    TBillWindow::runHotKey(action);
}

// --- 收入单, 支出单 ------------------------------------------------------------

TFormJS_SRD::TFormJS_SRD(TFormDM& dm, Interaction& ui, QWidget* parent) : TFormJS_SRD(dm, ui, incomeKind(), parent) {}

// One constructor serves both bills: kind "SRD" selects the income description and any other kind
// the expense one. The kind is kept by reference in m_kind, so it must outlive the window.
TFormJS_SRD::TFormJS_SRD(TFormDM& dm, Interaction& ui, const OtherMoneyKind& kind, QWidget* parent)
    : TSubjectBillWindow(dm, ui, kind.kind == QLatin1String("SRD") ? incomeBill() : expenseBill(),
                         subjectsOr(dm, [&kind](db::Database& db) { return subjectsOfTypes(db, kind.subjectTypes); }),
                         QStringLiteral("5"), kind.itemCaption, parent)
    , m_kind(kind)
{
    // The cast is unchecked and relies on the base window having a QVBoxLayout as its layout.
    auto* root = static_cast<QVBoxLayout*>(layout());
    m_header = new PartnerBillHeader(dm, ui, m_controller.document(), binder(), this, m_controller.descriptor().settlementMethodTypes);
    headerRow()->insertWidget(0, m_header->partner());

    auto* row2 = new QHBoxLayout;
    PartnerBillHeader::labelled(row2, "部门：", m_header->department());
    PartnerBillHeader::labelled(row2, "经办人：", m_header->handler());
    row2->addStretch(1);
    root->insertLayout(2, row2);

    auto* money = new QHBoxLayout;
    stZJE = PartnerBillHeader::amount(this, "stZJE");
    // The converted label text is a temporary that lives until the end of this call, so its
    // pointer must not be kept beyond it.
    PartnerBillHeader::labelled(money, (kind.dueLabel + QStringLiteral("：")).toUtf8().constData(), stZJE);
    DBEdit_XS = PartnerBillHeader::edit(this, kind.kind == QLatin1String("SRD") ? "DBEdit_XS" : "DBEdit_XF", 10);
    // The limit counts characters, including the decimal point: 9999999.99 is exactly 10 and fits,
    // 10000000.00 is 11 and does not.
    DBEdit_XS->setMaxLength(10);
    PartnerBillHeader::labelled(money, (kind.nowLabel + QStringLiteral("：")).toUtf8().constData(), DBEdit_XS);
    PartnerBillHeader::labelled(money, "结算方式：", m_header->settlement());
    money->addStretch(1);
    // Inserting at count() - 1 places the money row just before the last item: with five items it
    // goes in at index 4 and the old last item moves to 5.
    root->insertLayout(root->count() - 1, money);

    RecordSet& lines = m_controller.document().lines();
    lines.setLabel(QStringLiteral("JE"), QStringLiteral("金额"));
    attachNumericEntry(lines, {QStringLiteral("JE")}, QStringLiteral("金额"));
    binder().money(stZJE, QStringLiteral("ZJE"));
    binder().money(DBEdit_XS, QStringLiteral("XJS"), kind.nowLabel);
    SetState();
}

void TFormJS_SRD::runHotKey(const QString& action)
{
    // The subject-column action skips the header and goes straight to the base class. Other
    // actions are offered to the header with this window's focus targets, and reach the base only
    // when the header returns false.
    if (action == QLatin1String("focusSubjectColumn")
        || !m_header->runHotKey(action, {{"focusAmount", DBEdit_XS},
                                         {"focusSettlementMethod", m_header->settlement()},
                                         {"focusDepartment", m_header->department()},
                                         {"focusSummary", Edit_ZY},
                                         {"focusRemark", Edit_BZ}}))
        TSubjectBillWindow::runHotKey(action);
}

TFormJS_ZCD::TFormJS_ZCD(TFormDM& dm, Interaction& ui, QWidget* parent) : TFormJS_SRD(dm, ui, expenseKind(), parent) {}

// --- 待摊费用发生单 -----------------------------------------------------------------

TFormJS_FSD::TFormJS_FSD(TFormDM& dm, Interaction& ui, QWidget* parent)
    : TSubjectBillWindow(dm, ui, prepaidExpenseBill(),
                         subjectsOr(dm, [](db::Database& db) { return accountsOfRoles(db, prepaidExpenseRoles()); }),
                         QStringLiteral("1"), QStringLiteral("费用(科目)"), parent)
{
    auto* root = static_cast<QVBoxLayout*>(layout());
    // This window has no partner panel, so HeaderBoxes supplies the department, handler and
    // settlement boxes in place of PartnerBillHeader.
    m_boxes = new HeaderBoxes(dm, m_controller.document(), binder(), this, m_controller.descriptor().settlementMethodTypes);
    headerRow()->addStretch(1);
    auto* row2 = new QHBoxLayout;
    PartnerBillHeader::labelled(row2, "部门：", m_boxes->department());
    PartnerBillHeader::labelled(row2, "经办人：", m_boxes->handler());
    PartnerBillHeader::labelled(row2, "结算方式：", m_boxes->settlement());
    stZJE = PartnerBillHeader::amount(this, "stZJE");
    PartnerBillHeader::labelled(row2, "结算金额：", stZJE);
    row2->addStretch(1);
    root->insertLayout(2, row2);

    RecordSet& lines = m_controller.document().lines();
    // These labels take the place of the two-part captions the base constructor gave the same
    // columns.
    lines.setLabel(kKMBM, QStringLiteral("费用(科目)编码"));
    lines.setLabel(QStringLiteral("KMQC"), QStringLiteral("费用(科目)全称"));
    lines.setLabel(QStringLiteral("DTX"), QStringLiteral("待摊销金额"));
    lines.setLabel(QStringLiteral("ETX"), QStringLiteral("已摊销金额"));
    lines.setLabel(QStringLiteral("WTX"), QStringLiteral("未摊销金额"));
    for (const char* f : {"ETX", "WTX"})
        lines.setReadOnly(QString::fromLatin1(f), true);
    attachNumericEntry(lines, {QStringLiteral("DTX")}, QStringLiteral("待摊销金额"));

    auto* history = new QPushButton(QStringLiteral("摊销历程(&C)"), this);
    history->setObjectName(QStringLiteral("btTXLC"));
    // The button joins the window's last row only if that item is a horizontal layout; for a
    // widget or another kind of layout the cast gives null and nothing is added.
    if (auto* bottom = qobject_cast<QHBoxLayout*>(root->itemAt(root->count() - 1)->layout()))
        bottom->addWidget(history);
    connect(history, &QPushButton::clicked, this, &TFormJS_FSD::btTXLCClick);
    binder().money(stZJE, QStringLiteral("ZJE"));
    SetState();
}

// Does nothing unless the bill is open and approved and a line is current. The history is looked
// up by the bill's number together with the line's subject code.
void TFormJS_FSD::btTXLCClick()
{
    const BillDocument& doc = m_controller.document();
    const int row = doc.lines().currentRow();
    if (!doc.isOpen() || !doc.isApproved() || row < 0)
        return;
    showAmortisationHistory(m_dm, m_ui, doc.number(), doc.lines().row(row).text(kKMBM), this);
}

void TFormJS_FSD::runHotKey(const QString& action)
{
    const QList<std::pair<const char*, QWidget*>> focus = {{"focusSettlementMethod", m_boxes->settlement()},
                                                           {"focusDepartment", m_boxes->department()},
                                                           {"focusHandler", m_boxes->handler()},
                                                           {"focusSummary", Edit_ZY},
                                                           {"focusRemark", Edit_BZ}};
    // The first matching name takes the focus and ends the search; an unmatched action goes on to
    // the base, which handles the subject column.
    for (const auto& [name, widget] : focus)
        if (action == QLatin1String(name)) {
            widget->setFocus();
            return;
        }
    TSubjectBillWindow::runHotKey(action);
}

} // namespace lc::settlement
