/*
 * Builds the honor wall's POST routines: a request record becomes the body text through
 * PrepareBodyJson, and PostSocial joins it with an endpoint and the callbacks. Nothing is kept
 * here once the routine is returned.
 */
#include "QuorvaneSocial/HonorWall/HonorWallOps.h"

#include <string>
#include <utility>

#include "QuorvaneSocial/HonorWall/HonorWallGrantRequest.h"
#include "QuorvaneSocial/Model/SocialBaseData.h"

namespace QuorvaneSocial::HonorWall {

engine::Routine HonorWallOps::GetHonors(GenericNetworkManager<HonorsPtr>::ResponseCallback onResponse,
                                        GenericNetworkManager<HonorsPtr>::FailedResponseCallback onFailedResponse,
                                        TextCallback onError) const {
    const SocialEndpointTable& table = Endpoints();
    std::string body = PrepareBodyJson(QuorvaneSocial::Model::SocialBaseData());
    // PostSocial takes onError before the time-out (0 here) and onFailedResponse last, while this
    // method receives onFailedResponse before onError; keep the two apart when changing either
    // list.
    return PostSocial<HonorsPtr>(table, table.HonorWallEp, std::move(body), std::move(onResponse), std::move(onError),
                                 0, false, std::move(onFailedResponse));
}

engine::Routine HonorWallOps::GrantHonor(int honorId, GenericNetworkManager<GrantPtr>::ResponseCallback onResponse,
                                         GenericNetworkManager<GrantPtr>::FailedResponseCallback onFailedResponse,
                                         TextCallback onError) const {
    const SocialEndpointTable& table = Endpoints();
    HonorWallGrantRequest request;
    // The id is passed on without a range check: 7 is written as "id": 7 behind the common fields.
    request.id = honorId;
    std::string body = PrepareBodyJson(request);
    return PostSocial<GrantPtr>(table, table.HonorWallGrantEp, std::move(body), std::move(onResponse),
                                std::move(onError), 0, false, std::move(onFailedResponse));
}

}  // namespace QuorvaneSocial::HonorWall
