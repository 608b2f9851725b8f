#pragma once

#include "QuorvaneSocial/Social/QuorvaneEnvironment.h"

namespace QuorvaneSocial {

// What a host hands to the social SDK when it starts it.
struct SocialConfig {
    QuorvaneEnvironment quorvaneEnvironment = QuorvaneEnvironment::Production;

    SocialConfig() = default;
    explicit SocialConfig(QuorvaneEnvironment environment) : quorvaneEnvironment(environment) {}
};

}  // namespace QuorvaneSocial
