#pragma once
// The price adjustment TJD: new selling prices of goods for one store (or
// '%', every store) during a period SSSJ1..SSSJ2 (whole days). Approval only
// stamps the bill; the sale pricing (bills/SalePricing.h) reads the new
// prices of approved adjustments whose period covers the sale's day.

#include "bills/BillDescriptor.h"

#include <QDate>
#include <QString>
#include <QStringList>

namespace lc {
class Interaction;
namespace db {
class Database;
}
} // namespace lc

namespace lc::stock {

// The store '%' is saved with the name "全部"; the approval saves the bill
// before it checks the right.
const bills::BillDescriptor& priceAdjustmentBill();

// The refusal of a period that ends before it starts.
QString adjustmentPeriodMessage();
// SSSJ1/SSSJ2 as whole days (midnight), the form the sale pricing compares.
void setAdjustmentPeriod(bills::BillDocument& doc, const QDate& from, const QDate& to);

// A line whose goods code is set takes the goods' names, its purchase price
// JJ and, old and new alike, its eight selling prices.
void fillAdjustmentLine(db::Database& db, bills::BillDocument& doc, int row);

// "提取[&T]": every goods in use that may be discounted, of the category and
// its sub-categories ("%" or empty: all), one line each (again when already
// on the bill). Needs the store ("请先填写[仓库]！") and a Yes to the
// question. Returns the lines written, -1 when nothing was done.
int fetchAdjustmentCategory(db::Database& db, bills::BillDocument& doc, const QString& category, Interaction& ui);

// "批发价生成幅度" .. "售价五生成幅度", in the order of adjustmentPriceFields.
const QStringList& adjustmentChoices();
const QStringList& adjustmentPriceFields(); // PFJ, LSJ, HYJ, P1..P5
// "执行[&R]": the chosen new price of every line := JJ x (1 + percent / 100)
// rounded to the price decimals. A percentage that is not a number is
// refused ("执行失败！原因：[折扣]在转换成数值时出错。") and nothing changes;
// so is a new price too long to be stored ("执行失败！原因：[零售价]的值[...]
// 超出允许范围！", the line made current): no line gets 0 in its place.
bool applyAdjustmentPercentage(bills::BillDocument& doc, int choice, const QString& percent, int priceDecimals,
                               Interaction& ui);

} // namespace lc::stock
