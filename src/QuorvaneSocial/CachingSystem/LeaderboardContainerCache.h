/*
 * Fits the generic cache to leaderboard containers: it adds a factory and a log tag, and leaves
 * freshness, shared fetches and delivery to the base.
 */
#pragma once

#include <memory>

#include "QuorvaneSocial/CachingSystem/GenericCachingSystem.h"
#include "QuorvaneSocial/Leaderboard/Model/LeaderboardContainer.h"

namespace QuorvaneSocial::CachingSystem {

// The board cache of one Leaderboard. Made only through CreateInstance, as the base
// requires a shared owner.
class LeaderboardContainerCache final : public GenericCachingSystem<Leaderboard::Model::LeaderboardContainer> {
public:
    static std::shared_ptr<LeaderboardContainerCache> CreateInstance(DataRequestAction dataRequestAction,
                                                                     int cachingIntervalSeconds) {
        // std::make_shared could not reach the private constructor, hence the plain new; the
        // shared_ptr also sets up the weak_from_this that GetData relies on.
        return std::shared_ptr<LeaderboardContainerCache>(
            new LeaderboardContainerCache(std::move(dataRequestAction), cachingIntervalSeconds));
    }

protected:
    const char* DeliveryTag() const override { return "LeaderboardCache"; }

private:
    // Passes no initial value, so the first GetData starts a fetch.
    LeaderboardContainerCache(DataRequestAction dataRequestAction, int cachingIntervalSeconds)
        : GenericCachingSystem(std::move(dataRequestAction), cachingIntervalSeconds) {}
};

}  // namespace QuorvaneSocial::CachingSystem
