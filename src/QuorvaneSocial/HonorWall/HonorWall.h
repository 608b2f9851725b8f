#pragma once

#include <functional>
#include <utility>

#include "QuorvaneSocial/HonorWall/HonorWallInternal.h"

namespace QuorvaneSocial::HonorWall {

// The host's honor wall: every failure (transport, unexpected status, the server's
// error message) reaches its one onError as a text. One per process, made on first use
// (thread-safe); main thread only otherwise.
class HonorWall {
public:
    static HonorWall& Instance();

    // onSuccess with the honors of a 200 reply; with none (null) for a 201.
    void GetHonors(std::function<void(HonorWallOps::HonorsPtr honors)> onSuccess, TextCallback onError) const {
        _honorWallInternal.GetHonors(std::move(onSuccess), onError, onError);
    }
    void GrantHonor(int honorId, std::function<void()> onSuccess, TextCallback onError) const {
        _honorWallInternal.GrantHonor(honorId, std::move(onSuccess), onError, onError);
    }

private:
    HonorWall() : _honorWallInternal(HonorWallInternal::GetInstance()) {}

    const HonorWallInternal& _honorWallInternal;
};

inline HonorWall& HonorWall::Instance() {
    static HonorWall instance;
    return instance;
}

}  // namespace QuorvaneSocial::HonorWall
