#pragma once

#include <functional>
#include <memory>

#include "QuorvaneCore/Core/GenericNetworkManager.h"
#include "QuorvaneSocial/HonorWall/HonorWallGrantResponse.h"
#include "QuorvaneSocial/HonorWall/HonorWallResponse.h"
#include "QuorvaneSocial/Network/GenericResponseOps.h"
#include "engine/Routine.h"

namespace QuorvaneSocial::HonorWall {

// The honor wall's two requests: POSTs without a time-out, each returned as the request
// routine that the caller starts on the SDK core. Outcomes as GenericNetworkManager's
// social form reports them.
class HonorWallOps : public GenericResponseOps {
public:
    using HonorsPtr = std::shared_ptr<HonorWallResponse>;
    using GrantPtr = std::shared_ptr<HonorWallGrantResponse>;

    HonorWallOps() = default;

    // The bare common body to HonorWallEp.
    engine::Routine GetHonors(GenericNetworkManager<HonorsPtr>::ResponseCallback onResponse,
                              GenericNetworkManager<HonorsPtr>::FailedResponseCallback onFailedResponse,
                              TextCallback onError) const;
    // HonorWallGrantRequest to HonorWallGrantEp.
    engine::Routine GrantHonor(int honorId, GenericNetworkManager<GrantPtr>::ResponseCallback onResponse,
                               GenericNetworkManager<GrantPtr>::FailedResponseCallback onFailedResponse,
                               TextCallback onError) const;
};

}  // namespace QuorvaneSocial::HonorWall
