#include "platform/HeaderBiddingStandIn.h"
#include "platform/MediationStandIn.h"

namespace platform {

namespace {

// Returns a reference so that Install assigns to the very pointer Get copies.
std::shared_ptr<IMediationSdk>& CurrentMediation() {
    static std::shared_ptr<IMediationSdk> sdk = std::make_shared<MediationStandIn>();
    return sdk;
}

std::shared_ptr<IHeaderBiddingSdk>& CurrentHeaderBidding() {
    static std::shared_ptr<IHeaderBiddingSdk> sdk = std::make_shared<HeaderBiddingStandIn>();
    return sdk;
}

}  // namespace

namespace MediationSdk {
std::shared_ptr<IMediationSdk> Get() { return CurrentMediation(); }
void Install(std::shared_ptr<IMediationSdk> sdk) {
    CurrentMediation() = sdk ? std::move(sdk) : std::make_shared<MediationStandIn>();
}
}  // namespace MediationSdk

namespace HeaderBiddingSdk {
// The returned copy shares ownership, so it stays valid after a later Install.
std::shared_ptr<IHeaderBiddingSdk> Get() { return CurrentHeaderBidding(); }
void Install(std::shared_ptr<IHeaderBiddingSdk> sdk) {
    CurrentHeaderBidding() = sdk ? std::move(sdk) : std::make_shared<HeaderBiddingStandIn>();
}
}  // namespace HeaderBiddingSdk

}  // namespace platform
