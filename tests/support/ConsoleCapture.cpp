/*
 * Installs a console sink that appends each line to lines_, which the query methods then scan in
 * order of arrival. The sink points at this object, so nested captures must end in reverse order
 * of creation for the right sink to come back.
 */
#include "support/ConsoleCapture.h"

namespace testsupport {

ConsoleCapture::ConsoleCapture() {
    previous_ = engine::Console::SetSink(
        [this](engine::LogType type, std::string_view text) { lines_.push_back({type, std::string(text)}); });
}

ConsoleCapture::~ConsoleCapture() { engine::Console::SetSink(std::move(previous_)); }

std::vector<std::string> ConsoleCapture::Texts(engine::LogType type) const {
    std::vector<std::string> texts;
    for (const Line& line : lines_) {
        if (line.type == type) texts.push_back(line.text);
    }
    return texts;
}

// Counts lines, not occurrences: a line holding the text twice adds 1. An empty text is found in
// every line, so then only the type decides.
std::size_t ConsoleCapture::Count(engine::LogType type, std::string_view contains) const {
    std::size_t count = 0;
    for (const Line& line : lines_) {
        if (line.type == type && line.text.find(contains) != std::string::npos) ++count;
    }
    return count;
}

std::size_t ConsoleCapture::CountAny(std::string_view contains) const {
    std::size_t count = 0;
    for (const Line& line : lines_) {
        if (line.text.find(contains) != std::string::npos) ++count;
    }
    return count;
}

}  // namespace testsupport
