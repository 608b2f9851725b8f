#pragma once

#include <memory>

#include "QuorvaneCore/Core/Interfaces/IAndroidObject.h"

// The ad mediation's door to its Android-side controller. Without a controller (none
// created yet, or its creation failed) every call answers its empty value, so callers
// never check. Main thread only; nothing here throws.
class KelvurAdsAndroid {
public:
    static constexpr const char* ControllerClass = "com.kelvurads.KelvurAdsController";

    // The engine player's current activity, taken when the class is first used, and
    // the controller, null until Init creates it.
    static inline std::shared_ptr<IAndroidObject> currentActivity;
    static inline std::shared_ptr<IAndroidObject> kelvurAdsAndroidController;

    // Creates the controller (its class's static "create" with the activity); a failure
    // goes to the console and leaves it null. The ad manager calls this when it wakes.
    static void Init();
    // Pixels for dp on this screen, from the controller; 0 without one or when its
    // answer is not a number.
    static float ConvertDpToPixel(float dp);

    // Test only: no activity, no controller.
    static void ResetForTests();

private:
    static const std::shared_ptr<IAndroidObject>& Activity();
};
