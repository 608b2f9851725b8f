/*
 * Fills in the inbox request records and returns the tasks InboxOps makes from them, logging what
 * is thrown on the way.
 */
#include "QuorvaneSocial/Inbox/InboxApi.h"

#include <exception>
#include <string>

#include "QuorvaneCore/Core/Utilities/QuorvaneLog.h"

namespace QuorvaneSocial::Inbox {

InboxApi& InboxApi::Instance() {
    static InboxApi instance;
    return instance;
}

engine::Task<Network::InboxOps::InboxResponsePtr> InboxApi::GetInboxAsync() {
    try {
        // Since the task is returned and not awaited, the catch sees only what is thrown before
        // there is a task; a failure held by the task surfaces at the caller's co_await and is not
        // logged here.
        return _inboxOps.GetInboxAsync(Model::Request::GetInboxRequest());
    } catch (const std::exception& e) {
        QuorvaneLog::LogError("InboxApi", std::string("Error getting inbox: ") + e.what(), false);
        throw;
    }
}

engine::Task<void> InboxApi::MarkAsReadAsync(int inboxItemId) {
    try {
        Model::Request::MarkAsReadRequest request;
        request.Id = inboxItemId;
        return _inboxOps.MarkAsReadAsync(std::move(request));
    } catch (const std::exception& e) {
        QuorvaneLog::LogError("InboxApi", std::string("Error marking as read: ") + e.what(), false);
        throw;
    }
}

}  // namespace QuorvaneSocial::Inbox
