/*
 * Sits between the inbox API and the manager: it awaits the API's task, unpacks the reply into a
 * plain list, and wraps any failure in one exception type that still carries the original.
 */
#include "QuorvaneSocial/Inbox/InboxService.h"

#include <exception>
#include <utility>

#include "QuorvaneCore/Core/Utilities/QuorvaneLog.h"
#include "QuorvaneSocial/Inbox/InboxApi.h"
#include "QuorvaneSocial/Inbox/InboxOperationException.h"

namespace QuorvaneSocial::Inbox {

namespace {
using Core::ExceptionCause;
}  // namespace

engine::Task<std::vector<Model::InboxItem>> InboxService::GetInboxAsync() {
    std::exception_ptr failure;
    try {
        Network::InboxOps::InboxResponsePtr response = co_await InboxApi::Instance().GetInboxAsync();
        // The response is tested first because Items can only be reached through it. Neither
        // absence counts as a failure, so nothing is logged or thrown.
        if (!response || !response->Items) co_return std::vector<Model::InboxItem>{};
        // Copies the vector, so a caller that changes its list leaves the response's own list
        // alone.
        co_return std::vector<Model::InboxItem>(*response->Items);
    } catch (...) {
        failure = std::current_exception();
    }
    QuorvaneLog::LogError("InboxService", "Error getting inbox: " + ExceptionCause::MessageOf(failure), false);
    // Thrown outside the handler, so the original failure has to be passed along explicitly; it
    // reaches the caller at its co_await.
    throw InboxOperationException("Failed to retrieve inbox", failure);
}

engine::Task<void> InboxService::MarkAsReadAsync(int inboxItemId) {
    std::exception_ptr failure;
    try {
        co_await InboxApi::Instance().MarkAsReadAsync(inboxItemId);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    QuorvaneLog::LogError("InboxService", "Error marking inbox item as read: " + ExceptionCause::MessageOf(failure),
                          false);
    throw InboxOperationException("Failed to mark inbox item as read", failure);
}

}  // namespace QuorvaneSocial::Inbox
