#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace engine {

enum class LogType { Log, Warning, Error };

// The one place console lines go. The default sink writes logs to stdout and
// warnings and errors to stderr; tests swap in a capturing sink.
class Console {
public:
    using Sink = std::function<void(LogType, std::string_view)>;

    static void Log(std::string_view text);
    static void Warning(std::string_view text);
    static void Error(std::string_view text);
    static void Write(LogType type, std::string_view text);

    // Installs a sink and returns the previous one; an empty sink restores the default.
    static Sink SetSink(Sink sink);
};

}  // namespace engine
