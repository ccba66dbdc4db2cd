/*
 * The constructor loads the options, builds the tab pages and copies the loaded values into the
 * widgets; on save, gather() carries them back to AccountSetOptions, which does the writing.
 * Widgets bound to an option column are found through m_editors, keyed by column name, so fill()
 * and gather() can loop over optionColumns() without knowing the pages. Station settings, the
 * commission method and the banner colour are outside that map and are copied by hand, so a new
 * one needs a line in both methods. The two grids work directly on record sets held by m_options
 * and bypass both loops.
 */
#include "accountset/forms/ZT_OptionForm.h"

#include "core/DataModule.h"
#include "core/Interaction.h"
#include "core/Pickers.h"
#include "core/RecordSet.h"
#include "core/forms/DataGrid.h"
#include "core/forms/FormHelpers.h"
#include "platform/ColorText.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QIcon>
#include <QPixmap>
#include <QComboBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace lc::accountset {

namespace {


// With zero or more places the number is rounded first and printed with that many places; a
// negative count prints the normalized number instead. fill() asks for 2 places on RT and leaves
// the other decimals at -1.
QString decimalText(const Decimal& d, int places = -1)
{
    return places >= 0 ? d.rounded(places).toString(places) : d.normalized().toString();
}

// Counterpart of the widget dispatch in fill(): texts come back trimmed, check boxes as bool, and
// a widget of another type gives an invalid QVariant.
QVariant editorValue(QWidget* w)
{
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return e->text().trimmed();
    if (auto* c = qobject_cast<QCheckBox*>(w))
        return c->isChecked();
    // QFontComboBox derives from QComboBox, so it has to be tested first or the general combo
    // branch would take it.
    if (auto* f = qobject_cast<QFontComboBox*>(w))
        return f->currentText().trimmed();
    if (auto* c = qobject_cast<QComboBox*>(w)) {
        const QVariant data = c->currentData();
        // The item's data counts only while the shown text is still that item's text. In an
        // editable box the index can stay on "17" while the user types "13"; the texts then differ
        // and the typed "13" is returned rather than the stale data.
        if (data.isValid() && c->currentText() == c->itemText(c->currentIndex()))
            return data;
        return c->currentText().trimmed();
    }
    return {};
}

// Looks for the value among the item data first and among the captions second, so a stored code
// finds its item even when the caption reads differently. An empty value that matches nothing in a
// fixed list leaves the current selection as it is.
void selectInCombo(QComboBox* c, const QString& value)
{
    int i = c->findData(value);
    if (i < 0)
        i = c->findText(value);
    if (i >= 0)
        c->setCurrentIndex(i);
    else if (c->isEditable())
        c->setEditText(value);
    else if (!value.isEmpty()) {
        // A stored value the list does not know is added as an item of its own. Otherwise the box
        // would show some other choice, and the next save would write that choice over the stored
        // value.
        c->addItem(value, value);
        c->setCurrentIndex(c->count() - 1);
    }
}

// Packs several widgets into one form field. The trailing stretch keeps them at the left at their
// own size; passing false lets an edit such as the barcode library path use the full width.
QWidget* row(std::initializer_list<QWidget*> widgets, bool stretch = true)
{
    auto* w = new QWidget;
    auto* l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    for (QWidget* x : widgets)
        l->addWidget(x);
    if (stretch)
        l->addStretch();
    return w;
}

} // namespace

// Order matters here: the options are loaded before the pages, because the page builders read code
// lists and record sets from m_options, and fill() runs after the last page, when the editors and
// station controls exist.
TFormZT_Option::TFormZT_Option(TFormDM& dm, Interaction& ui, QWidget* parent)
    : QDialog(parent), m_dm(dm), m_ui(ui),
      m_options(std::make_unique<AccountSetOptions>(dm.main(), dm.state(), dm.defaultIni(), ui))
{
    setObjectName(QStringLiteral("FormZT_Option"));
    setWindowTitle(QStringLiteral("账套选项"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    m_options->load();

    PageControl1 = new QTabWidget(this);
    PageControl1->addTab(buildCompanyPage(), QStringLiteral("本单位信息"));
    PageControl1->addTab(buildBusinessPage(), QStringLiteral("业务选项"));
    PageControl1->addTab(buildFrontDeskPage(), QStringLiteral("前台设置"));
    PageControl1->addTab(buildDecimalsPage(), QStringLiteral("小数位数"));
    // The roles page is built in either case, so m_rolesPage is set even when it gets no tab;
    // accountRolesVisible() relies on that.
    m_rolesPage = buildRolesPage();
    // The account roles belong to an enabled account set only.
    if (dm.state().accountSetEnabled)
        PageControl1->addTab(m_rolesPage, QStringLiteral("会计科目"));
    else
        m_rolesPage->hide();
    PageControl1->addTab(buildPagingPage(), QStringLiteral("分页设置"));

    btnSave = new QPushButton(QStringLiteral("保存[&S]"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnExit = new QPushButton(QStringLiteral("退出[&E]"), this);
    btnExit->setObjectName(QStringLiteral("btnExit"));
    for (QPushButton* b : {btnSave, btnExit}) {
        // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in an edit
        // would then click one of them.
        b->setAutoDefault(false);
        b->setMinimumWidth(90);
    }
    connect(btnSave, &QPushButton::clicked, this, [this] { btnSaveClick(); });
    connect(btnExit, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnSave);
    buttons->addWidget(btnExit);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1);
    layout->addLayout(buttons);
    resize(720, 520);

    fill();
    PageControl1->setCurrentIndex(0);
    // Installed last, when the pages and both buttons are already children of the dialog.
    EnterNavigator::install(this);
}

TFormZT_Option::~TFormZT_Option() = default;

// The tab widget is the only record of the decision made in the constructor: indexOf() gives -1
// for a page that was not added.
bool TFormZT_Option::accountRolesVisible() const
{
    return PageControl1->indexOf(m_rolesPage) >= 0;
}

// Creates the edit and registers it under its column, which is what makes fill() and gather()
// handle it. The name must match the one in optionColumns() exactly, including case as in
// ALLOW_Repeat. A maxLength of 0 leaves Qt's default limit in place.
QLineEdit* TFormZT_Option::textEdit(const QString& column, int maxLength)
{
    auto* e = new QLineEdit;
    e->setObjectName(column);
    if (maxLength > 0)
        e->setMaxLength(maxLength);
    m_editors.insert(column, e);
    return e;
}

// Registers itself in m_editors like textEdit(); the box is filled through flag() and read back as
// a bool.
QCheckBox* TFormZT_Option::flagBox(const QString& column, const QString& caption)
{
    auto* c = new QCheckBox(caption);
    c->setObjectName(column);
    m_editors.insert(column, c);
    return c;
}

// Unlike textEdit() and flagBox(), this does not register the box, because many of these hold
// station settings. A caller that wants a column editor inserts it into m_editors itself. Items
// carry their caption as data too, so text and data agree.
QComboBox* TFormZT_Option::choiceBox(const QStringList& items, bool editable)
{
    auto* c = new QComboBox;
    c->setEditable(editable);
    for (const QString& i : items)
        c->addItem(i, i);
    c->setMinimumWidth(120);
    return c;
}

QWidget* TFormZT_Option::buildCompanyPage()
{
    auto* page = new QWidget;
    auto* company = new QGroupBox(QStringLiteral("本单位"));
    auto* cf = new QFormLayout(company);
    cf->addRow(QStringLiteral("全称："), textEdit(QStringLiteral("DWMC"), 60));
    cf->addRow(QStringLiteral("简称："), textEdit(QStringLiteral("DWJC"), 30));
    cf->addRow(QStringLiteral("地址："), textEdit(QStringLiteral("DZ"), 60));
    cf->addRow(QStringLiteral("电话："), textEdit(QStringLiteral("DH"), 20));

    auto* defaults = new QGroupBox(QStringLiteral("默认值"));
    auto* df = new QFormLayout(defaults);
    // Both partners get the same edit, pick button and name label. The label goes into
    // m_partnerNames under the same column as the edit, so the handlers need only the column name
    // to reach both.
    for (const auto& [column, caption, kind] :
         {std::tuple{QStringLiteral("DEFAULT_GHS"), QStringLiteral("供货商："), QStringLiteral("GHS")},
          std::tuple{QStringLiteral("DEFAULT_KH"), QStringLiteral("客  户："), QStringLiteral("KH")}}) {
        QLineEdit* e = textEdit(column, 15);
        e->setMaximumWidth(140);
        auto* pick = new QPushButton(QStringLiteral("…"));
        pick->setObjectName(QStringLiteral("btn") + column);
        pick->setAutoDefault(false);
        pick->setFixedWidth(30);
        auto* name = new QLabel;
        name->setObjectName(QStringLiteral("lb") + column);
        name->setMinimumWidth(200);
        m_partnerNames.insert(column, name);
        // A named copy for the lambdas, which outlive the loop; a structured binding cannot be
        // captured before C++20.
        const QString col = column;
        connect(e, &QLineEdit::editingFinished, this, [this, col, e] {
            // editingFinished comes on Enter and again on loss of focus. Only text the user has
            // changed is looked up, and the mark is cleared before the call so that a focus change
            // during the lookup does not start a second one.
            if (e->isModified()) {
                e->setModified(false);
                defaultPartnerEdited(col);
            }
        });
        connect(pick, &QPushButton::clicked, this, [this, col] { choosePartnerFor(col); });
        Q_UNUSED(kind);
        df->addRow(caption, row({e, pick, name}));
    }
    m_settlementMethod = choiceBox({});
    m_settlementMethod->setObjectName(QStringLiteral("JSFS"));
    m_settlementMethodName = new QLabel;
    m_settlementMethodName->setObjectName(QStringLiteral("lbJSFS"));
    // The code is both caption and data, while the name travels in the tooltip role, from where
    // the label beside the box takes it. The items are added before the signal is connected, so
    // fill() has to set the first label text.
    for (const auto& [code, name] : m_options->settlementMethods())
        m_settlementMethod->addItem(code, code), m_settlementMethod->setItemData(m_settlementMethod->count() - 1, name, Qt::ToolTipRole);
    connect(m_settlementMethod, &QComboBox::currentIndexChanged, this, [this](int i) {
        m_settlementMethodName->setText(m_settlementMethod->itemData(i, Qt::ToolTipRole).toString());
    });
    df->addRow(QStringLiteral("结算方式："), row({m_settlementMethod, m_settlementMethodName}));
    auto* rt = choiceBox({QString(), QStringLiteral("4"), QStringLiteral("17")}, true);
    rt->setObjectName(QStringLiteral("RT"));
    rt->setMaximumWidth(100);
    // RT is an option column, so the box is registered by hand. It is editable because the listed
    // rates are only suggestions.
    m_editors.insert(QStringLiteral("RT"), rt);
    df->addRow(QStringLiteral("税率(%)："), row({rt}));

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(company);
    layout->addWidget(defaults);
    layout->addStretch();
    return page;
}

QWidget* TFormZT_Option::buildBusinessPage()
{
    auto* page = new QWidget;
    auto* flags = new QGroupBox(QStringLiteral("业务选项"));
    auto* fg = new QGridLayout(flags);
    fg->addWidget(flagBox(QStringLiteral("TS_AUTO"), QStringLiteral("低于成本均价销售时提示")), 0, 0);
    fg->addWidget(flagBox(QStringLiteral("ALLOW_FKC"), QStringLiteral("允许负库存")), 0, 1);
    fg->addWidget(flagBox(QStringLiteral("JG_AUTO"), QStringLiteral("入库时根据进价跟踪方式自动生成售价")), 1, 0);
    fg->addWidget(flagBox(QStringLiteral("ALLOW_Repeat"), QStringLiteral("允许[串号.卡号]重复")), 1, 1);
    fg->addWidget(flagBox(QStringLiteral("QR_DBD"), QStringLiteral("调拨单需经调入仓库确认才能增加库存")), 2, 0);
    fg->addWidget(flagBox(QStringLiteral("LIMIT_GHS"), QStringLiteral("通过供货商限制订货时商品的选择")), 2, 1);
    // The rate is a column of its own, registered separately from the QCDZ_QY flag, although both
    // share one row.
    QLineEdit* rate = textEdit(QStringLiteral("QCDZ_BL"));
    rate->setMaximumWidth(80);
    fg->addWidget(row({flagBox(QStringLiteral("QCDZ_QY"), QStringLiteral("启用全场打折，全场打折率(%)：")), rate}), 3, 0,
                  1, 2);

    auto* rules = new QGroupBox(QStringLiteral("价格与积分"));
    auto* rf = new QFormLayout(rules);
    for (const QString& column : {QStringLiteral("JJ_GZFS"), QStringLiteral("SJ_GZFS")}) {
        QComboBox* c = choiceBox({});
        c->setObjectName(column);
        // Here caption and data differ: the user sees the text, while editorValue() returns the
        // code and selectInCombo() finds the item by it.
        for (const auto& [code, text] : m_options->priceTrackingModes())
            c->addItem(text, code);
        m_editors.insert(column, c);
        rf->addRow(column == QLatin1String("JJ_GZFS") ? QStringLiteral("进价跟踪方式：") : QStringLiteral("售价跟踪方式："),
                   row({c}));
    }
    QComboBox* pd = choiceBox(stockCountPriceColumns());
    pd->setObjectName(QStringLiteral("DJ_PDD"));
    m_editors.insert(QStringLiteral("DJ_PDD"), pd);
    rf->addRow(QStringLiteral("在盘点单中[单价]取值于："), row({pd}));
    QLineEdit* jf = textEdit(QStringLiteral("JF"));
    QLineEdit* dx = textEdit(QStringLiteral("DX"));
    jf->setMaximumWidth(80);
    dx->setMaximumWidth(80);
    rf->addRow(QStringLiteral("会员每累计消费"), row({jf, new QLabel(QStringLiteral("元,积1分"))}));
    rf->addRow(QStringLiteral("会员每消耗积分"), row({dx, new QLabel(QStringLiteral("分,兑现金1元"))}));
    // The item position is the stored value: gather() writes the index as TC, and the digit at the
    // start of each caption repeats it. Inserting or reordering items would change the meaning of
    // stored settings.
    m_commissionMethod = choiceBox({QStringLiteral("0 根据员工资料中设置的提成比率计算"), QStringLiteral("1 根据商品资料中设置的提成比率计算"),
                      QStringLiteral("2 根据提成比例表中设置的提成比率计算")});
    m_commissionMethod->setObjectName(QStringLiteral("TC"));
    rf->addRow(QStringLiteral("员工提成计算方法："), m_commissionMethod);

    auto* station = new QGroupBox(QStringLiteral("本机设置"));
    auto* sf = new QFormLayout(station);
    // Also stored by position, 0 to 2 here and 0 to 1 for the picture storage below, so the order
    // of the items must stay.
    m_amountPrecision = choiceBox({QStringLiteral("元"), QStringLiteral("角"), QStringLiteral("分")});
    m_amountPrecision->setObjectName(QStringLiteral("JD"));
    m_pictureStorage = choiceBox({QStringLiteral("数据库(二进制形式)"), QStringLiteral("硬盘(文件形式)")});
    m_pictureStorage->setObjectName(QStringLiteral("FS"));
    m_barcodeLibrary = new QLineEdit;
    m_barcodeLibrary->setObjectName(QStringLiteral("CodeBarStorage"));
    auto* browse = new QPushButton(QStringLiteral("…"));
    browse->setAutoDefault(false);
    browse->setFixedWidth(30);
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString f = fileChooser().openFileName(this, QStringLiteral("选择条码库文件"), m_dm.home().accountSetDir(),
                                                     QStringLiteral("SQLite files (*.db)"));
        // An empty name means the dialog was cancelled, and the path already entered is kept.
        if (!f.isEmpty())
            m_barcodeLibrary->setText(f);
    });
    m_inputMethod = choiceBox({}, true);
    m_inputMethod->setObjectName(QStringLiteral("SRF"));
    m_autoSerialInput = new QCheckBox(QStringLiteral("自动弹出[串号.卡号]输入或选择窗口"));
    m_autoSerialInput->setObjectName(QStringLiteral("Input_Auto"));
    sf->addRow(QStringLiteral("销售额精度："), row({m_amountPrecision}));
    sf->addRow(QStringLiteral("商品图例(片)存放方式："), row({m_pictureStorage}));
    sf->addRow(QStringLiteral("商品条码库文件："), row({m_barcodeLibrary, browse}, false));
    sf->addRow(QStringLiteral("汉字输入法："), row({m_inputMethod}));
    sf->addRow(QString(), m_autoSerialInput);

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(flags);
    layout->addWidget(rules);
    layout->addWidget(station);
    layout->addStretch();
    return page;
}

QWidget* TFormZT_Option::buildFrontDeskPage()
{
    auto* page = new QWidget;
    auto* devices = new QGroupBox(QStringLiteral("前台设备"));
    auto* g = new QGridLayout(devices);
    m_drawerChannel = choiceBox(drawerChannels());
    m_drawerChannel->setObjectName(QStringLiteral("QXFS"));
    m_drawerBaud = choiceBox(drawerBauds());
    m_drawerBaud->setObjectName(QStringLiteral("QXBTL"));
    m_drawerCommand = choiceBox(drawerCommands());
    m_drawerCommand->setObjectName(QStringLiteral("QXSTR"));
    m_displayType = choiceBox(displayTypes());
    m_displayType->setObjectName(QStringLiteral("GXType"));
    m_displayPort = choiceBox(displayPorts());
    m_displayPort->setObjectName(QStringLiteral("GXPort"));
    m_cardType = choiceBox(cardReaderTypes());
    m_cardType->setObjectName(QStringLiteral("CardType"));
    m_cardPort = choiceBox(cardReaderPorts());
    m_cardPort->setObjectName(QStringLiteral("CardPort"));
    // These four boxes get a blank first item, so that an empty stored value finds a match and
    // shows as blank. Without it the box would stay on the first device, and a save would store
    // that device.
    for (QComboBox* c : {m_displayType, m_displayPort, m_cardType, m_cardPort})
        c->insertItem(0, QString(), QString());
    auto* test = new QPushButton(QStringLiteral("测试钱箱"));
    test->setObjectName(QStringLiteral("btnTestDrawer"));
    test->setAutoDefault(false);
    connect(test, &QPushButton::clicked, this, &TFormZT_Option::btnTestDrawerClick);
    g->addWidget(new QLabel(QStringLiteral("钱箱 弹出方式(端口)：")), 0, 0);
    g->addWidget(m_drawerChannel, 0, 1);
    g->addWidget(new QLabel(QStringLiteral("波特率：")), 0, 2);
    g->addWidget(m_drawerBaud, 0, 3);
    g->addWidget(new QLabel(QStringLiteral("控 制 符(指令)：")), 1, 0);
    g->addWidget(m_drawerCommand, 1, 1, 1, 3);
    g->addWidget(test, 1, 4);
    g->addWidget(new QLabel(QStringLiteral("顾显 型号：")), 2, 0);
    g->addWidget(m_displayType, 2, 1);
    g->addWidget(new QLabel(QStringLiteral("端口：")), 2, 2);
    g->addWidget(m_displayPort, 2, 3);
    g->addWidget(new QLabel(QStringLiteral("读写器 型号：")), 3, 0);
    g->addWidget(m_cardType, 3, 1);
    g->addWidget(new QLabel(QStringLiteral("端口：")), 3, 2);
    g->addWidget(m_cardPort, 3, 3);

    auto* pos = new QGroupBox(QStringLiteral("前台收银"));
    auto* pg = new QGridLayout(pos);
    m_posAutoNumber = new QCheckBox(QStringLiteral("自动新增单号"));
    m_posAutoDrawer = new QCheckBox(QStringLiteral("自动弹出钱箱"));
    m_posAutoPrint = new QCheckBox(QStringLiteral("自动打印小票"));
    m_posMergeSame = new QCheckBox(QStringLiteral("相同商品自动累加"));
    m_posSalesmanRequired = new QCheckBox(QStringLiteral("营业员必选"));
    // The two lists run in parallel: the name at a position belongs to the box at the same
    // position, so they must be changed together.
    const QList<QCheckBox*> posBoxes{m_posAutoNumber, m_posAutoDrawer, m_posAutoPrint, m_posMergeSame, m_posSalesmanRequired};
    const QStringList names{QStringLiteral("POS_DH"), QStringLiteral("POS_QX"), QStringLiteral("POS_DY"),
                            QStringLiteral("POS_LJ"), QStringLiteral("POS_BX")};
    for (int i = 0; i < posBoxes.size(); ++i) {
        posBoxes[i]->setObjectName(names[i]);
        // Three boxes to a row: the fourth, i = 3, lands in row 1, column 0, and the fifth in row
        // 1, column 1.
        pg->addWidget(posBoxes[i], i / 3, i % 3);
    }

    auto* banner = new QGroupBox(QStringLiteral("广告词配置"));
    auto* bf = new QFormLayout(banner);
    QLineEdit* word = textEdit(QStringLiteral("Adv_Word"), 255);
    m_fontName = new QFontComboBox;
    m_fontName->setObjectName(QStringLiteral("Adv_FontName"));
    // Registered as a column editor; the station's device boxes above are not and are copied by
    // hand.
    m_editors.insert(QStringLiteral("Adv_FontName"), m_fontName);
    QLineEdit* size = textEdit(QStringLiteral("Adv_FontSize"), 3);
    size->setMaximumWidth(60);
    m_colorButton = new QPushButton(QStringLiteral("颜色…"));
    m_colorButton->setObjectName(QStringLiteral("btnColor"));
    m_colorButton->setAutoDefault(false);
    connect(m_colorButton, &QPushButton::clicked, this, [this] {
        const QColor c = QColorDialog::getColor(m_bannerColor, this, QStringLiteral("颜色"));
        // Cancelling the colour dialog returns an invalid colour, which must not replace the
        // current one.
        if (c.isValid())
            setBannerColor(c);
    });
    m_preview = new QLabel;
    m_preview->setObjectName(QStringLiteral("lbPreview"));
    m_preview->setAlignment(Qt::AlignCenter);
    m_preview->setMinimumHeight(56);
    m_preview->setFrameShape(QFrame::StyledPanel);
    m_preview->setAutoFillBackground(true);
    bf->addRow(QStringLiteral("广告词："), word);
    bf->addRow(QStringLiteral("字体："), row({m_fontName, new QLabel(QStringLiteral("大小：")), size, m_colorButton}));
    bf->addRow(m_preview);
    // Connected only now that the preview label and the colour button exist, since updatePreview()
    // writes to both. From here on, the texts set by fill() trigger it as well.
    connect(word, &QLineEdit::textChanged, this, &TFormZT_Option::updatePreview);
    connect(size, &QLineEdit::textChanged, this, &TFormZT_Option::updatePreview);
    connect(m_fontName, &QComboBox::currentTextChanged, this, &TFormZT_Option::updatePreview);

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(devices);
    layout->addWidget(pos);
    layout->addWidget(banner);
    layout->addStretch();
    return page;
}

QWidget* TFormZT_Option::buildDecimalsPage()
{
    auto* page = new QWidget;
    m_decimalsGrid = new DataGrid(page);
    m_decimalsGrid->setObjectName(QStringLiteral("DBGrid_XS"));
    // The grid works on the record set inside m_options, so gather() has nothing to copy for this
    // page. The columns are addressed by name, which keeps the widths right if their order
    // changes.
    m_decimalsGrid->setRecordSet(&m_options->decimalPlaces());
    m_decimalsGrid->setColumnWidth(m_decimalsGrid->columnOf(QStringLiteral("XM")), 90);
    m_decimalsGrid->setColumnWidth(m_decimalsGrid->columnOf(QStringLiteral("XSW")), 110);
    m_decimalsGrid->setColumnWidth(m_decimalsGrid->columnOf(QStringLiteral("FWMC")), 400);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(QStringLiteral("保留小数位位数可以是0到4。")));
    layout->addWidget(m_decimalsGrid);
    return page;
}

QWidget* TFormZT_Option::buildRolesPage()
{
    auto* page = new QWidget;
    m_rolesGrid = new DataGrid(page);
    m_rolesGrid->setObjectName(QStringLiteral("DBGrid_KM"));
    m_rolesGrid->setRecordSet(&m_options->accountRoles());
    m_rolesGrid->setButtonColumn(QStringLiteral("KMBM"));
    m_rolesGrid->setColumnWidth(m_rolesGrid->columnOf(QStringLiteral("KMMC")), 200);
    m_rolesGrid->setColumnWidth(m_rolesGrid->columnOf(QStringLiteral("KMBM")), 160);
    // The clicked column is ignored, as KMBM is the one set up with a button; the row number is
    // enough for chooseRoleAccount().
    connect(m_rolesGrid, &DataGrid::buttonClicked, this, [this](int r, const QString&) { chooseRoleAccount(r); });
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(m_rolesGrid);
    return page;
}

QWidget* TFormZT_Option::buildPagingPage()
{
    auto* page = new QWidget;
    auto* form = new QFormLayout;
    form->addRow(flagBox(QStringLiteral("ForcePage"), QStringLiteral("强制分页")));
    for (int i = 1; i <= 7; ++i) {
        const QString column = QStringLiteral("PageSize%1").arg(i);
        // The captions come from the option list, so each one is looked up by the built name, for
        // example PageSize3 for i = 3. A name missing from the list would leave the label with
        // just its colon.
        QString caption;
        for (const OptionColumn& c : optionColumns())
            if (c.name == column)
                caption = c.caption;
        QLineEdit* e = textEdit(column, 6);
        e->setMaximumWidth(80);
        form->addRow(caption + QStringLiteral("："), row({e}));
    }
    auto* box = new QGroupBox(QStringLiteral("每页显示行数"));
    box->setLayout(form);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(box);
    layout->addStretch();
    return page;
}

// Copies the loaded options into the widgets, the column editors by loop and the rest one by one.
// It must run after the pages are built, because the controls below the loop are used without a
// null check.
void TFormZT_Option::fill()
{
    for (const OptionColumn& c : optionColumns()) {
        QWidget* w = m_editors.value(c.name);
        // Columns without a widget in the map are passed over here and in gather().
        if (!w)
            continue;
        QString text = m_options->text(c.name);
        if (c.kind == OptionKind::Decimal)
            text = decimalText(m_options->decimal(c.name), c.name == QLatin1String("RT") ? 2 : -1);
        if (auto* e = qobject_cast<QLineEdit*>(w))
            e->setText(text);
        else if (auto* b = qobject_cast<QCheckBox*>(w))
            b->setChecked(m_options->flag(c.name));
        else if (auto* f = qobject_cast<QFontComboBox*>(w))
            f->setEditText(text);
        else if (auto* cb = qobject_cast<QComboBox*>(w))
            selectInCombo(cb, text);
    }
    // The columns hold only partner codes; the names beside them are looked up for display and are
    // not stored by this form.
    for (const QString& column : {QStringLiteral("DEFAULT_GHS"), QStringLiteral("DEFAULT_KH")})
        m_partnerNames[column]->setText(m_options->partnerName(m_options->text(column)));

    // The commission method holds for the whole account set.
    m_commissionMethod->setCurrentIndex(qBound(0, m_options->value(QStringLiteral("TC")).toInt(), 2));
    const StationOptions& s = m_options->station();
    // An index out of range would leave the box empty and make gather() store -1, hence the clamp
    // here and on the next line.
    m_amountPrecision->setCurrentIndex(qBound(0, s.amountPrecision, 2));
    m_pictureStorage->setCurrentIndex(qBound(0, s.pictureStorage, 1));
    m_barcodeLibrary->setText(s.barcodeLibrary);
    selectInCombo(m_inputMethod, s.inputMethod);
    selectInCombo(m_settlementMethod, s.settlement);
    // Set by hand, because the box emits no signal when the stored code is already the selected
    // first item.
    m_settlementMethodName->setText(m_settlementMethod->currentData(Qt::ToolTipRole).toString());
    selectInCombo(m_drawerChannel, s.drawerChannel);
    selectInCombo(m_drawerBaud, s.drawerBaud);
    selectInCombo(m_drawerCommand, s.drawerCommand);
    selectInCombo(m_displayType, s.displayType);
    selectInCombo(m_displayPort, s.displayPort);
    selectInCombo(m_cardType, s.cardReaderType);
    selectInCombo(m_cardPort, s.cardReaderPort);
    m_autoSerialInput->setChecked(s.autoSerialInput);
    m_posAutoNumber->setChecked(s.posAutoNumber);
    m_posAutoDrawer->setChecked(s.posAutoDrawer);
    m_posAutoPrint->setChecked(s.posAutoPrint);
    m_posMergeSame->setChecked(s.posMergeSame);
    m_posSalesmanRequired->setChecked(s.posSalesmanRequired);

    m_bannerColor = colorFromText(m_options->text(QStringLiteral("Adv_FontColor")));
    // A missing or unreadable colour text becomes black, so gather() has a valid colour to write
    // back.
    if (!m_bannerColor.isValid())
        m_bannerColor = Qt::black;
    // Assigning the colour emits no signal, so the preview is refreshed once more with the final
    // values.
    updatePreview();
}

// Redraws the banner sample from what the widgets show now, not from m_options, so the user sees
// unsaved changes. It also puts the current colour on the colour button as text and swatch.
void TFormZT_Option::updatePreview()
{
    if (!m_preview)
        return;
    auto* word = qobject_cast<QLineEdit*>(m_editors.value(QStringLiteral("Adv_Word")));
    auto* size = qobject_cast<QLineEdit*>(m_editors.value(QStringLiteral("Adv_FontSize")));
    m_preview->setText(word ? word->text() : QString());
    QFont f = m_preview->font();
    f.setFamily(m_fontName->currentText());
    bool ok = false;
    const int points = size ? size->text().trimmed().toInt(&ok) : 0;
    // The font starts from the label's present one, so a size outside 1 to 199 keeps the last
    // usable size. Typing 250 gives 2, then 25, and stays at 25.
    if (ok && points > 0 && points < 200)
        f.setPointSize(points);
    m_preview->setFont(f);
    QPalette p = m_preview->palette();
    p.setColor(QPalette::WindowText, m_bannerColor);
    m_preview->setPalette(p);
    m_colorButton->setText(QStringLiteral("颜色：") + colorCaption(m_bannerColor));
    QPixmap swatch(14, 14);
    // While fill() sets the banner text, this already runs with m_bannerColor still unset. A new
    // pixmap has undefined content, so it is painted black in that case.
    swatch.fill(m_bannerColor.isValid() ? m_bannerColor : QColor(Qt::black));
    m_colorButton->setIcon(QIcon(swatch));
}

// The colour has no widget whose change signal could refresh the preview, so changes go through
// here.
void TFormZT_Option::setBannerColor(const QColor& color)
{
    m_bannerColor = color;
    updatePreview();
}

// Replaces the typed text with the code and name the lookup returns. The column must be one with a
// name label, as m_partnerNames is used without a check. The option itself is not set here;
// gather() reads the edit later.
void TFormZT_Option::defaultPartnerEdited(const QString& column)
{
    auto* e = qobject_cast<QLineEdit*>(m_editors.value(column));
    if (!e)
        return;
    try {
        const PartnerMatch m = m_options->lookUpDefaultPartner(column, e->text().trimmed(), this);
        // setText() also clears the edit's modified mark, so the corrected code does not start
        // another lookup. If the database fails, text and name both stay as they were.
        e->setText(m.code);
        m_partnerNames[column]->setText(m.name);
    } catch (const db::DbError& err) {
        m_ui.message(kPromptCaption, err.message(), MsgIcon::Warning);
    }
}

// Picks a partner from a list instead of typing. Cancelling or a database error returns before
// anything is changed, so code, option and name are updated together or not at all.
void TFormZT_Option::choosePartnerFor(const QString& column)
{
    QString code, name;
    PickerContext ctx{m_dm.main(), m_dm.state(), m_ui, this};
    try {
        // The column decides the kind of partner: DEFAULT_GHS lists GHS, and any other column
        // lists KH.
        if (!choosePartner(ctx, code, name, column == QLatin1String("DEFAULT_GHS") ? QStringLiteral("GHS")
                                                                                    : QStringLiteral("KH")))
            return;
    } catch (const db::DbError& err) {
        m_ui.message(kPromptCaption, err.message(), MsgIcon::Warning);
        return;
    }
    qobject_cast<QLineEdit*>(m_editors.value(column))->setText(code);
    m_options->setValue(column, code);
    m_partnerNames[column]->setText(name);
}

void TFormZT_Option::chooseRoleAccount(int row)
{
    QStringList path;
    QString fullName, auxKind;
    PickerContext ctx{m_dm.main(), m_dm.state(), m_ui, this};
    try {
        // Only the last entry of the chosen path is stored in the row. The check for an empty path
        // is needed because last() may not be called on an empty list; cancelling leaves the row
        // untouched.
        if (chooseAccountSubjectPath(ctx, QStringLiteral("1"), path, fullName, auxKind) && !path.isEmpty())
            m_options->accountRoles().setValue(row, QStringLiteral("KMBM"), path.last());
    } catch (const db::DbError& err) {
        m_ui.message(kPromptCaption, err.message(), MsgIcon::Warning);
    }
}

// Moves the entries into m_options and stops at the first value it refuses. Columns before that
// one are then already set in memory, while the station settings further down are still untouched.
// False tells btnSaveClick() not to save.
bool TFormZT_Option::gather()
{
    for (const OptionColumn& c : optionColumns()) {
        QWidget* w = m_editors.value(c.name);
        if (!w)
            continue;
        if (!m_options->setValue(c.name, editorValue(w))) {
            // Climbs from the refused editor through its row and group box until it meets a widget
            // that is a tab page, and shows that page. The focus is set afterwards, so that the
            // cursor lands in an editor the user can see.
            for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
                if (PageControl1->indexOf(p) >= 0)
                    PageControl1->setCurrentWidget(p);
            w->setFocus();
            return false;
        }
    }
    // Colour and commission method have no entry in m_editors, so they are written separately
    // after the loop.
    m_options->setValue(QStringLiteral("Adv_FontColor"), colorText(m_bannerColor));
    m_options->setValue(QStringLiteral("TC"), m_commissionMethod->currentIndex());
    StationOptions& s = m_options->station();
    s.amountPrecision = m_amountPrecision->currentIndex();
    s.pictureStorage = m_pictureStorage->currentIndex();
    s.barcodeLibrary = m_barcodeLibrary->text().trimmed();
    s.inputMethod = m_inputMethod->currentText().trimmed();
    // The text can be stored directly for this and the device boxes below, because their items
    // carry the same string as caption and data.
    s.settlement = m_settlementMethod->currentText();
    s.drawerChannel = m_drawerChannel->currentText();
    s.drawerBaud = m_drawerBaud->currentText();
    s.drawerCommand = m_drawerCommand->currentText();
    s.displayType = m_displayType->currentText();
    s.displayPort = m_displayPort->currentText();
    s.cardReaderType = m_cardType->currentText();
    s.cardReaderPort = m_cardPort->currentText();
    s.autoSerialInput = m_autoSerialInput->isChecked();
    s.posAutoNumber = m_posAutoNumber->isChecked();
    s.posAutoDrawer = m_posAutoDrawer->isChecked();
    s.posAutoPrint = m_posAutoPrint->isChecked();
    s.posMergeSame = m_posMergeSame->isChecked();
    s.posSalesmanRequired = m_posSalesmanRequired->isChecked();
    return true;
}

// Saves only when gather() has accepted the entries. The dialog stays open whatever the result, so
// the user can go on editing.
bool TFormZT_Option::btnSaveClick()
{
    if (!gather())
        return false;
    // The wait cursor covers only the save, not gather(), which may send the user back to a field.
    // Override cursors are stacked, so this one needs its matching restore.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool saved = m_options->save();
    QApplication::restoreOverrideCursor();
    return saved;
}

// Copies the three drawer choices into the station options first, so the test uses what is on
// screen rather than the values last loaded. Nothing is saved here, but the choices remain in
// m_options.
void TFormZT_Option::btnTestDrawerClick()
{
    StationOptions& s = m_options->station();
    s.drawerChannel = m_drawerChannel->currentText();
    s.drawerBaud = m_drawerBaud->currentText();
    s.drawerCommand = m_drawerCommand->currentText();
    m_options->testCashDrawer();
}

} // namespace lc::accountset
