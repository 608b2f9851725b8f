#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// A header-bidding demand source's answer for one slot: the bid it would pay, to be
// handed to the mediation SDK as a local extra parameter of the unit it loads next.
struct HeaderBiddingResponse {
    std::string slotId;
    int width = 0;
    int height = 0;
    std::string bidId;
    std::string pricePoint;  // the source's own encoded price bucket, opaque to us
    double ecpm = 0;         // what the bid is worth, in USD per thousand impressions

    bool operator==(const HeaderBiddingResponse&) const = default;
    std::string ToString() const;
};

// A request that found no bid, with the source's reason.
struct HeaderBiddingError {
    std::string slotId;
    int code = 0;
    std::string message;

    bool operator==(const HeaderBiddingError&) const = default;
    std::string ToString() const;
};

// Which mediation the demand source bids into.
enum class HeaderBiddingAdNetwork { Unknown = 0, Mediation = 1 };
enum class HeaderBiddingRichMediaPolicy { Default = 0, Custom = 1 };

// The header-bidding SDK as the ad manager calls it. Each request answers exactly
// once, through one of its two callbacks, on the main thread and never inside the
// call that made the request. Main thread only.
class IHeaderBiddingSdk {
public:
    using OnSuccess = std::function<void(const HeaderBiddingResponse&)>;
    using OnFailure = std::function<void(const HeaderBiddingError&)>;

    virtual ~IHeaderBiddingSdk() = default;

    virtual void Initialize(const std::string& appId) = 0;
    virtual bool IsInitialized() const = 0;
    virtual void SetAdNetworkInfo(HeaderBiddingAdNetwork network) = 0;
    virtual void SetRichMediaPolicy(HeaderBiddingRichMediaPolicy policy) = 0;
    virtual void SetSupportedRichMediaVersions(const std::vector<std::string>& versions) = 0;

    // A full-screen video bid (the manager asks 320 x 480) and a banner bid (320 x 50).
    virtual void RequestVideo(const std::string& slotId, int width, int height, OnSuccess onSuccess,
                              OnFailure onFailure) = 0;
    virtual void RequestBanner(const std::string& slotId, int width, int height, OnSuccess onSuccess,
                               OnFailure onFailure) = 0;
};

// The one header-bidding SDK of the process.
namespace HeaderBiddingSdk {
// Never null: the stand-in unless another is installed.
std::shared_ptr<IHeaderBiddingSdk> Get();
// Null puts a fresh stand-in back.
void Install(std::shared_ptr<IHeaderBiddingSdk> sdk);
}  // namespace HeaderBiddingSdk

}  // namespace platform
