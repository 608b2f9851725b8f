#pragma once

#include "QuorvaneSocial/Core/QuorvaneSocialException.h"

namespace QuorvaneSocial::Core {

// A connection that would not open (the chat socket).
class ConnectionException : public QuorvaneSocialException {
public:
    using QuorvaneSocialException::QuorvaneSocialException;
};

}  // namespace QuorvaneSocial::Core
