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

namespace {

// The line fields that are costs on a kind's paper beyond the core's standard
// cost columns, as the kind's window marks them in its grid: the purchase
// prices and amounts, the stock bills' own prices, a transfer's cost.
struct KindCosts {
    const char* kind;
    const char* fields;
};
constexpr KindCosts kKindCosts[] = {
    {"RKD", "YJ YJ_HS ZK DJ DJ_HS JE HJ"},         {"THD", "YJ YJ_HS DJ DJ_HS JE SE HJ ZKJE"},
    {"DHD", "YJ YJ_HS DJ DJ_HS JE SE HJ"},         {"QCKCD", "DJ JE"},
    {"BSD", "DJ JE"},                              {"BYD", "DJ JE"},
    {"DBD", "DJ JE DBCB DBCE"},                    {"PDD", "DJ JE"},
    {"TZD", "JE"},
};

QStringList kindCostFields(const QString& kind)
{
    for (const KindCosts& k : kKindCosts)
        if (kind == QLatin1String(k.kind))
            return QString::fromLatin1(k.fields).split(u' ');
    return {};
}

} // namespace

QString kindCostList(const QString& kind)
{
    QString list;
    for (const QString& f : kindCostFields(kind))
        list += u'[' + f + u']';
    return list;
}

QString printCostList(const BillDescriptor& d, const QString& lineCostList)
{
    QString lines = lineCostList;
    for (const QString& f : kindCostFields(d.kind))
        if (!isCostField(f, lines))
            lines += u'[' + f + u']';
    QString list = lines;
    for (const LineTotal& t : d.totals)
        if (isCostField(t.lineField, lines))
            list += u'[' + t.headerField + u']';
    for (const QString& f : d.costHeaderFields)
        list += u'[' + f + u']';
    return list;
}

namespace {

// The variables worked out of the bill's own fields, with the fields each
// reads: a cost among them makes the variable a cost.
struct DerivedVariable {
    const char* name;
    const char* fields;
};
constexpr DerivedVariable kDerived[] = {
    {"ZQHJ", "ZHJ ZZK"},       {"YJHJ", "ZHJ ZZK"},         {"LSJHJ", "ZHJ ZSE YHE"}, {"ZK_ADD_TJ", "ZZK TJE"},
    {"HY_ZKL", "DJ DJ_LSJ ZK"}, {"HY_ZKE", "SL DJ_LSJ JE"}, {"QZ_PRIOR", "WJS"},      {"CZ_PRIOR", "HJ"},
};

// What an operator without the cost right may not read on this kind's
// paper: a field of the cost list (SOURCE."FIELD" or plain), the amount in
// words of a cost amount, a variable worked out of a cost, and the partner's
// balances where the window hides them from such an operator.
bool isCostVariable(const BillDescriptor& d, const QString& name, const QString& costList)
{
    QString field = name.section(u'.', -1).trimmed();
    field.remove(u'"');
    if (isCostField(field.trimmed(), costList))
        return true;
    const QString plain = name.trimmed().toUpper();
    if ((plain == QLatin1String("DXJE") || plain == QLatin1String("DX")) && isCostField(d.printAmountField, costList))
        return true;
    if (d.partnerBalancesNeedCostRight
        && (plain == QLatin1String("QZ_ALL") || plain == QLatin1String("QZ_PRIOR") || plain == QLatin1String("CZ_ALL")
            || plain == QLatin1String("CZ_PRIOR")))
        return true;
    for (const DerivedVariable& v : kDerived)
        if (plain == QLatin1String(v.name))
            for (const QString& f : QString::fromLatin1(v.fields).split(u' '))
                if (isCostField(f, costList))
                    return true;
    return false;
}

} // namespace

std::optional<QString> billPrintVariable(db::Database& db, const LoginState& state, BillDocument& doc,
                                         const QString& name, const QString& costList)
{
    const BillDescriptor& d = doc.descriptor();
    if (state.hideCost && isCostVariable(d, name, printCostList(d, costList)))
        return QString();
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
