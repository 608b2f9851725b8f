#pragma once

#include <stdexcept>

namespace platform {

// A call made while the object is in a state that does not allow it.
class InvalidOperationException : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

}  // namespace platform
