/*
 * Runs the sign-in window: it gathers shift, number, sign type, absence, leave, reason and remark,
 * and leaves the decision on a sign to AttendanceClock. The constructor wires the signals and
 * opens the clock, then fills the shift box and reads the time before it preselects a shift, since
 * that step needs both the rows and a valid time. From then on a timer rereads the time every
 * second, and leaving the number box looks up the employee. A sign comes back as a SignStep, which
 * here only decides what is cleared and where the focus goes.
 */
#include "books/forms/KQ_MainForm.h"

#include "books/forms/KQ_BCForm.h"
#include "books/forms/KQ_ReportForms.h"
#include "core/DataModule.h"
#include "core/Interaction.h"
#include "core/db/DbError.h"
#include "core/forms/FormHelpers.h"
#include "masterdata/Fingerprint.h"
#include "masterdata/forms/FingerprintDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace lc::books {

namespace {


QLabel* formLabel(const QString& text, QWidget* buddy, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setBuddy(buddy);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

} // namespace

TFormKQ_Main::TFormKQ_Main(TFormDM& dm, Interaction& ui, QWidget* parent)
    : QDialog(parent), m_dm(dm), m_ui(ui), m_clock(dm.main(), dm.state(), ui)
{
    setObjectName(QStringLiteral("FormKQ_Main"));
    setWindowTitle(QStringLiteral("考勤管理"));

    Edit_Time = new QLineEdit(this);
    Edit_Time->setObjectName(QStringLiteral("Edit_Time"));
    Edit_Time->setReadOnly(true);
    Edit_Time->setFocusPolicy(Qt::NoFocus);
    QFont clockFont = Edit_Time->font();
    clockFont.setPointSize(clockFont.pointSize() + 8);
    clockFont.setBold(true);
    Edit_Time->setFont(clockFont);
    Edit_Time->setAlignment(Qt::AlignCenter);

    DBLookupComboboxEh_BC = new QComboBox(this);
    DBLookupComboboxEh_BC->setObjectName(QStringLiteral("DBLookupComboboxEh_BC"));
    // Column 0 holds the code that shiftCode and selectShift work with, column 1 the caption;
    // fillShifts must keep this order.
    m_shiftModel = new QStandardItemModel(0, 4, this);
    m_shiftModel->setHorizontalHeaderLabels(
        {QStringLiteral("编码"), QStringLiteral("名称"), QStringLiteral("上班时间"), QStringLiteral("下班时间")});
    auto* shiftView = new QTableView(DBLookupComboboxEh_BC);
    shiftView->verticalHeader()->hide();
    shiftView->setSelectionBehavior(QAbstractItemView::SelectRows);
    shiftView->horizontalHeader()->setStretchLastSection(true);
    shiftView->setMinimumWidth(320);
    DBLookupComboboxEh_BC->setModel(m_shiftModel);
    DBLookupComboboxEh_BC->setView(shiftView);
    // The popup lists all four columns, but the closed box shows column 1, and btSignInClick gets
    // that caption from currentText.
    DBLookupComboboxEh_BC->setModelColumn(1);

    Edit_BM = new QLineEdit(this);
    Edit_BM->setObjectName(QStringLiteral("Edit_BM"));
    Edit_BM->setMaxLength(20);
    Edit_MC = new QLineEdit(this);
    Edit_MC->setObjectName(QStringLiteral("Edit_MC"));
    Edit_MC->setReadOnly(true);
    Edit_MC->setFocusPolicy(Qt::NoFocus);

    RB_SB = new QRadioButton(QStringLiteral("上班签到"), this);
    RB_SB->setObjectName(QStringLiteral("RB_SB"));
    RB_SB->setChecked(true);
    RB_XB = new QRadioButton(QStringLiteral("下班签到"), this);
    RB_XB->setObjectName(QStringLiteral("RB_XB"));
    CB_KG = new QCheckBox(QStringLiteral("旷工(F4)"), this);
    CB_KG->setObjectName(QStringLiteral("CB_KG"));
    CB_QJ = new QCheckBox(QStringLiteral("请假(F5)"), this);
    CB_QJ->setObjectName(QStringLiteral("CB_QJ"));

    ComboBox_SY = new QComboBox(this);
    ComboBox_SY->setObjectName(QStringLiteral("ComboBox_SY"));
    ComboBox_SY->setEditable(true);
    ComboBox_SY->setInsertPolicy(QComboBox::NoInsert);
    ComboBox_SY->addItems({QStringLiteral("看病"), QStringLiteral("住院"), QStringLiteral("送礼"),
                           QStringLiteral("家里来客人"), QStringLiteral("小孩过生日")});
    ComboBox_SY->lineEdit()->setMaxLength(AttendanceClock::ReasonLength);
    // Filling an empty box selects its first item, so the choice is taken back here; the box stays
    // disabled until leave is ticked.
    ComboBox_SY->setCurrentIndex(-1);
    ComboBox_SY->setEnabled(false);

    Edit_BZ = new QLineEdit(this);
    Edit_BZ->setObjectName(QStringLiteral("Edit_BZ"));
    Edit_BZ->setMaxLength(AttendanceClock::RemarkLength);

    auto* form = new QGridLayout;
    form->setHorizontalSpacing(8);
    form->setVerticalSpacing(8);
    form->addWidget(formLabel(QStringLiteral("签到时间："), Edit_Time, this), 0, 0);
    form->addWidget(Edit_Time, 0, 1, 1, 3);
    form->addWidget(formLabel(QStringLiteral("签到班次："), DBLookupComboboxEh_BC, this), 1, 0);
    form->addWidget(DBLookupComboboxEh_BC, 1, 1, 1, 3);
    form->addWidget(formLabel(QStringLiteral("工    号："), Edit_BM, this), 2, 0);
    form->addWidget(Edit_BM, 2, 1);
    form->addWidget(formLabel(QStringLiteral("姓    名："), Edit_MC, this), 2, 2);
    form->addWidget(Edit_MC, 2, 3);

    auto* kind = new QGroupBox(this);
    kind->setObjectName(QStringLiteral("GroupBox_LX"));
    auto* kindRow = new QHBoxLayout(kind);
    kindRow->setContentsMargins(10, 4, 10, 4);
    kindRow->addWidget(RB_SB);
    kindRow->addWidget(RB_XB);
    kindRow->addSpacing(24);
    kindRow->addWidget(CB_KG);
    kindRow->addWidget(CB_QJ);
    kindRow->addStretch();
    form->addWidget(kind, 3, 0, 1, 4);
    form->addWidget(formLabel(QStringLiteral("请假事由："), ComboBox_SY, this), 4, 0);
    form->addWidget(ComboBox_SY, 4, 1, 1, 3);
    form->addWidget(formLabel(QStringLiteral("备    注："), Edit_BZ, this), 5, 0);
    form->addWidget(Edit_BZ, 5, 1, 1, 3);
    form->setColumnStretch(1, 1);
    form->setColumnStretch(3, 1);

    auto* buttons = new QHBoxLayout;
    btSignIn = addRowButton(this, buttons, "btSignIn", QStringLiteral("签到(&Q)"));
    QFont signFont = btSignIn->font();
    signFont.setBold(true);
    btSignIn->setFont(signFont);
    btSignIn->setMinimumHeight(32);
    buttons->addStretch();
    BitBtn1 = addRowButton(this, buttons, "BitBtn1", QStringLiteral("考勤记录"));
    BitBtn2 = addRowButton(this, buttons, "BitBtn2", QStringLiteral("考勤汇总"));
    BitBtn3 = addRowButton(this, buttons, "BitBtn3", QStringLiteral("班次设置"));
    btExit = addRowButton(this, buttons, "btExit", QStringLiteral("退    出"));

    auto* keys = new QLabel(
        QStringLiteral("F1 上班/下班　F2 班次　F3 工号　F4 旷工　F5 请假　F6 备注　回车 下一项"), this);
    keys->setObjectName(QStringLiteral("Label_Keys"));
    keys->setEnabled(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 12, 14, 10);
    layout->addLayout(form);
    layout->addSpacing(6);
    layout->addLayout(buttons);
    layout->addWidget(keys);

    connect(btSignIn, &QPushButton::clicked, this, &TFormKQ_Main::btSignInClick);
    connect(BitBtn1, &QPushButton::clicked, this, &TFormKQ_Main::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TFormKQ_Main::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &TFormKQ_Main::BitBtn3Click);
    connect(btExit, &QPushButton::clicked, this, &QDialog::reject);
    // The two radio buttons exclude each other, so switching either way toggles RB_SB once and one
    // connection covers both directions.
    connect(RB_SB, &QRadioButton::toggled, this, [this] { preselect(); });
    // textEdited fires for typing only, so the setText calls in numberLeft don't come back to
    // numberEdited and wipe the name just found.
    connect(Edit_BM, &QLineEdit::textEdited, this, &TFormKQ_Main::numberEdited);
    connect(Edit_BZ, &QLineEdit::textEdited, this, &TFormKQ_Main::numberEdited);
    connect(Edit_BM, &QLineEdit::editingFinished, this, &TFormKQ_Main::numberLeft);
    connect(Edit_BZ, &QLineEdit::editingFinished, this, &TFormKQ_Main::numberLeft);
    // Absence and leave exclude each other, though both may be off. Unticking the other box takes
    // its off branch, so the two handlers don't chase each other.
    connect(CB_KG, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            CB_QJ->setChecked(false);
    });
    connect(CB_QJ, &QCheckBox::toggled, this, &TFormKQ_Main::leaveToggled);

    auto key = [this](Qt::Key k, auto action) {
        auto* s = new QShortcut(QKeySequence(k), this);
        s->setContext(Qt::WindowShortcut);
        connect(s, &QShortcut::activated, this, action);
    };
    // Ticks whichever button is off, so F1 flips the type and thereby preselects a shift again.
    key(Qt::Key_F1, [this] { (RB_SB->isChecked() ? RB_XB : RB_SB)->setChecked(true); });
    key(Qt::Key_F2, [this] { DBLookupComboboxEh_BC->setFocus(); });
    key(Qt::Key_F3, [this] { focusForTyping(Edit_BM); });
    key(Qt::Key_F4, [this] {
        CB_KG->setChecked(true);
        btSignIn->setFocus();
    });
    // The order matters: ticking runs leaveToggled at once, which enables the reason box, and a
    // disabled box could not take the focus.
    key(Qt::Key_F5, [this] {
        CB_QJ->setChecked(true);
        focusForTyping(ComboBox_SY);
    });
    key(Qt::Key_F6, [this] { focusForTyping(Edit_BZ); });
    EnterNavigator::install(this);

    try {
        m_clock.open();
    } catch (const db::DbError& e) {
        m_ui.message(kPromptCaption, QStringLiteral("打开[考勤管理]失败！原因：") + e.message(), MsgIcon::Warning);
    }
    setWindowTitle(m_clock.caption());
    fillShifts();
    // Read once by hand, since the timer's first shot comes a second after its start and preselect
    // does nothing without a valid time.
    tick();
    preselect();

    m_timer = new QTimer(this);
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &TFormKQ_Main::tick);
    m_timer->start();
    resize(qMax(560, sizeHint().width()), sizeHint().height());
    Edit_BM->setFocus();
}

TFormKQ_Main::~TFormKQ_Main() = default;

// m_busy keeps out a timer shot that arrives during now(), should the reading process events. When
// a reading fails, m_time keeps the last good value, so preselect can still work with it.
void TFormKQ_Main::tick()
{
    if (m_busy)
        return;
    m_busy = true;
    try {
        m_time = m_clock.now();
        Edit_Time->setText(m_time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    } catch (const db::DbError&) {
        Edit_Time->setText(QStringLiteral("读取服务器时间失败"));
    }
    m_busy = false;
}

// Rebuilds the rows and restores the choice by code, not by row, because rows may move: if code B
// stood in row 1 and a new shift now comes before it, the box follows B to row 2. A code that is
// gone leaves nothing chosen.
void TFormKQ_Main::fillShifts()
{
    const QString kept = shiftCode();
    m_shiftModel->removeRows(0, m_shiftModel->rowCount());
    for (const Shift& s : m_clock.shifts()) {
        QList<QStandardItem*> row{new QStandardItem(s.code), new QStandardItem(s.caption()),
                                  new QStandardItem(s.start), new QStandardItem(s.end)};
        for (QStandardItem* item : row)
            item->setEditable(false);
        m_shiftModel->appendRow(row);
    }
    // The empty choice must be set explicitly, since appending the first row to the empty model
    // makes the box select it.
    if (!kept.isEmpty())
        selectShift(kept);
    else
        DBLookupComboboxEh_BC->setCurrentIndex(-1);
}

QString TFormKQ_Main::shiftCode() const
{
    const int row = DBLookupComboboxEh_BC->currentIndex();
    if (row < 0 || row >= m_shiftModel->rowCount())
        return {};
    return m_shiftModel->item(row, 0)->text();
}

void TFormKQ_Main::selectShift(const QString& code)
{
    const QList<QStandardItem*> found = m_shiftModel->findItems(code, Qt::MatchExactly, 0);
    DBLookupComboboxEh_BC->setCurrentIndex(found.isEmpty() ? -1 : found.first()->row());
}

SignType TFormKQ_Main::signType() const
{
    return RB_SB->isChecked() ? SignType::In : SignType::Out;
}

// Uses the position found in the clock's shift list directly as a row, which holds only because
// fillShifts adds the rows in that same order. It overwrites a shift picked by hand.
void TFormKQ_Main::preselect()
{
    if (!m_time.isValid())
        return;
    DBLookupComboboxEh_BC->setCurrentIndex(preselectShift(m_clock.shifts(), signType(), m_time));
}

// Clears the name together with telling the clock, so the box doesn't go on showing the result of
// an older lookup until numberLeft runs again.
void TFormKQ_Main::numberEdited()
{
    m_clock.numberChanged();
    Edit_MC->clear();
}

// Runs on Enter or when the focus leaves. An empty number is let through without a message; a
// number not found and a failed read end the same way, with both boxes empty and the focus back in
// the number box.
void TFormKQ_Main::numberLeft()
{
    const QString number = Edit_BM->text().trimmed();
    if (number.isEmpty())
        return;
    bool found = false;
    try {
        found = m_clock.lookUpNumber(number);
    } catch (const db::DbError& e) {
        m_ui.message(kPromptCaption, QStringLiteral("读取员工失败！原因：") + e.message(), MsgIcon::Warning);
    }
    if (!found) {
        Edit_BM->clear();
        Edit_MC->clear();
        Edit_BM->setFocus();
        return;
    }
    if (const auto& e = m_clock.employee()) {
        // The typed text is replaced by the code the lookup returned, which may be written
        // differently.
        Edit_BM->setText(e->code);
        Edit_MC->setText(e->name);
    }
}

// Leave goes with a reason, so the reason box is usable only while leave is ticked. Unticking
// empties it, because btSignInClick passes the text on whether or not leave is ticked.
void TFormKQ_Main::leaveToggled(bool on)
{
    if (on)
        CB_KG->setChecked(false);
    ComboBox_SY->setEnabled(on);
    if (!on)
        ComboBox_SY->setCurrentText(QString());
}

void TFormKQ_Main::btSignInClick()
{
    SignRequest r;
    r.shiftCode = shiftCode();
    r.shiftCaption = DBLookupComboboxEh_BC->currentText();
    r.number = Edit_BM->text();
    r.type = signType();
    r.absence = CB_KG->isChecked();
    r.leave = CB_QJ->isChecked();
    r.reason = ComboBox_SY->currentText();
    r.remark = Edit_BZ->text();
    const FingerprintSettings settings = fingerprintSettings(m_dm.defaultIni(), m_dm.home());
    // Holds settings by reference, so it may only be called while sign runs, not kept for later.
    const auto check = [this, &settings](const QString& fingerprint) {
        return verifyFingerprint(this, settings, m_ui, fingerprint).ok();
    };
    const SignStep step = m_clock.sign(r, check);
    // The fingerprint program's wait window may have taken the activation.
    activateWindow();
    switch (step) {
    // Only number and name are cleared, so shift, sign type, ticks, reason and remark stay for the
    // next person.
    case SignStep::Signed:
    case SignStep::NumberWrong:
        Edit_BM->clear();
        Edit_MC->clear();
        Edit_BM->setFocus();
        break;
    case SignStep::NoShift: DBLookupComboboxEh_BC->setFocus(); break;
    case SignStep::NoNumber: Edit_BM->setFocus(); break;
    case SignStep::NoReason: focusForTyping(ComboBox_SY); break;
    case SignStep::BadRemark: focusForTyping(Edit_BZ); break;
    case SignStep::NotVerified:
    case SignStep::Refused: break;
    }
}

void TFormKQ_Main::BitBtn1Click()
{
    TFormKQ_MXB list(m_dm, m_ui, this);
    list.exec();
}

void TFormKQ_Main::BitBtn2Click()
{
    TFormKQ_HZB summary(m_dm, m_ui, this);
    summary.exec();
}

void TFormKQ_Main::BitBtn3Click()
{
    {
        TFormKQ_BC shifts(m_dm, m_ui, this);
        shifts.exec();
    }
    try {
        m_clock.reloadShifts();
    } catch (const db::DbError& e) {
        m_ui.message(kPromptCaption, QStringLiteral("读取班次失败！原因：") + e.message(), MsgIcon::Warning);
    }
    // Refilled even after a failed reload, so that box and clock hold the same list, as preselect
    // requires.
    fillShifts();
    // Preselects only if no shift is left chosen: one picked before, and still in the list, stays.
    if (shiftCode().isEmpty())
        preselect();
}

} // namespace lc::books
