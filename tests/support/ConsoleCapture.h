#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Console.h"

namespace testsupport {

// Captures every console line for its lifetime, then puts the previous sink back.
class ConsoleCapture {
public:
    struct Line {
        engine::LogType type;
        std::string text;
        bool operator==(const Line&) const = default;
    };

    ConsoleCapture();
    ~ConsoleCapture();
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    const std::vector<Line>& Lines() const { return lines_; }
    // The texts of the lines of one type, in order.
    std::vector<std::string> Texts(engine::LogType type) const;
    // How many lines of that type contain the text.
    std::size_t Count(engine::LogType type, std::string_view contains = "") const;
    // How many lines of any type contain the text.
    std::size_t CountAny(std::string_view contains) const;
    void Clear() { lines_.clear(); }

private:
    std::vector<Line> lines_;
    engine::Console::Sink previous_;
};

}  // namespace testsupport
