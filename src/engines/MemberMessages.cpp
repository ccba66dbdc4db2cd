/*
 * Keeps one program-wide pointer, null until an implementation is installed; nothing here deletes
 * it.
 */
#include "engines/MemberMessages.h"

namespace lc {

namespace {
MemberMessages* g_memberMessages = nullptr;
}

MemberMessages* memberMessages()
{
    return g_memberMessages;
}

void installMemberMessages(MemberMessages* messages)
{
    g_memberMessages = messages;
}

} // namespace lc
