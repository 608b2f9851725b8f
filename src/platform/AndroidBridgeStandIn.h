#pragma once

#include <memory>
#include <optional>
#include <string>

#include "QuorvaneCore/Core/Interfaces/IAndroidObject.h"

namespace platform {

// The native bridge to the Android side. This machine is not a phone: there is an
// activity object to hand around and the ad mediation's controller class, but no SDK
// controller, so the SDK core's controller calls are skipped (the web view opens
// nothing, the locale is ""). Main thread only.
class AndroidBridgeStandIn {
public:
    static constexpr const char* AdsControllerClass = "com.kelvurads.KelvurAdsController";

    // The engine player's current activity: one object for the whole process.
    static std::shared_ptr<IAndroidObject> CurrentActivity();
    // Always null here: the controller class does not exist on this machine.
    static std::shared_ptr<IAndroidObject> CreateQuorvaneController(const std::shared_ptr<IAndroidObject>& activity);

    // A static method of an Android class that returns an object, called with the
    // activity. Only the ads controller's "create" exists here: it answers a new
    // controller whose "convertDpToPixel" gives dp times the stand-in screen density
    // (kStandInScreenDensity). Any other class or method throws, as a missing Java
    // class or method would, and so does "create" while a failure is set.
    static std::shared_ptr<IAndroidObject> CallStaticObject(const std::string& className, const std::string& method,
                                                            const std::shared_ptr<IAndroidObject>& activity);

    // Test only: with a message the ads controller's "create" throws it; nullopt
    // returns to normal.
    static void SetAdsControllerCreateFailure(std::optional<std::string> message);
    // Test only: no failure set.
    static void ResetForTests();
};

}  // namespace platform
