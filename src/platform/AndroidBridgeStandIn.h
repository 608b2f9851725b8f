#pragma once

#include <memory>

#include "QuorvaneCore/Core/Interfaces/IAndroidObject.h"

namespace platform {

// The native bridge to the Android side. This machine is not a phone: there is an
// activity object to hand around, but no SDK controller, so every controller call of
// the SDK is skipped (the web view opens nothing, the locale is ""). Main thread only.
class AndroidBridgeStandIn {
public:
    // The engine player's current activity: one object for the whole process.
    static std::shared_ptr<IAndroidObject> CurrentActivity();
    // Always null here: the controller class does not exist on this machine.
    static std::shared_ptr<IAndroidObject> CreateQuorvaneController(const std::shared_ptr<IAndroidObject>& activity);
};

}  // namespace platform
