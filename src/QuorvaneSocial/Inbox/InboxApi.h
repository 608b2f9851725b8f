#pragma once

#include "QuorvaneSocial/Inbox/Network/InboxOps.h"
#include "engine/Task.h"

namespace QuorvaneSocial::Inbox {

// Builds the inbox request records and hands them to InboxOps. One per process, made on
// first use (thread-safe); main thread only otherwise.
class InboxApi {
public:
    InboxApi() = default;
    static InboxApi& Instance();

    // The tasks of InboxOps, not awaited here. A failure while building the request is
    // logged under "InboxApi" and rethrown.
    engine::Task<Network::InboxOps::InboxResponsePtr> GetInboxAsync();
    engine::Task<void> MarkAsReadAsync(int inboxItemId);

private:
    const Network::InboxOps _inboxOps;
};

}  // namespace QuorvaneSocial::Inbox
