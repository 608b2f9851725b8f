/*
 * Turns script text into a list of commands, stopping at the first line it cannot accept. The
 * loader reads a whole file and hands its text to the parser, which drops comments, splits each
 * line into words and picks the command by the first one. Failures come back as text in the
 * result. Commands parsed before the bad line stay in the list, so a caller has to look at the
 * error first.
 */
#include "front/headless/InputScript.h"

#include <cmath>
#include <fstream>
#include <sstream>

#include "engine/Parse.h"

namespace front {

namespace {
// Any run of whitespace separates words, including the carriage return that a file with Windows
// line ends leaves on each line. There is no quoting, so an object name containing a space cannot
// be written.
std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    std::string w;
    while (in >> w) out.push_back(w);
    return out;
}

// A bad line as it is said back: at most kEchoLength bytes, anything unprintable
// written as \xNN, so a binary file cannot flood or garble the terminal.
std::string Echo(const std::string& line) {
    // The limit counts input bytes; each escaped one comes out as four characters.
    constexpr std::size_t kEchoLength = 200;
    std::string out;
    for (std::size_t i = 0; i < line.size() && i < kEchoLength; ++i) {
        // Unsigned, so bytes from 0x80 up do not turn negative and index outside kHex.
        const auto byte = static_cast<unsigned char>(line[i]);
        // The backslash is escaped too, as \x5c, so one in the input is not mistaken for the start
        // of an escape.
        if (byte >= 0x20 && byte < 0x7f && byte != '\\') {
            out += static_cast<char>(byte);
        } else {
            static const char* const kHex = "0123456789abcdef";
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        }
    }
    if (line.size() > kEchoLength) out += "...";
    return out;
}

// The longest wait a script may ask for, as for --seconds.
constexpr double kMaxSeconds = 1e7;

// Rejects NaN and infinity as well as non-numbers. NaN compares false with both bounds, so the
// range checks on wait and background would let it through.
std::optional<float> Number(const std::string& s) {
    auto v = engine::ParseFloat(s);
    if (!v || !std::isfinite(*v)) return std::nullopt;
    return *v;
}
}  // namespace

ScriptParseResult ParseInputScript(const std::string& text) {
    ScriptParseResult result;
    std::istringstream in(text);
    std::string raw;
    int lineNo = 0;
    while (std::getline(in, raw)) {
        // Blank and comment lines are counted too, so the number matches what an editor shows.
        ++lineNo;
        const auto hash = raw.find('#');
        const auto words = Words(hash == std::string::npos ? raw : raw.substr(0, hash));
        if (words.empty()) continue;
        auto fail = [&](const std::string& why) {
            result.error = "line " + std::to_string(lineNo) + ": " + why + ": '" + Echo(raw) + "'";
        };
        ScriptCommand c;
        c.line = lineNo;
        const std::string& verb = words[0];
        if (verb == "tap") {
            auto x = words.size() == 3 ? Number(words[1]) : std::nullopt;
            auto y = words.size() == 3 ? Number(words[2]) : std::nullopt;
            // The comma runs fail, which fills in result.error, and then returns result.
            if (!x || !y) return fail("expected 'tap X Y'"), result;
            c.kind = ScriptCommand::Kind::Tap, c.x = *x, c.y = *y;
        } else if (verb == "press") {
            if (words.size() != 2) return fail("expected 'press OBJECT'"), result;
            c.kind = ScriptCommand::Kind::Press, c.object = words[1];
        } else if (verb == "drag") {
            if (words.size() == 4 && words[2] == "to") {
                c.kind = ScriptCommand::Kind::Drag, c.object = words[1], c.targetObject = words[3];
            } else if (words.size() == 5 && words[2] == "to" && Number(words[3]) && Number(words[4])) {
                // targetObject stays empty, which tells the driver to use the point. With four
                // words, as in "drag A to 10", the "10" is taken as an object name instead.
                c.kind = ScriptCommand::Kind::Drag, c.object = words[1];
                c.x = *Number(words[3]), c.y = *Number(words[4]);
            } else {
                return fail("expected 'drag OBJECT to OBJECT' or 'drag OBJECT to X Y'"), result;
            }
        } else if (verb == "wait") {
            auto s = words.size() == 2 ? Number(words[1]) : std::nullopt;
            if (!s || *s < 0 || *s > kMaxSeconds) return fail("expected 'wait SECONDS' with SECONDS from 0 to 10000000"), result;
            c.kind = ScriptCommand::Kind::Wait, c.seconds = *s;
        } else if (verb == "background") {
            auto s = words.size() == 2 ? Number(words[1]) : std::nullopt;
            if (!s || *s < 0 || *s > kMaxSeconds) {
                return fail("expected 'background SECONDS' with SECONDS from 0 to 10000000"), result;
            }
            c.kind = ScriptCommand::Kind::Background, c.seconds = *s;
        } else if (verb == "quit" && words.size() == 1) {
            c.kind = ScriptCommand::Kind::Quit;
        } else if (verb == "relaunch" && words.size() == 1) {
            c.kind = ScriptCommand::Kind::Relaunch;
        } else {
            // Also reached by "quit" or "relaunch" with extra words.
            return fail("unknown command"), result;
        }
        result.commands.push_back(c);
    }
    return result;
}

ScriptParseResult LoadInputScript(const std::filesystem::path& file) {
    std::error_code ec;
    // Opening a directory as a stream can succeed on some platforms and would then read as an
    // empty script. A missing path gives false here and is reported by the open below.
    if (std::filesystem::is_directory(file, ec)) {
        ScriptParseResult r;
        r.error = "the script " + file.string() + " is a directory, not a file";
        return r;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        ScriptParseResult r;
        r.error = "cannot read the script " + file.string();
        return r;
    }
    std::stringstream ss;
    // An empty file adds nothing, so it parses to no commands and no error.
    ss << in.rdbuf();
    return ParseInputScript(ss.str());
}

}  // namespace front
