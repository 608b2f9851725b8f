#pragma once

#include <vector>

#include "QuorvaneSocial/Inbox/Model/InboxItem.h"
#include "engine/Task.h"

namespace QuorvaneSocial::Inbox {

// The host's inbox. Never fails: a failure is logged under "InboxManager" (after the
// service's own line) and becomes an empty list or false. Main thread only.
class InboxManager {
public:
    InboxManager() = delete;

    static engine::Task<std::vector<Model::InboxItem>> GetInbox();
    // true when the item was marked as read.
    static engine::Task<bool> MarkAsRead(int inboxItemId);
};

}  // namespace QuorvaneSocial::Inbox
