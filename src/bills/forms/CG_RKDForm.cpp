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

struct Column {
    const char* field;
    const char* title;
    int width;
    bool shown;
};
constexpr Column kColumns[] = {
    {"XH", "序号", 3, true},       {"SPBM", "商品编码", 11, true}, {"SPMC", "商品名称", 15, true},
    {"PZMC", "配置", 8, true},     {"CDMC", "产地", 6, true},      {"YSBM", "颜色|编码", 6, true},
    {"YSMC", "颜色|名称", 7, true}, {"JLDW", "单位", 4, true},      {"CHKH", "串号卡号", 18, true},
    {"SL", "数量", 7, true},       {"YJ", "原价", 8, false},       {"YJ_HS", "含税原价", 8, false},
    {"ZK", "折扣", 6, false},      {"DJ", "单价", 8, true},        {"DJ_HS", "含税单价", 8, false},
    {"JE", "金额", 9, true},       {"RT", "税率", 5, false},       {"SE", "税额", 8, false},
    {"HJ", "价税合计", 9, false},  {"ZKJE", "折扣额", 8, false},   {"PFJ", "批发价", 8, false},
    {"LSJ", "零售价", 8, false},   {"HYJ", "会员价", 8, false}};
} // namespace

TFormCG_RKD::TFormCG_RKD(TFormDM& dm, Interaction& ui, QWidget* parent)
    : TBillWindow(dm, ui, purchaseReceiptBill(), parent)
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
    headerRow()->addWidget(Partner);
    DBLookupComboboxEh_CK = combo("DBLookupComboboxEh_CK", 12);
    labelled(headerRow(), "仓库：", DBLookupComboboxEh_CK);
    headerRow()->addStretch(1);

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
        for (const ListRow& r : openWarehouseList(dm.main(), dm.state(), ListMode::Permitted))
            DBLookupComboboxEh_CK->addItem(r.code + QLatin1Char(' ') + r.plainName, r.code);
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
    if (state.hideCost) {
        Label_ZHJ->setVisible(false);
        Label_YJS->setVisible(false);
    }

    // Lines: titles, the typed sale prices, numeric entry.
    RecordSet& lines = m_controller.document().lines();
    for (const Column& c : kColumns) {
        RecordField f;
        f.name = QString::fromLatin1(c.field);
        f.label = QString::fromUtf8(c.title);
        f.displayWidth = c.width;
        f.visible = c.shown;
        lines.defineField(f);
    }
    for (const char* f : {"XH", "SPMC", "PZMC", "CDMC", "YSMC", "JLDW", "ZKJE"})
        lines.setReadOnly(QString::fromLatin1(f), true);
    attachNumericEntry(lines, QStringLiteral("SL,YJ,YJ_HS,ZK,DJ,DJ_HS,JE,RT,SE,HJ").split(u','));
    lines.onSetText({QStringLiteral("PFJ"), QStringLiteral("LSJ"), QStringLiteral("HYJ")},
                    [this](RecordSet& set, const FieldChange& c) {
                        if (!setNumericFieldText(set, c.row, c.fieldName, c.newValue.toString()))
                            return Verdict::refuse();
                        m_controller.document().setFlag(salePricesEditedFlag(), true);
                        return Verdict::accept();
                    });

    connect(Partner, &PartnerPanel::partnerTaken, this, &TFormCG_RKD::readHeader);
    connect(DBLookupComboboxEh_CK, &QComboBox::activated, this, &TFormCG_RKD::DBLookupComboboxEh_CKKeyValueChanged);
    connect(DBLookupComboboxEh_BM, &QComboBox::activated, this, &TFormCG_RKD::DBLookupComboboxEh_BMKeyValueChanged);
    connect(DBLookupComboboxEh_JBR, &QComboBox::activated, this, &TFormCG_RKD::DBLookupComboboxEh_JBRKeyValueChanged);
    connect(DBLookupComboboxEh_JSFS, &QComboBox::activated, this,
            &TFormCG_RKD::DBLookupComboboxEh_JSFSKeyValueChanged);
    connect(btAssignJE, &QPushButton::clicked, this, &TFormCG_RKD::btAssignJEClick);
    connect(CheckBox_Price2, &QCheckBox::toggled, this, [this](bool on) {
        m_controller.document().setFlag(perStorePricesFlag(), on, BillDocument::FlagLife::Window);
    });
    connect(CheckBox_Price1, &QCheckBox::clicked, this, [this] {
        if (editable())
            Partner->service().enter(m_controller.document().text(QStringLiteral("DWBM")), PartnerEntry::Programmatic);
    });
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

void TFormCG_RKD::DBLookupComboboxEh_CKKeyValueChanged()
{
    if (takeChoice(DBLookupComboboxEh_CK, "CKBM", "CKMC"))
        m_dm.state().defaultWarehouse = DBLookupComboboxEh_CK->currentData().toString();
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
    try {
        copyFromChosenBill(PickerContext{m_dm.main(), m_dm.state(), m_ui, this}, m_controller.document(), source,
                           &m_dm.defaultIni(), receiptLineDerivation(m_dm.main(), m_dm.state()));
        readHeader();
    } catch (const std::exception& e) {
        m_ui.message(kCaption, QString::fromLocal8Bit(e.what()), MsgIcon::Warning);
    }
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
    TBillWindow::readHeader();
    Partner->showPartner();
    selectData(DBLookupComboboxEh_CK, doc.text(QStringLiteral("CKBM")));
    selectData(DBLookupComboboxEh_BM, doc.text(QStringLiteral("BMBM")));
    fillHandlers(doc.text(QStringLiteral("BMBM")));
    selectData(DBLookupComboboxEh_JSFS, doc.text(QStringLiteral("JSFSBM")));
    DBComboBox_QX->setEditText(doc.text(QStringLiteral("FKQX")));
    if (doc.isOpen())
        ComboBox_PJLX->setCurrentIndex(invoiceKindIndex(doc.text(QStringLiteral("PJLX"))));
    DBEdit_PJHM->setText(doc.text(QStringLiteral("PJHM")));
    DBEdit_TJ->setText(doc.text(QStringLiteral("TJE")));
    DBEdit_XF->setText(doc.text(QStringLiteral("XJS")));
    Label_ZHJ->setText(doc.text(QStringLiteral("ZHJ")));
    Label_YJS->setText(doc.text(QStringLiteral("YJS")));
    DBEdit_TJ->setReadOnly(!m_dm.state().isAdmin() && !m_dm.state().otherRights.contains(QStringLiteral("JETJ")));
}

void TFormCG_RKD::writeHeader()
{
    TBillWindow::writeHeader();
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
    if (header.row(0).text(QStringLiteral("XJS")) != DBEdit_XF->text())
        setNumericFieldText(header, 0, QStringLiteral("XJS"), DBEdit_XF->text(), QStringLiteral("本次现付"));
}

void TFormCG_RKD::prepareGrid()
{
    for (int i = 0; i < int(std::size(kColumns)); ++i)
        DBGridEh1->moveColumn(DBGridEh1->columnOf(QString::fromLatin1(kColumns[i].field)), i);
    try {
        DBGridEh1->applyGridLayout(m_dm.main(), m_dm.state(), m_controller.descriptor().kind,
                                   QStringLiteral("[YJ][YJ_HS][ZK][DJ][DJ_HS][JE][HJ]"));
    } catch (const std::exception&) {
        // the designed layout stays
    }
    DBGridEh1->markEditableColumns();
    for (const char* f : {"SPBM", "YSBM", "CHKH"})
        DBGridEh1->setButtonColumn(QString::fromLatin1(f));
}

void TFormCG_RKD::runHotKey(const QString& action)
{
    const std::pair<const char*, QWidget*> focus[] = {
        {"focusWarehouse", DBLookupComboboxEh_CK}, {"focusPartner", Partner->codeBox()}, {"focusHandler", DBLookupComboboxEh_JBR},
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
        TBillWindow::runHotKey(action);
    }
}

void TFormCG_RKD::closeEvent(QCloseEvent* event)
{
    TBillWindow::closeEvent(event);
    if (!event->isAccepted())
        return;
    IniFile& ini = m_dm.defaultIni(); // the station's choices for the next window
    ini.writeInteger(kSection, QStringLiteral("PJLX"), ComboBox_PJLX->currentIndex());
    ini.writeBool(kSection, QStringLiteral("DJ1"), CheckBox_Price1->isChecked());
    ini.writeBool(kSection, QStringLiteral("DJ2"), CheckBox_Price2->isChecked());
}

} // namespace lc::bills
