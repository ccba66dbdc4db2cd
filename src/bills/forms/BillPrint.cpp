#include "bills/forms/BillPrint.h"

#include "bills/BillDocument.h"
#include "core/GridLayouts.h"
#include "core/LoginState.h"
#include "core/db/DbError.h"
#include "print/PrintFormats.h"
#include "print/PrintVariables.h"

namespace lc::bills {

BillPrintFormat billPrintFormat(db::Database& db, const LoginState& state, const ProgramHome& home,
                                IniFile& printFormatIni, const QString& printKind)
{
    print::PrintFormats formats(db, state, home, printFormatIni);
    const print::ResolvedFormat r = formats.getBillPrintFormat(printKind);
    BillPrintFormat f;
    f.fileName = r.fileName;
    // Without a format row (and no file of the station's own) the kind has
    // simply not been set up; that is not a fault of the data.
    if (r.row.found || !r.fileName.isEmpty())
        f.problem = r.problem;
    f.preview = r.preview;
    f.rowsPerPage = r.row.allRows > 0 ? r.row.allRows : 7;
    f.copies = r.row.allCopies > 0 ? r.row.allCopies : 1;
    return f;
}

QString printCostList(const BillDescriptor& d, const QString& lineCostList)
{
    QString list = lineCostList;
    for (const LineTotal& t : d.totals)
        if (isCostField(t.lineField, lineCostList))
            list += u'[' + t.headerField + u']';
    for (const QString& f : d.costHeaderFields)
        list += u'[' + f + u']';
    return list;
}

std::optional<QString> billPrintVariable(db::Database& db, const LoginState& state, BillDocument& doc,
                                         const QString& name, const QString& costList)
{
    const BillDescriptor& d = doc.descriptor();
    if (state.hideCost) {
        // SOURCE."FIELD" or a plain name: the field it reads.
        QString field = name.section(u'.', -1).trimmed();
        field.remove(u'"');
        const QString plain = name.trimmed().toUpper();
        if (isCostField(field.trimmed(), costList)
            || ((plain == QLatin1String("DXJE") || plain == QLatin1String("DX"))
                && isCostField(d.printAmountField, costList)))
            return QString();
    }
    if (d.printVariable)
        if (std::optional<QString> own = d.printVariable(doc, name))
            return own;
    RecordSet& header = doc.header();
    Decimal amount;
    if (!d.printAmountField.isEmpty() && doc.isOpen() && header.fieldIndex(d.printAmountField) >= 0
        && !header.row(0).isNull(d.printAmountField))
        amount = header.row(0).decimal(d.printAmountField);
    const QString extra =
        !d.printExtraText.isEmpty() ? d.printExtraText : d.printTitle.isEmpty() ? d.caption : d.printTitle;
    const QString value = print::getPrintVariable(db, state, &header, &doc.lines(), name, amount, extra);
    if (value == QLatin1String(print::EmptyVariable))
        return std::nullopt;
    return value;
}

std::unique_ptr<print::PrintJob> makeBillPrintJob(db::Database& db, const LoginState& state, BillDocument& doc,
                                                  print::ReportTemplate tpl, int rowsPerPage,
                                                  const QString& lineCostList)
{
    auto job = std::make_unique<print::PrintJob>(std::move(tpl));
    RecordSet& header = doc.header();
    RecordSet& lines = doc.lines();
    job->addRecordSet(QStringLiteral("SQL_ZB"), header);
    job->addRecordSet(QStringLiteral("SQL_MX"), lines);
    job->setRowsPerPage(rowsPerPage);

    const QString costList = printCostList(doc.descriptor(), lineCostList);
    if (state.hideCost)
        job->setHiddenFields([costList](const QString& source, const QString& field) {
            return (source.compare(QLatin1String("SQL_ZB"), Qt::CaseInsensitive) == 0
                    || source.compare(QLatin1String("SQL_MX"), Qt::CaseInsensitive) == 0)
                   && isCostField(field, costList);
        });

    BillDocument* pdoc = &doc;
    job->setVariableCallback([&db, &state, pdoc, costList](const QString& name,
                                                           const print::PrintContext&) -> std::optional<QString> {
        try {
            return billPrintVariable(db, state, *pdoc, name, costList);
        } catch (const db::DbError&) {
            // Pages are drawn inside the preview's paint events: a failed
            // look-up prints as empty text rather than ending the program.
            return std::nullopt;
        }
    });
    return job;
}

} // namespace lc::bills
