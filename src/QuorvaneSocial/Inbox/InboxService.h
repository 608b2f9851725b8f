#pragma once

#include <vector>

#include "QuorvaneSocial/Inbox/Model/InboxItem.h"
#include "engine/Task.h"

namespace QuorvaneSocial::Inbox {

// The inbox with its failures as InboxOperationException (the failure kept as the inner
// exception), each logged first under "InboxService".
class InboxService {
public:
    InboxService() = delete;

    // The items in reply order; an empty list when the reply or its items are absent.
    static engine::Task<std::vector<Model::InboxItem>> GetInboxAsync();
    static engine::Task<void> MarkAsReadAsync(int inboxItemId);
};

}  // namespace QuorvaneSocial::Inbox
