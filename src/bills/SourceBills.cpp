/*
 * Copies lines, and some header values, from an existing bill into the open one. copySourcesFor
 * describes per bill kind which bills can serve as a source and which field goes where;
 * copyFromChosenBill lets the user pick one of them, and copyLinesFrom does the copying. That
 * reads the source header and lines first, writes the target with recalculation held back and in
 * one batch, then runs the optional derivation per line and recomputes the totals once at the end.
 * A new kind of source therefore needs mostly a new description, as long as its fields exist on
 * both sides.
 */
#include "bills/SourceBills.h"

#include "bills/BillDocument.h"
#include "bills/BillTotals.h"
#include "core/Pickers.h"
#include "core/RecordSet.h"
#include "core/db/Database.h"
#include "core/db/Dialect.h"

namespace lc::bills {

namespace {

using db::Dialect;

// Names cannot be bound as parameters, so each one passes checkedIdentifier before it enters the
// SQL text. A source field that feeds two targets is selected once.
QString selectList(const QList<FieldCopy>& fields)
{
    QStringList names;
    for (const FieldCopy& f : fields) {
        const QString name = Dialect::checkedIdentifier(f.source);
        if (!names.contains(name, Qt::CaseInsensitive))
            names << name;
    }
    return names.join(QLatin1Char(','));
}

// The statement that reads the source lines; one text per source, so the
// connection prepares it once.
QString sourceLinesSql(const CopySource& s)
{
    const QString table = Dialect::checkedIdentifier(s.lineTable);
    if (s.shape == SourceShape::GoodsTotals) {
        // Sums the source lines per goods and YSBM/YSMC: lines of 3 and 4 for the same pair come
        // back as one row with SL 7. The remaining columns come from BM_SP, which is why sources
        // of this shape name BM and MC. The inner join drops goods that have no BM_SP row.
        return QStringLiteral("select * from BM_SP S inner join (select SPBM,YSBM,YSMC,sum(SL) as SL from %1 "
                              "where ID=? group by SPBM,YSBM,YSMC) B on S.BM=B.SPBM order by S.LB,S.BM,B.YSBM")
            .arg(table);
    }
    QString sql = QStringLiteral("select * from %1 where ID=?").arg(table);
    if (!s.positiveOnly.isEmpty())
        sql += QStringLiteral(" and %1>0").arg(Dialect::checkedIdentifier(s.positiveOnly));
    return sql + QStringLiteral(" order by XH");
}

// A row outside the set counts as having no goods, and so does a key of nothing but blanks.
bool hasGoods(const RecordSet& lines, int row, const QString& keyField)
{
    return row >= 0 && row < lines.rowCount() && !lines.row(row).text(keyField).trimmed().isEmpty();
}

} // namespace

// Returns 0 before the target is touched when the number is empty, the target is closed or
// approved, or the source header does not exist. Otherwise the result counts the filled lines,
// including a reused one.
int copyLinesFrom(db::Database& db, BillDocument& doc, const CopySource& source, const QString& number,
                  const LineDerivation& derive)
{
    if (number.isEmpty() || !doc.isOpen() || doc.isApproved())
        return 0;

    // The source header: whether the bill exists, and what the target's
    // header and lines take from it.
    const QList<FieldCopy> fromHeader = source.headerFields + source.headerToLines;
    QVariantList headerValues;
    {
        // ID comes first so that the select list is not empty for a source that takes nothing from
        // the header.
        const QList<FieldCopy> read = QList<FieldCopy>{{QStringLiteral("ID"), {}}} + fromHeader;
        db::Query h = db.query(QStringLiteral("select %1 from %2 where ID=?")
                                   .arg(selectList(read), Dialect::checkedIdentifier(source.headerTable)),
                               {number});
        if (!h.next())
            return 0;
        for (const FieldCopy& f : fromHeader)
            headerValues << h.value(f.source);
    }

    RecordSet rows;
    rows.open(db, sourceLinesSql(source), {number});

    RecordSet& lines = doc.lines();
    const QString key = doc.descriptor().lineKeyField.isEmpty() ? QStringLiteral("SPBM") : doc.descriptor().lineKeyField;
    QList<int> filled;
    {
        // This block ends before the derivation and the totals below, which therefore run with the
        // guard released and the batch closed.
        BillDocument::RecalcGuard quiet(doc);
        for (int i = 0; i < source.headerFields.size(); ++i)
            doc.setValue(source.headerFields.at(i).target, headerValues.at(i));
        // Keep leaves the link as it is; any value other than SetToNumber empties it.
        if (!source.linkField.isEmpty() && source.link != HeaderLink::Keep)
            doc.setValue(source.linkField, source.link == HeaderLink::SetToNumber ? number : QString());

        // Field indexes once; an unknown field is a fault of the list.
        QList<std::pair<int, int>> map;
        for (const FieldCopy& f : source.fields) {
            // Resolved once for all rows. A missing field on either side throws and is not
            // skipped, because a line without it would be incomplete without anyone noticing.
            const int from = rows.fieldIndex(f.source);
            const int to = lines.fieldIndex(f.target);
            if (from < 0 || to < 0)
                throw RecordSetError(QStringLiteral("复制明细的字段不存在：%1 -> %2").arg(f.source, f.target));
            map.append({from, to});
        }
        QList<std::pair<int, QVariant>> perLine;
        for (int i = 0; i < source.headerToLines.size(); ++i) {
            const int to = lines.fieldIndex(source.headerToLines.at(i).target);
            if (to < 0)
                throw RecordSetError(QStringLiteral("复制明细的字段不存在：%1").arg(source.headerToLines.at(i).target));
            // headerValues holds the headerFields first and the headerToLines after them: with
            // four header fields, the second line value is at index 5.
            perLine.append({to, headerValues.at(source.headerFields.size() + i)});
        }
        const auto fill = [&](int row, int index) {
            const RecordRow from = rows.row(index);
            for (const auto& [s, t] : std::as_const(map))
                lines.setValue(row, t, from.value(s));
            // After the mapped fields, so a header value wins where both name the same target.
            for (const auto& [t, value] : std::as_const(perLine))
                lines.setValue(row, t, value);
            // The derivation later pairs filled.at(i) with source row i, so lines have to be
            // filled in source order.
            filled << row;
        };

        RecordSet::Batch batch(lines);
        int first = 0;
        const int current = lines.currentRow();
        // An empty current line takes source row 0 and the rest is appended: three source rows
        // fill that line and append two, whose index 0 and 1 read rows 1 and 2. The reused line
        // keeps its own order number.
        if (rows.rowCount() > 0 && source.placement == LinePlacement::ReuseEmptyCurrent && current >= 0
            && !hasGoods(lines, current, key)) {
            fill(current, 0);
            first = 1;
        }
        const int xh = lines.fieldIndex(doc.descriptor().lineOrder);
        lines.appendRows(rows.rowCount() - first, [&](RecordSet& set, int row, int index) {
            // Numbered as lines appended one by one are; a save renumbers them.
            if (xh >= 0 && set.field(xh).type == FieldType::Integer)
                set.setValue(row, xh, qint64(row + 1));
            fill(row, first + index);
        });
    }

    if (derive) {
        // Runs when every line is in place, so a derivation sees the copied values of the whole
        // bill.
        for (int i = 0; i < filled.size(); ++i)
            derive(doc, filled.at(i), rows.row(i));
    }
    if (lines.rowCount() > 0)
        lines.setCurrentRow(0);
    // Needed explicitly, since recalculation was held back while the values were written.
    recalcBillTotals(doc, nullptr);
    return int(filled.size());
}

// Returns -1 when nothing was attempted, because the bill is closed or approved or no source was
// chosen. A 0 comes from copyLinesFrom: a bill was chosen but gave no line.
int copyFromChosenBill(const PickerContext& ctx, BillDocument& doc, const CopySource& source, IniFile* defaultIni,
                       const LineDerivation& derive, int mode)
{
    if (!doc.isOpen() || doc.isApproved())
        return -1;
    ReferenceBillRequest request;
    // Sources with byPartner off leave request.partner unset, so the choice is not tied to this
    // bill's partner.
    if (source.byPartner)
        request.partner = doc.text(doc.descriptor().partnerFieldOrDefault());
    request.headerTable = source.headerTable;
    request.caption = source.caption;
    request.mode = mode;
    request.defaultIni = defaultIni;
    QString number;
    if (!chooseReferenceBill(ctx, request, number))
        return -1;
    return copyLinesFrom(ctx.db, doc, source, number, derive);
}

namespace {

QList<FieldCopy> same(const QStringList& names)
{
    QList<FieldCopy> list;
    list.reserve(names.size());
    for (const QString& n : names)
        list.append({n, n});
    return list;
}

QStringList sourceGoodsFields()
{
    return {QStringLiteral("SPBM"), QStringLiteral("SPMC"), QStringLiteral("PZMC"),
            QStringLiteral("CDMC"), QStringLiteral("SXBM"), QStringLiteral("SXMC")};
}

QStringList split(const char* names)
{
    return QString::fromLatin1(names).split(QLatin1Char(','));
}

// Derives both table names from the kind: "RKD" gives RKD_ZB for the header and RKD_MX for the
// lines. The two captions hold Chinese text and are read as UTF-8. Link, shape, placement and
// header fields keep their defaults until the caller sets them.
CopySource source(const char* menu, const char* kind, const char* caption, QList<FieldCopy> fields)
{
    CopySource s;
    s.menuCaption = QString::fromUtf8(menu);
    s.headerTable = QString::fromLatin1(kind) + QStringLiteral("_ZB");
    s.lineTable = QString::fromLatin1(kind) + QStringLiteral("_MX");
    s.caption = QString::fromUtf8(caption);
    s.fields = std::move(fields);
    return s;
}

} // namespace

// Returns the sources in the order listed, or an empty list for a kind that has none. Each pair in
// `fields` must exist in the source rows and in the target lines, or copyLinesFrom throws.
QList<CopySource> copySourcesFor(const QString& kind)
{
    const QList<FieldCopy> goods = same(sourceGoodsFields());
    const QList<FieldCopy> partner = same(split("DWBM,DWMC"));
    if (kind == QLatin1String("RKD")) {
        // The order's open quantity becomes the quantity, also when it is 0
        // (the save then refuses the line); the receipt links the order.
        const QList<FieldCopy> prices = same(split("YJ,YJ_HS,ZK,DJ,DJ_HS"));
        CopySource order = source("采购订货单(&D)", "DHD", "采购订货单",
                                  goods + same(split("YSBM,YSMC,JLDW")) + QList<FieldCopy>{{"WDSL", "SL"}} + prices);
        order.linkField = QStringLiteral("ID_DHD");
        order.link = HeaderLink::SetToNumber;
        // Copying another receipt empties ID_DHD, so the new one does not keep a link to an order
        // its lines did not come from.
        CopySource receipt =
            source("采购入库单(&R)", "RKD", "采购入库单", goods + same(split("YSBM,YSMC,JLDW,SL")) + prices);
        receipt.linkField = QStringLiteral("ID_DHD");
        receipt.link = HeaderLink::Clear;
        return {order, receipt};
    }
    if (kind == QLatin1String("THD"))
        return {source("采购入库单(&R)", "RKD", "采购入库单",
                       goods + same(split("YSBM,YSMC,JLDW,SL,YJ,YJ_HS,DJ_HS,ZK,DJ,JE,RT,SE,HJ")))};
    if (kind == QLatin1String("DHD")) {
        // SL is copied twice, into SL and into WDSL: a source line of 10 starts the new order with
        // 10 open, whatever the source's own WDSL says.
        CopySource order = source("采购订货单(&D)", "DHD", "采购订货单",
                                  goods + same(split("YSBM,YSMC,JLDW,SL,YJ,YJ_HS,ZK,DJ,DJ_HS,JE,RT,SE,HJ"))
                                      + QList<FieldCopy>{{"SL", "WDSL"}});
        CopySource request = source("销售补货单(&B)", "BHD", "销售补货单",
                                    QList<FieldCopy>{{"BM", "SPBM"}, {"MC", "SPMC"}}
                                        + same(split("PZMC,CDMC,SXBM,SXMC,YSBM,YSMC,JLDW,SL"))
                                        + QList<FieldCopy>{{"SL", "WDSL"}});
        request.shape = SourceShape::GoodsTotals;
        request.byPartner = false;
        return {order, request};
    }
    if (kind == QLatin1String("XSD")) {
        const QList<FieldCopy> sale =
            same(split("YSBM,YSMC,JLDW,BXQX,JFGZ,SL,YJ,YJ_HS,ZK,DJ,DJ_HS,DJ_LSJ,DJ_ZDJ,JE,RT,SE,HJ,ZP,DZ,JF"));
        // Both sources share the same fields; only the copy from an XSD bill also brings CHKH.
        return {source("销售订货单(&D)", "XDD", "销售订货单", goods + sale),
                source("销售出库单(&C)", "XSD", "销售出库单", goods + sale + same({QStringLiteral("CHKH")}))};
    }
    if (kind == QLatin1String("XTD")) {
        CopySource sale = source(
            "销售出库单", "XSD", "销售出库单",
            goods + same(split("YSBM,YSMC,JLDW,JFGZ,DWBM,DWMC,SL,YJ,YJ_HS,ZK,DJ,DJ_HS,JE,RT,SE,HJ,CBJJ,ZP,DZ,JF")));
        // DWBM and DWMC are filled on both levels here, on the lines from the source lines and in
        // the header from the source header.
        sale.headerFields = same(split("DWBM,DWMC,JBRBM,JBRMC"));
        return {sale};
    }
    if (kind == QLatin1String("XDD")) {
        CopySource order = source(
            "销售订货单", "XDD", "销售订货单",
            goods + same(split("JLDW,BXQX,JFGZ,SL,YJ,YJ_HS,ZK,DJ,DJ_HS,DJ_LSJ,DJ_ZDJ,JE,RT,SE,HJ,JF,ZP,DZ")));
        // An empty current line is not reused for this kind; the copies go to the end.
        order.placement = LinePlacement::AlwaysAppend;
        return {order};
    }
    if (kind == QLatin1String("DBD")) {
        // The receipt's DJ becomes CBJJ on the target line.
        CopySource receipt = source("入库单(&R)", "RKD", "采购入库单",
                                    goods + same(split("YSBM,YSMC,JLDW,CHKH,SL")) + QList<FieldCopy>{{"DJ", "CBJJ"}});
        // The partner is taken from the receipt's header and repeated on each line, whereas the
        // transfer below reads it from its own lines.
        receipt.headerToLines = partner;
        receipt.byPartner = false;
        CopySource transfer = source("调拨单(&D)", "DBD", "调拨单", goods + same(split("YSBM,YSMC,JLDW,SL")) + partner);
        transfer.byPartner = false;
        return {receipt, transfer};
    }
    return {};
}

} // namespace lc::bills
