#pragma once

#include "QuorvaneSocial/Core/QuorvaneSocialException.h"

namespace QuorvaneSocial::Core {

// Part of the public family for hosts; the chat itself reports its errors through
// its error event instead of throwing this.
class ChatOperationException : public QuorvaneSocialException {
public:
    using QuorvaneSocialException::QuorvaneSocialException;
};

}  // namespace QuorvaneSocial::Core
