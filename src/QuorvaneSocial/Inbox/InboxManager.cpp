/*
 * Awaits the inbox service and turns whatever it throws into a plain result, so that host code
 * needs no exception handling of its own.
 */
#include "QuorvaneSocial/Inbox/InboxManager.h"

#include <exception>

#include "QuorvaneCore/Core/Utilities/QuorvaneLog.h"
#include "QuorvaneSocial/Core/ExceptionCause.h"
#include "QuorvaneSocial/Inbox/InboxService.h"

namespace QuorvaneSocial::Inbox {

namespace {
using Core::ExceptionCause;
}  // namespace

engine::Task<std::vector<Model::InboxItem>> InboxManager::GetInbox() {
    std::exception_ptr failure;
    try {
        std::vector<Model::InboxItem> items = co_await InboxService::GetInboxAsync();
        co_return items;
    } catch (...) {
        // The catch-all also takes exceptions not derived from std::exception. The pointer keeps
        // the exception alive after the handler ends, for MessageOf below.
        failure = std::current_exception();
    }
    QuorvaneLog::LogError("InboxManager", "Error getting inbox: " + ExceptionCause::MessageOf(failure), false);
    // The same answer as for an inbox without items: only the log tells the two apart.
    co_return std::vector<Model::InboxItem>{};
}

engine::Task<bool> InboxManager::MarkAsRead(int inboxItemId) {
    std::exception_ptr failure;
    try {
        co_await InboxService::MarkAsReadAsync(inboxItemId);
        co_return true;
    } catch (...) {
        failure = std::current_exception();
    }
    QuorvaneLog::LogError("InboxManager", "Error marking inbox item as read: " + ExceptionCause::MessageOf(failure),
                          false);
    co_return false;
}

}  // namespace QuorvaneSocial::Inbox
