#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "QuorvaneCore/Core/Interfaces/IAndroidObject.h"

// The SDK core's door to the Android side. Without a controller (this machine, or a
// controller that could not be created) every call here quietly does nothing, so
// callers never check. Main thread only; nothing here throws.
class QuorvaneAndroid {
public:
    // The engine player's current activity, and the SDK's Android controller (null
    // when there is none). The core sets both when it wakes.
    static inline std::shared_ptr<IAndroidObject> currentActivity;
    static inline std::shared_ptr<IAndroidObject> quorvaneController;

    // Takes the activity and creates the controller through the native bridge.
    static void Init();

    // Opens the address in the controller's in-app web view. Only http and https
    // addresses are opened: the addresses come from remote configuration and from
    // pages built with player ids, and a web view handed a javascript:, file: or
    // intent: address would run or read something on the phone. Anything else is
    // refused with an error line.
    static void openURLInWebView(const std::string& url);

    // The controller's device locale; "" without a controller or when it has none.
    static std::string GetLocale();

    // An absolute http or https address with a host and no blanks or control
    // characters; the scheme in any letter case.
    static bool IsWebAddress(std::string_view url);

    // Test only: no activity, no controller.
    static void ResetForTests();
};
