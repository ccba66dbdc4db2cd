/*
 * Turns a data source into a printable framed table in two steps that must agree. tableTemplate()
 * measures the visible columns, lays out the bands and refers to cells by position, as [TABLE.C1].
 * tableJob() builds that template, then registers a ColumnSource that maps each position back to
 * the real field, and supplies the title, header and footer as variables. Both steps get their
 * columns from columnsOf(), so its order and its choice of fields are what tie a printed column to
 * its data.
 */
#include "print/TablePrint.h"

namespace lc::print {

namespace {

// Shared by the data band, the cell expressions and the job's data source; the three must match
// for rows to be found.
const QString TableSet = QStringLiteral("TABLE");

// The visible fields of a source under plain names (C1, C2, ...), so that
// any field name (a grid's Chinese column title) can stand in a template.
class ColumnSource final : public DataSource {
public:
    ColumnSource(std::shared_ptr<DataSource> source, QStringList fields)
        : m_source(std::move(source)), m_fields(std::move(fields))
    {
        for (int i = 0; i < m_fields.size(); ++i)
            m_names.append(QStringLiteral("C%1").arg(i + 1));
    }
    int rowCount() const override { return m_source->rowCount(); }
    QStringList fieldNames() const override { return m_names; }
    QVariant value(int row, const QString& field) const override { return m_source->value(row, original(field)); }
    QString displayText(int row, const QString& field) const override
    {
        return m_source->displayText(row, original(field));
    }
    int currentRow() const override { return m_source->currentRow(); }
    // The row position lives in the wrapped source, so moving it here also moves it for whoever
    // else holds that source, including the job's ORIGINAL set.
    void setCurrentRow(int row) override { m_source->setCurrentRow(row); }
    int scale(const QString& field) const override { return m_source->scale(original(field)); }

private:
    // Maps a plain name to the real field by position: "c2" is upper-cased to "C2", found at index
    // 1 and gives m_fields[1]. An unknown name gives an empty string, which is passed on to the
    // source as the field.
    QString original(const QString& name) const
    {
        const int i = m_names.indexOf(name.toUpper());
        return i < 0 ? QString() : m_fields[i];
    }
    std::shared_ptr<DataSource> m_source;
    QStringList m_fields;
    QStringList m_names;
};

HAlign alignmentOf(int code)
{
    return code == 0 ? HAlign::Left : code == 1 ? HAlign::Center : HAlign::Right;
}

// Width of a text in half-width characters (CJK counts two).
int textWidth(const QString& text)
{
    int w = 0;
    for (QChar c : text)
        w += c.unicode() >= 0x2E80 ? 2 : 1;
    return w;
}

struct Column {
    QString field;
    QString label;
    bool numeric = false;
    double weight = 4;
};

// Collects the visible fields in source order. A positive display width wins; otherwise the widest
// of the label and the first 200 rows counts, which bounds the work on large sets.
QList<Column> columnsOf(const DataSource& source)
{
    QList<Column> columns;
    const QStringList names = source.fieldNames();
    const int sample = qMin(source.rowCount(), 200);
    for (int i = 0; i < names.size(); ++i) {
        if (!source.isVisible(names[i]))
            continue;
        Column c;
        c.field = names[i];
        // The label is looked up by the index among all fields, hidden ones included, not by the
        // position in the result.
        c.label = source.fieldLabel(i);
        c.numeric = source.isNumeric(names[i]);
        int w = source.displayWidth(names[i]);
        if (w <= 0) {
            w = textWidth(c.label);
            for (int r = 0; r < sample; ++r)
                w = qMax(w, textWidth(source.displayText(r, names[i])));
        }
        // The limits keep a narrow column readable and stop one long text from taking the whole
        // page: 2 becomes 4, 90 becomes 40.
        c.weight = qBound(4, w, 40);
        columns.append(c);
    }
    return columns;
}

} // namespace

ReportTemplate tableTemplate(const DataSource& source, const TableOptions& options)
{
    ReportTemplate t;
    t.title = options.title;
    if (!t.page.setPaperCode(options.paperSize))
        t.page.setPaper(QStringLiteral("A4"));
    t.page.landscape = options.landscape;
    t.page.leftMargin = t.page.rightMargin = 12;
    t.page.topMargin = t.page.bottomMargin = 12;
    // pageWidth() depends on the paper and on landscape, so both are set before this. Portrait A4
    // gives 210 - 12 - 12 = 186 mm.
    const double width = t.page.pageWidth() - t.page.leftMargin - t.page.rightMargin;

    Band title;
    title.type = BandType::Title;
    title.height = 13;
    ReportObject titleText;
    titleText.name = QStringLiteral("Title");
    titleText.width = width;
    titleText.height = 11;
    titleText.text = QStringLiteral("[TITLE]");
    titleText.fontFamily = QStringLiteral("黑体");
    titleText.fontSize = 16;
    titleText.bold = true;
    titleText.hAlign = alignmentOf(options.titleAlignment);
    title.objects.append(titleText);
    t.bands.append(title);

    if (!options.pageHeader.isEmpty()) {
        Band header;
        header.type = BandType::PageHeader;
        header.height = 7;
        ReportObject text;
        text.name = QStringLiteral("PageHeader");
        text.width = width;
        text.height = 6;
        text.text = QStringLiteral("[PAGEHEADER]");
        text.fontFamily = QStringLiteral("宋体");
        text.hAlign = alignmentOf(options.headerAlignment);
        header.objects.append(text);
        t.bands.append(header);
    }

    const QList<Column> columns = columnsOf(source);
    double total = 0;
    for (const Column& c : columns)
        total += c.weight;
    // Millimetres per weight unit, so the columns fill the width exactly: weights 10, 20 and 32 on
    // 186 mm give k = 3 and widths 30, 60 and 96. With no visible column it stays 0 instead of
    // dividing by zero.
    const double k = total > 0 ? width / total : 0;
    const double rowHeight = 6.5;
    Band head, data;
    head.type = BandType::ColumnHeader;
    head.height = rowHeight + 0.5;
    data.type = BandType::MasterData;
    data.dataSet = TableSet;
    data.height = rowHeight;
    double x = 0;
    for (int i = 0; i < columns.size(); ++i) {
        const Column& c = columns[i];
        ReportObject h;
        h.name = QStringLiteral("Title%1").arg(i + 1);
        h.x = x;
        h.width = c.weight * k;
        h.height = head.height;
        // Object text may contain [expressions], so brackets in a label are doubled: "Price [net]"
        // becomes "Price [[net]]".
        h.text = QString(c.label).replace(u'[', QLatin1String("[[")).replace(u']', QLatin1String("]]"));
        h.bold = true;
        h.fontSize = 9;
        h.hAlign = HAlign::Center;
        h.frameSides = FrameAll;
        head.objects.append(h);
        // The cell starts as a copy of its heading, so position, width, font size and frame line
        // up; only what differs is set below.
        ReportObject d = h;
        d.name = QStringLiteral("Field%1").arg(i + 1);
        d.height = rowHeight;
        d.text = QStringLiteral("[%1.C%2]").arg(TableSet).arg(i + 1);
        d.bold = false;
        d.hAlign = c.numeric ? HAlign::Right : HAlign::Left;
        data.objects.append(d);
        x += h.width;
    }
    t.bands.append(head);
    t.bands.append(data);

    Band footer;
    footer.type = BandType::PageFooter;
    footer.height = 8;
    ReportObject text;
    text.name = QStringLiteral("PageFooter");
    text.y = 2;
    text.width = width;
    text.height = 6;
    text.fontSize = 9;
    text.text = options.pageFooter.isEmpty() ? QStringLiteral("第[PAGE#]页") : QStringLiteral("[PAGEFOOTER]    第[PAGE#]页");
    text.hAlign = HAlign::Center;
    footer.objects.append(text);
    t.bands.append(footer);
    return t;
}

// The source must not be null, and its visible fields must not change between the two columnsOf()
// passes, or C1, C2 and so on would point at other fields than the headings show.
std::unique_ptr<PrintJob> tableJob(std::shared_ptr<DataSource> source, const TableOptions& options)
{
    const ReportTemplate t = tableTemplate(*source, options);
    QStringList fields;
    for (const Column& c : columnsOf(*source))
        fields.append(c.field);
    auto job = std::make_unique<PrintJob>(t);
    job->addDataSource(TableSet, std::make_shared<ColumnSource>(source, fields));
    job->addDataSource(QStringLiteral("ORIGINAL"), source); // keeps the source alive with the job
    job->setVariable(QStringLiteral("TITLE"), options.title);
    job->setVariable(QStringLiteral("PAGEHEADER"), options.pageHeader);
    job->setVariable(QStringLiteral("PAGEFOOTER"), options.pageFooter);
    return job;
}

} // namespace lc::print
