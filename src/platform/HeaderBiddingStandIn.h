#pragma once

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/AdCallLog.h"
#include "platform/IHeaderBiddingSdk.h"

namespace platform {

// How one header-bidding request ends, and after how long.
struct HeaderBiddingOutcome {
    bool bid = true;
    double latencySeconds = 0;
    double ecpm = 5;
    int errorCode = 204;
    std::string message = "No bid";

    static HeaderBiddingOutcome Bid(double ecpm, double latencySeconds = 0);
    static HeaderBiddingOutcome NoBid(std::string message, int code = 204, double latencySeconds = 0);
};

// A simulated header-bidding demand source: each slot answers as its script says (then its default), a slot without
// a script with the source's default, and a request before Initialize with an error. Answers go through the
// main-thread queue, never inside the request. Calls and answers go into the log it shares with the mediation
// stand-in. Main thread only.
class HeaderBiddingStandIn final : public IHeaderBiddingSdk {
public:
    explicit HeaderBiddingStandIn(std::shared_ptr<AdCallLog> log = nullptr);

    // ---- knobs ----
    void SetSlot(const std::string& slotId, std::deque<HeaderBiddingOutcome> outcomes,
                 HeaderBiddingOutcome defaultOutcome = {});
    void SetDefault(HeaderBiddingOutcome outcome) { default_ = std::move(outcome); }

    // ---- what tests look at ----
    AdCallLog& Log() { return *log_; }
    const std::string& AppId() const { return appId_; }
    HeaderBiddingAdNetwork AdNetwork() const { return network_; }
    HeaderBiddingRichMediaPolicy RichMediaPolicy() const { return policy_; }
    const std::vector<std::string>& RichMediaVersions() const { return versions_; }

    // ---- IHeaderBiddingSdk ----
    void Initialize(const std::string& appId) override;
    bool IsInitialized() const override { return !appId_.empty(); }
    void SetAdNetworkInfo(HeaderBiddingAdNetwork network) override;
    void SetRichMediaPolicy(HeaderBiddingRichMediaPolicy policy) override;
    void SetSupportedRichMediaVersions(const std::vector<std::string>& versions) override;
    void RequestVideo(const std::string& slotId, int width, int height, OnSuccess onSuccess,
                      OnFailure onFailure) override;
    void RequestBanner(const std::string& slotId, int width, int height, OnSuccess onSuccess,
                       OnFailure onFailure) override;

private:
    struct Slot {
        std::deque<HeaderBiddingOutcome> outcomes;
        HeaderBiddingOutcome defaultOutcome;
    };
    void Request(const char* kind, const std::string& slotId, int width, int height, OnSuccess onSuccess,
                 OnFailure onFailure);

    std::shared_ptr<AdCallLog> log_;
    AdDelivery delivery_;
    std::string appId_;
    HeaderBiddingAdNetwork network_ = HeaderBiddingAdNetwork::Unknown;
    HeaderBiddingRichMediaPolicy policy_ = HeaderBiddingRichMediaPolicy::Default;
    std::vector<std::string> versions_;
    std::map<std::string, Slot> slots_;
    HeaderBiddingOutcome default_ = HeaderBiddingOutcome::Bid(5);
    std::uint64_t bids_ = 0;
};

}  // namespace platform
