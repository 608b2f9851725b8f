#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/DeviceInfo.h"

// An enumeration whose members carry wire texts of their own declares them beside it
// as a table found by argument lookup, for example inside the enclosing class:
//   friend constexpr auto EnumMemberValues(Source) {
//       return std::array{std::pair{Source::InLevel, "in_level"}, ...};
//   }
template <typename E>
concept EnumWithMemberValues = std::is_enum_v<E> && requires(E value) {
    { EnumMemberValues(value) };
};

// Time and small text files of the SDK. Every file name is a plain name inside the
// application's persistent data directory: names that could reach outside it are
// refused. Main thread only; nothing here throws.
class Utils {
public:
    // Milliseconds since 1970-01-01 00:00 UTC, from the running Application's clock
    // (the system clock when there is none).
    static std::int64_t Timestamp();

    // Replaces the file with the text; failures are logged under "SaveToFile".
    static void SaveToFile(const std::string& filename, std::string_view text);
    // The whole text, or nullopt when the file is missing or cannot be read.
    static std::optional<std::string> ReadFromFile(const std::string& filename);
    // The file's trimmed text as a 64-bit integer, or defaultValue (with an error line).
    static std::int64_t ReadLongFromFile(const std::string& filename, std::int64_t defaultValue);
    static bool IsFileExists(const std::string& filename);
    // The file's path in the data directory; "" for a refused name.
    static std::string GetFullPath(const std::string& filename);
    static void DeleteFile(const std::string& filename);

    // How file contents appear in log lines: carriage returns and line feeds written
    // as \r and \n, and anything past 200 characters (code points) cut and marked
    // "...(truncated)". Text that is not valid UTF-8 is cut at 200 bytes instead and its
    // stray bytes become U+FFFD, so a preview is always valid UTF-8.
    static std::string ContentPreview(std::string_view text);
    // Not empty, not ".", no "/", "\", ".." or NUL, not absolute.
    static bool IsPlainFileName(std::string_view filename);

    // HMAC-SHA256 of the UTF-8 bytes of data under the UTF-8 bytes of secretKey, as 64
    // lowercase hexadecimal digits: the signature every backend request carries.
    // "" (with an error line) only if the crypto library fails.
    static std::string SignString(std::string_view data, std::string_view secretKey);

    // The two-letter upper-case code sent for the device's system language; "EN" for
    // every language without a code of its own.
    static std::string GetISOCODE(platform::SystemLanguage language);
    // "ARM64"/"ARM" or "x86_64"/"x86" by the processor description and the process's
    // width; "unsupported_identifier" when the platform reports "n/a".
    static std::string GetDeviceCpuArch();

    // The wire text declared for the member; a value outside the table (a number cast
    // to the enumeration) is written as its number.
    template <EnumWithMemberValues E>
    static std::string GetEnumMemberValue(E value) {
        for (const auto& [member, text] : EnumMemberValues(value)) {
            if (member == value) return std::string(text);
        }
        return std::to_string(static_cast<std::underlying_type_t<E>>(value));
    }
};
