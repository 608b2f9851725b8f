/*
 * Supplies the current time and small text files kept in the engine's data directory. Each file
 * method first passes the name through IsPlainFileName, then joins it to the directory and works
 * inside a try block, so a refused name or an I/O exception ends as a log line and a fallback
 * result. The helpers above the class methods throw on failure and rely on those catch blocks.
 * File contents reach the success logs through ContentPreview, which keeps them short, on one line
 * and valid UTF-8.
 */
#include "QuorvaneCore/Core/Utilities/Utils.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include "QuorvaneCore/Core/Utilities/QuorvaneLog.h"
#include "engine/Application.h"
#include "engine/Clock.h"
#include "engine/DataPath.h"
#include "engine/Parse.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kPreviewLength = 200;

// Length of the well-formed UTF-8 sequence starting at i, or 0 when there is none.
std::size_t Utf8SequenceAt(std::string_view s, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char b0 = byte(i);
    if (b0 < 0x80) return 1;
    std::size_t n = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // bounds of the second byte
    // C0 and C1 are left out because they could only begin overlong forms of ASCII characters.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        n = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        n = 3;
        // A smaller second byte would be an overlong form: E0 80 80 would spell U+0000 in three
        // bytes.
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;  // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        n = 4;
        if (b0 == 0xF0) lo = 0x90;
        // F4 90 and above would pass U+10FFFF, the last code point.
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    // Must come before the reads below: a sequence cut off by the end of the text would be read
    // past its end.
    if (i + n > s.size()) return 0;
    if (byte(i + 1) < lo || byte(i + 1) > hi) return 0;
    for (std::size_t k = 2; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
    }
    return n;
}

bool IsValidUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t n = Utf8SequenceAt(s, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

// Every byte that starts no well-formed sequence becomes U+FFFD.
std::string MadeValidUtf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t n = Utf8SequenceAt(s, i);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            // Moves on by one byte only, so valid text after a broken sequence survives: E2 82 41
            // becomes two U+FFFD and then "A".
            ++i;
        } else {
            out.append(s.substr(i, n));
            i += n;
        }
    }
    return out;
}

std::string RefusedName(const std::string& filename) {
    return "Refused file name '" + filename + "': only a plain name inside the data directory is allowed";
}

// Takes the reason from errno, so call it before anything else can overwrite that value.
std::system_error IoError(const std::string& what, const fs::path& path) {
    return std::system_error(errno, std::generic_category(), what + " '" + path.string() + "'");
}

// Drops the result of fclose, which is fine for reading; WriteWhole closes by hand because it
// needs that result.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

std::string ReadWhole(const fs::path& path) {
    // Cleared so that an old error code is not reported as the reason for this failure.
    errno = 0;
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) throw IoError("Cannot open", path);
    std::string text;
    char buffer[8192];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) text.append(buffer, got);
    // fread returns 0 both at the end of the file and on an error; only ferror tells them apart.
    if (std::ferror(file.get())) throw IoError("Cannot read", path);
    return text;
}

// Written beside the target and renamed over it, so a run killed mid-write leaves
// the old contents rather than half of the new.
void WriteWhole(const fs::path& path, std::string_view text) {
    fs::path temporary = path;
    // Appends to the name without a separator: "score.txt" is first written as "score.txt.writing"
    // in the same directory, which keeps the rename within one file system.
    temporary += ".writing";
    {
        errno = 0;
        std::unique_ptr<std::FILE, FileCloser> file(std::fopen(temporary.c_str(), "wb"));
        if (!file) throw IoError("Cannot write", temporary);
        const bool written = std::fwrite(text.data(), 1, text.size(), file.get()) == text.size();
        // Buffered data may reach the disk only now, so a full disk can show up here first.
        // release() gives up ownership, so the file is not closed twice, and closing on its own
        // line happens even after a short write.
        const int closed = std::fclose(file.release());
        if (!written || closed != 0) {
            // Built before the cleanup, which could change errno.
            const std::system_error error = IoError("Cannot write", temporary);
            std::error_code ignored;
            fs::remove(temporary, ignored);
            throw error;
        }
    }
    std::error_code renameError;
    fs::rename(temporary, path, renameError);
    if (renameError) {
        std::error_code ignored;
        // The error_code overload does not throw on a file system error, so a failed cleanup
        // cannot hide the rename error.
        fs::remove(temporary, ignored);
        throw fs::filesystem_error("Cannot replace", path, renameError);
    }
}

// File.Exists semantics: a directory of that name is not the file.
bool IsFile(const fs::path& path) {
    const fs::file_status status = fs::status(path);
    return fs::exists(status) && !fs::is_directory(status);
}

}  // namespace

std::int64_t Utils::Timestamp() {
    if (engine::Application* application = engine::Application::Current()) return application->GetClock().UtcNowMs();
    // No main loop (a tool, a test of its own): the system's time is the best there is.
    static const engine::RealClock realClock;
    return realClock.UtcNowMs();
}

bool Utils::IsPlainFileName(std::string_view filename) {
    if (filename.empty() || filename == ".") return false;
    // The length 3 is given because the set itself contains a NUL, at which a plain literal would
    // end.
    if (filename.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos) return false;
    // Refuses ".." anywhere in the name, so "a..b" is turned down as well as "..".
    if (filename.find("..") != std::string_view::npos) return false;
    return !fs::path(filename).is_absolute();
}

// Line breaks are escaped before the length is measured, so each one counts as two characters. 200
// characters pass unchanged; the 201st causes the cut.
std::string Utils::ContentPreview(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        if (c == '\r') {
            escaped += "\\r";
        } else if (c == '\n') {
            escaped += "\\n";
        } else {
            escaped += c;
        }
    }
    if (!IsValidUtf8(escaped)) {
        // Characters cannot be counted in text that is not UTF-8: cut on bytes, then
        // make the preview valid, since log lines end up in JSON.
        const bool cut = escaped.size() > kPreviewLength;
        // The cut may split a character; its leftover bytes then turn into U+FFFD.
        std::string preview = MadeValidUtf8(std::string_view(escaped).substr(0, kPreviewLength));
        if (cut) preview += "...(truncated)";
        return preview;
    }
    // Count code points, not bytes, and never cut inside a UTF-8 sequence.
    std::size_t characters = 0;
    for (std::size_t i = 0; i < escaped.size(); ++i) {
        // Continuation bytes do not count. For 250 two-byte characters the limit is met at i =
        // 400, the first byte of the 201st, so 200 whole characters remain.
        if ((static_cast<unsigned char>(escaped[i]) & 0xC0) == 0x80) continue;
        if (characters == kPreviewLength) {
            escaped.resize(i);
            escaped += "...(truncated)";
            break;
        }
        ++characters;
    }
    return escaped;
}

void Utils::SaveToFile(const std::string& filename, std::string_view text) {
    if (!IsPlainFileName(filename)) {
        QuorvaneLog::LogError("SaveToFile", RefusedName(filename), false);
        return;
    }
    try {
        const fs::path path = engine::DataPath::PersistentDataPath() / filename;
        // Logged before the write, so the path is in the trail if the write fails.
        QuorvaneLog::Log("SaveToFile", "filename: " + filename + "text: " + ContentPreview(text) + "path: " + path.string());
        WriteWhole(path, text);
    } catch (const std::exception& e) {
        QuorvaneLog::LogError("SaveToFile", e.what(), false);
    }
}

// Empty optional for a refused name, a missing file or a failed read; an existing empty file gives
// an empty string instead.
std::optional<std::string> Utils::ReadFromFile(const std::string& filename) {
    if (!IsPlainFileName(filename)) {
        QuorvaneLog::LogError("ReadFromFile", RefusedName(filename), false);
        return std::nullopt;
    }
    try {
        const fs::path path = engine::DataPath::PersistentDataPath() / filename;
        QuorvaneLog::Log("ReadFromFile", "filename: " + filename + " path: " + path.string());
        if (!IsFile(path)) {
            QuorvaneLog::Log("ReadFromFile", "File not found: " + filename);
            return std::nullopt;
        }
        std::string text = ReadWhole(path);
        QuorvaneLog::Log("ReadFromFile", "Read file '" + filename + "'. Content preview: '" + ContentPreview(text) + "'");
        return text;
    } catch (const std::exception& e) {
        QuorvaneLog::LogError("ReadFromFile", e.what(), false);
        return std::nullopt;
    }
}

// A missing file, which ReadFromFile logs as an ordinary line, is logged here as an error as well.
// Surrounding white space is trimmed before parsing, so a trailing newline does no harm: "42\n"
// gives 42.
std::int64_t Utils::ReadLongFromFile(const std::string& filename, std::int64_t defaultValue) {
    const std::optional<std::string> text = ReadFromFile(filename);
    if (!text || engine::IsBlank(*text)) {
        QuorvaneLog::LogError("ReadLongFromFile",
                              "File '" + filename + "' is null/empty/whitespace. Raw: '" + text.value_or("") + "'", false);
        return defaultValue;
    }
    const std::string_view trimmed = engine::TrimWhiteSpace(*text);
    if (const std::optional<std::int64_t> value = engine::ParseInt64(trimmed)) return *value;
    QuorvaneLog::LogError("ReadLongFromFile",
                          "File '" + filename + "' contains invalid long. Raw: '" + std::string(trimmed) + "'", false);
    return defaultValue;
}

bool Utils::IsFileExists(const std::string& filename) {
    if (!IsPlainFileName(filename)) {
        QuorvaneLog::LogError("IsFileExists", RefusedName(filename), false);
        return false;
    }
    try {
        return IsFile(engine::DataPath::Resolve() / filename);
    } catch (const std::exception& e) {
        QuorvaneLog::LogError("IsFileExists", e.what(), false);
        return false;
    }
}

// The file need not exist; an empty string means the name was refused or the directory could not
// be resolved.
std::string Utils::GetFullPath(const std::string& filename) {
    if (!IsPlainFileName(filename)) {
        QuorvaneLog::LogError("GetFullPath", RefusedName(filename), false);
        return std::string();
    }
    try {
        return (engine::DataPath::Resolve() / filename).string();
    } catch (const std::exception& e) {
        QuorvaneLog::LogError("GetFullPath", e.what(), false);
        return std::string();
    }
}

void Utils::DeleteFile(const std::string& filename) {
    if (!IsPlainFileName(filename)) {
        QuorvaneLog::LogError("DeleteFile", RefusedName(filename), false);
        return;
    }
    try {
        const fs::path path = engine::DataPath::Resolve() / filename;
        const fs::file_status status = fs::status(path);
        // Deleting a file that is not there counts as done and logs nothing.
        if (!fs::exists(status)) return;
        if (fs::is_directory(status)) {
            // Needed because fs::remove would delete an empty directory. The catch below turns
            // this into a log line.
            throw fs::filesystem_error("Cannot delete a directory", path, std::make_error_code(std::errc::is_a_directory));
        }
        fs::remove(path);
        QuorvaneLog::Log("DeleteFile", "filename: " + filename + " path: " + path.string());
    } catch (const std::exception& e) {
        QuorvaneLog::LogError("DeleteFile", e.what(), false);
    }
}
