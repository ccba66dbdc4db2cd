#pragma once

#include <QString>
#include <QVariant>

namespace lc {

class Interaction;

namespace db {
class Database;
}

// Which existing codes the next code follows.
enum class CodeFilter {
    None,       // every code of the table (colours "001", brands "01" ...)
    Kind,       // rows with LX = parent value (partner categories by partner kind)
    Parent,     // rows with FL = parent value (child categories, warehouses, departments)
    Department, // rows whose SSBM starts with the parent value (employees of a department)
    Category,   // rows whose LB starts with the parent value (goods and partners of a category)
};

// The next free code for a new row of `table`. `code` is the code last
// proposed by the window itself (empty at first), so that several new rows
// entered before saving get increasing codes. The first code of an empty
// set is parentValue + firstSuffix, or firstSuffix alone when parentValue
// is "*" (top level). Returns empty when no code can be made (a serial that
// is not a number, or a result that exists already): the window then asks
// the user for one. Database errors throw db::DbError.
QString getNextCode(db::Database& db, const QString& code, const QString& parentValue,
                    const QString& firstSuffix, CodeFilter filter, const QString& table);

// A decimal serial plus one, zero-padded on the left to the old width or
// wider when it grew ("0009" -> "0010", "999" -> "1000"); exact for any
// length. Empty for an empty text or one that is not all digits.
QString incrementSerial(const QString& serial);

// The pinyin initials of a text, worked out on its GBK bytes: ASCII is
// copied unchanged; GB2312 characters get their initial from their place in
// the code table (first level) or from the built-in table of the second
// level; every other double-byte character (GBK extension characters,
// symbols) is looked up in the account set's GG_HZ table (first letter of
// SZM) and contributes nothing when it is not listed there or `db` is null.
QString getPinyinInitials(db::Database* db, const QString& text);

// The initial of a first-level GB2312 character given by its two GBK bytes;
// 0 for a pair outside the first level or a second byte outside A1-FE where
// that matters.
char gb2312LevelOneInitial(unsigned char lead, unsigned char trail);

// The upper-case initial of a second-level GB2312 character (first byte
// D8-F7, second byte A1-FE), from the common reading; 0 outside that range.
char gb2312LevelTwoInitial(unsigned char lead, unsigned char trail);

// Either of the two above; 0 for anything else.
char gb2312Initial(unsigned char lead, unsigned char trail);

// Rewrites `targetField` of every row of `table` with the pinyin initials
// of its `sourceField`, the rows keyed by `keyField`, after asking
// "您确信要重新生成简拼吗？" (No ends it: false). All rows are written in one
// transaction; "生成简拼成功！" or "生成简拼失败！原因：" + the error is shown
// (a failure rolls every row back). Returns true when the rows were written.
bool regeneratePinyinCodes(db::Database& db, const QString& table, const QString& keyField,
                           const QString& sourceField, const QString& targetField, Interaction& ui);

// True when `value` is still used in a column named `column` of any table of
// the account set (as its dictionary GG_TB_MX lists them); then
// "该[" + label + "]在[" + display name + "]中已使用，不能删除！" is shown
// (caption "提示：", warning icon) to `ui` (may be null).
bool isCodeInUse(db::Database& db, const QString& column, const QVariant& value, const QString& label,
                 Interaction* ui);

// GetYZM: the EAN-13 check digit of a 12-character text: digits at odd
// places (from the left, 1-based) weigh 1, at even places 3; the check is
// 10 - (sum mod 10), "0" for 10. Empty for any other length or a character
// that is not a digit 0-9.
QString getYZM(const QString& twelveDigits);
// Whether `barcode` is 13 digits ending with the check digit of the first 12.
bool isValidEan13(const QString& barcode);

} // namespace lc
