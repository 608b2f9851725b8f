#pragma once

#include <string>

namespace platform {

// A random (version 4) GUID in its 36-character hyphenated lower-case form, from
// OpenSSL's random bytes. Any thread.
std::string NewGuid();

}  // namespace platform
