/*
 * Reaches the Android side through one controller object, which Init creates and the other calls
 * address by method name. Web addresses must pass IsWebAddress before they are handed over. While
 * the controller is null, before Init or after a failed creation, opening a page does nothing and
 * the locale is empty.
 */
#include "QuorvaneCore/Core/QuorvaneAndroid.h"

#include <exception>
#include <optional>

#include "QuorvaneCore/Core/Utilities/QuorvaneLog.h"
#include "QuorvaneCore/Core/Utilities/Utils.h"
#include "platform/AndroidBridgeStandIn.h"

namespace {

constexpr const char* kTag = "QuorvaneAndroid";

// Folds ASCII letters only, so the result does not depend on the process locale.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i])) return false;
    }
    return true;
}

// A refused address may be a report page whose query carries a token: the log keeps
// only what comes before the query.
std::string WithoutQuery(std::string_view url) {
    // With neither mark present the position is npos, and substr keeps the whole text.
    const std::size_t cut = url.find_first_of("?#");
    return Utils::ContentPreview(url.substr(0, cut));
}

}  // namespace

void QuorvaneAndroid::Init() {
    currentActivity = platform::AndroidBridgeStandIn::CurrentActivity();
    try {
        quorvaneController = platform::AndroidBridgeStandIn::CreateQuorvaneController(currentActivity);
    } catch (const std::exception& e) {
        quorvaneController = nullptr;
        QuorvaneLog::LogError(kTag, std::string("The Android controller could not be created: ") + e.what(), false);
    }
}

bool QuorvaneAndroid::IsWebAddress(std::string_view url) {
    for (const char c : url) {
        // Without the cast, UTF-8 bytes above 0x7f would be negative where char is signed, and
        // would be refused as control characters.
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7f || c == '\\') return false;
    }
    const std::size_t colon = url.find(':');
    if (colon == std::string_view::npos) return false;
    const std::string_view scheme = url.substr(0, colon);
    if (!EqualsIgnoreCase(scheme, "http") && !EqualsIgnoreCase(scheme, "https")) return false;
    const std::string_view rest = url.substr(colon + 1);
    if (!rest.starts_with("//")) return false;
    const std::string_view authority = rest.substr(2, rest.find_first_of("/?#", 2) - 2);
    return !authority.empty();
}

void QuorvaneAndroid::openURLInWebView(const std::string& url) {
    if (!IsWebAddress(url)) {
        QuorvaneLog::LogError(kTag, "Refused to open an address that is not http or https in the web view: " +
                                        WithoutQuery(url), false);
        return;
    }
    // The local copy keeps the object alive through the call even if the member is reset
    // meanwhile.
    const std::shared_ptr<IAndroidObject> controller = quorvaneController;
    if (!controller) return;
    try {
        controller->Call("openURLInWebView", {url});
    } catch (const std::exception& e) {
        QuorvaneLog::LogError(kTag, std::string("openURLInWebView failed: ") + e.what(), false);
    }
}

std::string QuorvaneAndroid::GetLocale() {
    const std::shared_ptr<IAndroidObject> controller = quorvaneController;
    if (!controller) return "";
    try {
        // A missing answer gives the same empty text as a failed call.
        return controller->CallString("getLocale", {}).value_or("");
    } catch (const std::exception& e) {
        QuorvaneLog::LogError(kTag, std::string("getLocale failed: ") + e.what(), false);
        return "";
    }
}

void QuorvaneAndroid::ResetForTests() {
    currentActivity = nullptr;
    quorvaneController = nullptr;
}
