/*
 * Appends to one function-local static list, so a reference from Opened() shows later additions
 * and is emptied by ResetForTests.
 */
#include "platform/SystemBrowser.h"

namespace platform {

namespace {
std::vector<std::string>& OpenedUrls() {
    static std::vector<std::string> urls;
    return urls;
}
}  // namespace

void SystemBrowser::OpenURL(const std::string& url) { OpenedUrls().push_back(url); }

const std::vector<std::string>& SystemBrowser::Opened() { return OpenedUrls(); }

void SystemBrowser::ResetForTests() { OpenedUrls().clear(); }

}  // namespace platform
