#pragma once
// The lists of the bulk SMS window, GUI-free: the recipient tree (seven
// kinds: partner kinds 1..4 by category, member levels, members with a
// birthday on the reminder day, members with expired cards), the figure
// conditions, the partner and card lists they open, picking a mobile number
// from a row, and the phrase library (SMS_LB, SMS_ZB).

#include "core/PagedList.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

namespace lc {

class RecordSet;
struct LoginState;

namespace sms {

struct RecipientNode {
    int kind = 0;     // 1..7
    QString code;     // "*" for a top node
    QString caption;
};

// The seven top nodes; the birthday node names the days ahead.
QList<RecipientNode> recipientTopNodes(int birthdayDays);
// The children of a node: kind 5's top node lists the active member levels;
// other nodes list the active partner categories under them (LX = kind, 3
// for kinds 6 and 7; FL = the node's code, "*" at the top).
QList<RecipientNode> recipientChildren(db::Database& db, int kind, const QString& code);

// Whether the user may see a kind's rows: kind 1 needs SEE_GHS, 2..7 HY_SEE.
bool recipientKindAllowed(const LoginState& state, int kind);

// The figure columns offered, in order: 累计消费 LJXF, 累计积分 LJJF,
// 剩余积分 SYJF, 登记日期 DJRQ, 最近一次消费日期 ZJXFRQ.
QStringList figureLabels();
// The operators by row: "等于", "大于", "小于".
struct FigureCondition {
    int field = 0;    // index into figureLabels()
    int op = 0;       // 0 =, 1 >, 2 <
    QString text;
};
// The conditions that apply (an empty text, a text that is no number for a
// figure, or no date for a date adds nothing), with their values bound.
SqlCondition figureConditions(const QList<FigureCondition>& rows, const QString& alias = {});

// The node's condition on BM_WLDW (alias for the card list: "B", with the
// card's validity on "C").
SqlCondition recipientCondition(int kind, const QString& code, const QDate& today, int birthdayDays,
                                 const QString& alias = {});

// The partner list (BM_WLDW rows with XZ_FLAG, BM, MC, ... ZJXFRQ) and the
// card list (HY_CARD C joined to BM_WLDW B), one page each; every tick is
// cleared in the rows read. `where` already holds the node's, the figures'
// and the search's conditions.
QStringList partnerListFields();
QStringList cardListFields();
void openRecipientPartners(RecordSet& set, db::Database& db, const SqlCondition& where, PageState& state);
void openRecipientCards(RecordSet& set, db::Database& db, const SqlCondition& where, PageState& state);

// The first part of SJ and DH (split at blanks and '|') that is a mobile
// number; empty when none is.
QString pickMobile(const QString& sj, const QString& dh);
// The mobile numbers of the ticked rows (XZ_FLAG 'T'), in row order.
QStringList tickedMobiles(const RecordSet& set);
void setAllTicks(RecordSet& set, bool ticked);

// The phrase library.
QStringList phraseCategories(db::Database& db);
// Appends a category (nothing for an empty or existing name).
void addPhraseCategory(db::Database& db, const QString& name);
// Deletes the category and every phrase in it, in one transaction.
void deletePhraseCategory(db::Database& db, const QString& name);
// The phrases of a category in an editable set (ID and NR read-only in the
// grid; LB and ZZ of new rows filled by a hook: the one of the previous
// category, `previousHook`, is removed; the new one's id is returned).
int openPhrases(RecordSet& set, db::Database& db, const QString& category, const QString& operatorName,
                int previousHook = 0);
// "保存短语": a new phrase under "自定义" (the category is made when missing).
void savePhrase(db::Database& db, const QString& text, const QString& operatorName);
// The company's name, address and phone as the phrase picker appends them:
// "  " DWJC " 地址：" DZ " 电话：" DH "。".
QString companySignature(db::Database& db);
// The three insertions of the message text's menu: " " DWJC, " 地址：" DZ,
// " 电话：" DH (read afresh).
QStringList companyInsertions(db::Database& db);

} // namespace sms
} // namespace lc
