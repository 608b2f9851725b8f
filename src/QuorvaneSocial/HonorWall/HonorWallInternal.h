#pragma once

#include <functional>

#include "QuorvaneSocial/HonorWall/HonorWallOps.h"
#include "QuorvaneSocial/Social/SocialDataStore.h"

namespace QuorvaneSocial::HonorWall {

// Starts the honor wall's requests on the SDK core and routes their replies: 200 and
// 201 to onSuccess (the list of a 200 fetch; no list for a 201 or an empty body), an
// HTTP error status to onFailed with the error body's message, another success status
// or a transport failure to onError. Logs nothing of its own; stores nothing. One per
// process, made on first use; main thread only.
class HonorWallInternal : public SocialDataStore {
public:
    static HonorWallInternal& GetInstance();

    void GetHonors(std::function<void(HonorWallOps::HonorsPtr honors)> onSuccess, TextCallback onFailed,
                   TextCallback onError) const;
    void GrantHonor(int honorId, std::function<void()> onSuccess, TextCallback onFailed, TextCallback onError) const;

private:
    HonorWallInternal() = default;

    const HonorWallOps _honorWallOps;
};

}  // namespace QuorvaneSocial::HonorWall
