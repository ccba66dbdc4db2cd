/*
 * Converts print templates between XML, a ReportTemplate in memory and a compressed stored form.
 * Loading unwraps the bytes, parses them with Reader and then checks the expressions; saving
 * checks first and writes plain XML. toXml leaves out several attributes that hold default values,
 * so what it omits must agree with what Reader assumes. The name tables serve both directions.
 * Errors in a template surface as TemplateError, to which Reader adds the line number and load the
 * file name.
 */
#include "print/ReportTemplate.h"

#include "platform/SafeWrite.h"
#include "print/Expression.h"
#include "platform/IoFailure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <zlib.h>

#include <cmath>

namespace lc::print {

namespace {

// Ties a band type to its name in the XML and to the caption that validate uses in its messages.
struct BandName {
    BandType type;
    const char* name;
    const char* caption;
};
// A new band type needs a row here. Without one, bandTypeName gives empty text, and toXml would
// write a band that readBand refuses.
constexpr BandName BandNames[] = {
    {BandType::Title, "Title", "报表标题"},
    {BandType::PageHeader, "PageHeader", "页眉"},
    {BandType::ColumnHeader, "ColumnHeader", "栏目头"},
    {BandType::MasterData, "MasterData", "主数据"},
    {BandType::GroupHeader, "GroupHeader", "分组头"},
    {BandType::GroupFooter, "GroupFooter", "分组尾"},
    {BandType::MasterFooter, "MasterFooter", "主数据尾"},
    {BandType::PageFooter, "PageFooter", "页脚"},
    {BandType::Summary, "Summary", "报表合计"},
};

struct ObjectName {
    ObjectType type;
    const char* name;
};
// These names are the XML element names and are matched exactly, so an element called Text with a
// capital is unknown.
constexpr ObjectName ObjectNames[] = {
    {ObjectType::Text, "text"},       {ObjectType::Line, "line"},       {ObjectType::Frame, "frame"},
    {ObjectType::Picture, "picture"}, {ObjectType::Barcode, "barcode"},
};

// Sizes are in millimetres for the upright sheet; the orientation is kept apart as a flag in
// PageSetup.
struct Paper {
    const char* name;
    double width, height;
    int code;
};
constexpr Paper Papers[] = {
    {"A4", 210, 297, 9}, {"A3", 297, 420, 8}, {"A5", 148, 210, 11}, {"B5", 182, 257, 13}, {"Letter", 215.9, 279.4, 1},
};

// Marks compressed data. The size leaves out the terminating zero of the literal, so the length
// bytes follow the newline directly.
constexpr char StoredMagic[] = "LCTZ1\n";
constexpr int StoredMagicSize = 6;

QString num(double v)
{
    return QString::number(v, 'g', 10);
}

// Left plus top gives lt. frameFromText reads the letters and the word all back.
QString frameText(int sides)
{
    if (sides == FrameAll)
        return QStringLiteral("all");
    QString s;
    if (sides & FrameLeft)
        s += u'l';
    if (sides & FrameTop)
        s += u't';
    if (sides & FrameRight)
        s += u'r';
    if (sides & FrameBottom)
        s += u'b';
    return s;
}

// Takes the letters in any order and case, with blanks between them; a repeated letter sets the
// same bit again. Empty text means no sides.
int frameFromText(const QString& text)
{
    const QString t = text.trimmed().toLower();
    // Has to come before the loop, which would refuse the letter a.
    if (t == QLatin1String("all"))
        return FrameAll;
    int sides = 0;
    for (QChar c : t) {
        if (c == u'l')
            sides |= FrameLeft;
        else if (c == u't')
            sides |= FrameTop;
        else if (c == u'r')
            sides |= FrameRight;
        else if (c == u'b')
            sides |= FrameBottom;
        else if (c != u' ')
            throw TemplateError(QStringLiteral("边框[%1]无效").arg(text));
    }
    return sides;
}

const char* hAlignName(HAlign a)
{
    return a == HAlign::Center ? "center" : a == HAlign::Right ? "right" : "left";
}
const char* vAlignName(VAlign a)
{
    return a == VAlign::Top ? "top" : a == VAlign::Bottom ? "bottom" : "center";
}

// Reads the stream once, front to back. Each element method starts on a start element and must
// leave the stream on the matching end element, or the calling loop loses its place. The stream
// cannot go back, so a Reader serves one document.
class Reader {
public:
    explicit Reader(const QByteArray& xml) : m_xml(xml) {}

    ReportTemplate read()
    {
        ReportTemplate t;
        // The result should hold the bands of the file alone, not any that a default template
        // starts with.
        t.bands.clear();
        // Text that is not XML ends here too, since no start element is found in it.
        if (!m_xml.readNextStartElement() || m_xml.name() != QLatin1String("template"))
            fail(QStringLiteral("不是打印模板文件"));
        const auto a = m_xml.attributes();
        // Compared as text, so 1.0 or a missing version is refused.
        if (a.value(QLatin1String("version")) != QLatin1String("1"))
            fail(QStringLiteral("不支持的模板版本%1").arg(a.value(QLatin1String("version"))));
        t.title = a.value(QLatin1String("title")).toString();
        while (m_xml.readNextStartElement()) {
            if (m_xml.name() == QLatin1String("page"))
                readPage(t.page);
            else if (m_xml.name() == QLatin1String("band"))
                t.bands.append(readBand());
            else
                fail(QStringLiteral("未知的元素<%1>").arg(m_xml.name()));
        }
        // readNextStartElement returns false at an end element and also on an XML error, so the
        // loops here and in readBand simply stop. This test keeps a truncated file from passing as
        // a shorter template.
        if (m_xml.hasError())
            fail(xmlFailureText(m_xml));
        return t;
    }

private:
    // Being noreturn, it can end flag and the alignment expressions without a value to give back.
    [[noreturn]] void fail(const QString& what)
    {
        throw TemplateError(QStringLiteral("打印模板第%1行：%2").arg(m_xml.lineNumber()).arg(what));
    }

    // A missing or empty attribute gives def, which is not itself checked against the range.
    double number(const QXmlStreamAttributes& a, const char* name, double def, double min = -1e6,
                  double max = 1e6)
    {
        const auto v = a.value(QLatin1String(name));
        if (v.isEmpty())
            return def;
        bool ok = false;
        const double d = v.toDouble(&ok);
        if (!ok || !std::isfinite(d) || d < min || d > max)
            fail(QStringLiteral("属性%1的值[%2]无效").arg(QLatin1String(name), v));
        return d;
    }

    // Other spellings, such as TRUE or yes, stop the load instead of counting as off.
    bool flag(const QXmlStreamAttributes& a, const char* name, bool def)
    {
        const auto v = a.value(QLatin1String(name));
        if (v.isEmpty())
            return def;
        if (v == QLatin1String("1") || v == QLatin1String("true"))
            return true;
        if (v == QLatin1String("0") || v == QLatin1String("false"))
            return false;
        fail(QStringLiteral("属性%1的值[%2]无效").arg(QLatin1String(name), v));
    }

    void readPage(PageSetup& p)
    {
        const auto a = m_xml.attributes();
        const QString paper = a.value(QLatin1String("paper")).toString();
        // Has to run before width and height are read, because setPaper overwrites both. A4 alone
        // gives 210 by 297; an added width of 100 then replaces just the width. An unknown paper
        // name becomes Custom and takes its size from the attributes or from what p already holds.
        if (!paper.isEmpty() && !p.setPaper(paper))
            p.paper = QStringLiteral("Custom");
        p.width = number(a, "width", p.width, 20, 2000);
        p.height = number(a, "height", p.height, 20, 5000);
        const auto orient = a.value(QLatin1String("orientation"));
        if (!orient.isEmpty() && orient != QLatin1String("portrait") && orient != QLatin1String("landscape"))
            fail(QStringLiteral("纸张方向[%1]无效").arg(orient));
        // Width and height are not swapped for landscape; the flag stands beside them.
        p.landscape = orient == QLatin1String("landscape");
        p.leftMargin = number(a, "left", p.leftMargin, 0, 200);
        p.topMargin = number(a, "top", p.topMargin, 0, 200);
        p.rightMargin = number(a, "right", p.rightMargin, 0, 200);
        p.bottomMargin = number(a, "bottom", p.bottomMargin, 0, 200);
        // Moves on to the end of the page element, so the loop in read meets the next sibling and
        // not a child.
        m_xml.skipCurrentElement();
    }

    Band readBand()
    {
        Band b;
        const auto a = m_xml.attributes();
        if (!bandTypeFromName(a.value(QLatin1String("type")).toString(), &b.type))
            fail(QStringLiteral("未知的区域类型[%1]").arg(a.value(QLatin1String("type"))));
        b.height = number(a, "height", b.height, 0, 1000);
        // Normalized on loading, so bill and BILL name the same data set.
        b.dataSet = a.value(QLatin1String("dataset")).toString().trimmed().toUpper();
        b.condition = a.value(QLatin1String("condition")).toString();
        while (m_xml.readNextStartElement())
            b.objects.append(readObject());
        return b;
    }

    ReportObject readObject()
    {
        ReportObject o;
        if (!objectTypeFromName(m_xml.name().toString(), &o.type))
            fail(QStringLiteral("未知的对象<%1>").arg(m_xml.name()));
        // Taken while the stream is on the start element; reading the element text below moves it
        // on to the end element.
        const auto a = m_xml.attributes();
        o.name = a.value(QLatin1String("name")).toString();
        o.x = number(a, "x", 0);
        o.y = number(a, "y", 0);
        o.width = number(a, "width", o.width, -2000, 2000);
        o.height = number(a, "height", o.height, -2000, 2000);
        // hasAttribute tells missing from empty: a missing font keeps the default family, an empty
        // one is stored as empty.
        if (a.hasAttribute(QLatin1String("font")))
            o.fontFamily = a.value(QLatin1String("font")).toString();
        o.fontSize = number(a, "size", o.fontSize, 1, 200);
        o.bold = flag(a, "bold", false);
        o.italic = flag(a, "italic", false);
        o.underline = flag(a, "underline", false);
        o.wordWrap = flag(a, "wrap", false);
        const auto h = a.value(QLatin1String("halign"));
        // In the last case fail throws, so the value behind the comma is not reached and merely
        // gives the expression its type.
        o.hAlign = h == QLatin1String("center") ? HAlign::Center
                 : h == QLatin1String("right")  ? HAlign::Right
                 : h.isEmpty() || h == QLatin1String("left") ? HAlign::Left
                                                             : (fail(QStringLiteral("对齐[%1]无效").arg(h)), HAlign::Left);
        const auto v = a.value(QLatin1String("valign"));
        o.vAlign = v == QLatin1String("top")    ? VAlign::Top
                 : v == QLatin1String("bottom") ? VAlign::Bottom
                 : v.isEmpty() || v == QLatin1String("center") ? VAlign::Center
                                                               : (fail(QStringLiteral("对齐[%1]无效").arg(v)), VAlign::Center);
        if (a.hasAttribute(QLatin1String("color"))) {
            o.color = QColor::fromString(a.value(QLatin1String("color")));
            if (!o.color.isValid())
                fail(QStringLiteral("颜色[%1]无效").arg(a.value(QLatin1String("color"))));
        }
        // frameFromText does not know its place in the file, so its message goes through fail to
        // gain the line number.
        try {
            o.frameSides = frameFromText(a.value(QLatin1String("frame")).toString());
        } catch (const TemplateError& e) {
            fail(e.message());
        }
        o.lineWidth = number(a, "line-width", o.lineWidth, 0, 20);
        if (a.hasAttribute(QLatin1String("symbology")))
            o.symbology = a.value(QLatin1String("symbology")).toString().toLower();
        // On by default, unlike the other flags; toXml writes the attribute when it is off.
        o.showBarcodeText = flag(a, "show-text", true);
        // A picture keeps its text in an attribute because the element content is the image itself
        // in base64.
        if (o.type == ObjectType::Picture) {
            o.text = a.value(QLatin1String("source")).toString();
            const QString data = m_xml.readElementText().trimmed();
            if (!data.isEmpty()) {
                // With this option a character outside the base64 alphabet fails the load; by
                // default Qt skips it and would return damaged image data.
                const auto r = QByteArray::fromBase64Encoding(data.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
                if (!r)
                    fail(QStringLiteral("图片数据无效"));
                o.imageData = *r;
            }
        } else if (o.type == ObjectType::Text || o.type == ObjectType::Barcode) {
            // Not trimmed, since blanks at either end belong to the text. A child element inside
            // it raises an XML error, which read reports.
            o.text = m_xml.readElementText();
        } else {
            m_xml.skipCurrentElement();
        }
        return o;
    }

    QXmlStreamReader m_xml;
};

} // namespace

bool isTemplateFileName(const QString& fileName)
{
    return fileName.endsWith(QLatin1String(TemplateExtension), Qt::CaseInsensitive);
}

QString bandTypeName(BandType type)
{
    for (const auto& b : BandNames)
        if (b.type == type)
            return QLatin1String(b.name);
    return {};
}

// Ignores case, and leaves *type untouched when it returns false.
bool bandTypeFromName(const QString& name, BandType* type)
{
    for (const auto& b : BandNames)
        if (name.compare(QLatin1String(b.name), Qt::CaseInsensitive) == 0) {
            *type = b.type;
            return true;
        }
    return false;
}

QString bandTypeCaption(BandType type)
{
    for (const auto& b : BandNames)
        if (b.type == type)
            return QString::fromUtf8(b.caption);
    return {};
}

QString objectTypeName(ObjectType type)
{
    for (const auto& o : ObjectNames)
        if (o.type == type)
            return QLatin1String(o.name);
    return {};
}

bool objectTypeFromName(const QString& name, ObjectType* type)
{
    for (const auto& o : ObjectNames)
        if (name == QLatin1String(o.name)) {
            *type = o.type;
            return true;
        }
    return false;
}

// Sets name and size together and takes the table's spelling, so a4 is stored as A4. An unknown
// name changes nothing.
bool PageSetup::setPaper(const QString& name)
{
    for (const auto& p : Papers)
        if (name.compare(QLatin1String(p.name), Qt::CaseInsensitive) == 0) {
            paper = QLatin1String(p.name);
            width = p.width;
            height = p.height;
            return true;
        }
    return false;
}

// Goes through setPaper so that name and size stay in step: code 9 gives A4 with 210 by 297.
bool PageSetup::setPaperCode(int code)
{
    for (const auto& p : Papers)
        if (p.code == code)
            return setPaper(QLatin1String(p.name));
    return false;
}

ReportTemplate ReportTemplate::fromXml(const QByteArray& xml)
{
    ReportTemplate t = Reader(xml).read();
    // Checking here reports a faulty expression when the template is loaded and not first when it
    // is printed.
    t.validate();
    return t;
}

QByteArray ReportTemplate::toXml() const
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(2);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("template"));
    w.writeAttribute(QStringLiteral("version"), QStringLiteral("1"));
    if (!title.isEmpty())
        w.writeAttribute(QStringLiteral("title"), title);

    w.writeStartElement(QStringLiteral("page"));
    w.writeAttribute(QStringLiteral("paper"), page.paper);
    // Written even for a known paper name, because readPage lets these values override the table;
    // a changed size thus survives a reload.
    w.writeAttribute(QStringLiteral("width"), num(page.width));
    w.writeAttribute(QStringLiteral("height"), num(page.height));
    w.writeAttribute(QStringLiteral("orientation"), page.landscape ? QStringLiteral("landscape") : QStringLiteral("portrait"));
    w.writeAttribute(QStringLiteral("left"), num(page.leftMargin));
    w.writeAttribute(QStringLiteral("top"), num(page.topMargin));
    w.writeAttribute(QStringLiteral("right"), num(page.rightMargin));
    w.writeAttribute(QStringLiteral("bottom"), num(page.bottomMargin));
    w.writeEndElement();

    // Supplies the defaults to compare with; readObject starts from the same ones when an
    // attribute is missing.
    const ReportObject def;
    for (const Band& b : bands) {
        w.writeStartElement(QStringLiteral("band"));
        w.writeAttribute(QStringLiteral("type"), bandTypeName(b.type));
        w.writeAttribute(QStringLiteral("height"), num(b.height));
        if (!b.dataSet.isEmpty())
            w.writeAttribute(QStringLiteral("dataset"), b.dataSet);
        if (!b.condition.isEmpty())
            w.writeAttribute(QStringLiteral("condition"), b.condition);
        for (const ReportObject& o : b.objects) {
            w.writeStartElement(objectTypeName(o.type));
            if (!o.name.isEmpty())
                w.writeAttribute(QStringLiteral("name"), o.name);
            w.writeAttribute(QStringLiteral("x"), num(o.x));
            w.writeAttribute(QStringLiteral("y"), num(o.y));
            w.writeAttribute(QStringLiteral("width"), num(o.width));
            w.writeAttribute(QStringLiteral("height"), num(o.height));
            // Font, style and alignment are written for these two types; for the others they read
            // back as defaults.
            const bool textual = o.type == ObjectType::Text || o.type == ObjectType::Barcode;
            if (textual) {
                w.writeAttribute(QStringLiteral("font"), o.fontFamily);
                w.writeAttribute(QStringLiteral("size"), num(o.fontSize));
                if (o.bold)
                    w.writeAttribute(QStringLiteral("bold"), QStringLiteral("1"));
                if (o.italic)
                    w.writeAttribute(QStringLiteral("italic"), QStringLiteral("1"));
                if (o.underline)
                    w.writeAttribute(QStringLiteral("underline"), QStringLiteral("1"));
                if (o.wordWrap)
                    w.writeAttribute(QStringLiteral("wrap"), QStringLiteral("1"));
                if (o.hAlign != HAlign::Left)
                    w.writeAttribute(QStringLiteral("halign"), QLatin1String(hAlignName(o.hAlign)));
                if (o.vAlign != VAlign::Center)
                    w.writeAttribute(QStringLiteral("valign"), QLatin1String(vAlignName(o.vAlign)));
            }
            // The ARGB form keeps the alpha channel, which the default form of name() drops.
            if (o.color != def.color)
                w.writeAttribute(QStringLiteral("color"), o.color.name(QColor::HexArgb));
            if (o.frameSides)
                w.writeAttribute(QStringLiteral("frame"), frameText(o.frameSides));
            if (o.lineWidth != def.lineWidth)
                w.writeAttribute(QStringLiteral("line-width"), num(o.lineWidth));
            if (o.type == ObjectType::Barcode) {
                w.writeAttribute(QStringLiteral("symbology"), o.symbology);
                if (!o.showBarcodeText)
                    w.writeAttribute(QStringLiteral("show-text"), QStringLiteral("0"));
            }
            if (o.type == ObjectType::Picture) {
                if (!o.text.isEmpty())
                    w.writeAttribute(QStringLiteral("source"), o.text);
                if (!o.imageData.isEmpty())
                    w.writeCharacters(QString::fromLatin1(o.imageData.toBase64()));
            } else if (textual) {
                w.writeCharacters(o.text);
            }
            w.writeEndElement();
        }
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

ReportTemplate ReportTemplate::load(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw TemplateError(QStringLiteral("无法打开打印模板%1：%2").arg(path, fileFailureText(f)));
    const QByteArray bytes = f.readAll();
    try {
        // fromStoredBytes hands plain XML through, so a file in either form can be loaded.
        return fromXml(fromStoredBytes(bytes));
    } catch (const TemplateError& e) {
        throw TemplateError(QFileInfo(path).fileName() + QStringLiteral("：") + e.message());
    }
}

void ReportTemplate::save(const QString& path) const
{
    // Runs before the disk is touched, so an invalid template cannot replace the existing file.
    validate();
    QDir().mkpath(QFileInfo(path).absolutePath());
    try {
        writeFileSafely(path, toXml());
    } catch (const SafeWriteError& e) {
        throw TemplateError(QStringLiteral("无法保存打印模板%1：%2").arg(path, e.reason()));
    }
}

// The parse results are thrown away; what matters is whether the parser throws. The first problem
// found ends the check.
void ReportTemplate::validate() const
{
    for (const Band& b : bands) {
        const QString where = bandTypeCaption(b.type);
        if (b.type == BandType::MasterData && !b.dataSet.isEmpty()) {
            try {
                // The name is tried as the front part of a field reference: BILL is parsed as
                // BILL.X.
                parseExpression(b.dataSet + QStringLiteral(".X"));
            } catch (const ExpressionError&) {
                throw TemplateError(QStringLiteral("%1的数据集名称[%2]无效").arg(where, b.dataSet));
            }
        }
        try {
            parseTemplateText(b.condition);
        } catch (const ExpressionError& e) {
            throw TemplateError(QStringLiteral("%1的分组条件：%2").arg(where, e.message()));
        }
        for (const ReportObject& o : b.objects) {
            // Lines and frames have no text to parse. For a picture, text holds the source
            // attribute.
            if (o.type != ObjectType::Text && o.type != ObjectType::Barcode && o.type != ObjectType::Picture)
                continue;
            try {
                parseTemplateText(o.text);
            } catch (const ExpressionError& e) {
                const QString name = o.name.isEmpty() ? objectTypeName(o.type) : o.name;
                throw TemplateError(QStringLiteral("%1的对象%2：%3").arg(where, name, e.message()));
            }
        }
    }
}

// Gives the first band of the type, or nullptr. The pointer leads into bands, so adding or
// removing bands may make it invalid.
const Band* ReportTemplate::band(BandType type) const
{
    for (const Band& b : bands)
        if (b.type == type)
            return &b;
    return nullptr;
}

Band* ReportTemplate::band(BandType type)
{
    for (Band& b : bands)
        if (b.type == type)
            return &b;
    return nullptr;
}

// An XML document cannot begin with these bytes, so this one test separates the two forms.
bool isCompressedTemplate(const QByteArray& bytes)
{
    return bytes.startsWith(QByteArray(StoredMagic, StoredMagicSize));
}

// The layout is 6 mark bytes, 8 bytes of original length and the zlib stream from offset 14. Files
// with other names and data already compressed come back unchanged, so a second call does not wrap
// twice.
QByteArray toStoredBytes(const QByteArray& fileBytes, const QString& fileName)
{
    if (!isTemplateFileName(fileName) || isCompressedTemplate(fileBytes))
        return fileBytes;
    // compressBound gives the worst case, so the output has room enough. size goes in as the room
    // available and comes back as the bytes used, hence the resize at the end.
    uLongf size = compressBound(uLong(fileBytes.size()));
    QByteArray out(StoredMagicSize + 8 + qsizetype(size), Qt::Uninitialized);
    memcpy(out.data(), StoredMagic, StoredMagicSize);
    const quint64 length = quint64(fileBytes.size());
    // The high byte comes first: 1000 is 3E8 in hex and gives six zero bytes, then 03 and E8.
    for (int i = 0; i < 8; ++i)
        out[StoredMagicSize + i] = char((length >> (8 * (7 - i))) & 0xff);
    const int rc = compress2(reinterpret_cast<Bytef*>(out.data() + StoredMagicSize + 8), &size,
                             reinterpret_cast<const Bytef*>(fileBytes.constData()), uLong(fileBytes.size()),
                             Z_BEST_COMPRESSION);
    if (rc != Z_OK)
        throw TemplateError(QStringLiteral("压缩打印模板失败"));
    out.resize(StoredMagicSize + 8 + qsizetype(size));
    return out;
}

QByteArray fromStoredBytes(const QByteArray& stored)
{
    if (!isCompressedTemplate(stored))
        return stored;
    // With fewer than 14 bytes the loop below would read past the end.
    if (stored.size() < StoredMagicSize + 8)
        throw TemplateError(QStringLiteral("打印模板数据已损坏"));
    quint64 length = 0;
    for (int i = 0; i < 8; ++i)
        length = (length << 8) | quint8(stored[StoredMagicSize + i]);
    // The length comes from the data and decides the next allocation, so it is capped at 256 MiB
    // first.
    if (length > 256ull * 1024 * 1024)
        throw TemplateError(QStringLiteral("打印模板数据已损坏"));
    QByteArray out(qsizetype(length), Qt::Uninitialized);
    uLongf size = uLongf(length);
    const int rc = uncompress(reinterpret_cast<Bytef*>(out.data()), &size,
                              reinterpret_cast<const Bytef*>(stored.constData() + StoredMagicSize + 8),
                              uLong(stored.size() - StoredMagicSize - 8));
    // Both tests are needed: a stream that unpacks to more than the stated length fails in
    // uncompress, while a shorter one succeeds with a smaller size.
    if (rc != Z_OK || size != length)
        throw TemplateError(QStringLiteral("打印模板数据已损坏"));
    return out;
}

} // namespace lc::print
