#pragma once

#include "books/Vouchers.h"

namespace lc::books {

// A voucher template: a named summary with a fixed list of accounts and,
// optionally, amounts (BM_PZMB with its lines in JZPZ_MB). Template lines
// carry no summary and no auxiliary items; a template may be unbalanced.
struct VoucherTemplate {
    QString code, name, summary; // BM, MC, ZY
    bool inUse = true;           // QY_FLAG
    QList<VoucherLine> lines;
};

// An account of the template lines' look-up list: its code and its name
// indented by two blanks per level.
struct TemplateAccount {
    QString code, name;
};

// The longest template code (BM_PZMB.BM holds three characters).
constexpr int kTemplateCodeLength = 3;

// The template tables. Writes throw db::DbError with the message to show.
class VoucherTemplates {
public:
    explicit VoucherTemplates(db::Database& db) : m_db(db) {}

    // The templates without their lines, by code; only those in use when asked.
    QList<VoucherTemplate> list(bool inUseOnly);
    std::optional<VoucherTemplate> load(const QString& code);
    bool exists(const QString& code);
    // The chart of accounts by code, every level, for the lines' look-up list.
    QList<TemplateAccount> accounts();
    // The code for a new template: one above the highest stored one and
    // above `remembered` (a code proposed but not saved yet), "01" at first.
    QString nextCode(const QString& remembered = {});

    // Writes the template and replaces its lines in one transaction, the
    // template stored under `oldCode` (empty for a new one) replaced. Lines
    // without an account are dropped, the others numbered 1..n.
    // "当前行[编码]还没有填呢！" for an empty code, "该编码已存在!" for the
    // code of another stored template.
    void save(const VoucherTemplate& t, const QString& oldCode = {});
    // Deletes the template and its lines in one transaction.
    void remove(const QString& code);

private:
    db::Database& m_db;
};

} // namespace lc::books
