#pragma once

#include "QuorvaneSocial/Social/SocialConfig.h"

namespace QuorvaneSocial {

// The social SDK's facade: one per process, made at first use and never replaced. Every
// request class reads the configuration in force from here each time it builds a
// request, so the environment chosen last decides which endpoint table it uses; until
// a configuration is set that is Production. Main thread only (making the instance is
// the one thread-safe part).
class Social {
public:
    static Social& Instance();

    Social(const Social&) = delete;
    Social& operator=(const Social&) = delete;

    // The configuration now in force.
    const QuorvaneSocial::SocialConfig& SocialConfig() const { return socialConfig_; }

    // Test only: stands for the configuration a host's start-up would set.
    void SetSocialConfigForTests(QuorvaneSocial::SocialConfig config) { socialConfig_ = config; }
    // Test only: back to the state of a new process.
    static void ResetForTests();

private:
    Social() = default;

    QuorvaneSocial::SocialConfig socialConfig_;
};

}  // namespace QuorvaneSocial
