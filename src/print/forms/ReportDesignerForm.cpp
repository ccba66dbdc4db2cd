/*
 * Edits a print template on a graphics scene, with a tool bar that adds bands and objects and a
 * side panel for the selected page, band or object. The template in m_tpl is the master copy:
 * rebuildScene draws the scene from it and showProperties fills the panel from it. Edits flow back
 * through applyProperties for the panel and objectMoved for dragging. m_band and m_object hold the
 * selection as indices, with -1 for none, and m_loading mutes the signals that a refresh sets off.
 * Changes reach a file only through save.
 */
#include "print/forms/ReportDesignerForm.h"

#include "core/Interaction.h"
#include "core/forms/FormHelpers.h"
#include "print/Expression.h"
#include "print/PrintJob.h"
#include "print/PrintPaint.h"
#include "print/forms/PrintPreviewForm.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFormLayout>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QSet>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyleOptionGraphicsItem>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace lc::print {

namespace {

// Template lengths are in millimetres and are multiplied by this for the scene, then divided by it
// on the way back: a sheet 210 mm wide is 756 units.
constexpr double Px = 3.6;  // screen pixels per millimetre
constexpr double BandGap = 1.5; // mm between bands on the design page

const QStringList FontNames = {QStringLiteral("宋体"), QStringLiteral("黑体"), QStringLiteral("楷体"),
                               QStringLiteral("仿宋"), QStringLiteral("微软雅黑")};

// Every data set and field of the template answers with its own name, so the
// preview shows where each value goes.
class SampleSource final : public DataSource {
public:
    int rowCount() const override { return 3; }
    QStringList fieldNames() const override { return {}; }
    // Accepting any name lets the preview run without knowing the real data.
    bool hasField(const QString&) const override { return true; }
    // Rows count from 1 in the sample text, so the field SL reads SL1 in the first row and SL3 in
    // the last.
    QVariant value(int row, const QString& field) const override { return QString(field + QString::number(row + 1)); }
    int currentRow() const override { return m_current; }
    void setCurrentRow(int row) override { m_current = row; }

private:
    int m_current = 0;
};

// Rounds to the nearest half millimetre: 12.3 doubles to 24.6, rounds to 25 and gives 12.5, while
// 12.2 gives 12.
double snap(double mm)
{
    return qRound(mm * 2) / 2.0;
}

} // namespace

// One object of the template on the design page.
class DesignerItem : public QGraphicsRectItem {
public:
    // The item keeps its own copy of the object for painting. A later change in the template
    // therefore shows only after rebuildScene has made a new item.
    DesignerItem(TFormReportDesigner* designer, int band, int object, const ReportObject& o)
        : m_designer(designer), m_band(band), m_object(object), m_shape(o)
    {
        // Without ItemSendsGeometryChanges Qt would not report moves to itemChange, so dragging
        // would neither snap nor reach the template.
        setFlags(ItemIsMovable | ItemIsSelectable | ItemSendsGeometryChanges);
        setRect(0, 0, qMax(std::abs(o.width), 1.0) * Px, qMax(std::abs(o.height), 1.0) * Px);
        setZValue(1);
    }
    int band() const { return m_band; }
    int object() const { return m_object; }

    void paint(QPainter* p, const QStyleOptionGraphicsItem*, QWidget*) override
    {
        const QRectF r = rect();
        p->save();
        QPen pen(m_shape.color);
        pen.setWidthF(qMax(m_shape.lineWidth * Px, 1.0));
        switch (m_shape.type) {
        case ObjectType::Line:
            p->setPen(pen);
            // The signed width and height are used here, so a negative value draws the line to the
            // left or upwards from its origin.
            p->drawLine(QPointF(0, 0), QPointF(m_shape.width * Px, m_shape.height * Px));
            break;
        case ObjectType::Frame:
            p->setPen(pen);
            p->drawRect(r);
            break;
        case ObjectType::Picture: {
            QImage img;
            // A picture without data, or with data that Qt cannot decode, shows a caption with the
            // object's text instead.
            if (!m_shape.imageData.isEmpty() && img.loadFromData(m_shape.imageData))
                p->drawImage(r, img);
            else
                p->drawText(r, Qt::AlignCenter, QStringLiteral("图片 ") + m_shape.text);
            break;
        }
        case ObjectType::Barcode:
            // Fixed sample digits are drawn, because the object's own text may be an expression
            // that has no value at design time.
            drawBarcode(*p, r, m_shape.symbology, QStringLiteral("6901234567892"), m_shape.showBarcodeText,
                        templateFont(m_shape.fontFamily, m_shape.fontSize), m_shape.color);
            break;
        case ObjectType::Text: {
            QFont f = templateFont(m_shape.fontFamily, m_shape.fontSize, m_shape.bold, m_shape.italic, m_shape.underline);
            // Converts points to scene units, so that text keeps its proportion to the page: 10 pt
            // is about 3.53 mm, or 12.7 units, which rounds to 13.
            f.setPixelSize(qMax(4, qRound(m_shape.fontSize * 25.4 / 72 * Px)));
            p->setFont(f);
            p->setPen(m_shape.color);
            int flags = m_shape.hAlign == HAlign::Center ? Qt::AlignHCenter : m_shape.hAlign == HAlign::Right ? Qt::AlignRight : Qt::AlignLeft;
            flags |= Qt::AlignVCenter | (m_shape.wordWrap ? Qt::TextWrapAnywhere : Qt::TextSingleLine);
            p->setClipRect(r);
            p->drawText(r.adjusted(2, 0, -2, 0), flags, m_shape.text);
            // Clipping ends before the frame is drawn, since it would cut off the outer half of
            // lines that lie on the edge.
            p->setClipping(false);
            if (m_shape.frameSides) {
                p->setPen(pen);
                if (m_shape.frameSides & FrameLeft)
                    p->drawLine(r.topLeft(), r.bottomLeft());
                if (m_shape.frameSides & FrameTop)
                    p->drawLine(r.topLeft(), r.topRight());
                if (m_shape.frameSides & FrameRight)
                    p->drawLine(r.topRight(), r.bottomRight());
                if (m_shape.frameSides & FrameBottom)
                    p->drawLine(r.bottomLeft(), r.bottomRight());
            }
            break;
        }
        }
        if (isSelected()) {
            p->setPen(QPen(QColor(0, 120, 215), 1, Qt::DashLine));
            p->setBrush(QColor(0, 120, 215, 30));
            p->drawRect(r);
        } else if (m_shape.type == ObjectType::Text && !m_shape.frameSides) {
            // A text without a frame has no visible extent, so a faint outline marks it on the
            // design page.
            p->setPen(QPen(QColor(200, 200, 200), 1, Qt::DotLine));
            p->drawRect(r);
        }
        p->restore();
    }

protected:
    // Qt calls this twice for a move: first with the proposed position, which may be replaced by
    // the returned one, then after the position was set. The first call snaps and the second
    // reports the result to the designer.
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override
    {
        if (change == ItemPositionChange && scene()) {
            // Snap to half millimetres; keep the object within its band.
            const QPointF origin = parentItem() ? QPointF() : QPointF();
            QPointF p = value.toPointF() - origin;
            // Works in the band's coordinates, as the item is a child of its band. A proposed 37
            // units is 10.28 mm, which snaps to 10.5 mm or 37.8 units.
            return QPointF(snap(p.x() / Px) * Px, snap(p.y() / Px) * Px);
        }
        if (change == ItemPositionHasChanged && scene())
            m_designer->objectMoved(m_band, m_object, pos().x() / Px, pos().y() / Px);
        return QGraphicsRectItem::itemChange(change, value);
    }

private:
    TFormReportDesigner* m_designer;
    int m_band, m_object;
    ReportObject m_shape;
};

// A band on the design page: its area and caption; clicking it selects it.
class BandItem : public QGraphicsRectItem {
public:
    BandItem(int band, const Band& b, double width) : m_band(band), m_caption(bandTypeCaption(b.type))
    {
        if (!b.dataSet.isEmpty())
            m_caption += QStringLiteral("：") + b.dataSet;
        // The minimum of 2 mm must match the one in bandTop, or a very flat band would overlap the
        // next one.
        setRect(0, 0, width * Px, qMax(b.height, 2.0) * Px);
        // Bands can be selected but not dragged; their place follows from their order and heights.
        setFlags(ItemIsSelectable);
        setZValue(0);
    }
    int band() const { return m_band; }
    void paint(QPainter* p, const QStyleOptionGraphicsItem*, QWidget*) override
    {
        p->fillRect(rect(), isSelected() ? QColor(255, 244, 214) : QColor(246, 248, 252));
        p->setPen(QPen(QColor(170, 180, 200), 1, Qt::DashLine));
        p->drawRect(rect());
        QFont f = p->font();
        f.setPixelSize(11);
        p->setFont(f);
        p->setPen(QColor(120, 130, 150));
        p->drawText(rect().adjusted(0, 0, -3, -1), Qt::AlignRight | Qt::AlignBottom, m_caption);
    }

private:
    int m_band;
    QString m_caption;
};

TFormReportDesigner::TFormReportDesigner(QWidget* parent, Interaction& ui) : QDialog(parent), m_ui(ui)
{
    setObjectName(QStringLiteral("FormReportDesigner"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    auto* bar = new QToolBar(this);
    auto* addBandButton = new QToolButton(this);
    addBandButton->setText(QStringLiteral("添加区域"));
    addBandButton->setPopupMode(QToolButton::InstantPopup);
    auto* bandMenu = new QMenu(addBandButton);
    for (BandType t : {BandType::Title, BandType::PageHeader, BandType::ColumnHeader, BandType::MasterData,
                       BandType::GroupHeader, BandType::GroupFooter, BandType::MasterFooter, BandType::PageFooter,
                       BandType::Summary})
        bandMenu->addAction(bandTypeCaption(t), this, [this, t] { addBand(t); });
    addBandButton->setMenu(bandMenu);
    bar->addWidget(addBandButton);
    bar->addAction(QStringLiteral("文本"), this, [this] { addObject(ObjectType::Text); });
    bar->addAction(QStringLiteral("线条"), this, [this] { addObject(ObjectType::Line); });
    bar->addAction(QStringLiteral("方框"), this, [this] { addObject(ObjectType::Frame); });
    bar->addAction(QStringLiteral("图片"), this, [this] {
        const QString path = fileChooser().openFileName(this, QStringLiteral("选择图片"), QString(),
                                                        QStringLiteral("图片 (*.png *.jpg *.jpeg *.bmp)"));
        if (path.isEmpty())
            return;
        QFile f(path);
        // The file is opened before the object is added, so an unreadable picture leaves the
        // template unchanged.
        if (!f.open(QIODevice::ReadOnly))
            return;
        if (addObject(ObjectType::Picture) >= 0) {
            // addObject has just made the new picture the selection, so m_band and m_object point
            // at it. It was drawn without data, hence the second rebuild.
            m_tpl.bands[m_band].objects[m_object].imageData = f.readAll();
            rebuildScene();
        }
    });
    bar->addAction(QStringLiteral("条码"), this, [this] { addObject(ObjectType::Barcode); });
    bar->addSeparator();
    bar->addAction(QStringLiteral("删除"), this, &TFormReportDesigner::deleteSelected);
    bar->addSeparator();
    bar->addAction(QStringLiteral("预览"), this, &TFormReportDesigner::preview);
    bar->addAction(QStringLiteral("保存[&S]"), this, &TFormReportDesigner::save);
    // reject is virtual, so this reaches the version at the end that asks about unsaved changes.
    bar->addAction(QStringLiteral("退出[&E]"), this, &QDialog::reject);

    m_scene = new QGraphicsScene(this);
    m_view = new QGraphicsView(m_scene, this);
    m_view->setBackgroundBrush(QColor(128, 128, 128));
    m_view->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    connect(m_scene, &QGraphicsScene::selectionChanged, this, [this] {
        // rebuildScene and select change the selection themselves; without this check their
        // signals would call select again halfway through.
        if (m_loading)
            return;
        const auto items = m_scene->selectedItems();
        // An empty selection keeps the last choice and its panel. When several items are selected,
        // the first in Qt's list decides.
        if (items.isEmpty())
            return;
        if (auto* o = dynamic_cast<DesignerItem*>(items.first()))
            select(o->band(), o->object());
        else if (auto* b = dynamic_cast<BandItem*>(items.first()))
            select(b->band(), -1);
    });

    // Property panels: page, band, object.
    auto spin = [this](double min, double max, double step) {
        auto* s = new QDoubleSpinBox(this);
        // The range is set before the signal is connected. A minimum of 1 moves the box from 0 to
        // 1 at once, and applyProperties would take that for a user's edit.
        s->setRange(min, max);
        s->setDecimals(1);
        s->setSingleStep(step);
        s->setSuffix(QStringLiteral(" mm"));
        // valueChanged also fires when the program sets the value, so showProperties has to fill
        // these boxes with m_loading set.
        connect(s, &QDoubleSpinBox::valueChanged, this, &TFormReportDesigner::applyProperties);
        return s;
    };
    auto* pagePanel = new QWidget(this);
    auto* pageForm = new QFormLayout(pagePanel);
    Edit_Title = new QLineEdit(this);
    connect(Edit_Title, &QLineEdit::textEdited, this, &TFormReportDesigner::applyProperties);
    cbPaper = new QComboBox(this);
    // Filled before connecting: the first item changes the index, and applyProperties would then
    // read cbLandscape, which does not exist yet.
    cbPaper->addItems({QStringLiteral("A4"), QStringLiteral("A3"), QStringLiteral("A5"), QStringLiteral("B5"),
                       QStringLiteral("Letter")});
    connect(cbPaper, &QComboBox::currentIndexChanged, this, &TFormReportDesigner::applyProperties);
    cbLandscape = new QCheckBox(QStringLiteral("横向"), this);
    connect(cbLandscape, &QCheckBox::toggled, this, &TFormReportDesigner::applyProperties);
    pageForm->addRow(QStringLiteral("标题："), Edit_Title);
    pageForm->addRow(QStringLiteral("纸张："), cbPaper);
    pageForm->addRow(QString(), cbLandscape);
    const char* margins[] = {"左边距：", "上边距：", "右边距：", "下边距："};
    for (int i = 0; i < 4; ++i) {
        // The index order is left, top, right, bottom; showProperties and applyProperties rely on
        // it.
        Edit_Margin[i] = spin(0, 100, 1);
        pageForm->addRow(QString::fromUtf8(margins[i]), Edit_Margin[i]);
    }

    auto* bandPanel = new QWidget(this);
    auto* bandForm = new QFormLayout(bandPanel);
    Edit_BandHeight = spin(1, 500, 0.5);
    Edit_DataSet = new QLineEdit(this);
    Edit_DataSet->setPlaceholderText(QStringLiteral("SQL_MX"));
    connect(Edit_DataSet, &QLineEdit::textEdited, this, &TFormReportDesigner::applyProperties);
    Edit_Condition = new QLineEdit(this);
    Edit_Condition->setPlaceholderText(QStringLiteral("[SQL_MX.\"LB\"]"));
    connect(Edit_Condition, &QLineEdit::textEdited, this, &TFormReportDesigner::applyProperties);
    bandForm->addRow(QStringLiteral("高度："), Edit_BandHeight);
    bandForm->addRow(QStringLiteral("数据集："), Edit_DataSet);
    bandForm->addRow(QStringLiteral("分组条件："), Edit_Condition);

    auto* objectPanel = new QWidget(this);
    auto* objectForm = new QFormLayout(objectPanel);
    Edit_Text = new QLineEdit(this);
    Edit_Text->setToolTip(QStringLiteral("文字中可以插入 [SQL_ZB.\"ID\"]、[SQL_MX.\"SL\"]、[SUM(SQL_MX.\"JE\"):0.00]、"
                                         "[PAGE#]、[TOTALPAGES] 等表达式"));
    connect(Edit_Text, &QLineEdit::textEdited, this, &TFormReportDesigner::applyProperties);
    Edit_X = spin(-50, 1000, 0.5);
    Edit_Y = spin(-50, 1000, 0.5);
    // Negative sizes are allowed because a line may run left or upwards from its origin.
    Edit_Width = spin(-1000, 1000, 0.5);
    Edit_Height = spin(-1000, 1000, 0.5);
    cbFont = new QComboBox(this);
    // Editable, so that a template's font outside the list can still be shown and kept.
    cbFont->setEditable(true);
    cbFont->addItems(FontNames);
    connect(cbFont, &QComboBox::currentTextChanged, this, &TFormReportDesigner::applyProperties);
    Edit_FontSize = new QDoubleSpinBox(this);
    Edit_FontSize->setRange(4, 72);
    Edit_FontSize->setDecimals(1);
    connect(Edit_FontSize, &QDoubleSpinBox::valueChanged, this, &TFormReportDesigner::applyProperties);
    cbBold = new QCheckBox(QStringLiteral("粗体"), this);
    connect(cbBold, &QCheckBox::toggled, this, &TFormReportDesigner::applyProperties);
    cbAlign = new QComboBox(this);
    cbAlign->addItems({QStringLiteral("左对齐"), QStringLiteral("居中"), QStringLiteral("右对齐")});
    connect(cbAlign, &QComboBox::currentIndexChanged, this, &TFormReportDesigner::applyProperties);
    cbFrame = new QCheckBox(QStringLiteral("边框"), this);
    connect(cbFrame, &QCheckBox::toggled, this, &TFormReportDesigner::applyProperties);
    cbSymbology = new QComboBox(this);
    cbSymbology->addItems(knownSymbologies());
    connect(cbSymbology, &QComboBox::currentIndexChanged, this, &TFormReportDesigner::applyProperties);
    objectForm->addRow(QStringLiteral("内容："), Edit_Text);
    objectForm->addRow(QStringLiteral("左："), Edit_X);
    objectForm->addRow(QStringLiteral("上："), Edit_Y);
    objectForm->addRow(QStringLiteral("宽："), Edit_Width);
    objectForm->addRow(QStringLiteral("高："), Edit_Height);
    objectForm->addRow(QStringLiteral("字体："), cbFont);
    objectForm->addRow(QStringLiteral("字号："), Edit_FontSize);
    objectForm->addRow(QString(), cbBold);
    objectForm->addRow(QStringLiteral("对齐："), cbAlign);
    objectForm->addRow(QString(), cbFrame);
    objectForm->addRow(QStringLiteral("条码类型："), cbSymbology);

    m_panels = new QStackedWidget(this);
    // The order gives the panels the indices 0 for the page, 1 for a band and 2 for an object,
    // which showProperties uses.
    m_panels->addWidget(pagePanel);
    m_panels->addWidget(bandPanel);
    m_panels->addWidget(objectPanel);
    lbSelection = new QLabel(this);
    auto* side = new QWidget(this);
    auto* sideLayout = new QVBoxLayout(side);
    sideLayout->addWidget(lbSelection);
    sideLayout->addWidget(m_panels);
    sideLayout->addStretch();
    side->setMinimumWidth(280);

    auto* split = new QSplitter(this);
    split->addWidget(m_view);
    split->addWidget(side);
    split->setStretchFactor(0, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(bar);
    layout->addWidget(split, 1);
    resize(1200, 760);
    // Comes last because it draws the scene and fills the panel, so the widgets must already
    // exist. The designer starts with a new, unnamed template.
    setTemplate(ReportTemplate());
}

TFormReportDesigner::~TFormReportDesigner() = default;

// load throws before setTemplate is entered, so a file that cannot be read leaves the current
// template, path and selection untouched.
bool TFormReportDesigner::openFile(const QString& path)
{
    try {
        setTemplate(ReportTemplate::load(path), path);
        return true;
    } catch (const TemplateError& e) {
        m_ui.message(QStringLiteral("提示"), e.message(), MsgIcon::Warning);
        return false;
    }
}

// Takes a copy, so edits do not reach the caller's template. An empty path marks a new template,
// for which save will ask for a name.
void TFormReportDesigner::setTemplate(const ReportTemplate& tpl, const QString& path)
{
    m_tpl = tpl;
    m_path = path;
    m_modified = false;
    setWindowTitle(QStringLiteral("打印模板设计 - ") + (path.isEmpty() ? QStringLiteral("(新模板)") : path));
    // Reset before drawing, since the old indices may not exist in the new template.
    m_band = m_object = -1;
    rebuildScene();
    showProperties();
}

// Gives a band's top edge in millimetres from the sheet's top. With a top margin of 10 and two
// bands of height 10 and 1, band 2 starts at 10 + 11.5 + 3.5 = 25, the flat band counting as 2.
// The number of bands is a valid argument and gives the end of the last band plus its gap.
double TFormReportDesigner::bandTop(int band) const
{
    double y = m_tpl.page.topMargin;
    for (int i = 0; i < band; ++i)
        y += qMax(m_tpl.bands[i].height, 2.0) + BandGap;
    return y;
}

// Throws away the scene's items and makes new ones from m_tpl, restoring the selection from m_band
// and m_object. As it deletes the items, it must not be called from an item's own event handling.
void TFormReportDesigner::rebuildScene()
{
    m_loading = true;
    m_scene->clear();
    const PageSetup& ps = m_tpl.page;
    const double width = ps.pageWidth() - ps.leftMargin - ps.rightMargin;
    double height = bandTop(int(m_tpl.bands.size())) + ps.bottomMargin;
    // The gaps and flat bands can make the design taller than the paper; the sheet then grows to
    // hold it.
    height = qMax(height, ps.pageHeight());
    auto* sheet = m_scene->addRect(0, 0, ps.pageWidth() * Px, height * Px, QPen(Qt::black), QBrush(Qt::white));
    sheet->setZValue(-1);
    for (int b = 0; b < m_tpl.bands.size(); ++b) {
        const Band& band = m_tpl.bands[b];
        auto* bi = new BandItem(b, band, width);
        bi->setPos(ps.leftMargin * Px, bandTop(b) * Px);
        m_scene->addItem(bi);
        // A band is marked only when no object in it is chosen, so that one item at most is
        // selected.
        if (b == m_band && m_object < 0)
            bi->setSelected(true);
        for (int o = 0; o < band.objects.size(); ++o) {
            const ReportObject& obj = band.objects[o];
            auto* item = new DesignerItem(this, b, o, obj);
            // Made a child of the band before it is placed, so that the object's x and y count
            // from the band's corner. Adding it this way also puts it into the scene.
            item->setParentItem(bi);
            // itemChange snaps this position as well, but objectMoved ignores it while loading. An
            // x of 10.3 is therefore drawn at 10.5 and stays 10.3 in the template.
            item->setPos(obj.x * Px, obj.y * Px);
            if (b == m_band && o == m_object)
                item->setSelected(true);
        }
    }
    m_scene->setSceneRect(-10, -10, ps.pageWidth() * Px + 20, height * Px + 20);
    m_loading = false;
}

// Indices past the end fall back: an unknown band selects the page, and an unknown object selects
// its band alone.
void TFormReportDesigner::select(int band, int object)
{
    if (band >= m_tpl.bands.size())
        band = -1;
    if (band < 0 || object >= m_tpl.bands[band].objects.size())
        object = -1;
    m_band = band;
    m_object = object;
    // Mark the chosen item on the page (without rebuilding it: this may run
    // inside the scene's own mouse handling).
    m_loading = true;
    for (QGraphicsItem* item : m_scene->items()) {
        bool chosen = false;
        if (auto* o = dynamic_cast<DesignerItem*>(item))
            chosen = o->band() == band && o->object() == object;
        else if (auto* b = dynamic_cast<BandItem*>(item))
            chosen = b->band() == band && object < 0;
        // Touching only the items whose state differs avoids needless repaints and signals.
        if (item->isSelected() != chosen)
            item->setSelected(chosen);
    }
    m_loading = false;
    showProperties();
}

// Fills the panel that fits the selection: the page when m_band is -1, the band when m_object is
// -1, else the object. m_loading stays set meanwhile, or each box filled would send half-loaded
// values back through applyProperties.
void TFormReportDesigner::showProperties()
{
    m_loading = true;
    const auto setSpin = [](QDoubleSpinBox* s, double v) {
        // qFuzzyCompare does not work when a value is 0, so 1 is added on both sides.
        if (!qFuzzyCompare(s->value() + 1, v + 1))
            s->setValue(v);
    };
    const auto setLine = [](QLineEdit* e, const QString& t) {
        if (e->text() != t)
            e->setText(t);
    };
    if (m_band < 0) {
        m_panels->setCurrentIndex(0);
        lbSelection->setText(QStringLiteral("页面"));
        setLine(Edit_Title, m_tpl.title);
        const int i = cbPaper->findText(m_tpl.page.paper);
        // A paper name missing from the list shows as the first entry.
        cbPaper->setCurrentIndex(i < 0 ? 0 : i);
        cbLandscape->setChecked(m_tpl.page.landscape);
        setSpin(Edit_Margin[0], m_tpl.page.leftMargin);
        setSpin(Edit_Margin[1], m_tpl.page.topMargin);
        setSpin(Edit_Margin[2], m_tpl.page.rightMargin);
        setSpin(Edit_Margin[3], m_tpl.page.bottomMargin);
    } else if (m_object < 0) {
        const Band& b = m_tpl.bands[m_band];
        m_panels->setCurrentIndex(1);
        lbSelection->setText(QStringLiteral("区域：") + bandTypeCaption(b.type));
        setSpin(Edit_BandHeight, b.height);
        setLine(Edit_DataSet, b.dataSet);
        setLine(Edit_Condition, b.condition);
        // The data set can be edited on data bands only and the condition on group headers only;
        // other bands show both greyed out.
        Edit_DataSet->setEnabled(b.type == BandType::MasterData);
        Edit_Condition->setEnabled(b.type == BandType::GroupHeader);
    } else {
        const ReportObject& o = m_tpl.bands[m_band].objects[m_object];
        m_panels->setCurrentIndex(2);
        // Indexed by the number of the object type, so the names must follow the order of that
        // enum.
        const char* names[] = {"文本", "线条", "方框", "图片", "条码"};
        lbSelection->setText(QStringLiteral("对象：") + QString::fromUtf8(names[int(o.type)]));
        setLine(Edit_Text, o.text);
        setSpin(Edit_X, o.x);
        setSpin(Edit_Y, o.y);
        setSpin(Edit_Width, o.width);
        setSpin(Edit_Height, o.height);
        if (cbFont->currentText() != o.fontFamily)
            cbFont->setCurrentText(o.fontFamily);
        Edit_FontSize->setValue(o.fontSize);
        cbBold->setChecked(o.bold);
        // The entries stand in the order of the HAlign values; applyProperties casts the index
        // back.
        cbAlign->setCurrentIndex(int(o.hAlign));
        // Ticked only when all four sides are framed. A frame on some sides shows as not ticked,
        // and applyProperties keeps it.
        cbFrame->setChecked(o.frameSides == FrameAll);
        cbSymbology->setCurrentIndex(qMax(0, knownSymbologies().indexOf(o.symbology)));
        const bool textual = o.type == ObjectType::Text || o.type == ObjectType::Barcode;
        Edit_Text->setEnabled(textual || o.type == ObjectType::Picture);
        for (QWidget* w : {static_cast<QWidget*>(cbFont), static_cast<QWidget*>(Edit_FontSize),
                           static_cast<QWidget*>(cbBold), static_cast<QWidget*>(cbAlign)})
            w->setEnabled(o.type == ObjectType::Text);
        cbFrame->setEnabled(o.type == ObjectType::Text || o.type == ObjectType::Picture);
        cbSymbology->setEnabled(o.type == ObjectType::Barcode);
    }
    m_loading = false;
}

// Writes the whole visible panel into the template, not just the field that changed, so
// showProperties must have filled the panel for this selection before. Rebuilding the scene is
// possible here because the signals come from the panel and not from a scene item.
void TFormReportDesigner::applyProperties()
{
    if (m_loading)
        return;
    if (m_band < 0) {
        m_tpl.title = Edit_Title->text();
        const bool landscape = cbLandscape->isChecked();
        // Called before landscape is assigned, so that the check box decides the orientation
        // whatever setPaper does to the page.
        m_tpl.page.setPaper(cbPaper->currentText());
        m_tpl.page.landscape = landscape;
        m_tpl.page.leftMargin = Edit_Margin[0]->value();
        m_tpl.page.topMargin = Edit_Margin[1]->value();
        m_tpl.page.rightMargin = Edit_Margin[2]->value();
        m_tpl.page.bottomMargin = Edit_Margin[3]->value();
    } else if (m_object < 0) {
        Band& b = m_tpl.bands[m_band];
        b.height = Edit_BandHeight->value();
        // Names are kept trimmed and in capitals, so " sql_mx" is stored as "SQL_MX".
        b.dataSet = Edit_DataSet->text().trimmed().toUpper();
        b.condition = Edit_Condition->text();
    } else {
        ReportObject& o = m_tpl.bands[m_band].objects[m_object];
        o.text = Edit_Text->text();
        o.x = Edit_X->value();
        o.y = Edit_Y->value();
        o.width = Edit_Width->value();
        o.height = Edit_Height->value();
        o.fontFamily = cbFont->currentText();
        o.fontSize = Edit_FontSize->value();
        o.bold = cbBold->isChecked();
        o.hAlign = HAlign(cbAlign->currentIndex());
        // Unticking removes a full frame only. An object framed on the left and top alone keeps
        // those sides when another property is edited.
        if (cbFrame->isChecked())
            o.frameSides = FrameAll;
        else if (o.frameSides == FrameAll)
            o.frameSides = FrameNone;
        o.symbology = cbSymbology->currentText();
    }
    markModified();
    rebuildScene();
}

// Called by an item during a drag, each time its snapped position changes. It updates the template
// and, for the selected object, the panel. It does not rebuild the scene, as that would delete the
// item in the middle of its own mouse handling.
void TFormReportDesigner::objectMoved(int band, int object, double x, double y)
{
    if (m_loading || band < 0 || band >= m_tpl.bands.size() || object >= m_tpl.bands[band].objects.size())
        return;
    ReportObject& o = m_tpl.bands[band].objects[object];
    // An unchanged position must not mark the template as modified. The added 1 again allows for
    // coordinates of 0.
    if (qFuzzyCompare(o.x + 1, x + 1) && qFuzzyCompare(o.y + 1, y + 1))
        return;
    o.x = x;
    o.y = y;
    markModified();
    if (band == m_band && object == m_object)
        showProperties();
}

int TFormReportDesigner::addBand(BandType type)
{
    // Bands stay in printing order.
    static const QList<BandType> order = {BandType::Title,       BandType::PageHeader,  BandType::ColumnHeader,
                                          BandType::GroupHeader, BandType::MasterData,  BandType::GroupFooter,
                                          BandType::MasterFooter, BandType::Summary,    BandType::PageFooter};
    Band b;
    b.type = type;
    b.height = type == BandType::MasterData ? 7 : 10;
    if (type == BandType::MasterData)
        b.dataSet = QStringLiteral("SQL_MX");
    // The new band goes before the first band that prints later, or to the end. With a title, a
    // data band and a page footer present, a group footer gets index 2. A second band of the same
    // type goes after the first.
    int at = int(m_tpl.bands.size());
    for (int i = 0; i < m_tpl.bands.size(); ++i)
        if (order.indexOf(m_tpl.bands[i].type) > order.indexOf(type)) {
            at = i;
            break;
        }
    m_tpl.bands.insert(at, b);
    // The new band becomes the selection before the redraw, so that rebuildScene marks it.
    m_band = at;
    m_object = -1;
    markModified();
    rebuildScene();
    showProperties();
    return at;
}

// Adds the object to the selected band, or to the first band when the page is selected, and
// returns its index within that band. Text keeps the default size of ReportObject; the other types
// get a size here.
int TFormReportDesigner::addObject(ObjectType type)
{
    // An object needs a band to live in, so an empty template first gets a page header.
    if (m_tpl.bands.isEmpty())
        addBand(BandType::PageHeader);
    const int band = m_band < 0 ? 0 : m_band;
    ReportObject o;
    o.type = type;
    switch (type) {
    case ObjectType::Text:
        o.text = QStringLiteral("文本");
        break;
    case ObjectType::Line:
        // Height 0 makes a level line; its item still gets a clickable area.
        o.height = 0;
        o.width = 40;
        break;
    case ObjectType::Barcode:
        o.text = QStringLiteral("[SQL_ZB.\"ID\"]");
        o.width = 40;
        o.height = 12;
        break;
    default:
        o.width = 20;
        o.height = 10;
        break;
    }
    m_tpl.bands[band].objects.append(o);
    m_band = band;
    m_object = int(m_tpl.bands[band].objects.size()) - 1;
    markModified();
    rebuildScene();
    showProperties();
    return m_object;
}

// Deletes the selected object, or the whole band with its objects when none is chosen. Nothing
// happens while the page is selected.
void TFormReportDesigner::deleteSelected()
{
    if (m_band < 0)
        return;
    if (m_object >= 0)
        m_tpl.bands[m_band].objects.removeAt(m_object);
    else
        m_tpl.bands.removeAt(m_band);
    // After an object is deleted its band stays selected. After a band is deleted the next one
    // takes its index: of three bands, deleting index 1 selects the former third, and deleting
    // index 2 falls back to the page.
    m_object = -1;
    if (m_band >= m_tpl.bands.size())
        m_band = -1;
    markModified();
    rebuildScene();
    showProperties();
}

// Returns false when the user cancels the file dialog or writing fails. The path, the title and
// the modified flag change only after a successful write, so a failed save still counts as
// unsaved.
bool TFormReportDesigner::save()
{
    QString path = m_path;
    if (path.isEmpty()) {
        path = fileChooser().saveFileName(this, QStringLiteral("另存为"), m_tpl.title + QLatin1String(TemplateExtension),
                                          QStringLiteral("打印模板文件 (*%1)").arg(QLatin1String(TemplateExtension)));
        if (path.isEmpty())
            return false;
        // A name typed without the template extension gets it added, because designFormatFile
        // recognises templates by their name.
        if (!isTemplateFileName(path))
            path += QLatin1String(TemplateExtension);
    }
    try {
        m_tpl.save(path);
    } catch (const TemplateError& e) {
        m_ui.message(QStringLiteral("提示"), QStringLiteral("保存失败！原因：") + e.message(), MsgIcon::Warning);
        return false;
    }
    m_path = path;
    m_modified = false;
    setWindowTitle(QStringLiteral("打印模板设计 - ") + path);
    return true;
}

// Previews the template as it stands, including unsaved edits, with made-up data. The job needs a
// source for each data set that the template uses, so the names are collected first from the data
// bands, the group conditions and the object texts.
void TFormReportDesigner::preview()
{
    try {
        PrintJob job(m_tpl);
        QSet<QString> sources;
        auto collect = [&](const QString& text) {
            // Plain text parts and expressions without a source add nothing; the set drops
            // duplicate names.
            for (const TextPart& part : parseTemplateText(text))
                if (part.isExpression && !part.expression.source.isEmpty())
                    sources.insert(part.expression.source);
        };
        for (const Band& b : m_tpl.bands) {
            // A data band without a data set counts as SQL_MX, the same name that addBand fills
            // in.
            if (b.type == BandType::MasterData)
                sources.insert(b.dataSet.isEmpty() ? QStringLiteral("SQL_MX") : b.dataSet);
            collect(b.condition);
            for (const ReportObject& o : b.objects)
                collect(o.text);
        }
        for (const QString& s : sources)
            job.addDataSource(s, std::make_shared<SampleSource>());
        // A variable has no value at design time, so it prints as its own name in angle brackets.
        job.setVariableCallback([](const QString& name, const PrintContext&) -> std::optional<QString> {
            return QString(u'<' + name + u'>');
        });
        // The job is a local object that the form uses by reference; exec returns only after the
        // form is closed, so the job outlives it.
        TFormPrintPreview form(job, 1, this, &m_ui);
        form.exec();
    } catch (const TemplateError& e) {
        m_ui.message(QStringLiteral("提示"), e.message(), MsgIcon::Warning);
    } catch (const ExpressionError& e) {
        m_ui.message(QStringLiteral("提示"), e.message(), MsgIcon::Warning);
    }
}

void TFormReportDesigner::markModified()
{
    // setTemplate and a successful save clear this again; reject reads it.
    m_modified = true;
}

void TFormReportDesigner::keyPressEvent(QKeyEvent* event)
{
    // Delete counts only while the page view has the focus, so that pressing it in the side panel
    // does not remove an object.
    if (event->key() == Qt::Key_Delete && m_view->hasFocus()) {
        deleteSelected();
        return;
    }
    if (event->matches(QKeySequence::Save)) {
        save();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Escape, the exit action and the window's close button all end here. Returning without the base
// call keeps the designer open with its edits.
void TFormReportDesigner::reject()
{
    if (m_modified && !m_ui.ask(QStringLiteral("提示"), QStringLiteral("数据还没有保存，您确信要退出吗？"), false))
        return;
    QDialog::reject();
}

} // namespace lc::print
