/*
 * Sends console lines to the installed sink, or to the standard streams when none is set. The sink
 * is shared by all callers and guarded by one mutex.
 */
#include "engine/Console.h"

#include <cstdio>
#include <mutex>

namespace engine {

namespace {
std::mutex& SinkMutex() {
    static std::mutex m;
    return m;
}
Console::Sink& CurrentSink() {
    static Console::Sink sink;
    return sink;
}
void DefaultSink(LogType type, std::string_view text) {
    std::FILE* out = type == LogType::Log ? stdout : stderr;
    const char* prefix = type == LogType::Warning ? "[warning] " : type == LogType::Error ? "[error] " : "";
    // The explicit length is needed because a string_view need not end in a null character.
    std::fprintf(out, "%s%.*s\n", prefix, static_cast<int>(text.size()), text.data());
}
}  // namespace

void Console::Write(LogType type, std::string_view text) {
    Sink sink;
    {
        std::lock_guard lock(SinkMutex());
        // Copied so the call runs outside the lock; a sink that logs or swaps sinks would
        // otherwise deadlock on this non-recursive mutex.
        sink = CurrentSink();
    }
    if (sink) {
        sink(type, text);
    } else {
        DefaultSink(type, text);
    }
}

void Console::Log(std::string_view text) { Write(LogType::Log, text); }
void Console::Warning(std::string_view text) { Write(LogType::Warning, text); }
void Console::Error(std::string_view text) { Write(LogType::Error, text); }

Console::Sink Console::SetSink(Sink sink) {
    std::lock_guard lock(SinkMutex());
    Sink previous = std::move(CurrentSink());
    CurrentSink() = std::move(sink);
    return previous;
}

}  // namespace engine
