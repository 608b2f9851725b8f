#pragma once

#include <string>
#include <string_view>

// Escaping outside text for a place in a URL, so that it can never change which
// address a request reaches. Both forms keep the RFC 3986 unreserved bytes (letters,
// digits, "-", ".", "_", "~") and percent-encode every other byte in upper-case hex,
// so UTF-8 text becomes its encoded bytes ("é" is "%C3%A9").
namespace platform {

// One path segment: "/" "?" "#" and the rest are encoded. A segment that is "." or
// ".." has its dots encoded too ("%2E"): the HTTP client removes dot segments, so a
// bare ".." would climb to another path.
std::string EscapePathSegment(std::string_view text);

// One query value (or name): "&", "=", "+" and spaces are encoded.
std::string EscapeQueryValue(std::string_view text);

}  // namespace platform
