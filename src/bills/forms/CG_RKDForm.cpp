#include "bills/forms/CG_RKDForm.h"

#include "bills/Allocation.h"
#include "bills/PurchaseReceipt.h"
#include "bills/SettlementLines.h"
#include "bills/forms/PartnerPanel.h"
#include "core/DataModule.h"
#include "core/Interaction.h"
#include "core/LinePricing.h"
#include "core/LoginState.h"
#include "core/Lookups.h"
#include "core/Pickers.h"
#include "core/Rights.h"
#include "core/Rounding.h"
#include "core/forms/DataGrid.h"
#include "core/forms/FormHelpers.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace lc::bills {

namespace {
constexpr int kEditTag = 9; // header inputs that follow the approval
const QString kSection = QStringLiteral("RKD");
const QString kCaption = QStringLiteral("提示：");
const QString kFilled = QStringLiteral("HeaderFilled"); // a new bill got its supplier and settlement lines

using C = BillGridColumn;
constexpr C kColumns[] = {
    {.field = "XH", .title = "序号", .width = 3},
    {.field = "SPBM", .title = "商品编码", .width = 11, .editable = true, .button = true},
    {.field = "SPMC", .title = "商品名称", .width = 15},
    {.field = "PZMC", .title = "配置", .width = 8},
    {.field = "CDMC", .title = "产地", .width = 6},
    {.field = "YSBM", .title = "颜色|编码", .width = 6, .editable = true, .button = true},
    {.field = "YSMC", .title = "颜色|名称", .width = 7},
    {.field = "JLDW", .title = "单位", .width = 4},
    {.field = "CHKH", .title = "串号卡号", .width = 18, .editable = true, .button = true},
    {.field = "SL", .title = "数量", .width = 7, .editable = true, .footer = true, .numeric = true},
    {.field = "YJ", .title = "原价", .width = 8, .editable = true, .shown = false, .cost = true, .numeric = true},
    {.field = "YJ_HS", .title = "含税原价", .width = 8, .editable = true, .shown = false, .cost = true, .numeric = true},
    {.field = "ZK", .title = "折扣", .width = 6, .editable = true, .shown = false, .cost = true, .numeric = true},
    {.field = "DJ", .title = "单价", .width = 8, .editable = true, .cost = true, .numeric = true},
    {.field = "DJ_HS", .title = "含税单价", .width = 8, .editable = true, .shown = false, .cost = true, .numeric = true},
    {.field = "JE", .title = "金额", .width = 9, .editable = true, .footer = true, .cost = true, .numeric = true},
    {.field = "RT", .title = "税率", .width = 5, .editable = true, .shown = false, .numeric = true},
    {.field = "SE", .title = "税额", .width = 8, .editable = true, .shown = false, .footer = true, .numeric = true},
    {.field = "HJ", .title = "价税合计", .width = 9, .editable = true, .shown = false, .footer = true, .cost = true,
     .numeric = true},
    {.field = "ZKJE", .title = "折扣额", .width = 8, .shown = false, .footer = true},
    {.field = "PFJ", .title = "批发价", .width = 8, .editable = true, .shown = false},
    {.field = "LSJ", .title = "零售价", .width = 8, .editable = true, .shown = false},
    {.field = "HYJ", .title = "会员价", .width = 8, .editable = true, .shown = false},
    {.field = "ID", .shown = false},
    {.field = "SXBM", .shown = false},
    {.field = "SXMC", .shown = false},
};
constexpr BillHeaderField kHeader[] = {{.kind = BillHeaderField::Kind::Warehouse,
                                        .field = "CKBM",
                                        .nameField = "CKMC",
                                        .caption = "仓库：",
                                        .objectName = "DBLookupComboboxEh_CK",
                                        .width = 12,
                                        .remembersDefault = true,
                                        .hotKeyAction = "focusWarehouse"}};
constexpr BillLayout kLayout{.columns = kColumns, .header = kHeader, .importButton = true};
} // namespace

TFormCG_RKD::TFormCG_RKD(TFormDM& dm, Interaction& ui, QWidget* parent)
    : TGoodsBillWindow(dm, ui, purchaseReceiptBill(), kLayout, parent)
{
    setObjectName(QStringLiteral("FormCG_RKD"));
    auto* root = static_cast<QVBoxLayout*>(layout());
    auto combo = [this](const char* name, int chars) {
        auto* box = new QComboBox(this);
        box->setObjectName(QLatin1String(name));
        box->setMinimumContentsLength(chars);
        setWidgetTag(box, kEditTag);
        return box;
    };
    auto edit = [this](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        setWidgetTag(e, kEditTag);
        return e;
    };
    auto labelled = [this](QHBoxLayout* row, const char* text, QWidget* w) {
        row->addWidget(new QLabel(QString::fromUtf8(text), this));
        row->addWidget(w);
    };

    // Supplier (code, picker, name, balances), warehouse, department, handler.
    Partner = new PartnerPanel(PickerContext{dm.main(), dm.state(), ui, this}, m_controller.document(), this);
    headerRow()->insertWidget(4, Partner); // after number and date, before the warehouse

    auto* row2 = new QHBoxLayout;
    DBLookupComboboxEh_BM = combo("DBLookupComboboxEh_BM", 10);
    labelled(row2, "部门：", DBLookupComboboxEh_BM);
    DBLookupComboboxEh_JBR = combo("DBLookupComboboxEh_JBR", 8);
    labelled(row2, "经办人：", DBLookupComboboxEh_JBR);
    DBComboBox_QX = combo("DBComboBox_QX", 4);
    DBComboBox_QX->setEditable(true);
    DBComboBox_QX->addItems({QStringLiteral("30"), QStringLiteral("50"), QStringLiteral("100"), QStringLiteral("270"),
                             QStringLiteral("360")});
    labelled(row2, "付款期限：", DBComboBox_QX);
    ComboBox_PJLX = combo("ComboBox_PJLX", 8);
    ComboBox_PJLX->addItems({QStringLiteral("收据"), QStringLiteral("普通发票"), QStringLiteral("增值税发票")});
    labelled(row2, "票据类型：", ComboBox_PJLX);
    DBEdit_PJHM = edit("DBEdit_PJHM");
    labelled(row2, "票据号码：", DBEdit_PJHM);
    row2->addStretch(1);
    root->insertLayout(2, row2);

    auto* row3 = new QHBoxLayout;
    Label_ZHJ = new QLabel(this);
    labelled(row3, "合计：", Label_ZHJ);
    DBEdit_TJ = edit("DBEdit_TJ");
    labelled(row3, "调减：", DBEdit_TJ);
    Label_YJS = new QLabel(this);
    labelled(row3, "应付：", Label_YJS);
    DBEdit_XF = edit("DBEdit_XF");
    labelled(row3, "本次现付：", DBEdit_XF);
    DBLookupComboboxEh_JSFS = combo("DBLookupComboboxEh_JSFS", 10);
    labelled(row3, "结算方式：", DBLookupComboboxEh_JSFS);
    btAssignJE = new QPushButton(QStringLiteral("结算金额分配(&F)"), this);
    btAssignJE->setObjectName(QStringLiteral("btAssignJE"));
    row3->addWidget(btAssignJE);
    row3->addStretch(1);
    CheckBox_Price1 = new QCheckBox(QStringLiteral("使用当前供货商最近一次供货价格"), this);
    CheckBox_Price1->setObjectName(QStringLiteral("CheckBox_Price1"));
    CheckBox_Price2 = new QCheckBox(QStringLiteral("分仓库(门店)填写售价"), this);
    CheckBox_Price2->setObjectName(QStringLiteral("CheckBox_Price2"));
    row3->addWidget(CheckBox_Price1);
    row3->addWidget(CheckBox_Price2);
    root->insertLayout(root->count() - 1, row3);

    // 参考: the lines of an order or of an earlier receipt.
    PopupMenu1 = new QMenu(this);
    for (const CopySource& source : copySourcesFor(m_controller.descriptor().kind)) {
        QAction* a = PopupMenu1->addAction(source.menuCaption);
        a->setObjectName(QStringLiteral("PopupMenu1_") + source.headerTable.section(u'_', 0, 0));
        connect(a, &QAction::triggered, this, [this, source] { PopupMenu1_DHDClick(source); });
    }
    QAction* reference = lineToolBar()->addAction(QStringLiteral("参考[&K]"));
    reference->setObjectName(QStringLiteral("tbCK"));
    reference->setMenu(PopupMenu1);
    reference->setProperty(kEditsLines, true);

    // The lists and the settings of the station.
    const LoginState& state = dm.state();
    try {
        for (const ListRow& r : openDepartmentList(dm.main(), dm.state(), ListMode::Permitted))
            DBLookupComboboxEh_BM->addItem(r.code + QLatin1Char(' ') + r.plainName, r.code);
        for (const SettlementMethod& m : settlementMethods(dm.main(), purchaseReceiptBill().settlementMethodTypes))
            DBLookupComboboxEh_JSFS->addItem(m.code + QLatin1Char(' ') + m.name, m.code);
    } catch (const std::exception&) {
        // the lists stay empty; the checks name what is missing
    }
    IniFile& ini = dm.defaultIni();
    ComboBox_PJLX->setCurrentIndex(qBound(0, ini.readInteger(kSection, QStringLiteral("PJLX"), 0), 2));
    CheckBox_Price1->setChecked(ini.readBool(kSection, QStringLiteral("DJ1"), false));
    CheckBox_Price2->setChecked(ini.readBool(kSection, QStringLiteral("DJ2"), false));
    CheckBox_Price2->setVisible(!state.autoSalePrices);
    m_controller.document().setFlag(perStorePricesFlag(), CheckBox_Price2->isChecked(),
                                    BillDocument::FlagLife::Window);
    if (checkOtherRight(state, QStringLiteral("JETJ"), nullptr)) { // no reduction without the right
        DBEdit_TJ->setReadOnly(true);
        DBEdit_TJ->setFocusPolicy(Qt::NoFocus);
        DBEdit_TJ->setStyleSheet(QStringLiteral("background: #e0e0e0"));
    }
    if (state.hideCost) { // totals and the amount paid stay empty
        Label_ZHJ->setVisible(false);
        Label_YJS->setVisible(false);
        DBEdit_XF->setEnabled(false);
        setWidgetTag(DBEdit_XF, 0);
    }

    // A typed sale price is taken as a number and marks the bill's prices as typed.
    RecordSet& lines = m_controller.document().lines();
    lines.onSetText({QStringLiteral("PFJ"), QStringLiteral("LSJ"), QStringLiteral("HYJ")},
                    [this](RecordSet& set, const FieldChange& c) {
                        if (!setNumericFieldText(set, c.row, c.fieldName, c.newValue.toString()))
                            return Verdict::refuse();
                        m_controller.document().setFlag(salePricesEditedFlag(), true);
                        return Verdict::accept();
                    });

    connect(Partner, &PartnerPanel::partnerTaken, this, [this] {
        if (CheckBox_Price1->isChecked())
            run([this] { repriceForSupplier(m_dm.main(), m_dm.state(), lineEntry()); });
        readHeader();
    });
    connect(DBLookupComboboxEh_BM, &QComboBox::activated, this, &TFormCG_RKD::DBLookupComboboxEh_BMKeyValueChanged);
    connect(DBLookupComboboxEh_JBR, &QComboBox::activated, this, &TFormCG_RKD::DBLookupComboboxEh_JBRKeyValueChanged);
    connect(DBLookupComboboxEh_JSFS, &QComboBox::activated, this,
            &TFormCG_RKD::DBLookupComboboxEh_JSFSKeyValueChanged);
    connect(btAssignJE, &QPushButton::clicked, this, &TFormCG_RKD::btAssignJEClick);
    connect(CheckBox_Price2, &QCheckBox::toggled, this, [this](bool on) {
        m_controller.document().setFlag(perStorePricesFlag(), on, BillDocument::FlagLife::Window);
        lineEntry().setPerStoreSalePrices(on);
    });
    connect(CheckBox_Price1, &QCheckBox::toggled, this, [this](bool on) { lineEntry().setSupplierLastPrice(on); });
    connect(CheckBox_Price1, &QCheckBox::clicked, this, [this] {
        if (editable())
            Partner->service().enter(m_controller.document().text(QStringLiteral("DWBM")), PartnerEntry::Programmatic);
    });
    lineEntry().setSupplierLastPrice(CheckBox_Price1->isChecked());
    lineEntry().setPerStoreSalePrices(CheckBox_Price2->isChecked());
    SetState();
}

void TFormCG_RKD::selectData(QComboBox* box, const QString& code)
{
    box->setCurrentIndex(code.isEmpty() ? -1 : box->findData(code));
}

bool TFormCG_RKD::takeChoice(QComboBox* box, const char* codeField, const char* nameField)
{
    if (!editable() || box->currentIndex() < 0)
        return false;
    BillDocument& doc = m_controller.document();
    doc.setValue(QString::fromLatin1(codeField), box->currentData());
    doc.setValue(QString::fromLatin1(nameField), box->currentText().section(u' ', 1).trimmed());
    return true;
}

void TFormCG_RKD::DBLookupComboboxEh_BMKeyValueChanged()
{
    if (takeChoice(DBLookupComboboxEh_BM, "BMBM", "BMMC"))
        fillHandlers(DBLookupComboboxEh_BM->currentData().toString());
}

void TFormCG_RKD::DBLookupComboboxEh_JBRKeyValueChanged()
{
    takeChoice(DBLookupComboboxEh_JBR, "JBRBM", "JBRMC");
}

void TFormCG_RKD::DBLookupComboboxEh_JSFSKeyValueChanged()
{
    if (!editable() || DBLookupComboboxEh_JSFS->currentIndex() < 0)
        return;
    writeHeader(); // the amount paid now goes to the first line
    takeChoice(DBLookupComboboxEh_JSFS, "JSFSBM", "JSFSMC"); // the lines follow the method
    readHeader();
}

void TFormCG_RKD::btAssignJEClick()
{
    if (!m_controller.document().isOpen())
        return;
    writeHeader();
    if (allocateSettlement(PickerContext{m_dm.main(), m_dm.state(), m_ui, this}, m_controller.document())) {
        readHeader();
        if (btOK->isEnabled())
            btOK->setFocus();
    }
}

void TFormCG_RKD::PopupMenu1_DHDClick(const CopySource& source)
{
    if (!editable())
        return;
    DBGridEh1->commitEditor();
    writeHeader();
    run([this, &source] {
        copyFromChosenBill(PickerContext{m_dm.main(), m_dm.state(), m_ui, this}, m_controller.document(), source,
                           &m_dm.defaultIni(), receiptLineDerivation(m_dm.main(), m_dm.state(), m_ui));
    });
    readHeader();
}

void TFormCG_RKD::fillHandlers(const QString& department)
{
    DBLookupComboboxEh_JBR->clear();
    try {
        for (const ListRow& r : departmentHandlers(m_dm.main(), department))
            DBLookupComboboxEh_JBR->addItem(r.code + QLatin1Char(' ') + r.plainName, r.code);
    } catch (const std::exception&) {
    }
    selectData(DBLookupComboboxEh_JBR, m_controller.document().text(QStringLiteral("JBRBM")));
}

void TFormCG_RKD::newBillHeader()
{
    // A new bill: the default supplier (or the one typed) and the station's
    // settlement method with its line, once.
    BillDocument& doc = m_controller.document();
    doc.setFlag(kFilled, true);
    doc.setValue(QStringLiteral("PJLX"), QString::number(ComboBox_PJLX->currentIndex()));
    try {
        Partner->service().enter(doc.text(QStringLiteral("DWBM")), PartnerEntry::Programmatic);
        doc.setValue(QStringLiteral("CKMC"),
                     getNameByCode(m_dm.main(), QStringLiteral("BM_CK"), doc.text(QStringLiteral("CKBM"))).trimmed());
    } catch (const std::exception&) {
        // the checks name what is still missing
    }
}

void TFormCG_RKD::readHeader()
{
    BillDocument& doc = m_controller.document();
    if (doc.isOpen() && doc.isNew() && !doc.flag(kFilled))
        newBillHeader();
    TGoodsBillWindow::readHeader();
    Partner->showPartner();
    if (doc.isOpen())
        lineEntry().setBillDiscount(doc.header().row(0).isNull(QStringLiteral("ZDZK"))
                                        ? Decimal(100)
                                        : doc.header().row(0).decimal(QStringLiteral("ZDZK")));
    selectData(DBLookupComboboxEh_BM, doc.text(QStringLiteral("BMBM")));
    fillHandlers(doc.text(QStringLiteral("BMBM")));
    selectData(DBLookupComboboxEh_JSFS, doc.text(QStringLiteral("JSFSBM")));
    DBComboBox_QX->setEditText(doc.text(QStringLiteral("FKQX")));
    if (doc.isOpen())
        ComboBox_PJLX->setCurrentIndex(invoiceKindIndex(doc.text(QStringLiteral("PJLX"))));
    DBEdit_PJHM->setText(doc.text(QStringLiteral("PJHM")));
    DBEdit_TJ->setText(doc.text(QStringLiteral("TJE")));
    DBEdit_XF->setText(m_dm.state().hideCost ? QString() : doc.text(QStringLiteral("XJS")));
    Label_ZHJ->setText(doc.text(QStringLiteral("ZHJ")));
    Label_YJS->setText(doc.text(QStringLiteral("YJS")));
}

void TFormCG_RKD::writeHeader()
{
    TGoodsBillWindow::writeHeader();
    BillDocument& doc = m_controller.document();
    if (!doc.isOpen() || doc.isApproved())
        return;
    auto put = [&doc](const char* field, const QVariant& v) {
        const QString f = QString::fromLatin1(field);
        if (doc.value(f).toString() != v.toString())
            doc.setValue(f, v);
    };
    put("PJLX", QString::number(ComboBox_PJLX->currentIndex()));
    put("PJHM", DBEdit_PJHM->text());
    put("FKQX", DBComboBox_QX->currentText().trimmed().toInt());
    RecordSet& header = doc.header();
    if (header.row(0).text(QStringLiteral("TJE")) != DBEdit_TJ->text())
        setNumericFieldText(header, 0, QStringLiteral("TJE"), DBEdit_TJ->text(), QStringLiteral("调减"));
    if (!m_dm.state().hideCost && header.row(0).text(QStringLiteral("XJS")) != DBEdit_XF->text())
        setNumericFieldText(header, 0, QStringLiteral("XJS"), DBEdit_XF->text(), QStringLiteral("本次现付"));
}

void TFormCG_RKD::runHotKey(const QString& action)
{
    const std::pair<const char*, QWidget*> focus[] = {
        {"focusPartner", Partner->codeBox()}, {"focusHandler", DBLookupComboboxEh_JBR},
        {"focusPaymentTerm", DBComboBox_QX}, {"focusInvoiceKind", ComboBox_PJLX}, {"focusInvoiceNumber", DBEdit_PJHM},
        {"focusReduction", DBEdit_TJ}, {"focusPaidNow", DBEdit_XF}, {"focusSettlement", DBLookupComboboxEh_JSFS},
        {"focusSummary", Edit_ZY}};
    for (const auto& [name, widget] : focus)
        if (action == QLatin1String(name)) {
            widget->setFocus();
            return;
        }
    if (action == QLatin1String("pickPartner")) {
        Partner->codeBox()->setFocus();
        Partner->btTSClick();
    } else if (action == QLatin1String("billDiscount")) {
        BillDocument& doc = m_controller.document();
        const std::optional<QString> text =
            m_ui.inputText(QStringLiteral("整单折扣"), QStringLiteral("请输入整单折扣："), doc.text(QStringLiteral("ZDZK")));
        if (!text)
            return;
        const std::optional<Decimal> typed = Decimal::tryParse(*text);
        doc.setValue(QStringLiteral("ZDZK"),
                     QVariant::fromValue(typed ? roundMoney(QStringLiteral("整单折扣"), *typed, &m_ui) : Decimal(100)));
    } else {
        TGoodsBillWindow::runHotKey(action);
    }
}

void TFormCG_RKD::closeEvent(QCloseEvent* event)
{
    TGoodsBillWindow::closeEvent(event);
    if (!event->isAccepted())
        return;
    IniFile& ini = m_dm.defaultIni(); // the station's choices for the next window
    ini.writeInteger(kSection, QStringLiteral("PJLX"), ComboBox_PJLX->currentIndex());
    ini.writeBool(kSection, QStringLiteral("DJ1"), CheckBox_Price1->isChecked());
    ini.writeBool(kSection, QStringLiteral("DJ2"), CheckBox_Price2->isChecked());
}

} // namespace lc::bills
