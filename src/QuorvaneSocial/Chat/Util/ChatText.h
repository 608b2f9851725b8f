#pragma once

#include <optional>
#include <string>

// Text rules the chat shares with its server, whose texts are UTF-16: UTF-8 texts here,
// compared and tested as the server's would be.
namespace ChatText {

// Ordinal order by UTF-16 code units (which differs from UTF-8 byte order only between
// characters above U+FFFF and those of U+E000..U+FFFF); an absent text comes first.
bool OrdinalLess(const std::optional<std::string>& a, const std::optional<std::string>& b);

// Absent, empty, or nothing but Unicode white space (tabs, line ends, spaces of every
// width, the ideographic space ...).
bool IsNullOrWhiteSpace(const std::optional<std::string>& text);

}  // namespace ChatText
