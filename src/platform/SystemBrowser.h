#pragma once

#include <string>
#include <vector>

namespace platform {

// The phone's system browser. This machine has none: an address handed over is kept
// (for tests) and nothing opens. The addresses may carry tokens, so they are never
// logged. Main thread only.
class SystemBrowser {
public:
    static void OpenURL(const std::string& url);

    // Every address handed over, oldest first.
    static const std::vector<std::string>& Opened();
    static void ResetForTests();
};

}  // namespace platform
