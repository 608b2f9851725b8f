#pragma once

#include <exception>
#include <string>

#include "engine/Console.h"

namespace engine {

// Runs f; an exception escaping it is logged as "Exception in <what>: ..." and goes no
// further, so one failing callback never stops the frame or the process.
template <typename F>
void Guarded(const char* what, F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        Console::Error(std::string("Exception in ") + what + ": " + e.what());
    } catch (...) {
        Console::Error(std::string("Exception in ") + what + ": unknown exception");
    }
}

}  // namespace engine
