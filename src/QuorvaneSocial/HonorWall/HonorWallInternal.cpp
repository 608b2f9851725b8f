/*
 * Both calls take the same path: RouteReplies bundles the caller's callbacks into the handlers of
 * the network layer, HonorWallOps builds a request routine around them, and StartOnCore starts it.
 * No state is kept between calls, so each request carries its own callbacks.
 */
#include "QuorvaneSocial/HonorWall/HonorWallInternal.h"

#include <memory>
#include <utility>

namespace QuorvaneSocial::HonorWall {

HonorWallInternal& HonorWallInternal::GetInstance() {
    static HonorWallInternal instance;
    return instance;
}

void HonorWallInternal::GetHonors(std::function<void(HonorWallOps::HonorsPtr honors)> onSuccess,
                                  TextCallback onFailed, TextCallback onError) const {
    SocialReplyCallbacks<HonorWallOps::HonorsPtr> replies =
        RouteReplies<HonorWallOps::HonorsPtr>(std::move(onSuccess), std::move(onFailed), std::move(onError));
    // Copied before the moves below: StartOnCore needs this callback as well, and C++ does not fix
    // the order in which arguments are evaluated, so replies.onError could already be empty if it
    // were read there.
    const TextCallback startError = replies.onError;
    generic_network::StartOnCore(_honorWallOps.GetHonors(std::move(replies.onResponse),
                                                         std::move(replies.onFailedResponse),
                                                         std::move(replies.onError)),
                                 startError);
}

void HonorWallInternal::GrantHonor(int honorId, std::function<void()> onSuccess, TextCallback onFailed,
                                   TextCallback onError) const {
    // The grant's reply body means nothing to the caller.
    auto granted = [onSuccess = std::move(onSuccess)](const HonorWallOps::GrantPtr&) {
        // Calling an empty std::function throws std::bad_function_call; the test lets a caller
        // pass no onSuccess.
        if (onSuccess) onSuccess();
    };
    SocialReplyCallbacks<HonorWallOps::GrantPtr> replies =
        RouteReplies<HonorWallOps::GrantPtr>(std::move(granted), std::move(onFailed), std::move(onError));
    // As in GetHonors, taken while replies.onError still holds the callback.
    const TextCallback startError = replies.onError;
    generic_network::StartOnCore(_honorWallOps.GrantHonor(honorId, std::move(replies.onResponse),
                                                          std::move(replies.onFailedResponse),
                                                          std::move(replies.onError)),
                                 startError);
}

}  // namespace QuorvaneSocial::HonorWall
