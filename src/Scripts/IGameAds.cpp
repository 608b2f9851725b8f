/*
 * Holds the one ads object the whole game shares: Get hands it out, Install swaps it for later
 * callers.
 */
#include "Scripts/IGameAds.h"

namespace {
std::shared_ptr<IGameAds>& Current() {
    static std::shared_ptr<IGameAds> ads = std::make_shared<NoGameAds>();
    return ads;
}
}  // namespace

namespace GameAds {

std::shared_ptr<IGameAds> Get() { return Current(); }

void Install(std::shared_ptr<IGameAds> ads) { Current() = ads ? std::move(ads) : std::make_shared<NoGameAds>(); }

}  // namespace GameAds
