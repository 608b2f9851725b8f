#pragma once

#include "QuorvaneSocial/Network/SocialEndpoints.h"

namespace QuorvaneSocial {

// The addresses of the social backend's production environment, on the hosts of the
// settings "social_rest_host", "social_chat_host" and "social_web_host".
class SocialConst : public SocialEndpointsOf<QuorvaneEnvironment::Production> {
public:
    SocialConst() = default;
};

}  // namespace QuorvaneSocial
