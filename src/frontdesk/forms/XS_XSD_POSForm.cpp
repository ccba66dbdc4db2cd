#include "frontdesk/forms/XS_XSD_POSForm.h"

#include "bills/Allocation.h"
#include "bills/SettlementLines.h"
#include "bills/forms/BillPrint.h"
#include "bills/forms/HeaderBinder.h"
#include "bills/forms/PartnerBillHeader.h"
#include "bills/forms/SalesWindowParts.h"
#include "bills/forms/XS_DHDForm.h"
#include "bills/forms/XS_QDYHForm.h"
#include "bills/GoodsKinds.h"
#include "core/DataModule.h"
#include "core/FrontDeskDevices.h"
#include "core/Interaction.h"
#include "core/LoginService.h"
#include "core/LoginState.h"
#include "core/Pickers.h"
#include "core/Receipts.h"
#include "core/RecordSet.h"
#include "core/Rights.h"
#include "core/WindowRegistry.h"
#include "core/forms/DataGrid.h"
#include "core/forms/FormHelpers.h"
#include "core/forms/MemoBox.h"
#include "frontdesk/forms/PosWindowParts.h"
#include "frontdesk/forms/XS_TDForm.h"
#include "platform/IniFile.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QLinearGradient>
#include <QPalette>
#include <QResizeEvent>
#include <QDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace lc::frontdesk {

using namespace lc::bills;

namespace {

const QString kCaption = QStringLiteral("提示：");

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
    {.field = "JE", .title = "金额", .width = 9, .footer = true, .numeric = true},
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
    {.field = "BXQX", .title = "保修期(月)", .width = 6, .decimals = 0, .tag = gridtag::OwnFormat},
    {.field = "BXQZ", .title = "保修期至", .width = 10},
    {.field = "SJHM", .title = "手机号码", .width = 11, .shown = false},
    {.field = "TCBM", .title = "套餐|编码", .width = 5, .editable = true, .shown = false, .button = true},
    {.field = "TCMC", .title = "套餐|名称", .width = 8, .shown = false},
    {.field = "ID", .shown = false},
    {.field = "SXBM", .shown = false},
    {.field = "SXMC", .shown = false},
    {.field = "JFGZ", .shown = false},
    {.field = "ZPCX", .shown = false},
    {.field = "SSSP", .shown = false},
    {.field = "DWBM", .shown = false},
    {.field = "DJ_LSJ", .shown = false},
    {.field = "DJ_ZDJ", .shown = false},
    {.field = "DWMC", .title = "供货商", .width = 12, .shown = false},
};

constexpr BillLayout kLayout{.columns = kColumns, .header = kSalesWarehouse};

QLabel* balanceLabel(QWidget* owner, const char* name)
{
    auto* label = new QLabel(owner);
    label->setObjectName(QLatin1String(name));
    label->setMinimumWidth(label->fontMetrics().horizontalAdvance(QStringLiteral("00000.00")));
    return label;
}

QLineEdit* previousBox(QWidget* owner, const char* name)
{
    auto* box = new QLineEdit(owner);
    box->setObjectName(QLatin1String(name));
    box->setReadOnly(true);
    box->setFocusPolicy(Qt::NoFocus);
    box->setMaximumWidth(box->fontMetrics().horizontalAdvance(QStringLiteral("0000000.00")) + 12);
    return box;
}

QString moneyOrEmpty(const Decimal& v)
{
    return v.isZero() ? QString() : v.toString(2);
}

} // namespace

TFormXS_XSD_POS::TFormXS_XSD_POS(TFormDM& dm, Interaction& ui, const QString& billNo, QWidget* parent)
    : TGoodsBillWindow(dm, ui, posSaleBill(), kLayout, parent), m_startNumber(billNo)
{
    setObjectName(QStringLiteral("FormXS_XSD_POS"));
    LoginState& state = dm.state();
    // The program's own caption (title, version, company) with "专用", as the main window shows it.
    setWindowTitle(describeSession(dm).caption + QStringLiteral("专用"));
    // The devices never hold the till: each call is queued on the device's own thread.
    m_devices = std::make_unique<FrontDeskDevices>(frontDeskDeviceSettings(state, dm.home()), ui);
    m_devices->openDisplay();
    FrontDeskDevices* station = m_devices.get();
    PosDevices devices;
    devices.display = [station](int mode, const Decimal& amount) {
        if (mode == static_cast<int>(DisplayMode::Clear))
            station->clearDisplay();
        else
            station->showAmount(static_cast<DisplayMode>(mode), amount);
    };
    devices.speak = [station](const QString& word, const Decimal& amount) { station->announce(word, amount); };
    devices.openDrawer = [station] { station->openDrawer(); };
    devices.print = [this](BillDocument& doc) { return printBill(doc); };
    m_pos = std::make_unique<PosSale>(m_controller, PosOptions::read(dm.defaultIni()), devices);
    m_pos->setLineEntry(&lineEntry());
    lineEntry().setInitialsSearch(!m_pos->options().searchFast);
    lineEntry().setSerialPickMode(m_pos->sales().saleType() == QStringLiteral("批发") ? 0 : 1);
    const PosRights& rights = m_pos->rights();
    BillDocument& doc = m_controller.document();
    HeaderBinder& b = binder();
    auto* root = static_cast<QVBoxLayout*>(layout());

    // The title panel: the program's title drawn on a band, then the shop's
    // advertising word in its own font and colour.
    const PosTitlePanel titlePanel = addPosTitlePanel(root, this, dm, QStringLiteral("前台销售"));
    const PosBanner& banner = titlePanel.banner;
    Image_Title = titlePanel.image;
    lbTitle = titlePanel.title;

    // The frame's bill tool bar and approval buttons give way to the till's own buttons.
    // The till's own names for the frame's number, date and remark boxes.
    ComboBox1->setObjectName(QStringLiteral("Edit_ID"));
    DateTimePicker1->setObjectName(QStringLiteral("Edit_RQ"));
    Edit_BZ->setObjectName(QStringLiteral("DBEdit_BZ"));
    Edit_BZ->setSingleLine(true); // the till's remark is one line
    ToolBar1->hide();
    btOK->hide();
    btNotOK->hide();

    // Header: sale type beside number, date and store; then the customer.
    DBComboBox_LX = addSaleTypeBox(headerRow(), this, state);
    bindSaleType(b, m_pos->sales(), DBComboBox_LX);
    headerRow()->addStretch(1);
    auto* customer = new QHBoxLayout;
    DBEdit_DW = PartnerBillHeader::edit(this, "DBEdit_DW", 12);
    setWidgetTag(DBEdit_DW, KeepEnterTag); // Enter takes the customer
    PartnerBillHeader::labelled(customer, "客户：", DBEdit_DW);
    btTS = new QPushButton(QStringLiteral("…"), this);
    btTS->setObjectName(QStringLiteral("btTS"));
    btTS->setFocusPolicy(Qt::NoFocus);
    btTS->setMaximumWidth(btTS->fontMetrics().horizontalAdvance(QStringLiteral("……")) + 8);
    setWidgetTag(btTS, 9);
    customer->addWidget(btTS);
    DBEdit_DWMC = new QLabel(this);
    DBEdit_DWMC->setObjectName(QStringLiteral("DBEdit_DWMC"));
    DBEdit_DWMC->setMinimumWidth(DBEdit_DWMC->fontMetrics().horizontalAdvance(QStringLiteral("零散客户零散客户")));
    customer->addWidget(DBEdit_DWMC);
    const char* balanceNames[] = {"stYUSYE", "stYINSYE", "stYINFYE", "stLJJF", "stSYJF"};
    const char* balanceCaptions[] = {"预收余额：", "应收余额：", "应付余额：", "累计积分：", "剩余积分："};
    for (int i = 0; i < 5; ++i) {
        QLabel* label = balanceLabel(this, balanceNames[i]);
        customer->addWidget(new QLabel(QString::fromUtf8(balanceCaptions[i]), this));
        customer->addWidget(label);
        m_balances << label;
    }
    customer->addStretch(1);
    root->insertLayout(3, customer); // under the title panel and the number row
    if (!rights.typeCustomer)
        lockInput(DBEdit_DW);

    // Line tool bar: 消费 and 补货 beside 表栏 and 热键 (Alt+H is the hot-key list, so 补货 takes U).
    QAction* consumption = addConsumptionButton(lineToolBar(), dm, ui, this,
                                                [this] { return m_controller.document().text(QStringLiteral("DWBM")); });
    if (!rights.consumption)
        consumption->setVisible(false);
    QAction* replenish = lineToolBar()->addAction(QStringLiteral("补货[&U]"));
    replenish->setObjectName(QStringLiteral("tbBH"));
    connect(replenish, &QAction::triggered, this, [this] { showLastReplenishmentRequest(m_dm, m_ui, this); });
    CheckBox_Sound = new QCheckBox(QStringLiteral("语音报价"), this);
    CheckBox_Sound->setObjectName(QStringLiteral("CheckBox_Sound"));
    CheckBox_Sound->setChecked(m_pos->options().sound);
    CheckBox_SearchFast = new QCheckBox(QStringLiteral("检索加速"), this);
    CheckBox_SearchFast->setObjectName(QStringLiteral("CheckBox_SearchFast"));
    CheckBox_SearchFast->setChecked(m_pos->options().searchFast);
    lineToolBar()->addSeparator();
    lineToolBar()->addWidget(CheckBox_Sound);
    lineToolBar()->addWidget(CheckBox_SearchFast);
    connect(CheckBox_Sound, &QCheckBox::toggled, this, [this](bool on) { m_pos->options().sound = on; });
    connect(CheckBox_SearchFast, &QCheckBox::toggled, this, [this](bool on) {
        m_pos->options().searchFast = on;
        lineEntry().setInitialsSearch(!on);
    });

    // The money panel.
    auto* money = new QHBoxLayout;
    DBEdit21 = PartnerBillHeader::amount(this, "DBEdit21");
    PartnerBillHeader::labelled(money, "总计：", DBEdit21);
    DBEdit_TJ = PartnerBillHeader::edit(this, "DBEdit_TJ", 10);
    PartnerBillHeader::labelled(money, "调减：", DBEdit_TJ);
    DBEdit_YS = PartnerBillHeader::edit(this, "DBEdit_YS", 10);
    PartnerBillHeader::labelled(money, "应收：", DBEdit_YS);
    DBEdit_SK = PartnerBillHeader::edit(this, "DBEdit_SK", 10);
    setWidgetTag(DBEdit_SK, KeepEnterTag);
    PartnerBillHeader::labelled(money, "收款：", DBEdit_SK);
    DBEdit24 = PartnerBillHeader::amount(this, "DBEdit24");
    PartnerBillHeader::labelled(money, "找零：", DBEdit24);
    DBEdit25 = PartnerBillHeader::amount(this, "DBEdit25");
    PartnerBillHeader::labelled(money, "欠账：", DBEdit25);
    money->addStretch(1);
    QFont big = DBEdit_SK->font();
    big.setPointSize(big.pointSize() + 3);
    big.setBold(true);
    for (QWidget* w : std::initializer_list<QWidget*>{DBEdit21, DBEdit_YS, DBEdit_SK, DBEdit24})
        w->setFont(big);
    for (QLineEdit* box : {DBEdit_TJ, DBEdit_YS, DBEdit_SK})
        box->setMinimumWidth(box->maximumWidth());

    auto* scanRow = new QHBoxLayout;
    DBLookupComboboxEh_JSFS = PartnerBillHeader::combo(this, "DBLookupComboboxEh_JSFS", 10);
    try {
        for (const SettlementMethod& m : settlementMethods(dm.main(), {}))
            DBLookupComboboxEh_JSFS->addItem(m.code + QLatin1Char(' ') + m.name, m.code);
    } catch (const std::exception&) {
        // no list: the save names the missing method
    }
    PartnerBillHeader::labelled(scanRow, "结算方式：", DBLookupComboboxEh_JSFS);
    btAssignJE = PartnerBillHeader::allocationButton(this, true);
    scanRow->addWidget(btAssignJE);
    Edit_CHKH = PartnerBillHeader::edit(this, "Edit_CHKH", 20);
    keepDigitsVisible(Edit_CHKH, 16);
    setWidgetTag(Edit_CHKH, KeepEnterTag);
    PartnerBillHeader::labelled(scanRow, "串号卡号：", Edit_CHKH);
    DBEdit_JBR = PartnerBillHeader::edit(this, "DBEdit_JBR", 6);
    setWidgetTag(DBEdit_JBR, KeepEnterTag);
    PartnerBillHeader::labelled(scanRow, "营业员：", DBEdit_JBR);
    btJBR = new QPushButton(QStringLiteral("…"), this);
    btJBR->setObjectName(QStringLiteral("btJBR"));
    btJBR->setFocusPolicy(Qt::NoFocus);
    btJBR->setMaximumWidth(btTS->maximumWidth());
    setWidgetTag(btJBR, 9);
    scanRow->addWidget(btJBR);
    DBEdit_JBRMC = new QLabel(this);
    DBEdit_JBRMC->setObjectName(QStringLiteral("DBEdit_JBRMC"));
    DBEdit_JBRMC->setMinimumWidth(DBEdit_JBRMC->fontMetrics().horizontalAdvance(QStringLiteral("营业员名")));
    scanRow->addWidget(DBEdit_JBRMC);
    scanRow->addStretch(1);
    if (!rights.changeSalesperson) {
        lockInput(DBEdit_JBR);
        btJBR->setEnabled(false);
        setWidgetTag(btJBR, 0);
    }

    auto* lastRow = new QHBoxLayout;
    Edit_YS = previousBox(this, "Edit_YS");
    PartnerBillHeader::labelled(lastRow, "前单应收：", Edit_YS);
    Edit_SK = previousBox(this, "Edit_SK");
    PartnerBillHeader::labelled(lastRow, "前单收款：", Edit_SK);
    Edit_ZL = previousBox(this, "Edit_ZL");
    PartnerBillHeader::labelled(lastRow, "前单找零：", Edit_ZL);
    lastRow->addSpacing(12);
    // The five buttons share the rest of the row, one width each, never
    // narrower than their captions.
    auto button = [this, lastRow](const char* name, const char* caption) {
        auto* b = new QPushButton(QString::fromUtf8(caption), this);
        b->setObjectName(QLatin1String(name));
        b->setMinimumWidth(b->fontMetrics().horizontalAdvance(QStringLiteral("结算金额")));
        lastRow->addWidget(b, 1);
        return b;
    };
    btGD = button("btGD", "挂单(&G)");
    btTD = button("btTD", "提单(&T)");
    btLD = button("btLD", "落单(&L)");
    setWidgetTag(btLD, 9);
    btPrint = button("btPrint", "打印(&P)");
    btExit = button("btExit", "退出(&E)");

    auto* lower = new QHBoxLayout;
    auto* lowerLeft = new QVBoxLayout;
    lowerLeft->addLayout(money);
    lowerLeft->addLayout(scanRow);
    lowerLeft->addLayout(lastRow);
    lower->addLayout(lowerLeft, 1);
    // The shop's announcement beside the money panel (hidden on narrow screens).
    auto* info = new QVBoxLayout;
    info->setSpacing(2);
    lbInfo = new QLabel(QStringLiteral("公告信息："), this);
    lbInfo->setObjectName(QStringLiteral("lbInfo"));
    info->addWidget(lbInfo);
    Memo_Message = new QPlainTextEdit(this);
    Memo_Message->setObjectName(QStringLiteral("Memo_Message"));
    Memo_Message->setReadOnly(true);
    Memo_Message->setFocusPolicy(Qt::NoFocus);
    Memo_Message->setMaximumWidth(240);
    Memo_Message->setMaximumHeight(DBEdit_SK->sizeHint().height() * 3 + 12);
    info->addWidget(Memo_Message, 1);
    Memo_Message->setPlainText(banner.message);
    lower->addLayout(info);
    root->insertLayout(root->count() - 1, lower);
    // Without JETJ the reduction and the amount due are shown, not typed.
    if (!mayChangeReduction(state))
        for (QLineEdit* box : {DBEdit_TJ, DBEdit_YS})
            lockInput(box);

    b.code(DBLookupComboboxEh_JSFS, QStringLiteral("JSFSBM"), QStringLiteral("JSFSMC"));
    b.text(DBEdit_DWMC, QStringLiteral("DWMC"));
    b.text(DBEdit_JBRMC, QStringLiteral("JBRMC"));
    b.money(DBEdit21, QStringLiteral("ZHJ"));
    b.money(DBEdit_TJ, QStringLiteral("TJE"), QStringLiteral("调减"));
    b.money(DBEdit_YS, QStringLiteral("YJS"), QStringLiteral("应收"));
    b.money(DBEdit_SK, QStringLiteral("SK"), QStringLiteral("收款"));
    b.money(DBEdit24, QStringLiteral("ZL"));
    b.money(DBEdit25, QStringLiteral("WJS"));
    b.watch({QStringLiteral("DWBM")}, [this] {
        DBEdit_DW->setText(m_controller.document().isOpen() ? m_controller.document().text(QStringLiteral("DWBM"))
                                                            : QString());
        showBalances();
    });
    b.watch({QStringLiteral("JBRBM")}, [this] {
        DBEdit_JBR->setText(m_controller.document().isOpen() ? m_controller.document().text(QStringLiteral("JBRBM"))
                                                             : QString());
    });
    b.focusInput(DBEdit_DW, QStringLiteral("DWBM"));
    b.focusInput(DBEdit_JBR, QStringLiteral("JBRBM"));

    connect(Edit_CHKH, &QLineEdit::returnPressed, this, &TFormXS_XSD_POS::Edit_CHKHReturn);
    // The customer typed is taken on Enter or when the box is left.
    connect(DBEdit_DW, &QLineEdit::editingFinished, this, &TFormXS_XSD_POS::DBEdit_DWReturn);
    connect(btTS, &QPushButton::clicked, this, &TFormXS_XSD_POS::btTSClick);
    connect(DBEdit_JBR, &QLineEdit::returnPressed, this, &TFormXS_XSD_POS::DBEdit_JBRReturn);
    connect(btJBR, &QPushButton::clicked, this, &TFormXS_XSD_POS::btJBRClick);
    connect(btAssignJE, &QPushButton::clicked, this, &TFormXS_XSD_POS::btAssignJEClick);
    connect(btLD, &QPushButton::clicked, this, [this] { btLDClick(false); });
    connect(btGD, &QPushButton::clicked, this, &TFormXS_XSD_POS::btGDClick);
    connect(btTD, &QPushButton::clicked, this, &TFormXS_XSD_POS::btTDClick);
    connect(btPrint, &QPushButton::clicked, this, &TFormXS_XSD_POS::btPrintClick);
    connect(btExit, &QPushButton::clicked, this, &TFormXS_XSD_POS::btExitClick);
    connect(DBEdit_SK, &QLineEdit::returnPressed, this, [this] {
        if (btLD->isEnabled())
            btLD->setFocus();
    });
    connect(DBEdit_SK, &QLineEdit::textEdited, this, [this] { m_pos->receivedTyped(); });
    DBEdit_SK->installEventFilter(this);
    connect(DBGridEh1, &DataGrid::buttonClicked, this, [this](int row, const QString& field) {
        if (field == QLatin1String("TCBM") && DBGridEh1->commitEditor())
            run([&] { m_pos->sales().pickPackage(row); });
    });
    // The number box: drawn numbers are not typed over; without automatic
    // numbering a typed number is opened by the sale (a new one gets the
    // sale's defaults, a stored one its customer's terms).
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
    // The navigator's delete follows the sale's rule too (the goods-line
    // right, the goods' gift lines, an empty line left to scan into).
    if (auto* remove = findChild<QAction*>(QStringLiteral("nvDelete"))) {
        disconnect(remove, &QAction::triggered, this, nullptr);
        connect(remove, &QAction::triggered, this, [this] { runHotKey(QStringLiteral("deleteLine")); });
    }
    Q_UNUSED(doc);
    // The window lives in a dialog frame: Enter is the inputs' own, never a
    // press of whatever button the frame would take as its default.
    for (QPushButton* button : findChildren<QPushButton*>()) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    SetState();
}

TFormXS_XSD_POS::~TFormXS_XSD_POS() = default;

void TFormXS_XSD_POS::setDevices(const PosDevices& devices)
{
    PosDevices& d = m_pos->devices();
    d.display = devices.display;
    d.speak = devices.speak;
    d.openDrawer = devices.openDrawer;
    if (devices.print)
        d.print = devices.print;
}

void TFormXS_XSD_POS::showEvent(QShowEvent* event)
{
    TGoodsBillWindow::showEvent(event);
    if (m_started)
        return;
    m_started = true;
    if (QWidget* top = window(); top != this)
        top->setWindowState(top->windowState() | Qt::WindowMaximized);
    // FormShow: the bill named by the caller, else the next new one.
    if (!m_startNumber.isEmpty())
        m_pos->openNumber(m_startNumber);
    else
        m_pos->startNext();
    afterAction();
}

void TFormXS_XSD_POS::numberEntered()
{
    const QString typed = ComboBox1->currentText().trimmed();
    const BillDocument& doc = m_controller.document();
    if (typed.isEmpty() || (doc.isOpen() && doc.number() == typed))
        return; // left without a change
    run([&] { m_pos->openNumber(typed); });
    afterAction();
}

void TFormXS_XSD_POS::resizeEvent(QResizeEvent* event)
{
    TGoodsBillWindow::resizeEvent(event);
    // Below 1024 pixels the announcement gives its room to the money panel.
    if (!Memo_Message)
        return;
    const bool wide = window()->width() >= 1024;
    lbInfo->setVisible(wide);
    Memo_Message->setVisible(wide);
}

void TFormXS_XSD_POS::prepareGrid()
{
    TGoodsBillWindow::prepareGrid();
    const PosRights& rights = m_pos ? m_pos->rights() : PosRights{};
    if (!rights.prices)
        DBGridEh1->setColumnsReadOnly(QStringLiteral("YJ,YJ_HS,ZK,DJ,DJ_HS,JE,RT,SE,HJ,DZ"), true, QColor());
}

void TFormXS_XSD_POS::billShown()
{
    const bool open = m_controller.document().isOpen();
    const bool approved = open && m_controller.document().isApproved();
    if (!open) {
        DBEdit_DW->clear();
        DBEdit_JBR->clear();
    }
    showBalances();
    btLD->setEnabled(open && !approved);
    btGD->setEnabled(open && !approved);
    btPrint->setEnabled(open);
    btAssignJE->setEnabled(open && !approved && m_pos->methodType() == MethodType::SeveralAccounts);
}

void TFormXS_XSD_POS::showBalances()
{
    if (!m_pos)
        return;
    const auto balances = m_pos->customerBalances();
    for (int i = 0; i < m_balances.size() && i < balances.size(); ++i)
        m_balances.at(i)->setText(balances.at(i).second);
}

void TFormXS_XSD_POS::showPrevious()
{
    const PosSale::Previous& p = m_pos->previous();
    Edit_YS->setText(moneyOrEmpty(p.due));
    Edit_SK->setText(moneyOrEmpty(p.received));
    Edit_ZL->setText(moneyOrEmpty(p.change));
}

// After the sale changed the bill by itself (a new one, a settle, a take).
void TFormXS_XSD_POS::afterAction()
{
    showLoaded();
    showPrevious();
    if (m_controller.document().isOpen() && !m_controller.document().isApproved())
        Edit_CHKH->setFocus();
    else if (!m_pos->options().autoNumber)
        ComboBox1->setFocus();
}

void TFormXS_XSD_POS::focusAfterScan(PosFocus focus)
{
    switch (focus) {
    case PosFocus::Salesperson:
        DBEdit_JBR->setFocus();
        break;
    case PosFocus::Received:
        DBEdit_SK->setFocus();
        break;
    case PosFocus::Allocation:
        btAssignJEClick();
        break;
    case PosFocus::Stay:
        Edit_CHKH->setFocus();
        break;
    }
}

void TFormXS_XSD_POS::Edit_CHKHReturn()
{
    DBGridEh1->commitEditor();
    bool taken = false;
    PosFocus focus = PosFocus::Stay;
    run([&] { focus = m_pos->scan(Edit_CHKH->text(), &taken); });
    if (taken)
        Edit_CHKH->clear();
    billShown();
    focusAfterScan(focus);
}

void TFormXS_XSD_POS::DBEdit_DWReturn()
{
    const QString typed = DBEdit_DW->text().trimmed();
    if (!m_controller.document().isOpen() || typed == m_controller.document().text(QStringLiteral("DWBM")))
        return;
    run([&] {
        const PartnerOutcome outcome = m_pos->enterCustomer(DBEdit_DW->text(), true);
        if (outcome == PartnerOutcome::Taken)
            Edit_CHKH->setFocus();
        else
            DBEdit_DW->setFocus();
    });
    billShown();
}

void TFormXS_XSD_POS::btTSClick()
{
    run([&] { m_pos->chooseCustomer(); });
    billShown();
}

void TFormXS_XSD_POS::DBEdit_JBRReturn()
{
    run([&] {
        if (m_pos->enterSalesperson(DBEdit_JBR->text()))
            DBEdit_SK->setFocus();
    });
}

void TFormXS_XSD_POS::btJBRClick()
{
    run([&] { m_pos->chooseSalesperson(); });
}

void TFormXS_XSD_POS::btAssignJEClick()
{
    if (!m_controller.document().isOpen() || m_pos->methodType() != MethodType::SeveralAccounts)
        return;
    if (allocateSettlement(PickerContext{m_dm.main(), m_dm.state(), m_ui, this}, m_controller.document())
        && btLD->isEnabled())
        btLD->setFocus();
}

void TFormXS_XSD_POS::btLDClick(bool exactPayment)
{
    if (!DBGridEh1->commitEditor())
        return;
    bool settled = false;
    run([&] { settled = m_pos->settle(exactPayment); });
    if (settled)
        afterAction();
    else
        showLoaded();
}

void TFormXS_XSD_POS::btGDClick()
{
    if (!DBGridEh1->commitEditor())
        return;
    bool held = false;
    run([&] { held = m_pos->hold(); });
    if (held)
        afterAction();
    else
        focusRefusal(m_controller.lastRefusal());
}

void TFormXS_XSD_POS::btTDClick()
{
    TFormXS_TD picker(m_dm, m_ui, this);
    if (picker.exec() != QDialog::Accepted || picker.chosen().isEmpty())
        return;
    run([&] { m_pos->take(picker.chosen()); });
    afterAction();
}

void TFormXS_XSD_POS::btPrintClick()
{
    if (!DBGridEh1->commitEditor())
        return;
    run([&] { m_pos->print(); });
    showLoaded();
}

void TFormXS_XSD_POS::btExitClick()
{
    // The exit button closes without asking.
    m_controller.document().close();
    close();
}

bool TFormXS_XSD_POS::printBill(BillDocument& doc)
{
    return printPosBill(m_dm, m_ui, doc, this, posSaleBill().printKind, gridCostList());
}

void TFormXS_XSD_POS::runHotKey(const QString& action)
{
    const QList<std::pair<const char*, QWidget*>> focus = {
        {"focusPartner", DBEdit_DW},         {"focusSalesperson", DBEdit_JBR}, {"focusScan", Edit_CHKH},
        {"focusSaleType", DBComboBox_LX},    {"focusReduction", DBEdit_TJ},    {"focusReceived", DBEdit_SK},
        {"focusSettlement", DBLookupComboboxEh_JSFS}, {"focusRemark", Edit_BZ}};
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
    } else if (action == QLatin1String("managerSignOff")) {
        DBGridEh1->commitEditor();
        if (!m_controller.save(true))
            return;
        TFormXS_QDYH dialog(m_dm, m_ui, m_pos->sales(), this);
        dialog.exec();
        showHeader();
    } else if (action == QLatin1String("printFormat")) {
        TGoodsBillWindow::runHotKey(QStringLiteral("printFormatSetup"));
    } else if (action == QLatin1String("settle")) {
        btLDClick(false);
    } else if (action == QLatin1String("settleExact")) {
        btLDClick(true);
    } else if (action == QLatin1String("hold")) {
        btGDClick();
    } else if (action == QLatin1String("take")) {
        btTDClick();
    } else if (action == QLatin1String("print")) {
        btPrintClick();
    } else if (action == QLatin1String("deleteLine")) {
        if (DBGridEh1->commitEditor())
            run([&] { m_pos->deleteLine(m_controller.document().lines().currentRow()); });
    } else if (action == QLatin1String("openDrawer")) {
        if (m_pos->devices().openDrawer)
            m_pos->devices().openDrawer();
        else
            openCashDrawer(drawerSettings(m_dm.state()), m_ui);
    } else if (action == QLatin1String("lockScreen")) {
        if (const WindowRegistry::Entry* e = WindowRegistry::global().window(QStringLiteral("TFormLockScreen"))) {
            WindowRequest r;
            r.dm = &m_dm;
            r.ui = &m_ui;
            r.parent = this;
            std::unique_ptr<QWidget> lock(e->factory(r));
            if (auto* d = qobject_cast<QDialog*>(lock.get()))
                d->exec();
        }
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

bool TFormXS_XSD_POS::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == DBEdit_SK) {
        if (event->type() == QEvent::FocusIn) {
            m_pos->receivedEntered();
            QTimer::singleShot(0, DBEdit_SK, [box = DBEdit_SK] { box->selectAll(); });
        } else if (event->type() == QEvent::FocusOut) {
            m_pos->receivedLeft();
        }
    }
    return TGoodsBillWindow::eventFilter(watched, event);
}

void TFormXS_XSD_POS::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        // Esc closes, asking first when the bill has unsaved changes.
        event->accept();
        close();
        return;
    }
    TGoodsBillWindow::keyPressEvent(event);
}

void TFormXS_XSD_POS::closeEvent(QCloseEvent* event)
{
    TGoodsBillWindow::closeEvent(event);
    if (!event->isAccepted())
        return;
    PosOptions& o = m_pos->options();
    o.saleType = m_pos->sales().saleType();
    try {
        o.write(m_dm.defaultIni());
    } catch (const std::exception&) {
        // the station's choices are a convenience
    }
    if (m_pos->devices().display)
        m_pos->devices().display(5, Decimal());
    // Shown in a dialog frame: the frame goes with the window.
    closePosFrame(this);
}

} // namespace lc::frontdesk
