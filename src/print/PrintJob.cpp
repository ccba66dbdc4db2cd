/*
 * Turns a report template and its data sources into pages and paints them. Layout places bands in
 * millimetres and keeps only positions and row numbers; texts are evaluated when a page is
 * painted, because the page count and the rows of each page are known only then. ensureLayout()
 * builds the pages on first need, and adding a source or changing the row settings drops them.
 * paintPage() serves both the image and the paged device output. Layout and painting move the
 * master source's current row and put a valid one back when they finish normally.
 */
#include "print/PrintJob.h"

#include "core/Decimal.h"
#include "core/RecordSet.h"
#include "platform/SafeWrite.h"
#include "print/Expression.h"
#include "print/PrintPaint.h"

#include <QBuffer>
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QTime>

namespace lc::print {

// One band at its place on a page. band is an index into the template's bands. Group headers and
// footers carry a row too: the first row of the group for a header, the last for a footer. A row
// of -1 marks a band tied to no row, and paintPage() then lends it the last detail row.
struct PrintJob::Placed {
    int band = -1;
    double y = 0;      // mm from the sheet's top edge
    int row = -1;      // master row printed by a MasterData band
    int rowPos = -1;   // its position among the printed rows
    int groupFirst = -1, groupLast = -1; // positions of a group footer's rows
};

struct PrintJob::Page {
    QList<Placed> items; // in drawing order; the page footer last
    QList<int> rows;     // master rows on the page
};

// What an expression may depend on while it is evaluated. During layout page and totalPages stay 0
// and page_ stays null, as neither is known yet, so a group condition using PAGE# sees 0.
struct PrintJob::Eval {
    int page = 0;
    int totalPages = 0;
    int row = -1;
    int rowPos = -1;
    BandType band = BandType::Title;
    // Gives page totals their rows, and master fields a first row when the band has none.
    const Page* page_ = nullptr;
    int groupFirst = -1, groupLast = -1;

    PrintContext context() const { return {page, totalPages, row, band}; }
};

namespace {

constexpr double MmPerInch = 25.4;
const QString DefaultMasterSet = QStringLiteral("SQL_MX");

} // namespace

PrintJob::PrintJob(ReportTemplate tpl) : m_tpl(std::move(tpl))
{
    // Checks the member, since tpl has been moved from by now. Layout and drawing work on the
    // template after this point.
    m_tpl.validate();
}

// Defined here because Page is a complete type only in this file, and destroying the stored pages
// needs that.
PrintJob::~PrintJob() = default;

void PrintJob::addDataSource(const QString& name, DataSource* source)
{
    // Trimmed and upper-cased just as dataSource() does it, so the lookup ignores case and outer
    // blanks. A second source of the same name replaces the first. The job does not own a plain
    // pointer: the caller must keep the source alive while the job uses it.
    m_sources.insert(name.trimmed().toUpper(), source);
    m_pages.reset();
}

void PrintJob::addDataSource(const QString& name, std::shared_ptr<DataSource> source)
{
    // Holds the source for the job, since m_sources stores bare pointers only.
    m_owned.append(source);
    addDataSource(name, source.get());
}

void PrintJob::addRecordSet(const QString& name, RecordSet& set)
{
    addDataSource(name, std::make_shared<RecordSetSource>(set));
}

DataSource* PrintJob::dataSource(const QString& name) const
{
    return m_sources.value(name.trimmed().toUpper());
}

namespace {

// Template expressions name variables in ASCII only: the report windows'
// variables named by their captions are found under these names too.
const QHash<QString, QString>& plainVariableNames()
{
    // Two captions, 名称 and 汇总方式, share the plain name HZFS; if both are set, the later call
    // decides its value.
    static const QHash<QString, QString> names = {
        {QStringLiteral("起始日期"), QStringLiteral("QSRQ")}, {QStringLiteral("截止日期"), QStringLiteral("JZRQ")},
        {QStringLiteral("仓库"), QStringLiteral("CK")},       {QStringLiteral("调出仓库"), QStringLiteral("DCCK")},
        {QStringLiteral("调入仓库"), QStringLiteral("DRCK")}, {QStringLiteral("名称"), QStringLiteral("HZFS")},
        {QStringLiteral("汇总方式"), QStringLiteral("HZFS")}, {QStringLiteral("会计科目"), QStringLiteral("KJKM")},
        {QStringLiteral("编制单位"), QStringLiteral("BZDW")}, {QStringLiteral("单据类型"), QStringLiteral("DJLX")},
        {QStringLiteral("结算方式"), QStringLiteral("JSFS")}, {QStringLiteral("经办人"), QStringLiteral("JBR")},
        {QStringLiteral("制单人"), QStringLiteral("ZDR")},     {QStringLiteral("审核人"), QStringLiteral("SHR")},
        {QStringLiteral("库存合计"), QStringLiteral("KCHJ")}, {QStringLiteral("批发合计"), QStringLiteral("PFHJ")},
        {QStringLiteral("零售合计"), QStringLiteral("LSHJ")}, {QStringLiteral("会员合计"), QStringLiteral("HYHJ")},
    };
    return names;
}

} // namespace

void PrintJob::setVariable(const QString& name, const QString& value)
{
    const QString key = name.trimmed();
    m_variables.insert(key.toUpper(), value);
    // The value is stored under both names: setting 仓库 also sets CK. The table is searched with
    // the trimmed name before upper-casing.
    if (const auto plain = plainVariableNames().constFind(key); plain != plainVariableNames().constEnd())
        m_variables.insert(*plain, value);
}

void PrintJob::setRowsPerPage(int rows)
{
    // 0 means no limit by count, and negative input is treated the same. The page height limits
    // the rows in either case.
    m_rowsPerPage = qMax(0, rows);
    m_pages.reset();
}

void PrintJob::setCurrentRowOnly(bool only)
{
    m_currentRowOnly = only;
    m_pages.reset();
}

QString PrintJob::title() const
{
    return m_title.isEmpty() ? m_tpl.title : m_title;
}

QSizeF PrintJob::pageSizeMm() const
{
    return {m_tpl.page.pageWidth(), m_tpl.page.pageHeight()};
}

DataSource* PrintJob::masterSource() const
{
    const Band* master = m_tpl.band(BandType::MasterData);
    if (!master)
        return nullptr;
    // Null when the template has no master band or no source was added under the name, so callers
    // have to test the result.
    return dataSource(master->dataSet.isEmpty() ? DefaultMasterSet : master->dataSet);
}

int PrintJob::pageCount()
{
    ensureLayout();
    return int(m_pages->size());
}

void PrintJob::ensureLayout()
{
    if (!m_pages)
        layout();
}

// Runs down the sheet with y, asking room() for space before a band and place() to put it there.
// The pages are built in a local list and stored at the very end, so an exception on the way
// leaves no half-built layout behind.
void PrintJob::layout()
{
    auto pages = std::make_unique<QList<Page>>();
    const PageSetup& ps = m_tpl.page;
    const double top = ps.topMargin;
    const double bottom = ps.pageHeight() - ps.bottomMargin;

    // Finds the first band of a type, or -1. Further bands of that type are not laid out, except
    // group bands, which are collected below.
    auto indexOf = [&](BandType t) {
        for (int i = 0; i < m_tpl.bands.size(); ++i)
            if (m_tpl.bands[i].type == t)
                return i;
        return -1;
    };
    const int title = indexOf(BandType::Title), header = indexOf(BandType::PageHeader),
              columns = indexOf(BandType::ColumnHeader), master = indexOf(BandType::MasterData),
              masterFooter = indexOf(BandType::MasterFooter), footer = indexOf(BandType::PageFooter),
              summary = indexOf(BandType::Summary);
    // Headers and footers are paired by position: the second footer closes the second header's
    // groups. The first header is the outermost level.
    QList<int> groupHeaders, groupFooters;
    for (int i = 0; i < m_tpl.bands.size(); ++i) {
        if (m_tpl.bands[i].type == BandType::GroupHeader)
            groupHeaders.append(i);
        else if (m_tpl.bands[i].type == BandType::GroupFooter)
            groupFooters.append(i);
    }
    const double footerHeight = footer >= 0 ? m_tpl.bands[footer].height : 0;
    auto height = [&](int band) { return m_tpl.bands[band].height; };

    DataSource* src = masterSource();
    const int savedCurrent = src ? src->currentRow() : -1;
    m_masterRows.clear();
    if (src && master >= 0) {
        // The row is fixed when the layout is built, not when it is painted. A current row outside
        // the source gives no detail rows.
        if (m_currentRowOnly) {
            if (src->currentRow() >= 0 && src->currentRow() < src->rowCount())
                m_masterRows.append(src->currentRow());
        } else {
            for (int r = 0; r < src->rowCount(); ++r)
                m_masterRows.append(r);
        }
    }

    Page* cur = nullptr;
    double y = top;
    int rowsOnPage = 0;
    bool content = false; // anything but the headers on the page
    // Puts a band at y and moves y past it without testing for space, so the callers ask room()
    // first wherever a page break is allowed.
    auto place = [&](int band, Placed p) {
        p.band = band;
        p.y = y;
        cur->items.append(p);
        y += height(band);
    };
    auto startPage = [&](bool withColumns) {
        pages->append(Page{});
        // Taken anew for each page, because appending to the list may move its elements and leave
        // an older pointer dangling.
        cur = &pages->last();
        y = top;
        rowsOnPage = 0;
        content = false;
        if (pages->size() == 1 && title >= 0)
            place(title, {});
        if (header >= 0)
            place(header, {});
        if (withColumns && columns >= 0)
            place(columns, {});
    };
    auto finishPage = [&] {
        if (footer >= 0) {
            // The footer sits at a fixed height above the bottom margin, however little the page
            // holds.
            y = bottom - footerHeight;
            place(footer, {});
        }
    };
    auto room = [&](double h, bool inData) {
        // Breaks the page when the band would run into the footer. With bottom at 287 mm and a
        // footer of 8 mm the limit is 279, so a 5 mm band at y 275 would end at 280 and moves on.
        // The small tolerance absorbs rounding in the sums. On a page without content no break is
        // made, so a band taller than the page is placed once instead of leaving an empty page
        // before it.
        if (content && y + h > bottom - footerHeight + 1e-6) {
            finishPage();
            startPage(inData);
        }
        content = true;
    };

    startPage(false);
    if (master >= 0) {
        if (columns >= 0) {
            room(height(columns), false);
            place(columns, {});
            // Column headings alone do not count as content; otherwise a tall first row could move
            // on and leave a page with headings only.
            content = false;
        }
        const int levels = int(groupHeaders.size());
        QStringList keys(levels);
        QList<int> groupStart(levels, 0);
        auto closeGroups = [&](int fromLevel, int lastPos) {
            // Inner groups close before outer ones. A level without a footer is skipped. The
            // stored range holds positions in m_masterRows, not source row numbers.
            for (int level = levels - 1; level >= fromLevel; --level) {
                if (level < groupFooters.size()) {
                    room(height(groupFooters[level]), true);
                    Placed p;
                    p.groupFirst = groupStart[level];
                    p.groupLast = lastPos;
                    p.row = m_masterRows[lastPos];
                    p.rowPos = lastPos;
                    place(groupFooters[level], p);
                }
            }
        };
        for (int pos = 0; pos < m_masterRows.size(); ++pos) {
            const int row = m_masterRows[pos];
            // levels stands for "no group changed"; otherwise it becomes the outermost level whose
            // key differs.
            int changed = levels;
            QStringList newKeys;
            for (int level = 0; level < levels; ++level) {
                Eval e;
                e.row = row;
                e.rowPos = pos;
                e.band = BandType::GroupHeader;
                // The source must stand on the row before the condition is evaluated, so that
                // anything reading the current row, such as the callback, sees the right one.
                src->setCurrentRow(row);
                newKeys.append(evaluate(m_tpl.bands[groupHeaders[level]].condition, e));
                // One change reopens the levels inside it as well: going from keys A,1 to B,1
                // gives level 0, and both groups start anew although the inner key is equal. The
                // first position opens each level.
                if (changed == levels && (pos == 0 || newKeys[level] != keys[level]))
                    changed = level;
            }
            // Footers of the old groups come before the new headers and end at the previous
            // position, since the present row already belongs to the next group.
            if (pos > 0 && changed < levels)
                closeGroups(changed, pos - 1);
            for (int level = changed; level < levels; ++level) {
                groupStart[level] = pos;
                keys[level] = newKeys[level];
                room(height(groupHeaders[level]), true);
                Placed p;
                p.row = row;
                p.rowPos = pos;
                place(groupHeaders[level], p);
            }
            // Tested before the row is placed: with a limit of 10, positions 0 to 9 fill the first
            // page and position 10 starts the next.
            if (m_rowsPerPage > 0 && rowsOnPage >= m_rowsPerPage) {
                finishPage();
                startPage(true);
            }
            room(height(master), true);
            Placed p;
            p.row = row;
            p.rowPos = pos;
            place(master, p);
            // Must follow room(), which may have switched cur to a new page. Page totals are
            // computed from this list.
            cur->rows.append(row);
            ++rowsOnPage;
        }
        // No later row exists to close the last groups. With no rows at all, group footers are
        // left out while the master footer is still placed.
        if (!m_masterRows.isEmpty())
            closeGroups(0, int(m_masterRows.size()) - 1);
        if (masterFooter >= 0) {
            room(height(masterFooter), false);
            place(masterFooter, {});
        }
    }
    if (summary >= 0) {
        room(height(summary), false);
        place(summary, {});
    }
    finishPage();
    if (src && savedCurrent >= 0)
        src->setCurrentRow(savedCurrent);
    m_pages = std::move(pages);
}

// --- evaluation -------------------------------------------------------------------

QString PrintJob::evaluate(const QString& text, const Eval& ctx)
{
    // Text without "[" skips the parser, but the doubled bracket is still an escape: "a]]b" prints
    // as "a]b".
    if (!text.contains(u'['))
        return text.contains(QLatin1String("]]")) ? QString(text).replace(QLatin1String("]]"), QLatin1String("]")) : text;
    QString out;
    for (const TextPart& part : parseTemplateText(text))
        out += part.isExpression ? evaluate(part.expression, ctx) : part.literal;
    return out;
}

QVariant PrintJob::fieldValue(const QString& source, const QString& field, const Eval& ctx, bool* found)
{
    // The result is the row number to read, not the field's value; the caller fetches the value
    // itself. found tells whether the source has the field.
    DataSource* src = dataSource(source);
    *found = src && src->hasField(field);
    if (!*found)
        return {};
    int row;
    // For the master source the band's own row comes first, then the first row on the page, then
    // the current row. A title above the details thus shows the page's first row. Other sources
    // are read at their current row.
    if (src == masterSource()) {
        row = ctx.row;
        if (row < 0 && ctx.page_ && !ctx.page_->rows.isEmpty())
            row = ctx.page_->rows.first();
        if (row < 0)
            row = src->currentRow();
    } else {
        row = src->currentRow();
    }
    if (row < 0 && src->rowCount() > 0)
        row = 0;
    return QVariant::fromValue(row);
}

QString PrintJob::evaluate(const Expression& e, const Eval& ctx)
{
    // Sources are tried in a fixed order: data fields, page and line numbers, set variables, the
    // callback, and last the clock. Totals are answered by aggregate() alone. What nobody knows
    // prints as empty text.
    switch (e.kind) {
    case Expression::Field: {
        bool found = false;
        const QVariant rowVar = fieldValue(e.source, e.field, ctx, &found);
        // A hidden field returns at once, so the callback is not asked for it and cannot bring the
        // value back.
        if (found && m_hidden && m_hidden(e.source, e.field))
            return {};
        if (found) {
            DataSource* src = dataSource(e.source);
            const int row = rowVar.toInt();
            return e.format.isEmpty() ? src->displayText(row, e.field) : formatValue(src->value(row, e.field), e.format);
        }
        break; // the callback may know it (BM_WLDW."DH", SQL_MX."TZMC")
    }
    case Expression::Sum:
    case Expression::PageSum:
    case Expression::Count:
        return aggregate(e, ctx);
    case Expression::Variable:
        if (e.name == QLatin1String("PAGE#") || e.name == QLatin1String("PAGE"))
            return QString::number(ctx.page);
        if (e.name == QLatin1String("TOTALPAGES"))
            return QString::number(ctx.totalPages);
        if (e.name == QLatin1String("LINE#"))
            return ctx.rowPos >= 0 ? QString::number(ctx.rowPos + 1) : QString();
        if (m_variables.contains(e.name))
            return formatValue(m_variables.value(e.name), e.format);
        break;
    }
    if (m_callback) {
        if (const auto v = m_callback(e.callbackName(), ctx.context()))
            return formatValue(*v, e.format);
    }
    // Coming last lets a set variable or the callback replace DATE, TIME or NOW. The clock is read
    // at each evaluation, so a time can differ between pages.
    if (e.kind == Expression::Variable) {
        if (e.name == QLatin1String("DATE"))
            return QDate::currentDate().toString(e.format.isEmpty() ? QStringLiteral("yyyy-MM-dd") : e.format);
        if (e.name == QLatin1String("TIME"))
            return QTime::currentTime().toString(e.format.isEmpty() ? QStringLiteral("HH:mm:ss") : e.format);
        if (e.name == QLatin1String("NOW"))
            return QDateTime::currentDateTime().toString(e.format.isEmpty() ? QStringLiteral("yyyy-MM-dd HH:mm:ss")
                                                                             : e.format);
    }
    return {};
}

QString PrintJob::aggregate(const Expression& e, const Eval& ctx)
{
    DataSource* src = dataSource(e.source);
    // A count needs only the source; sums also need the field. The same goes for the hidden test
    // below.
    if (!src || (e.kind != Expression::Count && !src->hasField(e.field)))
        return {};
    if (e.kind != Expression::Count && m_hidden && m_hidden(e.source, e.field))
        return {};
    QList<int> rows;
    // Which rows count depends on the band. A page sum, and any total in a page footer, takes the
    // rows of the page. A group footer takes its group: positions 3 to 5 become mid(3, 3).
    // Elsewhere it is all printed rows, which in current-row mode means just one. Totals over
    // another source use all its rows.
    if (src == masterSource()) {
        const bool pageRows = e.kind == Expression::PageSum
                           || (ctx.band == BandType::PageFooter && e.kind != Expression::PageSum);
        if (pageRows && ctx.page_) {
            rows = ctx.page_->rows;
        } else if (ctx.band == BandType::GroupFooter && ctx.groupFirst >= 0 && e.kind != Expression::PageSum) {
            rows = m_masterRows.mid(ctx.groupFirst, ctx.groupLast - ctx.groupFirst + 1);
        } else {
            rows = m_masterRows;
        }
    } else {
        for (int r = 0; r < src->rowCount(); ++r)
            rows.append(r);
    }
    if (e.kind == Expression::Count)
        return QString::number(rows.size());
    Decimal total;
    // The result shows the most decimals found: with a field scale of 2, the values 1.125 and 2
    // print as 3.125. Null values and text that is no number are left out of the sum.
    int scale = qMax(0, src->scale(e.field)); // as many decimals as the field or its values
    for (int r : rows) {
        const QVariant v = src->value(r, e.field);
        if (!v.isValid() || v.isNull())
            continue;
        std::optional<Decimal> d;
        if (v.metaType() == QMetaType::fromType<Decimal>())
            d = v.value<Decimal>();
        else
            d = Decimal::tryParse(valueText(v));
        if (d) {
            total += *d;
            scale = qMax(scale, d->scale());
        }
    }
    return e.format.isEmpty() ? total.toString(scale) : formatValue(QVariant::fromValue(total), e.format);
}

// --- drawing ---------------------------------------------------------------------------

void PrintJob::paintPage(QPainter& painter, int page, double dpi)
{
    ensureLayout();
    // page counts from 0 here, while events and expressions get it counted from 1. A page out of
    // range draws nothing and raises no events.
    if (page < 0 || page >= m_pages->size())
        return;
    const Page& pg = (*m_pages)[page];
    const int total = int(m_pages->size());
    PageEvent ev;
    ev.page = page + 1;
    ev.totalPages = total;
    if (!pg.rows.isEmpty()) {
        ev.firstRow = pg.rows.first();
        ev.lastRow = pg.rows.last();
    }
    DataSource* src = masterSource();
    // Saved before the page event, so the restore at the end also undoes a move made by one of the
    // callbacks.
    const int saved = src ? src->currentRow() : -1;
    if (m_pageBegin)
        m_pageBegin(ev);
    // The last detail row drawn so far on this page. Bands without a row, such as the page footer,
    // are evaluated with it; before the first detail it is -1 and fieldValue() looks further.
    int lastRow = -1, lastPos = -1;
    for (const Placed& item : pg.items) {
        const Band& band = m_tpl.bands[item.band];
        Eval ctx;
        ctx.page = page + 1;
        ctx.totalPages = total;
        ctx.band = band.type;
        ctx.page_ = &pg;
        ctx.groupFirst = item.groupFirst;
        ctx.groupLast = item.groupLast;
        if (item.row >= 0) {
            ctx.row = item.row;
            ctx.rowPos = item.rowPos;
            if (src)
                src->setCurrentRow(item.row);
            if (band.type == BandType::MasterData) {
                lastRow = item.row;
                lastPos = item.rowPos;
                // Called before the band is drawn, with the source already on the row, so the
                // handler can prepare what the band's expressions ask for.
                if (m_row)
                    m_row(item.row, ctx.context());
            }
        } else {
            ctx.row = lastRow;
            ctx.rowPos = lastPos;
        }
        drawBand(painter, band, item.y, ctx, dpi);
    }
    if (m_pageEnd)
        m_pageEnd(ev);
    if (src && saved >= 0)
        src->setCurrentRow(saved);
}

void PrintJob::drawBand(QPainter& p, const Band& band, double top, const Eval& ctx, double dpi)
{
    for (const ReportObject& o : band.objects)
        drawObject(p, o, top, ctx, dpi);
}

void PrintJob::drawObject(QPainter& p, const ReportObject& o, double bandTop, const Eval& ctx, double dpi)
{
    // Device units per millimetre: at 600 dpi k is about 23.6, so 10 mm become 236 units. Object
    // positions are relative to the left margin and the band's top.
    const double k = dpi / MmPerInch;
    const double left = m_tpl.page.leftMargin;
    const QRectF rect((left + o.x) * k, (bandTop + o.y) * k, o.width * k, o.height * k);
    QPen pen(o.color);
    // At least half a device unit, so that a line width of 0 still gives a visible line.
    pen.setWidthF(qMax(o.lineWidth * k, 0.5));
    pen.setCapStyle(Qt::SquareCap);

    // Keeps the font, pen and clipping of one object from reaching the next.
    p.save();
    switch (o.type) {
    case ObjectType::Line:
        p.setPen(pen);
        p.drawLine(rect.topLeft(), rect.bottomRight());
        break;
    case ObjectType::Frame:
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawRect(rect.normalized());
        break;
    case ObjectType::Text: {
        const QString text = evaluate(o.text, ctx);
        p.setFont(templateFont(o.fontFamily, o.fontSize, o.bold, o.italic, o.underline));
        p.setPen(o.color);
        int flags = o.hAlign == HAlign::Center ? Qt::AlignHCenter : o.hAlign == HAlign::Right ? Qt::AlignRight : Qt::AlignLeft;
        flags |= o.vAlign == VAlign::Top ? Qt::AlignTop : o.vAlign == VAlign::Bottom ? Qt::AlignBottom : Qt::AlignVCenter;
        // Wrapping may break between any two characters, so a long text without blanks still stays
        // within the box's width.
        flags |= o.wordWrap ? Qt::TextWrapAnywhere : Qt::TextSingleLine;
        // 0.6 mm are kept free at the left and right: a 20 mm box leaves 18.8 mm for the text.
        const double pad = 0.6 * k;
        const QRectF inner = rect.adjusted(pad, 0, -pad, 0);
        if (!o.wordWrap) // a line too long for its box prints whole, smaller
            p.setFont(fittedFont(p.font(), text, inner.width(), p.device()));
        p.setClipRect(rect.adjusted(-pen.widthF(), -pen.widthF(), pen.widthF(), pen.widthF()));
        p.drawText(inner, flags, text);
        p.setClipping(false);
        break;
    }
    case ObjectType::Picture: {
        // The template's own image is the default. Only a text made of a single field expression
        // replaces it; once the field is found its bytes are used even when empty, and then
        // nothing is drawn.
        QByteArray bytes = o.imageData;
        if (!o.text.isEmpty()) {
            const auto parts = parseTemplateText(o.text);
            if (parts.size() == 1 && parts[0].isExpression && parts[0].expression.kind == Expression::Field) {
                bool found = false;
                const Expression& e = parts[0].expression;
                const QVariant row = fieldValue(e.source, e.field, ctx, &found);
                if (found)
                    bytes = dataSource(e.source)->value(row.toInt(), e.field).toByteArray();
            }
        }
        QImage img;
        if (!bytes.isEmpty() && img.loadFromData(bytes)) {
            // Scaled to fit without distortion and centred: a square image in a box of 200 by 100
            // units is drawn 100 by 100, with 50 units free on either side.
            const QSizeF s = img.size().scaled(rect.size().toSize(), Qt::KeepAspectRatio);
            const QRectF target(rect.center().x() - s.width() / 2, rect.center().y() - s.height() / 2, s.width(),
                                s.height());
            p.drawImage(target, img);
        }
        break;
    }
    case ObjectType::Barcode:
        drawBarcode(p, rect, o.symbology, evaluate(o.text, ctx), o.showBarcodeText,
                    templateFont(o.fontFamily, o.fontSize, o.bold), o.color);
        break;
    }
    // Sides are single bits, so they combine freely. They are drawn after the content and lie on
    // top of it.
    if (o.frameSides && o.type != ObjectType::Line && o.type != ObjectType::Frame) {
        p.setPen(pen);
        if (o.frameSides & FrameLeft)
            p.drawLine(rect.topLeft(), rect.bottomLeft());
        if (o.frameSides & FrameTop)
            p.drawLine(rect.topLeft(), rect.topRight());
        if (o.frameSides & FrameRight)
            p.drawLine(rect.topRight(), rect.bottomRight());
        if (o.frameSides & FrameBottom)
            p.drawLine(rect.bottomLeft(), rect.bottomRight());
    }
    p.restore();
}

QImage PrintJob::renderPage(int page, double dpi)
{
    const QSizeF mm = pageSizeMm();
    // A4 at 96 dpi, 210 by 297 mm, gives 794 by 1123 pixels.
    QImage img(qRound(mm.width() / MmPerInch * dpi), qRound(mm.height() / MmPerInch * dpi), QImage::Format_RGB32);
    // Set before the painter opens, so that fonts sized in points scale with the same resolution
    // as the millimetre positions.
    img.setDotsPerMeterX(qRound(dpi / 0.0254));
    img.setDotsPerMeterY(qRound(dpi / 0.0254));
    // A new QImage holds undefined pixels, so the paper has to be filled in first.
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    paintPage(p, page, dpi);
    return img;
}

void PrintJob::paintDocument(QPagedPaintDevice& device, double dpi, int copies)
{
    // dpi must be the device's own resolution, because the positions are computed from it and the
    // painter is not scaled.
    ensureLayout();
    QPainter p;
    if (!p.begin(&device))
        throw PrintError(QStringLiteral("无法开始打印"));
    bool first = true;
    for (int c = 0; c < qMax(1, copies); ++c) {
        for (int i = 0; i < m_pages->size(); ++i) {
            // Opening the painter already starts the first page, so newPage() is called before
            // every page but that one. Copies are collated: two copies of three pages come out as
            // 1 2 3 1 2 3, and page numbers restart with each copy. A copy count below 1 prints
            // once.
            if (!first && !device.newPage())
                throw PrintError(QStringLiteral("无法开始新的一页"));
            first = false;
            paintPage(p, i, dpi);
        }
    }
    if (!p.end())
        throw PrintError(QStringLiteral("打印失败"));
}

void PrintJob::writePdf(const QString& path, int copies)
{
    // Built in memory, then written in one safe step: a failed export leaves
    // an older file intact. An export holds business data: mode 0600.
    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    {
        // The inner block ends the writer's life before the buffer is read, so the document is
        // complete by then.
        QPdfWriter writer(&pdf);
        const PageSetup& ps = m_tpl.page;
        writer.setResolution(600);
        writer.setTitle(title());
        writer.setCreator(QStringLiteral("lanchuan"));
        // An exact match keeps a custom size from being replaced by a standard paper that is
        // merely close to it.
        const QPageSize size(QSizeF(ps.width, ps.height), QPageSize::Millimeter, ps.paper, QPageSize::ExactMatch);
        // Zero margins, because layout() and drawObject() already apply the template's margins;
        // setting them here as well would shift the content twice.
        writer.setPageLayout(QPageLayout(size, ps.landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                         QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
        paintDocument(writer, writer.resolution(), copies);
    }
    try {
        writeFileSafely(path, pdf.data(), FileAccess::Private);
    } catch (const SafeWriteError& e) {
        // Turned into PrintError so that a failed write reaches the caller as the same type as a
        // failed paint.
        throw PrintError(QStringLiteral("无法写入文件%1：%2").arg(path, e.reason()));
    }
}

} // namespace lc::print
