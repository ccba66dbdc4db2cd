#pragma once
// The automatic member messages sent after a bill has committed: the
// consumption message of a member's sale and the top-up message of a member
// top-up. The bill layers call this interface; the program installs the SMS
// implementation (masterdata/Sms.h). Nothing is sent while none is installed.
// An implementation never holds the caller for the network, and nothing it
// does touches the committed bill or the member.

#include "core/Decimal.h"

#include <QString>

namespace lc {

namespace db {
class Database;
}

class MemberMessages {
public:
    virtual ~MemberMessages() = default;
    // The top-up bill: the member's first card (the member code without one).
    virtual void sendTopUp(db::Database& db, const QString& memberCode, const Decimal& amount) = 0;
    // A member's settled sale: cardNo empty = the member code.
    virtual void sendConsumption(db::Database& db, const QString& memberCode, const QString& cardNo,
                                 const Decimal& amount, const Decimal& points) = 0;
};

// The program's member messages (null: none are sent).
MemberMessages* memberMessages();
void installMemberMessages(MemberMessages* messages);

} // namespace lc
