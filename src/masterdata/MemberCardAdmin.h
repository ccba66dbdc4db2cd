#pragma once
// Keeping member cards: the card issue (one member's data and cards edited
// together and saved in one transaction) and the card list (every card with
// its member, paged by card number).

#include "core/Decimal.h"
#include "core/PagedList.h"

#include <QDate>
#include <QHash>
#include <QString>

#include <memory>
#include <optional>

namespace lc {

class Interaction;
class RecordSet;
struct LoginState;
namespace db {
class Database;
}

class MemberCardIssue {
public:
    // `validityDays`: the days a new card is valid (Default.ini [HY] YXQX).
    MemberCardIssue(db::Database& db, const LoginState& state, Interaction& ui, int validityDays);
    ~MemberCardIssue();

    RecordSet& member() { return *m_member; }
    RecordSet& cards() { return *m_cards; }

    // The member of `code` and its cards; an unknown code (or none) starts
    // a new member with that code, the default level's terms and the
    // current category. A member without cards gets one card row numbered
    // with its code.
    void load(const QString& code);
    bool isNewMember() const { return m_newMember; }
    // A new card row (issued today, valid for validityDays(), in use, by the
    // operator); its number is typed.
    int addCard();
    // A new member's category: draws the next code of the category and
    // reloads the cards for it (the new card takes the code).
    void chooseCategory(const QString& category);
    // The level's price column and discount become the member's.
    void chooseLevel(const QString& level);

    // The whole days of validity last given to a card (its YXQZ edited).
    int validityDays() const { return m_validityDays; }
    bool hasPendingChanges() const;

    // Checks the member (类别, 编码, 名称: "当前行的[...]还没有填写呢！" with
    // the field named in `missingField`), drops card rows without a number,
    // copies the member's code and name into the others and writes cards and
    // member in one transaction. "保存成功！" unless silent. True when saved.
    bool save(bool silent, QString* missingField = nullptr);

private:
    void loadCards(const QString& code);

    db::Database& m_db;
    const LoginState& m_state;
    Interaction& m_ui;
    int m_validityDays;
    bool m_newMember = false;
    QString m_category;
    std::unique_ptr<RecordSet> m_member;
    std::unique_ptr<RecordSet> m_cards;
};

// A member's name and its card and point figures as the card dialog shows
// them, by column: CARD_CZ, CARD_XF, CARD_YE, LJJF, DXJF and SYJF (a null
// figure as 0). Nothing when no partner has the code. Throws db::DbError.
struct MemberCardFigures {
    QString name;
    QHash<QString, Decimal> figures;
};
std::optional<MemberCardFigures> readMemberCardFigures(db::Database& db, const QString& memberCode);

// The card list: HY_CARD joined to its members, in card number order. Paged
// by key: page p starts after the largest card number of the first
// (p - 1) x size cards, so a page costs no offset scan.
class MemberCardList {
public:
    MemberCardList(db::Database& db, const LoginState& state, Interaction& ui, const SqlCondition& fixed);
    ~MemberCardList();

    RecordSet& records() { return *m_records; }
    PageState& page() { return m_page; }
    // The search of the filter combo (partner labels of mode 1: 卡号, 状态 ...).
    void setSearch(const QString& label, const QString& text);
    // Opens page m_page.pageNo (every row with page size 0), counting records
    // and pages when paging.
    void openPage();
    // HY_Delete, then the row leaves the list; the card goes at save().
    bool deleteRow(int row);
    bool save();

private:
    SqlCondition where() const;

    db::Database& m_db;
    const LoginState& m_state;
    Interaction& m_ui;
    SqlCondition m_fixed;
    SqlCondition m_search;
    PageState m_page;
    std::unique_ptr<RecordSet> m_records;
};

} // namespace lc
