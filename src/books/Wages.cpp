#include "books/Wages.h"

#include "books/AccountLines.h"
#include "books/ClosedPeriod.h"
#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/RecordSet.h"
#include "core/db/Database.h"
#include "core/db/DbError.h"
#include "core/db/Dialect.h"
#include "core/db/Transaction.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

namespace lc::books {

namespace {

const QString kTotalCaption = QStringLiteral("合计");

QString T(const char* s)
{
    return QString::fromLatin1(s);
}

QVariant nullText()
{
    return QVariant(QMetaType(QMetaType::QString));
}

// Slot number of "F12"/"K3".
int slotNumber(const QString& slot)
{
    return slot.mid(1).toInt();
}

// Wage voucher accounts by their role names.
namespace wageRole {
const QString adminWages = QStringLiteral("管理人员工资");
const QString salesWages = QStringLiteral("销售人员工资");
const QString payable = QStringLiteral("应付工资");
const QString taxExpense = QStringLiteral("主营业务税金及附加");
const QString incomeTax = QStringLiteral("个人所得税");
const QString cash = QStringLiteral("现金");
const QString bank = QStringLiteral("银行存款");
} // namespace role

} // namespace

bool isWageSlot(const QString& slot)
{
    static const QRegularExpression re(QStringLiteral("^[FK]([1-9][0-9]?)$"));
    const auto m = re.match(slot);
    return m.hasMatch() && m.captured(1).toInt() <= wageSlotsPerGroup;
}

QList<WageItem> wageItems(db::Database& db)
{
    QList<WageItem> items;
    for (const char* group : {"F", "T"}) {
        db::Query q = db.query(QStringLiteral("select LM,XH,XM,KCXM,SHOW from GZ_XM where KCXM=? order by XH,LM"),
                               {T(group)});
        while (q.next()) {
            WageItem item;
            item.slot = q.text(T("LM")).trimmed().toUpper();
            item.order = int(q.integer(T("XH")));
            item.name = q.text(T("XM"));
            item.deduction = q.text(T("KCXM")) == QStringLiteral("T");
            item.shown = q.text(T("SHOW")) != QStringLiteral("F");
            // Only columns of the item's own group exist for it.
            if (isWageSlot(item.slot) && (item.slot.startsWith(u'K') == item.deduction))
                items << item;
        }
    }
    return items;
}

Decimal roundHalfEven(const Decimal& value, int places)
{
    const Decimal down = value.truncated(places);
    const Decimal rest = (value - down).abs();
    const Decimal half = Decimal::fromUnscaled(5, places + 1);
    const Decimal unit = Decimal::fromUnscaled(value.signum(), places);
    const int c = Decimal::compare(rest, half);
    if (c < 0)
        return down;
    if (c > 0)
        return down + unit;
    // A tie goes to the even last digit.
    const QString digits = down.abs().toString(places);
    const bool even = (digits.back().digitValue() % 2) == 0;
    return even ? down : down + unit;
}

Decimal incomeTax(db::Database& db, const Decimal& taxable)
{
    if (taxable.signum() <= 0)
        return Decimal(0);
    const QVariant t = taxable.toVariant();
    db::Query q = db.query(QStringLiteral("select SL,SSKCS from GZ_SL where XX<=? and (SX>=? or SX=0) order by JS"),
                           {t, t});
    if (!q.next())
        return Decimal(0);
    const Decimal rate = q.isNull(T("SL")) ? Decimal(0) : q.decimal(T("SL"));
    const Decimal quick = q.isNull(T("SSKCS")) ? Decimal(0) : q.decimal(T("SSKCS"));
    const Decimal tax = roundHalfEven(taxable * rate / Decimal(100) - quick, 2);
    return tax.signum() < 0 ? Decimal(0) : tax;
}

QString taxBracketProblem(qint64 js, const Decimal& lower, const Decimal& upper)
{
    if (upper.isZero() || Decimal::compare(lower, upper) <= 0)
        return {};
    return QStringLiteral("个人所得税税率第%1级的下限[%2]大于上限[%3]，请先改正！")
        .arg(js)
        .arg(lower.toString(2), upper.toString(2));
}

QString taxBracketsProblem(db::Database& db)
{
    db::Query q = db.query(QStringLiteral("select JS,XX,SX from GZ_SL where SX<>0 and XX>SX order by JS"));
    if (!q.next())
        return {};
    return taxBracketProblem(q.integer(T("JS")), q.decimal(T("XX")), q.decimal(T("SX")));
}

// --- 工资项目 ---------------------------------------------------------------------------------------

WageItemList::WageItemList(db::Database& db, Interaction& ui)
    : m_db(db), m_ui(ui), m_rows(std::make_unique<RecordSet>(&ui))
{
    RecordSet& s = *m_rows;
    s.setUpdateTable(T("GZ_XM"), {T("LM")});
    s.setLabel(T("XH"), QStringLiteral("序号"));
    s.setLabel(T("XM"), QStringLiteral("项目名称"));
    s.setLabel(T("KCXM"), QStringLiteral("扣除项目"));
    s.setLabel(T("SHOW"), QStringLiteral("显示"));
    s.setLabel(T("LM"), QStringLiteral("栏位"));
    s.setVisible(T("LM"), false);
    for (const auto& [name, label] : {std::pair{"KCXM", "扣除项目"}, std::pair{"SHOW", "显示"}}) {
        RecordField f;
        f.name = T(name);
        f.type = FieldType::Flag;
        f.label = QString::fromUtf8(label);
        s.defineField(f);
    }
    s.afterInsert([](RecordSet& set, int row) {
        set.setValue(row, T("KCXM"), QStringLiteral("F"));
        set.setValue(row, T("SHOW"), QStringLiteral("T"));
    });
    // Amounts stay with their item: an item whose column holds amounts is
    // neither deleted nor moved to the other group.
    s.beforeDelete([this](RecordSet& set, int row) {
        const RecordRow r = set.row(row);
        if (r.state() != RowState::Inserted && hasAmounts(r.originalValue(T("LM")).toString()))
            return Verdict::refuse(QStringLiteral("工资项目[%1]已有工资数据，不能删除！").arg(r.text(T("XM"))));
        return Verdict::accept();
    });
    s.beforeChange({T("KCXM")}, [this](RecordSet& set, const FieldChange& c) {
        const RecordRow r = set.row(c.row);
        if (r.state() != RowState::Inserted && hasAmounts(r.originalValue(T("LM")).toString()))
            return Verdict::refuse(
                QStringLiteral("工资项目[%1]已有工资数据，不能改变[扣除项目]！").arg(r.text(T("XM"))));
        return Verdict::accept();
    });
}

WageItemList::~WageItemList() = default;

void WageItemList::open()
{
    m_rows->open(m_db, QStringLiteral("select XH,XM,KCXM,SHOW,LM from GZ_XM order by XH,LM"));
}

bool WageItemList::hasAmounts(const QString& slot)
{
    if (!isWageSlot(slot))
        return false;
    const QString sql = QStringLiteral("select count(*) from GZ_MX where %1 is not null and %1<>0")
                            .arg(m_db.dialect().checkedIdentifier(slot));
    return m_db.scalar(sql).toInt() > 0;
}

QString WageItemList::nextSlot(bool deduction)
{
    const QString group = deduction ? QStringLiteral("K") : QStringLiteral("F");
    int last = 0;
    const QVariant stored = m_db.scalar(QStringLiteral("select LH from GZ_XMLH where LB=?"), {group});
    if (stored.isValid())
        last = stored.toInt();
    else
        m_db.insertRow(T("GZ_XMLH"), {{T("LB"), group}, {T("LH"), 0}});
    // Never below a column an item holds, whatever the counter says.
    db::Query q = m_db.query(QStringLiteral("select LM from GZ_XM"));
    while (q.next()) {
        const QString slot = q.value(0).toString().trimmed().toUpper();
        if (isWageSlot(slot) && slot.startsWith(group))
            last = std::max(last, slotNumber(slot));
    }
    if (last >= wageSlotsPerGroup)
        throw db::DbError(QStringLiteral("%1已用完全部%2个栏位，不能再增加！")
                              .arg(deduction ? QStringLiteral("扣除项目") : QStringLiteral("应发项目"))
                              .arg(wageSlotsPerGroup));
    m_db.exec(QStringLiteral("update GZ_XMLH set LH=? where LB=?"), {last + 1, group});
    return group + QString::number(last + 1);
}

bool WageItemList::save()
{
    RecordSet& s = *m_rows;
    for (int r = 0; r < s.rowCount(); ++r) {
        const RecordRow row = s.row(r);
        QString missing;
        if (row.text(T("XM")).trimmed().isEmpty())
            missing = QStringLiteral("项目名称");
        if (row.isNull(T("XH")))
            missing = QStringLiteral("序号");
        if (!missing.isEmpty()) {
            s.setCurrentRow(r);
            m_ui.message(kPromptCaption, QStringLiteral("当前行[") + missing + QStringLiteral("]还没有填呢！"), MsgIcon::Warning);
            return false;
        }
    }
    const int current = s.currentRow();
    try {
        db::Transaction tr(m_db);
        for (int r = 0; r < s.rowCount(); ++r) {
            const RecordRow row = s.row(r);
            const bool deduction = row.flag(T("KCXM"));
            const QString slot = row.text(T("LM")).trimmed().toUpper();
            const bool fits = isWageSlot(slot) && slot.startsWith(u'K') == deduction;
            if (row.state() == RowState::Inserted || !fits)
                s.setValue(r, T("LM"), nextSlot(deduction));
        }
        s.writeChanges();
        tr.commit();
        s.acceptChanges();
    } catch (const db::DbError& e) {
        m_ui.message(kPromptCaption, QStringLiteral("保存失败！原因：") + e.message(), MsgIcon::Warning);
        return false;
    }
    s.setCurrentRow(current);
    m_ui.message(kPromptCaption, QStringLiteral("保存成功！"));
    return true;
}

// --- 个人所得税税率 ---------------------------------------------------------------------------------

TaxRateList::TaxRateList(db::Database& db, Interaction& ui)
    : m_db(db), m_rows(std::make_unique<RecordSet>(&ui))
{
    RecordSet& s = *m_rows;
    s.setUpdateTable(T("GZ_SL"), {T("JS")});
    s.setLabel(T("JS"), QStringLiteral("级数"));
    s.setLabel(T("SX"), QStringLiteral("上限"));
    s.setLabel(T("XX"), QStringLiteral("下限"));
    s.setLabel(T("SL"), QStringLiteral("税率"));
    s.setLabel(T("SSKCS"), QStringLiteral("速算扣除数"));
    for (const char* f : {"SX", "XX", "SL", "SSKCS"})
        s.setDisplayFormat(T(f), QStringLiteral("0.00"));
    s.afterInsert([](RecordSet& set, int row) { set.setValue(row, T("JS"), qint64(set.rowCount())); });
}

TaxRateList::~TaxRateList() = default;

void TaxRateList::open()
{
    m_rows->open(m_db, QStringLiteral("select JS,XX,SX,SL,SSKCS from GZ_SL order by JS"));
}

bool TaxRateList::save()
{
    RecordSet& s = *m_rows;
    for (int r = 0; r < s.rowCount(); ++r) {
        const RecordRow row = s.row(r);
        const QString problem = taxBracketProblem(row.integer(T("JS")), row.decimal(T("XX")), row.decimal(T("SX")));
        if (!problem.isEmpty()) {
            s.setCurrentRow(r);
            if (Interaction* ui = s.interaction())
                ui->message(kPromptCaption, problem, MsgIcon::Warning);
            return false;
        }
    }
    if (!m_rows->save())
        return false;
    if (Interaction* ui = m_rows->interaction())
        ui->message(kPromptCaption, QStringLiteral("保存成功！"));
    return true;
}

// --- 工资管理 ---------------------------------------------------------------------------------------

WageSheet::WageSheet(db::Database& db, LoginState& state, Interaction& ui)
    : m_db(db), m_state(state), m_ui(ui), m_rows(std::make_unique<RecordSet>(&ui))
{
    RecordSet& s = *m_rows;
    s.setUpdateTable(T("GZ_MX"), {T("ND"), T("YF"), T("BM")});
    s.afterInsert([this](RecordSet& set, int row) {
        set.setValue(row, T("ND"), m_month.year);
        set.setValue(row, T("YF"), m_month.month);
        set.setValue(row, T("FYLX"), adminCostType);
    });
    // Rows are neither added nor removed on an audited month.
    s.beforeInsert([this](RecordSet&, int) { return m_month.audited ? Verdict::refuse() : Verdict::accept(); });
    s.beforeDelete([this](RecordSet&, int) { return m_month.audited ? Verdict::refuse() : Verdict::accept(); });
    try {
        readItems();
    } catch (const db::DbError&) {
        // No items to show; loading a month tells the reason.
    }
}

WageSheet::~WageSheet() = default;

void WageSheet::warn(const QString& text)
{
    m_ui.message(kPromptCaption, text, MsgIcon::Warning);
}

void WageSheet::told(const QString& text)
{
    m_ui.message(kPromptCaption, text);
}

void WageSheet::failed(const QString& action, const QString& reason)
{
    m_ui.message(kPromptCaption, action + QStringLiteral("失败！原因：") + reason, MsgIcon::Warning);
}

void WageSheet::readItems()
{
    m_rows->close();
    m_loaded = false;
    m_items = wageItems(m_db);
    RecordSet& s = *m_rows;
    s.setLabel(T("ND"), QStringLiteral("年度"));
    s.setLabel(T("YF"), QStringLiteral("月份"));
    s.setVisible(T("ND"), false);
    s.setVisible(T("YF"), false);
    s.setLabel(T("BM"), QStringLiteral("员工编码"));
    s.setLabel(T("MC"), QStringLiteral("员工姓名"));
    s.setLabel(T("YFXMHJ"), QStringLiteral("应发项目|合计"));
    s.setLabel(T("SDS"), QStringLiteral("扣除项目|个所税"));
    s.setLabel(T("KCXMHJ"), QStringLiteral("扣除项目|合计"));
    s.setLabel(T("SFGZ"), QStringLiteral("实发工资"));
    s.setLabel(T("FYLX"), QStringLiteral("费用类型"));
    for (const WageItem& item : m_items) {
        s.setLabel(item.slot, (item.deduction ? QStringLiteral("扣除项目|") : QStringLiteral("应发项目|")) + item.name);
        s.setVisible(item.slot, item.shown);
    }
    for (const QString& f : amountFields())
        s.setDisplayFormat(f, QStringLiteral("0.00"));
    for (const char* f : {"YFXMHJ", "SDS", "KCXMHJ", "SFGZ"})
        s.setReadOnly(T(f), true);
}

QStringList WageSheet::amountFields() const
{
    QStringList fields;
    for (const WageItem& item : m_items)
        if (!item.deduction)
            fields << item.slot;
    fields << T("YFXMHJ");
    for (const WageItem& item : m_items)
        if (item.deduction)
            fields << item.slot;
    fields << T("SDS") << T("KCXMHJ") << T("SFGZ");
    return fields;
}

void WageSheet::openRows()
{
    QStringList fields{T("ND"), T("YF"), T("BM"), T("MC")};
    for (const QString& f : amountFields())
        fields << m_db.dialect().checkedIdentifier(f);
    fields << T("FYLX");
    m_rows->open(m_db,
                 QStringLiteral("select %1 from GZ_MX where ND=? and YF=? order by BM").arg(fields.join(u',')),
                 {m_month.year, m_month.month});
}

bool WageSheet::load(const QString& year, const QString& month)
{
    const QString y = year.trimmed(), m = month.trimmed();
    if (y.isEmpty()) {
        warn(QStringLiteral("请输入年度！"));
        return false;
    }
    if (m.isEmpty()) {
        warn(QStringLiteral("请输入月份！"));
        return false;
    }
    bool okYear = false, okMonth = false;
    const int yearNo = y.toInt(&okYear), monthNo = m.toInt(&okMonth);
    if (!okYear || y.size() != 4 || yearNo < 1900) {
        warn(QStringLiteral("请输入年度！"));
        return false;
    }
    if (!okMonth || monthNo < 1 || monthNo > 12) {
        warn(QStringLiteral("请输入月份！"));
        return false;
    }
    try {
        WageMonth wm;
        wm.year = QString::number(yearNo);
        wm.month = QString::number(monthNo);
        db::Query q = m_db.query(QStringLiteral("select * from GZ_ZB where ND=? and YF=?"), {wm.year, wm.month});
        if (q.next()) {
            auto amount = [&](const char* c) { return q.isNull(T(c)) ? Decimal(0) : q.decimal(T(c)); };
            wm.stored = true;
            wm.maker = q.text(T("ZBR"));
            wm.auditor = q.text(T("SHR"));
            wm.audited = q.text(T("SH")) == QStringLiteral("T");
            wm.accrued = q.text(T("JT")) == QStringLiteral("T");
            wm.paid = q.text(T("ZF")) == QStringLiteral("T");
            wm.accrualVoucher = q.text(T("PZH_JT")).trimmed();
            wm.paymentVoucher = q.text(T("PZH_ZF")).trimmed();
            wm.total = amount("ZJE");
            wm.admin = amount("GLFY");
            wm.sales = amount("YYFY");
            wm.tax = amount("SDS");
        } else {
            wm.maker = m_state.operatorName;
        }
        m_month = wm;
        openRows();
    } catch (const db::DbError& e) {
        failed(QStringLiteral("读取工资数据"), e.message());
        m_loaded = false;
        return false;
    }
    m_loaded = true;
    m_headerDirty = false;
    return true;
}

WageMonthState WageSheet::state() const
{
    if (!m_loaded)
        return WageMonthState::None;
    if (!m_month.audited)
        return WageMonthState::NotAudited;
    if (m_month.accrualVoucher.isEmpty() && !m_month.accrued)
        return WageMonthState::Audited;
    if (m_month.paymentVoucher.isEmpty() && !m_month.paid)
        return WageMonthState::Accrued;
    return WageMonthState::Paid;
}

bool WageSheet::hasPendingChanges() const
{
    return m_loaded && (m_rows->hasPendingChanges() || m_headerDirty);
}

bool WageSheet::refuseAudited(const QString& message)
{
    if (!m_loaded)
        return true;
    if (!m_month.audited)
        return false;
    if (!message.isEmpty())
        warn(message);
    return true;
}

int WageSheet::fetchEmployees()
{
    if (refuseAudited({}))
        return 0;
    QSet<QString> onSheet;
    for (int r = 0; r < m_rows->rowCount(); ++r)
        onSheet.insert(m_rows->row(r).text(T("BM")).trimmed());
    QList<QPair<QString, QString>> employees;
    try {
        db::Query q = m_db.query(
            QStringLiteral("select BM,MC from BM_YG where (DLMC is null or DLMC<>?) and QY_FLAG=? order by BM"),
            {QStringLiteral("sa"), QStringLiteral("T")});
        while (q.next()) {
            const QString code = q.text(T("BM")).trimmed();
            if (!code.isEmpty() && !onSheet.contains(code)) {
                onSheet.insert(code);
                employees << qMakePair(code, q.text(T("MC")));
            }
        }
    } catch (const db::DbError& e) {
        failed(QStringLiteral("提取员工"), e.message());
        return 0;
    }
    if (employees.isEmpty())
        return 0;
    return m_rows->appendRows(int(employees.size()), [&](RecordSet& set, int row, int i) {
        set.setValue(row, T("BM"), employees[i].first);
        set.setValue(row, T("MC"), employees[i].second);
    });
}

bool WageSheet::calculate()
{
    if (refuseAudited(QStringLiteral("本月工资数据已审核，不能重新计算！")))
        return false;
    RecordSet& s = *m_rows;
    try {
        if (m_taxEnabled) {
            const QString problem = taxBracketsProblem(m_db);
            if (!problem.isEmpty()) {
                warn(problem);
                return false;
            }
        }
        RecordSet::Batch batch(s);
        for (int r = 0; r < s.rowCount(); ++r) {
            const RecordRow row = s.row(r);
            Decimal income(0), deductions(0);
            for (const WageItem& item : m_items)
                (item.deduction ? deductions : income) += row.decimal(item.slot);
            const Decimal taxable = income - deductions - wageTaxAllowance;
            const Decimal tax = m_taxEnabled ? incomeTax(m_db, taxable) : Decimal(0);
            s.setDecimal(r, T("YFXMHJ"), income);
            s.setDecimal(r, T("KCXMHJ"), deductions + tax);
            s.setDecimal(r, T("SFGZ"), income - deductions - tax);
            s.setDecimal(r, T("SDS"), tax);
        }
    } catch (const db::DbError& e) {
        failed(QStringLiteral("计算"), e.message());
        return false;
    }
    return true;
}

bool WageSheet::checkRows()
{
    RecordSet& s = *m_rows;
    QHash<QString, int> seen;
    for (int r = 0; r < s.rowCount(); ++r) {
        const RecordRow row = s.row(r);
        QString missing;
        const QString code = row.text(T("BM")).trimmed();
        if (code.isEmpty())
            missing = QStringLiteral("编码");
        if (row.text(T("MC")).trimmed().isEmpty())
            missing = QStringLiteral("姓名");
        if (!missing.isEmpty()) {
            s.setCurrentRow(r);
            warn(QStringLiteral("当前行[") + missing + QStringLiteral("]还没有填呢！"));
            return false;
        }
        if (seen.contains(code)) {
            s.setCurrentRow(r);
            warn(QStringLiteral("当前行的员工编码[%1]与第%2行重复！").arg(code).arg(seen.value(code) + 1));
            return false;
        }
        seen.insert(code, r);
    }
    return true;
}

void WageSheet::writeHeader()
{
    const Decimal total = m_month.admin + m_month.sales;
    m_month.total = total;
    const db::Values amounts{{T("ZJE"), total.toVariant()},
                             {T("GLFY"), m_month.admin.toVariant()},
                             {T("YYFY"), m_month.sales.toVariant()},
                             {T("SDS"), m_month.tax.toVariant()}};
    if (m_month.stored) {
        // Another station's audit in the meantime stops the save.
        const int hit = m_db.updateRows(T("GZ_ZB"), amounts,
                                        {{T("ND"), m_month.year}, {T("YF"), m_month.month}, {T("SH"), QStringLiteral("F")}});
        if (hit != 1)
            throw db::DbError(QStringLiteral("本月工资数据已审核，不能保存！"));
        return;
    }
    db::Values row{{T("ND"), m_month.year},        {T("YF"), m_month.month},
                   {T("ZBR"), m_month.maker},      {T("SH"), QStringLiteral("F")},
                   {T("JT"), QStringLiteral("F")}, {T("ZF"), QStringLiteral("F")}};
    row += amounts;
    m_db.insertRow(T("GZ_ZB"), row);
}

bool WageSheet::save(bool silent)
{
    if (!m_loaded)
        return false;
    if (refuseAudited(QStringLiteral("本月工资数据已审核，不能保存！")))
        return false;
    if (!checkRows())
        return false;
    RecordSet& s = *m_rows;
    Decimal admin(0), sales(0), tax(0);
    for (int r = 0; r < s.rowCount(); ++r) {
        const RecordRow row = s.row(r);
        (row.text(T("FYLX")) == adminCostType ? admin : sales) += row.decimal(T("SFGZ"));
        tax += row.decimal(T("SDS"));
    }
    const WageMonth before = m_month;
    m_month.admin = admin;
    m_month.sales = sales;
    m_month.tax = tax;
    try {
        db::Transaction tr(m_db);
        writeHeader();
        s.writeChanges();
        tr.commit();
        s.acceptChanges();
    } catch (const db::DbError& e) {
        m_month = before;
        failed(QStringLiteral("保存"), e.message());
        return false;
    }
    m_month.stored = true;
    m_headerDirty = false;
    if (!silent)
        told(QStringLiteral("保存成功！"));
    return true;
}

bool WageSheet::audit()
{
    if (!m_loaded || m_month.audited)
        return false;
    if (!save(true))
        return false;
    if (m_month.total.isZero()) {
        warn(QStringLiteral("本月实发工资为零,审核不能通过！"));
        return false;
    }
    const QString action = QStringLiteral("审核通过");
    try {
        db::Transaction tr(m_db);
        const int hit = m_db.updateRows(
            T("GZ_ZB"), {{T("SH"), QStringLiteral("T")}, {T("SHR"), m_state.operatorName}},
            {{T("ND"), m_month.year}, {T("YF"), m_month.month}, {T("SH"), QStringLiteral("F")}, {T("JT"), QStringLiteral("F")}});
        if (hit != 1)
            throw db::DbError(QStringLiteral("本月工资数据已被其他用户修改，请重新读取！"));
        tr.commit();
    } catch (const db::DbError& e) {
        failed(action, e.message());
        return false;
    }
    m_month.audited = true;
    m_month.auditor = m_state.operatorName;
    told(action + QStringLiteral("成功！"));
    return true;
}

bool WageSheet::unaudit()
{
    if (!m_loaded || !m_month.audited)
        return false;
    if (!m_month.accrualVoucher.isEmpty() || m_month.accrued) {
        warn(QStringLiteral("本月工资已生成计提工资凭证，取消审核前，请先删除计提工资凭证！"));
        return false;
    }
    const QString action = QStringLiteral("取消审核");
    try {
        db::Transaction tr(m_db);
        const int hit = m_db.exec(
            QStringLiteral("update GZ_ZB set SH=?, SHR=? where ND=? and YF=? and SH=? and (JT is null or JT<>?) "
                           "and (PZH_JT is null or PZH_JT=?)"),
            {QStringLiteral("F"), m_state.operatorName, m_month.year, m_month.month, QStringLiteral("T"),
             QStringLiteral("T"), QString()});
        if (hit != 1)
            throw db::DbError(QStringLiteral("本月工资数据已被其他用户修改，请重新读取！"));
        tr.commit();
    } catch (const db::DbError& e) {
        failed(action, e.message());
        return false;
    }
    m_month.audited = false;
    m_month.auditor = m_state.operatorName;
    told(action + QStringLiteral("成功！"));
    return true;
}

QDate WageSheet::accrualDate() const
{
    const QDate last = QDate(m_month.year.toInt(), m_month.month.toInt(), 1).addMonths(1).addDays(-1);
    const QDate today = m_state.serverToday.isValid() ? m_state.serverToday : QDate::currentDate();
    return today < last ? today : last;
}

QDate WageSheet::paymentDate() const
{
    return m_state.serverToday.isValid() ? m_state.serverToday : QDate::currentDate();
}

QString WageSheet::periodRefusal(const QDate& date, const QString& action) const
{
    return ClosedPeriod(m_state).refusal(date, action);
}

namespace {

// A voucher line on a role's account; a role not set refuses the voucher.
VoucherLine roleLine(AccountLines& accounts, const QString& roleName, const QString& summary, const Decimal& amount,
                     bool debit)
{
    const QString code = accounts.roleCode(roleName);
    if (code.isEmpty())
        throw db::DbError(QStringLiteral("没有设置科目[%1]，请先在科目设置中指定它的科目编码！").arg(roleName));
    VoucherLine l;
    l.summary = summary;
    accounts.place(l, code);
    (debit ? l.debit : l.credit) = amount;
    return l;
}

Voucher wageVoucher(const QString& id, const QDate& date, const QString& operatorName, bool accrual)
{
    Voucher v;
    v.id = id;
    v.number = id;
    v.date = date;
    v.word = QStringLiteral("记帐");
    v.attachments = 1;
    v.maker = operatorName;
    v.auditor = operatorName;
    v.audited = true;
    v.source = accrual ? QStringLiteral("JTGZ") : QStringLiteral("ZFGZ");
    v.sourceName = accrual ? QStringLiteral("计提工资") : QStringLiteral("支付工资");
    return v;
}

void numberLines(Voucher& v)
{
    for (int i = 0; i < v.lines.size(); ++i)
        v.lines[i].xh = i + 1;
}

} // namespace

Voucher WageSheet::composeAccrualVoucher(const QString& id)
{
    AccountLines accounts(m_db);
    Voucher v = wageVoucher(id, accrualDate(), m_state.operatorName, true);
    const QString summary = QStringLiteral("计提%1年%2月工资").arg(m_month.year, m_month.month);
    if (!m_month.admin.isZero())
        v.lines << roleLine(accounts, wageRole::adminWages, summary, m_month.admin, true);
    if (!m_month.sales.isZero())
        v.lines << roleLine(accounts, wageRole::salesWages, summary, m_month.sales, true);
    v.lines << roleLine(accounts, wageRole::payable, summary, m_month.total, false);
    if (!m_month.tax.isZero()) {
        v.lines << roleLine(accounts, wageRole::taxExpense, summary, m_month.tax, true);
        v.lines << roleLine(accounts, wageRole::incomeTax, summary, m_month.tax, false);
    }
    numberLines(v);
    return v;
}

Voucher WageSheet::composePaymentVoucher(const QString& id, const QString& accountCode)
{
    AccountLines accounts(m_db);
    Voucher v = wageVoucher(id, paymentDate(), m_state.operatorName, false);
    const QString summary = QStringLiteral("支付%1年%2月工资").arg(m_month.year, m_month.month);
    v.lines << roleLine(accounts, wageRole::payable, summary, m_month.total, true);
    VoucherLine pay;
    pay.summary = summary;
    accounts.place(pay, accountCode);
    pay.fullName = pay.fullName.trimmed();
    pay.credit = m_month.total;
    v.lines << pay;
    numberLines(v);
    return v;
}

bool WageSheet::setVoucher(bool accrual, const Voucher* v, const QString& number)
{
    const QString action = v ? (accrual ? QStringLiteral("生成计提工资凭证") : QStringLiteral("生成支付工资凭证"))
                             : (accrual ? QStringLiteral("删除计提工资凭证") : QStringLiteral("删除支付工资凭证"));
    try {
        db::Transaction tr(m_db);
        // The set's period, held until the commit: another station may have
        // closed the month since this session read it.
        const QDate date = v ? v->date
                             : db::parseStoredDateTime(m_db.scalar(QStringLiteral("select RQ from JZPZ_ZB where ID=?"), {number}))
                                   .date();
        const QString refusal = ClosedPeriod::ofSet(m_db, &m_state).refusal(date, v ? QStringLiteral("编制凭证") : QStringLiteral("删除"));
        if (!refusal.isEmpty())
            throw db::DbError(refusal);
        QString sql;
        db::Params params;
        if (v && accrual) {
            sql = QStringLiteral("update GZ_ZB set JT=?, PZH_JT=? where ND=? and YF=? and SH=? and (JT is null or JT<>?) "
                                 "and (PZH_JT is null or PZH_JT=?)");
            params = {QStringLiteral("T"), number, m_month.year, m_month.month, QStringLiteral("T"), QStringLiteral("T"), QString()};
        } else if (v) {
            sql = QStringLiteral("update GZ_ZB set ZF=?, PZH_ZF=? where ND=? and YF=? and SH=? and JT=? and PZH_JT=? "
                                 "and (ZF is null or ZF<>?) and (PZH_ZF is null or PZH_ZF=?)");
            params = {QStringLiteral("T"), number, m_month.year, m_month.month, QStringLiteral("T"), QStringLiteral("T"),
                      m_month.accrualVoucher, QStringLiteral("T"), QString()};
        } else if (accrual) {
            sql = QStringLiteral("update GZ_ZB set JT=?, PZH_JT=? where ND=? and YF=? and PZH_JT=? "
                                 "and (ZF is null or ZF<>?) and (PZH_ZF is null or PZH_ZF=?)");
            params = {QStringLiteral("F"), nullText(), m_month.year, m_month.month, number, QStringLiteral("T"), QString()};
        } else {
            sql = QStringLiteral("update GZ_ZB set ZF=?, PZH_ZF=? where ND=? and YF=? and PZH_ZF=?");
            params = {QStringLiteral("F"), nullText(), m_month.year, m_month.month, number};
        }
        if (m_db.exec(sql, params) != 1)
            throw db::DbError(QStringLiteral("本月工资数据已被其他用户修改，请重新读取！"));
        if (v) {
            VoucherStore(m_db).write(*v);
        } else {
            m_db.exec(QStringLiteral("delete from JZPZ_MX where ID=?"), {number});
            m_db.exec(QStringLiteral("delete from JZPZ_ZB where ID=?"), {number});
        }
        tr.commit();
    } catch (const db::DbError& e) {
        failed(action, e.message());
        return false;
    }
    const QString stored = v ? number : QString();
    if (accrual) {
        m_month.accrued = v != nullptr;
        m_month.accrualVoucher = stored;
    } else {
        m_month.paid = v != nullptr;
        m_month.paymentVoucher = stored;
    }
    told(action + QStringLiteral("成功！"));
    return true;
}

bool WageSheet::makeAccrualVoucher()
{
    if (state() != WageMonthState::Audited)
        return false;
    const QDate date = accrualDate();
    const QString refusal = periodRefusal(date, QStringLiteral("编制凭证"));
    if (!refusal.isEmpty()) {
        warn(refusal);
        return false;
    }
    try {
        VoucherNumbers numbers(m_db, date, m_state.operatorCode, VoucherNumbers::Source::Wages);
        numbers.refresh();
        const Voucher v = composeAccrualVoucher(numbers.next());
        return setVoucher(true, &v, v.id);
    } catch (const db::DbError& e) {
        failed(QStringLiteral("生成计提工资凭证"), e.message());
        return false;
    }
}

bool WageSheet::makePaymentVoucher(const QString& accountCode)
{
    if (state() != WageMonthState::Accrued)
        return false;
    if (accountCode.trimmed().isEmpty()) {
        warn(QStringLiteral("还没有选择[支付帐户]呢！"));
        return false;
    }
    const QDate date = paymentDate();
    const QString refusal = periodRefusal(date, QStringLiteral("编制凭证"));
    if (!refusal.isEmpty()) {
        warn(refusal);
        return false;
    }
    try {
        VoucherNumbers numbers(m_db, date, m_state.operatorCode, VoucherNumbers::Source::Wages);
        numbers.refresh();
        const Voucher v = composePaymentVoucher(numbers.next(), accountCode.trimmed());
        return setVoucher(false, &v, v.id);
    } catch (const db::DbError& e) {
        failed(QStringLiteral("生成支付工资凭证"), e.message());
        return false;
    }
}

bool WageSheet::removeVoucher(bool accrual)
{
    if (!m_loaded)
        return false;
    if (accrual && (!m_month.paymentVoucher.isEmpty() || m_month.paid)) {
        warn(QStringLiteral("本月工资数据已生成支付工资凭证，删除前，请先删除支付工资凭证！"));
        return false;
    }
    const QString number = accrual ? m_month.accrualVoucher : m_month.paymentVoucher;
    try {
        const std::optional<Voucher> stored = number.isEmpty() ? std::nullopt : VoucherStore(m_db).load(number);
        if (!stored) {
            warn(QStringLiteral("该凭证不存在，删除失败！"));
            return false;
        }
        const QString refusal = periodRefusal(stored->date, QStringLiteral("删除"));
        if (!refusal.isEmpty()) {
            warn(refusal);
            return false;
        }
    } catch (const db::DbError& e) {
        failed(accrual ? QStringLiteral("删除计提工资凭证") : QStringLiteral("删除支付工资凭证"), e.message());
        return false;
    }
    const QString question = accrual ? QStringLiteral("您确信要删除该计提工资凭证吗?") : QStringLiteral("您确信要删除该支付工资凭证吗?");
    if (!m_ui.ask(kPromptCaption, question, false))
        return false;
    return setVoucher(accrual, nullptr, number);
}

bool WageSheet::deleteAccrualVoucher()
{
    return removeVoucher(true);
}

bool WageSheet::deletePaymentVoucher()
{
    return removeVoucher(false);
}

QString WageSheet::paymentAccount()
{
    if (m_month.paymentVoucher.isEmpty())
        return {};
    return m_db.scalar(QStringLiteral("select KMBM from JZPZ_MX where ID=? and XH=2"), {m_month.paymentVoucher})
        .toString()
        .trimmed();
}

QList<PayAccount> WageSheet::payAccounts()
{
    QList<PayAccount> list;
    AccountLines accounts(m_db);
    for (const QString& r : {wageRole::cash, wageRole::bank}) {
        const QString code = accounts.roleCode(r);
        if (code.isEmpty())
            continue;
        db::Query q = m_db.query(QStringLiteral("select ID,BM,MC,QC,CC from BM_KM where (ID=? or ID like ?) and QY_FLAG=? "
                                                "order by ID"),
                                 {code, db::Dialect::likePattern(code + u',', db::LikeMatch::StartsWith), QStringLiteral("T")});
        while (q.next()) {
            PayAccount a;
            a.id = q.text(T("ID"));
            a.code = q.text(T("BM")).trimmed();
            a.name = q.text(T("MC"));
            a.fullName = q.text(T("QC")).trimmed();
            a.level = int(q.integer(T("CC")));
            list << a;
        }
    }
    return list;
}

void WageSheet::copy()
{
    if (!m_loaded)
        return;
    m_copyYear = m_month.year;
    m_copyMonth = m_month.month;
}

bool WageSheet::paste()
{
    if (!m_loaded || !hasCopy())
        return false;
    if (refuseAudited(QStringLiteral("本月工资数据已审核，不能粘贴！")))
        return false;
    RecordSet& s = *m_rows;
    if (s.rowCount() > 0 && !m_ui.ask(kPromptCaption, QStringLiteral("本月数据已存在，您确信要粘贴吗?"), false))
        return false;
    QSet<QString> onSheet;
    for (int r = 0; r < s.rowCount(); ++r)
        onSheet.insert(s.row(r).text(T("BM")).trimmed());
    QStringList fields{T("BM"), T("MC")};
    fields << amountFields() << T("FYLX");
    QList<QVariantList> rows;
    try {
        QStringList columns;
        for (const QString& f : fields)
            columns << m_db.dialect().checkedIdentifier(f);
        db::Query q = m_db.query(
            QStringLiteral("select %1 from GZ_MX where ND=? and YF=? order by BM").arg(columns.join(u',')),
            {m_copyYear, m_copyMonth});
        while (q.next()) {
            const QString code = q.value(0).toString().trimmed();
            // An employee already on the sheet keeps his row.
            if (onSheet.contains(code))
                continue;
            onSheet.insert(code);
            QVariantList values;
            for (int i = 0; i < fields.size(); ++i)
                values << q.value(i);
            rows << values;
        }
    } catch (const db::DbError& e) {
        failed(QStringLiteral("粘贴数据"), e.message());
        return false;
    }
    if (!rows.isEmpty())
        s.appendRows(int(rows.size()), [&](RecordSet& set, int row, int i) {
            for (int f = 0; f < fields.size(); ++f)
                set.setValue(row, fields[f], rows[i][f]);
        });
    return true;
}

bool WageSheet::clearAmounts()
{
    if (refuseAudited(QStringLiteral("本月工资数据已审核，不能清除！")))
        return false;
    if (!m_ui.ask(kPromptCaption, QStringLiteral("您确信要清除本月工资数据吗?"), false))
        return false;
    RecordSet& s = *m_rows;
    RecordSet::Batch batch(s);
    const QStringList fields = amountFields();
    for (int r = 0; r < s.rowCount(); ++r)
        for (const QString& f : fields)
            s.setValue(r, f, QVariant());
    return true;
}

bool WageSheet::clearRows()
{
    if (refuseAudited(QStringLiteral("本月工资数据已审核，不能清除！")))
        return false;
    if (!m_ui.ask(kPromptCaption, QStringLiteral("您确信要清除本月所有数据吗?"), false))
        return false;
    RecordSet& s = *m_rows;
    for (int r = s.rowCount() - 1; r >= 0; --r)
        s.deleteRow(r);
    m_headerDirty = true;
    return true;
}

bool WageSheet::clearUnaudited()
{
    if (!m_ui.ask(kPromptCaption, QStringLiteral("清除所有未审核数据后将不能再恢复，您确信要继续吗?"), false))
        return false;
    try {
        db::Transaction tr(m_db);
        // Year and month matched as two columns: "2024"+"11" and "202"+"411"
        // are different months.
        m_db.exec(QStringLiteral("delete from GZ_MX where exists (select 1 from GZ_ZB Z where Z.ND=GZ_MX.ND and "
                                 "Z.YF=GZ_MX.YF and (Z.SH is null or Z.SH<>?))"),
                  {QStringLiteral("T")});
        m_db.exec(QStringLiteral("delete from GZ_ZB where SH is null or SH<>?"), {QStringLiteral("T")});
        tr.commit();
    } catch (const db::DbError& e) {
        failed(QStringLiteral("清除所有未审核数据"), e.message());
        return false;
    }
    if (m_loaded)
        load(m_month.year, m_month.month);
    return true;
}

// --- 工资汇总表 -------------------------------------------------------------------------------------

QList<WageSummaryRow> wageSummaryByEmployee(db::Database& db, const QString& year)
{
    QStringList sums;
    db::Params params;
    for (int m = 1; m <= 12; ++m) {
        sums << QStringLiteral("sum(case when M.YF=? then M.SFGZ else 0 end) as L%1").arg(m);
        params << QString::number(m);
    }
    params << year.trimmed() << QStringLiteral("T");
    db::Query q = db.query(QStringLiteral("select M.BM as BM,M.MC as MC,%1,sum(M.SFGZ) as HJ from GZ_ZB Z "
                                          "join GZ_MX M on Z.ND=M.ND and Z.YF=M.YF where Z.ND=? and Z.SH=? "
                                          "group by M.BM,M.MC order by M.BM,M.MC")
                               .arg(sums.join(u',')),
                           params);
    QList<WageSummaryRow> rows;
    WageSummaryRow total;
    total.name = kTotalCaption;
    Decimal monthTotals[12];
    Decimal yearTotal(0);
    auto shown = [](const Decimal& d) { return d.isZero() ? std::nullopt : std::optional<Decimal>(d); };
    while (q.next()) {
        WageSummaryRow row;
        row.code = q.text(T("BM"));
        row.name = q.text(T("MC"));
        for (int m = 0; m < 12; ++m) {
            const QString column = QStringLiteral("L%1").arg(m + 1);
            const Decimal d = q.isNull(column) ? Decimal(0) : q.decimal(column);
            row.months[m] = shown(d);
            monthTotals[m] += d;
        }
        const Decimal hj = q.isNull(T("HJ")) ? Decimal(0) : q.decimal(T("HJ"));
        row.total = shown(hj);
        yearTotal += hj;
        rows << row;
    }
    for (int m = 0; m < 12; ++m)
        total.months[m] = shown(monthTotals[m]);
    total.total = shown(yearTotal);
    rows << total;
    return rows;
}

QList<WageSummaryRow> wageSummaryByMonth(db::Database& db, const QString& year)
{
    db::Query q = db.query(QStringLiteral("select YF,ZJE from GZ_ZB where ND=? and SH=? order by YF"),
                           {year.trimmed(), QStringLiteral("T")});
    QList<WageSummaryRow> rows;
    Decimal total(0);
    while (q.next()) {
        WageSummaryRow row;
        row.month = q.text(T("YF"));
        const Decimal d = q.isNull(T("ZJE")) ? Decimal(0) : q.decimal(T("ZJE"));
        row.total = d;
        total += d;
        rows << row;
    }
    WageSummaryRow last;
    last.month = kTotalCaption;
    if (!total.isZero())
        last.total = total;
    rows << last;
    return rows;
}

} // namespace lc::books
