#pragma once

#include <array>
#include <memory>

#include "Scripts/IGameAds.h"
#include "engine/Object.h"

// Play-time attribution milestones and the counts of watched ads for the social
// network. Lives on the object kept for the whole run; the sent flags belong to the
// object, so each run sends again the milestones the stored play time has passed.
class FacebookSendEvnt : public engine::Component {
public:
    bool lvl10s = false;
    bool lvl20s = false;
    bool lvl30s = false;
    bool lvl40s = false;
    bool lvl50s = false;
    double sessionTime = 0;   // this run's play time, unscaled seconds
    double previousTime = 0;  // the stored play time of earlier runs

    static constexpr std::array<double, 5> kMilestoneSeconds = {150, 300, 450, 600, 750};
    // Settings keys of the milestones' attribution tokens; an empty token is not sent.
    static constexpr std::array<const char*, 5> kTokenKeys = {"PlayTimeToken150", "PlayTimeToken300",
                                                               "PlayTimeToken450", "PlayTimeToken600",
                                                               "PlayTimeToken750"};

    void Start() override;
    void Update() override;
    void OnApplicationQuit() override;
    void OnDestroy() override;

    void RewardedWatched();
    void InterWhatced();

private:
    bool* Flag(std::size_t milestone);
    static void SendAttribution(const std::string& token);

    std::shared_ptr<IGameAds> ads_;
    IGameAds::Token rewardedToken_ = 0;
    IGameAds::Token interstitialToken_ = 0;
    bool quitSaved_ = false;
};
