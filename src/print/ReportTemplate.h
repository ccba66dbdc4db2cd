#pragma once

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QString>

#include <stdexcept>

namespace lc::print {

// A template that cannot be read, holds a bad expression, or cannot be
// written. message() names the object and the fault.
class TemplateError : public std::runtime_error {
public:
    explicit TemplateError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// The file extension of our templates (data/Print/README.md describes the
// format). It stands wherever a bill or report format is told apart from a
// receipt format by its extension.
inline constexpr char TemplateExtension[] = ".lct";
inline constexpr char TemplateSuffix[] = "lct";
// True when the file name ends with the template extension (any case).
bool isTemplateFileName(const QString& fileName);

// Where a band is printed. Order of a printout: Title (first page), then on
// every page PageHeader and ColumnHeader, the MasterData rows (GroupHeader
// and GroupFooter around groups), MasterFooter after the last row, Summary at
// the end, PageFooter at the bottom of every page.
enum class BandType {
    Title,
    PageHeader,
    ColumnHeader,
    MasterData,
    GroupHeader,
    GroupFooter,
    MasterFooter,
    PageFooter,
    Summary,
};
QString bandTypeName(BandType type);
// nullopt-like: false when the name is unknown.
bool bandTypeFromName(const QString& name, BandType* type);
QString bandTypeCaption(BandType type); // the editor's Chinese caption

enum class ObjectType { Text, Line, Frame, Picture, Barcode };
QString objectTypeName(ObjectType type);
bool objectTypeFromName(const QString& name, ObjectType* type);

// Frame sides of text, picture and barcode objects.
enum FrameSide { FrameNone = 0, FrameLeft = 1, FrameTop = 2, FrameRight = 4, FrameBottom = 8, FrameAll = 15 };

enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Center, Bottom };

// One object on a band. Positions and sizes are millimetres from the band's
// top left corner; font sizes are points.
struct ReportObject {
    ObjectType type = ObjectType::Text;
    QString name;
    double x = 0, y = 0, width = 30, height = 6;

    // Text: literal text with [expressions]; Barcode: the data to encode;
    // Picture: an expression giving image bytes (a binary field), or empty
    // when `imageData` holds the picture.
    QString text;
    QString fontFamily = QStringLiteral("宋体");
    double fontSize = 10;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    HAlign hAlign = HAlign::Left;
    VAlign vAlign = VAlign::Center;
    bool wordWrap = false;
    QColor color = Qt::black;

    int frameSides = FrameNone;
    double lineWidth = 0.2; // frame and line width in mm

    QByteArray imageData;                  // Picture: PNG or JPEG bytes
    QString symbology = QStringLiteral("code128"); // Barcode: code128, code39, ean13, ean8, qrcode, auto
    bool showBarcodeText = true;

    bool operator==(const ReportObject&) const = default;
};

struct Band {
    BandType type = BandType::MasterData;
    double height = 8;
    // MasterData: the data set whose rows it prints (default "SQL_MX").
    QString dataSet;
    // GroupHeader: the expression whose change starts a new group.
    QString condition;
    QList<ReportObject> objects;

    bool operator==(const Band&) const = default;
};

struct PageSetup {
    QString paper = QStringLiteral("A4"); // A4, A3, A5, B5, Letter or Custom
    double width = 210;                   // of the portrait sheet, mm
    double height = 297;
    bool landscape = false;
    double leftMargin = 10, topMargin = 10, rightMargin = 10, bottomMargin = 10;

    double pageWidth() const { return landscape ? height : width; }
    double pageHeight() const { return landscape ? width : height; }
    // Sets paper and size from a paper name (unknown names leave both).
    bool setPaper(const QString& name);
    // Windows paper codes as callers pass them: 9 A4, 8 A3, 11 A5, 13 B5, 1 Letter.
    bool setPaperCode(int code);

    bool operator==(const PageSetup&) const = default;
};

// A print template: page settings, bands and their objects. Data only:
// nothing in a template is ever run; expressions name data-set fields and
// variables (see Expression.h).
class ReportTemplate {
public:
    QString title;  // shown in the editor and the preview's caption
    PageSetup page;
    QList<Band> bands;

    // Reads the XML form; every expression is checked (validate()). Throws
    // TemplateError.
    static ReportTemplate fromXml(const QByteArray& xml);
    QByteArray toXml() const;

    // A file holds the XML form, or the compressed stored form (both are read).
    static ReportTemplate load(const QString& path);
    void save(const QString& path) const;

    // Parses every expression of every object; throws TemplateError naming
    // the band and object of the first bad one.
    void validate() const;

    // The first band of a type, or nullptr.
    const Band* band(BandType type) const;
    Band* band(BandType type);

    bool operator==(const ReportTemplate&) const = default;
};

// The form a template file takes inside GG_PZ.FileData / GG_BB.FileData: our
// templates are compressed (zlib, behind a short header), any other file
// (a receipt format) is kept as it is.
QByteArray toStoredBytes(const QByteArray& fileBytes, const QString& fileName);
// The file bytes back from the stored form (stored bytes without our header
// are returned unchanged). Throws TemplateError on damaged compressed data.
QByteArray fromStoredBytes(const QByteArray& stored);
bool isCompressedTemplate(const QByteArray& bytes);

} // namespace lc::print
