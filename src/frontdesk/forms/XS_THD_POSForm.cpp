#include "frontdesk/forms/XS_THD_POSForm.h"

#include "bills/Allocation.h"
#include "bills/SettlementLines.h"
#include "bills/SourceBills.h"
#include "bills/forms/BillLayout.h"
#include "bills/forms/HeaderBinder.h"
#include "bills/forms/PartnerBillHeader.h"
#include "bills/forms/SalesWindowParts.h"
#include "core/DataModule.h"
#include "core/Interaction.h"
#include "core/LoginService.h"
#include "core/LoginState.h"
#include "core/Pickers.h"
#include "core/Receipts.h"
#include "core/RecordSet.h"
#include "core/WindowRegistry.h"
#include "core/forms/DataGrid.h"
#include "core/forms/FormHelpers.h"
#include "core/forms/MemoBox.h"
#include "frontdesk/forms/PosWindowParts.h"
#include "platform/IniFile.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace lc::frontdesk {

using namespace lc::bills;

namespace {

constexpr GridColumn kColumns[] = {
    {.field = "XH", .title = "序号", .width = 3},
    {.field = "SPBM", .title = "商品编码", .width = 9, .editable = true, .button = true},
    {.field = "SPMC", .title = "商品名称", .width = 12},
    {.field = "PZMC", .title = "配置", .width = 5},
    {.field = "CDMC", .title = "产地", .width = 4},
    {.field = "YSBM", .title = "颜色|编码", .width = 5, .editable = true, .button = true},
    {.field = "YSMC", .title = "颜色|名称", .width = 5},
    {.field = "JLDW", .title = "单位", .width = 3},
    {.field = "CHKH", .title = "串号卡号", .width = 16, .editable = true, .button = true},
    {.field = "SL", .title = "数量", .width = 6, .editable = true, .footer = true, .numeric = true},
    {.field = "YJ", .title = "原价", .width = 7, .editable = true, .numeric = true},
    {.field = "YJ_HS", .title = "含税原价", .width = 8, .editable = true, .shown = false, .numeric = true},
    {.field = "ZK", .title = "折扣", .width = 5, .editable = true, .numeric = true},
    {.field = "DJ", .title = "单价", .width = 7, .editable = true, .numeric = true},
    {.field = "DJ_HS", .title = "含税单价", .width = 8, .editable = true, .shown = false, .numeric = true},
    {.field = "JE", .title = "金额", .width = 9, .editable = true, .footer = true, .numeric = true},
    {.field = "RT", .title = "税率", .width = 5, .editable = true, .shown = false, .numeric = true},
    {.field = "SE", .title = "税额", .width = 8, .editable = true, .shown = false, .footer = true, .numeric = true},
    {.field = "HJ", .title = "价税合计", .width = 9, .editable = true, .shown = false, .footer = true, .numeric = true},
    {.field = "ZP", .title = "赠品", .width = 4, .editable = true, .shown = false},
    {.field = "DZ", .title = "打折", .width = 4, .editable = true, .shown = false},
    {.field = "JF", .title = "积分", .width = 4, .editable = true, .shown = false},
    {.field = "ZKJE", .title = "折扣额", .width = 8, .shown = false, .footer = true},
    {.field = "CBJJ", .title = "成本均价", .width = 8, .shown = false, .cost = true},
    {.field = "XSCB", .title = "销售成本", .width = 8, .shown = false, .footer = true, .cost = true},
    {.field = "XSML", .title = "销售毛利", .width = 8, .shown = false, .footer = true, .cost = true},
    {.field = "ID", .shown = false},
    {.field = "SXBM", .shown = false},
    {.field = "SXMC", .shown = false},
    {.field = "JFGZ", .shown = false},
    {.field = "DWBM", .shown = false},
    {.field = "DWMC", .shown = false},
};

constexpr BillHeaderField kStore[] = {
    {.kind = BillHeaderField::Kind::Warehouse,
     .field = "CKBM",
     .nameField = "CKMC",
     .caption = "门  店：",
     .objectName = "DBLookupComboboxEh_CK",
     .width = 12,
     .remembersDefault = true,
     .hotKeyAction = "focusWarehouse"},
};

constexpr BillLayout kLayout{.columns = kColumns, .header = kStore};

QPushButton* pickerButton(QWidget* owner, const char* name)
{
    auto* b = new QPushButton(QStringLiteral("…"), owner);
    b->setObjectName(QLatin1String(name));
    b->setFocusPolicy(Qt::NoFocus);
    b->setMaximumWidth(b->fontMetrics().horizontalAdvance(QStringLiteral("……")) + 8);
    setWidgetTag(b, 9);
    return b;
}

QLabel* nameLabel(QWidget* owner, const char* name, const QString& room)
{
    auto* label = new QLabel(owner);
    label->setObjectName(QLatin1String(name));
    label->setMinimumWidth(label->fontMetrics().horizontalAdvance(room));
    return label;
}

} // namespace

TFormXS_THD_POS::TFormXS_THD_POS(TFormDM& dm, Interaction& ui, const QString& billNo, QWidget* parent)
    : TGoodsBillWindow(dm, ui, posReturnBill(), kLayout, parent), m_startNumber(billNo.trimmed())
{
    setObjectName(QStringLiteral("FormXS_THD_POS"));
    const LoginState& state = dm.state();
    setWindowTitle(describeSession(dm).caption + QStringLiteral("专用"));
    m_pos = std::make_unique<PosReturn>(m_controller, PosOptions::read(dm.defaultIni(), PosDirection::Return),
                                        [this](BillDocument& doc) {
                                            return printPosBill(m_dm, m_ui, doc, this, posReturnBill().printKind,
                                                                gridCostList());
                                        });
    lineEntry().setInitialsSearch(true);
    const PosRights& rights = m_pos->rights();
    HeaderBinder& b = binder();
    auto* root = static_cast<QVBoxLayout*>(layout());

    const PosTitlePanel title = addPosTitlePanel(root, this, dm, QStringLiteral("前台退货"));

    // The return's own names for the frame's number, date and remark boxes;
    // the frame's tool bar gives way to the return's buttons.
    ComboBox1->setObjectName(QStringLiteral("Edit_ID"));
    DateTimePicker1->setObjectName(QStringLiteral("Edit_RQ"));
    Edit_BZ->setObjectName(QStringLiteral("DBEdit_BZ"));
    Edit_BZ->setSingleLine(true); // the till's remark is one line
    ToolBar1->hide();
    btNotOK->hide();
    // The summary is the return's own (the first goods' name): not an input here.
    Edit_ZY->hide();
    for (QLabel* label : findChildren<QLabel*>()) {
        if (label->text() == QStringLiteral("摘要："))
            label->hide();
        else if (label->text() == QStringLiteral("单号："))
            label->setText(QStringLiteral("单  号："));
        else if (label->text() == QStringLiteral("备注："))
            label->setText(QStringLiteral("备  注："));
    }

    DBComboBox_LX = addSaleTypeBox(headerRow(), this, state);
    bindSaleType(b, m_pos->sales(), DBComboBox_LX);
    headerRow()->addStretch(1);

    // Customer and salesperson.
    auto* people = new QHBoxLayout;
    DBEdit_DW = PartnerBillHeader::edit(this, "DBEdit_DW", 12);
    setWidgetTag(DBEdit_DW, KeepEnterTag); // Enter takes the customer
    PartnerBillHeader::labelled(people, "客  户：", DBEdit_DW);
    btTS = pickerButton(this, "btTS");
    people->addWidget(btTS);
    DBEdit_DWMC = nameLabel(this, "DBEdit_DWMC", QStringLiteral("零散客户零散客户"));
    people->addWidget(DBEdit_DWMC);
    people->addSpacing(16);
    DBEdit_JBR = PartnerBillHeader::edit(this, "DBEdit_JBR", 6);
    setWidgetTag(DBEdit_JBR, KeepEnterTag);
    PartnerBillHeader::labelled(people, "营业员：", DBEdit_JBR);
    btYG = pickerButton(this, "btYG");
    people->addWidget(btYG);
    DBEdit_JBRMC = nameLabel(this, "DBEdit_JBRMC", QStringLiteral("营业员名"));
    people->addWidget(DBEdit_JBRMC);
    people->addStretch(1);
    root->insertLayout(3, people); // under the title panel and the number row
    if (!rights.typeCustomer)
        lockInput(DBEdit_DW);

    // Line tool bar: 消费 and 参考 beside 表栏 and 热键.
    QAction* consumption = addConsumptionButton(lineToolBar(), dm, ui, this,
                                                [this] { return m_controller.document().text(QStringLiteral("DWBM")); });
    if (!rights.consumption)
        consumption->setVisible(false);
    QAction* reference = lineToolBar()->addAction(QStringLiteral("参考[&K]"));
    reference->setObjectName(QStringLiteral("tbCK"));
    reference->setProperty(kEditsLines, true);
    connect(reference, &QAction::triggered, this, &TFormXS_THD_POS::tbCKClick);

    // The money panel, the message beside it.
    auto* money = new QHBoxLayout;
    DBEdit12 = PartnerBillHeader::amount(this, "DBEdit12");
    PartnerBillHeader::labelled(money, "总 合 计：", DBEdit12);
    DBEdit_TJ = PartnerBillHeader::edit(this, "DBEdit_TJ", 10);
    setWidgetTag(DBEdit_TJ, 9);
    PartnerBillHeader::labelled(money, "调减：", DBEdit_TJ);
    DBEdit13 = PartnerBillHeader::amount(this, "DBEdit13");
    PartnerBillHeader::labelled(money, "应付：", DBEdit13);
    DBEdit_XF = PartnerBillHeader::edit(this, "DBEdit_XF", 10);
    setWidgetTag(DBEdit_XF, KeepEnterTag);
    PartnerBillHeader::labelled(money, "本次现付：", DBEdit_XF);
    money->addStretch(1);
    QFont big = DBEdit_XF->font();
    big.setPointSize(big.pointSize() + 3);
    big.setBold(true);
    for (QWidget* w : std::initializer_list<QWidget*>{DBEdit12, DBEdit13, DBEdit_XF})
        w->setFont(big);
    for (QLineEdit* box : {DBEdit_TJ, DBEdit_XF})
        box->setMinimumWidth(box->maximumWidth());

    auto* methodRow = new QHBoxLayout;
    DBLookupComboboxEh_JSFS = PartnerBillHeader::combo(this, "DBLookupComboboxEh_JSFS", 12);
    try {
        for (const SettlementMethod& m : settlementMethods(dm.main(), {}))
            DBLookupComboboxEh_JSFS->addItem(m.code + QLatin1Char(' ') + m.name, m.code);
    } catch (const std::exception&) {
        // no list: the save names the missing method
    }
    setWidgetTag(DBLookupComboboxEh_JSFS, 9);
    PartnerBillHeader::labelled(methodRow, "结算方式：", DBLookupComboboxEh_JSFS);
    btAssignJE = PartnerBillHeader::allocationButton(this, true);
    methodRow->addWidget(btAssignJE);
    methodRow->addStretch(1);

    auto* lower = new QHBoxLayout;
    auto* lowerLeft = new QVBoxLayout;
    lowerLeft->addLayout(money);
    lowerLeft->addLayout(methodRow);
    lower->addLayout(lowerLeft, 1);
    auto* info = new QVBoxLayout;
    info->setSpacing(2);
    lbInfo = new QLabel(QStringLiteral("信息："), this);
    lbInfo->setObjectName(QStringLiteral("lbInfo"));
    info->addWidget(lbInfo);
    Memo_Message = new QPlainTextEdit(this);
    Memo_Message->setObjectName(QStringLiteral("Memo_Message"));
    Memo_Message->setReadOnly(true);
    Memo_Message->setFocusPolicy(Qt::NoFocus);
    Memo_Message->setMaximumWidth(240);
    Memo_Message->setMaximumHeight(DBEdit_XF->sizeHint().height() * 2 + 8);
    Memo_Message->setPlainText(title.banner.message);
    info->addWidget(Memo_Message, 1);
    lower->addLayout(info);
    root->insertLayout(root->count() - 1, lower);
    if (!rights.reduction)
        lockInput(DBEdit_TJ);

    // The frame's bottom row: 审核, then 打印, 退出 and the print box.
    btOK->setText(QStringLiteral("审核(&T)"));
    disconnect(btOK, &QPushButton::clicked, this, nullptr);
    connect(btOK, &QPushButton::clicked, this, &TFormXS_THD_POS::btOKClick);
    auto* bottom = qobject_cast<QHBoxLayout*>(root->itemAt(root->count() - 1)->layout());
    btPrint = new QPushButton(QStringLiteral("打印(&P)"), this);
    btPrint->setObjectName(QStringLiteral("btPrint"));
    btExit = new QPushButton(QStringLiteral("退出[&E]"), this);
    btExit->setObjectName(QStringLiteral("btExit"));
    CheckBox_Print = new QCheckBox(QStringLiteral("审核通过后打印单据"), this);
    CheckBox_Print->setObjectName(QStringLiteral("CheckBox_Print"));
    CheckBox_Print->setChecked(m_pos->options().printAfterSettle);
    if (bottom) {
        bottom->insertWidget(bottom->indexOf(btOK), CheckBox_Print);
        bottom->addWidget(btPrint);
        bottom->addWidget(btExit);
    }
    connect(CheckBox_Print, &QCheckBox::toggled, this, [this](bool on) { m_pos->options().printAfterSettle = on; });

    b.code(DBLookupComboboxEh_JSFS, QStringLiteral("JSFSBM"), QStringLiteral("JSFSMC"));
    b.text(DBEdit_DWMC, QStringLiteral("DWMC"));
    b.text(DBEdit_JBRMC, QStringLiteral("JBRMC"));
    b.money(DBEdit12, QStringLiteral("ZHJ"));
    b.money(DBEdit_TJ, QStringLiteral("TJE"), QStringLiteral("调减"));
    b.money(DBEdit13, QStringLiteral("YJS"));
    b.money(DBEdit_XF, QStringLiteral("XJS"), QStringLiteral("本次现付"));
    b.watch({QStringLiteral("DWBM")}, [this] {
        DBEdit_DW->setText(m_controller.document().isOpen() ? m_controller.document().text(QStringLiteral("DWBM"))
                                                            : QString());
    });
    b.watch({QStringLiteral("JBRBM")}, [this] {
        DBEdit_JBR->setText(m_controller.document().isOpen() ? m_controller.document().text(QStringLiteral("JBRBM"))
                                                             : QString());
    });
    b.watch({QStringLiteral("JSFSBM")}, [this] { billShown(); });
    b.focusInput(DBEdit_DW, QStringLiteral("DWBM"));
    b.focusInput(DBEdit_JBR, QStringLiteral("JBRBM"));

    connect(DBEdit_DW, &QLineEdit::editingFinished, this, &TFormXS_THD_POS::DBEdit_DWReturn);
    connect(btTS, &QPushButton::clicked, this, &TFormXS_THD_POS::btTSClick);
    connect(DBEdit_JBR, &QLineEdit::returnPressed, this, &TFormXS_THD_POS::DBEdit_JBRReturn);
    connect(btYG, &QPushButton::clicked, this, &TFormXS_THD_POS::btYGClick);
    connect(btAssignJE, &QPushButton::clicked, this, &TFormXS_THD_POS::btAssignJEClick);
    connect(btPrint, &QPushButton::clicked, this, &TFormXS_THD_POS::btPrintClick);
    connect(btExit, &QPushButton::clicked, this, &TFormXS_THD_POS::btExitClick);
    // Enter in the refund box goes to the approve button.
    connect(DBEdit_XF, &QLineEdit::returnPressed, this, [this] {
        if (btOK->isEnabled())
            btOK->setFocus();
    });
    DBEdit_XF->installEventFilter(this);
    // The number box: drawn numbers are not typed over; without automatic
    // numbering a typed number is opened by the return.
    if (m_pos->options().autoNumber) {
        ComboBox1->lineEdit()->setReadOnly(true);
    } else {
        disconnect(ComboBox1->lineEdit(), &QLineEdit::editingFinished, this, nullptr);
        disconnect(ComboBox1, &QComboBox::activated, this, nullptr);
        connect(ComboBox1->lineEdit(), &QLineEdit::editingFinished, this, [this] {
            if (!QApplication::activePopupWidget())
                numberEntered();
        });
        connect(ComboBox1, &QComboBox::activated, this, [this] { numberEntered(); });
    }
    // The navigator's delete follows the return's rule (the goods-line right).
    if (auto* remove = findChild<QAction*>(QStringLiteral("nvDelete"))) {
        disconnect(remove, &QAction::triggered, this, nullptr);
        connect(remove, &QAction::triggered, this, [this] { runHotKey(QStringLiteral("deleteLine")); });
    }
    // Enter is the inputs' own, never a press of a default button of the frame.
    for (QPushButton* button : findChildren<QPushButton*>()) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    SetState();
}

TFormXS_THD_POS::~TFormXS_THD_POS() = default;

void TFormXS_THD_POS::showEvent(QShowEvent* event)
{
    TGoodsBillWindow::showEvent(event);
    if (m_started)
        return;
    m_started = true;
    if (QWidget* top = window(); top != this)
        top->setWindowState(top->windowState() | Qt::WindowMaximized);
    // FormShow: the bill named by the caller, else the next new one.
    if (!m_startNumber.isEmpty())
        run([&] { m_pos->openNumber(m_startNumber); });
    else
        m_pos->startNext();
    afterAction();
}

void TFormXS_THD_POS::numberEntered()
{
    const QString typed = ComboBox1->currentText().trimmed();
    const BillDocument& doc = m_controller.document();
    if (typed.isEmpty() || (doc.isOpen() && doc.number() == typed))
        return; // left without a change
    run([&] { m_pos->openNumber(typed); });
    afterAction();
}

void TFormXS_THD_POS::resizeEvent(QResizeEvent* event)
{
    TGoodsBillWindow::resizeEvent(event);
    // Below 1024 pixels the message gives its room to the money panel.
    if (!Memo_Message)
        return;
    const bool wide = window()->width() > 1024;
    lbInfo->setVisible(wide);
    Memo_Message->setVisible(wide);
}

void TFormXS_THD_POS::prepareGrid()
{
    TGoodsBillWindow::prepareGrid();
    const PosRights rights = m_pos ? m_pos->rights() : readPosRights(m_dm.state());
    if (!rights.prices)
        DBGridEh1->setColumnsReadOnly(QStringLiteral("YJ,YJ_HS,ZK,DJ,DJ_HS,JE,RT,SE,HJ,ZP,DZ,JF"), true, QColor());
}

void TFormXS_THD_POS::billShown()
{
    const bool open = m_controller.document().isOpen();
    const bool approved = open && m_controller.document().isApproved();
    if (!open) {
        DBEdit_DW->clear();
        DBEdit_JBR->clear();
    }
    // The print button follows the approval state like the approve button.
    btPrint->setEnabled(open && !approved);
    const bool split = open && !approved && m_pos->methodType() == MethodType::SeveralAccounts;
    btAssignJE->setEnabled(split);
    btAssignJE->setFocusPolicy(split ? Qt::StrongFocus : Qt::NoFocus);
}

// After the return changed the bill by itself (a new one, an approval, a load).
void TFormXS_THD_POS::afterAction()
{
    showLoaded();
    const BillDocument& doc = m_controller.document();
    if (doc.isOpen() && !doc.isApproved())
        focusLineColumn(QStringLiteral("SPBM"));
    else if (!m_pos->options().autoNumber)
        ComboBox1->setFocus();
}

void TFormXS_THD_POS::DBEdit_DWReturn()
{
    const QString typed = DBEdit_DW->text().trimmed();
    if (!m_controller.document().isOpen() || typed == m_controller.document().text(QStringLiteral("DWBM")))
        return;
    run([&] {
        if (m_pos->enterCustomer(typed, true) == PartnerOutcome::Taken)
            focusLineColumn(QStringLiteral("SPBM"));
        else
            DBEdit_DW->setFocus();
    });
    billShown();
}

void TFormXS_THD_POS::btTSClick()
{
    run([&] { m_pos->chooseCustomer(); });
    billShown();
}

void TFormXS_THD_POS::DBEdit_JBRReturn()
{
    run([&] {
        if (m_pos->enterSalesperson(DBEdit_JBR->text()))
            focusLineColumn(QStringLiteral("SPBM"));
    });
}

void TFormXS_THD_POS::btYGClick()
{
    run([&] { m_pos->chooseSalesperson(); });
}

void TFormXS_THD_POS::tbCKClick()
{
    if (!editable() || !DBGridEh1->commitEditor())
        return;
    // The approved sales issues of the bill's customer; the chosen one copied.
    const CopySource source = copySourcesFor(m_controller.descriptor().baseKind()).at(0);
    const ReferenceBillRequest request{m_controller.document().text(QStringLiteral("DWBM")), source.headerTable,
                                       source.caption, 2, &m_dm.defaultIni()};
    QString chosen;
    run([&] {
        if (!chooseReferenceBill(PickerContext{m_dm.main(), m_dm.state(), m_ui, this}, request, chosen))
            chosen.clear();
    });
    if (chosen.isEmpty())
        return;
    run([&] { m_pos->copySale(chosen); });
    showLoaded();
    focusLineColumn(QStringLiteral("SPBM"));
}

void TFormXS_THD_POS::btAssignJEClick()
{
    if (!editable() || m_pos->methodType() != MethodType::SeveralAccounts)
        return;
    if (allocateSettlement(PickerContext{m_dm.main(), m_dm.state(), m_ui, this}, m_controller.document())
        && btOK->isEnabled())
        btOK->setFocus();
}

void TFormXS_THD_POS::btOKClick()
{
    if (!DBGridEh1->commitEditor())
        return;
    bool approved = false;
    run([&] { approved = m_pos->approve(); });
    if (approved) {
        afterAction();
    } else {
        showLoaded();
        focusRefusal(m_controller.lastRefusal());
    }
}

void TFormXS_THD_POS::btPrintClick()
{
    if (!DBGridEh1->commitEditor())
        return;
    run([&] { m_pos->print(); });
    showLoaded();
}

void TFormXS_THD_POS::btExitClick()
{
    close();
}

void TFormXS_THD_POS::runHotKey(const QString& action)
{
    const QList<std::pair<const char*, QWidget*>> focus = {
        {"focusPartner", DBEdit_DW},      {"focusSalesperson", DBEdit_JBR},
        {"focusSaleType", DBComboBox_LX}, {"focusReduction", DBEdit_TJ},
        {"focusPaidNow", DBEdit_XF},      {"focusSettlement", DBLookupComboboxEh_JSFS},
        {"focusRemark", Edit_BZ}};
    if (focusNamedBox(action, focus))
        return;
    if (action == QLatin1String("pickPartner")) {
        if (DBEdit_DW->focusPolicy() != Qt::NoFocus)
            DBEdit_DW->setFocus();
        btTSClick();
    } else if (action == QLatin1String("memberCard")) {
        run([&] { m_pos->takeMemberCard(); });
        billShown();
    } else if (action == QLatin1String("billDiscount")) {
        if (!m_pos->rights().prices)
            return;
        const PickerContext ctx{m_dm.main(), m_dm.state(), m_ui, this};
        if (const std::optional<Decimal> value = askBillDiscount(ctx, m_controller.document().text(QStringLiteral("ZDZK"))))
            run([&] { m_controller.document().setValue(QStringLiteral("ZDZK"), QVariant::fromValue(*value)); });
    } else if (action == QLatin1String("printFormat")) {
        TGoodsBillWindow::runHotKey(QStringLiteral("printFormatSetup"));
    } else if (action == QLatin1String("deleteLine")) {
        if (DBGridEh1->commitEditor())
            run([&] { m_pos->deleteLine(m_controller.document().lines().currentRow()); });
    } else if (action == QLatin1String("openDrawer")) {
        openCashDrawer(drawerSettings(m_dm.state()), m_ui);
    } else if (action == QLatin1String("prior") || action == QLatin1String("next")) {
        if (!DBGridEh1->commitEditor())
            return;
        bool moved = false;
        run([&] { moved = m_pos->step(action == QLatin1String("prior") ? BillDirection::Prior : BillDirection::Next); });
        if (moved || !m_controller.document().isOpen())
            showLoaded();
    } else {
        TGoodsBillWindow::runHotKey(action);
    }
}

bool TFormXS_THD_POS::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == DBEdit_XF && event->type() == QEvent::FocusIn) {
        // Entering the refund box proposes the whole amount owed.
        m_pos->refundEntered();
        QTimer::singleShot(0, DBEdit_XF, [box = DBEdit_XF] { box->selectAll(); });
    }
    return TGoodsBillWindow::eventFilter(watched, event);
}

void TFormXS_THD_POS::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        // Esc closes, asking first when the bill has unsaved changes.
        event->accept();
        close();
        return;
    }
    TGoodsBillWindow::keyPressEvent(event);
}

void TFormXS_THD_POS::closeEvent(QCloseEvent* event)
{
    TGoodsBillWindow::closeEvent(event);
    if (!event->isAccepted())
        return;
    PosOptions& o = m_pos->options();
    o.saleType = m_pos->sales().saleType();
    try {
        o.write(m_dm.defaultIni(), PosDirection::Return);
    } catch (const std::exception&) {
        // the station's choices are a convenience
    }
    closePosFrame(this);
}

bool openPosReturnForBill(TFormDM& dm, Interaction& ui, QWidget* owner, const QString& billId)
{
    // The window's own menu right, as when the menu opens it.
    WindowRequest request;
    request.dm = &dm;
    request.ui = &ui;
    request.parent = owner;
    request.billNo = billId;
    if (windowRightMissing(QStringLiteral("TFormXS_THD_POS"), request))
        return false;
    QDialog frame(owner);
    auto* window = new TFormXS_THD_POS(dm, ui, billId, &frame);
    frame.setWindowTitle(window->windowTitle());
    auto* layout = new QVBoxLayout(&frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(window);
    frame.exec();
    return true;
}

} // namespace lc::frontdesk
