#pragma once

#include "QuorvaneSocial/Network/SocialEndpoints.h"

namespace QuorvaneSocial {

// The addresses of the social backend's development environment, on the hosts of the
// settings "social_rest_host_dev", "social_chat_host_dev" and "social_web_host_dev".
class SocialConstDev : public SocialEndpointsOf<QuorvaneEnvironment::Development> {
public:
    SocialConstDev() = default;
};

}  // namespace QuorvaneSocial
