/*
 * Simulates a header-bidding auction. Setup calls keep their value for tests and log it; video and
 * banner requests share one path that logs the request, picks an outcome from the slot's script or
 * a default, and schedules the answer after the outcome's latency. The answer is logged just
 * before its callback runs, so the log shows requests and answers in the order they happened.
 * Initialize has to come before the requests, or they end in an error whatever the script says.
 */
#include "platform/HeaderBiddingStandIn.h"

#include <cmath>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace platform {

std::string HeaderBiddingResponse::ToString() const {
    return fmt::format("[BidResponse slot: {}, size: {}x{}, bidId: {}, pricePoint: {}]", slotId, width, height, bidId,
                       pricePoint);
}

std::string HeaderBiddingError::ToString() const {
    return fmt::format("[BidError slot: {}, code: {}, message: {}]", slotId, code, message);
}

// The error code and message keep their defaults; Request does not read them for a bid.
HeaderBiddingOutcome HeaderBiddingOutcome::Bid(double ecpm, double latencySeconds) {
    HeaderBiddingOutcome outcome;
    outcome.bid = true;
    outcome.ecpm = ecpm;
    outcome.latencySeconds = latencySeconds;
    return outcome;
}

// The eCPM keeps its default, which has no effect because Request reads it for bids alone.
HeaderBiddingOutcome HeaderBiddingOutcome::NoBid(std::string message, int code, double latencySeconds) {
    HeaderBiddingOutcome outcome;
    outcome.bid = false;
    outcome.message = std::move(message);
    outcome.errorCode = code;
    outcome.latencySeconds = latencySeconds;
    return outcome;
}

// Without a log to share it makes its own, so log_ can be used unchecked everywhere else.
HeaderBiddingStandIn::HeaderBiddingStandIn(std::shared_ptr<AdCallLog> log)
    : log_(log ? std::move(log) : std::make_shared<AdCallLog>()) {}

void HeaderBiddingStandIn::SetSlot(const std::string& slotId, std::deque<HeaderBiddingOutcome> outcomes,
                                   HeaderBiddingOutcome defaultOutcome) {
    // Replaces the slot's whole entry: outcomes left over from an earlier script are dropped, not
    // appended to.
    slots_[slotId] = Slot{std::move(outcomes), std::move(defaultOutcome)};
}

void HeaderBiddingStandIn::Initialize(const std::string& appId) {
    // The id doubles as the initialised flag, so an empty one leaves IsInitialized false.
    appId_ = appId;
    log_->Record(false, MakeCall("HeaderBiddingInitialize", appId), "header bidding initialize app " + appId);
}

void HeaderBiddingStandIn::SetAdNetworkInfo(HeaderBiddingAdNetwork network) {
    network_ = network;
    log_->Record(false, MakeCall("HeaderBiddingSetAdNetworkInfo", network),
                 fmt::format("header bidding ad network {}", static_cast<int>(network)));
}

void HeaderBiddingStandIn::SetRichMediaPolicy(HeaderBiddingRichMediaPolicy policy) {
    policy_ = policy;
    log_->Record(false, MakeCall("HeaderBiddingSetRichMediaPolicy", policy),
                 fmt::format("header bidding rich media policy {}", static_cast<int>(policy)));
}

void HeaderBiddingStandIn::SetSupportedRichMediaVersions(const std::vector<std::string>& versions) {
    versions_ = versions;
    // The record is built directly because the versions already form its argument list.
    log_->Record(false, RecordedCall{"HeaderBiddingSetSupportedRichMediaVersions", versions},
                 fmt::format("header bidding rich media versions {}", fmt::join(versions, ",")));
}

void HeaderBiddingStandIn::RequestVideo(const std::string& slotId, int width, int height, OnSuccess onSuccess,
                                        OnFailure onFailure) {
    Request("video", slotId, width, height, std::move(onSuccess), std::move(onFailure));
}

void HeaderBiddingStandIn::RequestBanner(const std::string& slotId, int width, int height, OnSuccess onSuccess,
                                         OnFailure onFailure) {
    Request("banner", slotId, width, height, std::move(onSuccess), std::move(onFailure));
}

void HeaderBiddingStandIn::Request(const char* kind, const std::string& slotId, int width, int height,
                                   OnSuccess onSuccess, OnFailure onFailure) {
    // Comparing with a std::string compares the text; two char pointers would compare addresses. A
    // kind other than "video" is recorded as a banner.
    log_->Record(false, MakeCall(kind == std::string("video") ? "HeaderBiddingRequestVideo" : "HeaderBiddingRequestBanner",
                                 slotId, width, height),
                 fmt::format("header bidding {} request slot {} {}x{}", kind, slotId, width, height));
    // Starts from the source's default, which stands when the slot has no script.
    HeaderBiddingOutcome outcome = default_;
    auto slot = slots_.find(slotId);
    if (slot != slots_.end()) {
        if (!slot->second.outcomes.empty()) {
            // A scripted outcome is used up by one request. With two scripted outcomes, the third
            // request gets the slot's default.
            outcome = std::move(slot->second.outcomes.front());
            slot->second.outcomes.pop_front();
        } else {
            outcome = slot->second.defaultOutcome;
        }
    }
    // Checked after the script was read, so a request made too early still uses up a scripted
    // outcome. The replacement has no latency, so the scripted delay is lost as well.
    if (!IsInitialized()) outcome = HeaderBiddingOutcome::NoBid("The header-bidding SDK is not initialised", -1);
    if (outcome.bid) {
        // The bid number is taken at request time, so ids follow request order even if latencies
        // reorder the answers. The price point is the eCPM in hundredths, rounded: 5 gives "p500"
        // and 1.239 gives "p124".
        HeaderBiddingResponse response{slotId, width, height, fmt::format("bid-{}", ++bids_),
                                       fmt::format("p{}", std::lround(outcome.ecpm * 100)), outcome.ecpm};
        // The response and callback are captured by value because this call's locals are gone when
        // the answer runs.
        delivery_.After(outcome.latencySeconds, [this, response, onSuccess = std::move(onSuccess)] {
            log_->Record(true, MakeCall("HeaderBiddingResponse", response.slotId, response.bidId, response.ecpm),
                         fmt::format("header bidding response slot {} eCPM {:.2f}", response.slotId, response.ecpm));
            if (onSuccess) onSuccess(response);
        });
        return;
    }
    // A refusal waits out its latency just as a bid does, and a missing callback still leaves the
    // answer in the log.
    HeaderBiddingError error{slotId, outcome.errorCode, outcome.message};
    delivery_.After(outcome.latencySeconds, [this, error, onFailure = std::move(onFailure)] {
        log_->Record(true, MakeCall("HeaderBiddingError", error.slotId, error.code, error.message),
                     fmt::format("header bidding error slot {} {}", error.slotId, error.message));
        if (onFailure) onFailure(error);
    });
}

}  // namespace platform
