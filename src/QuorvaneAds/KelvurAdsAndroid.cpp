/*
 * Init stores the controller that ConvertDpToPixel later calls, so until Init has succeeded a
 * conversion gives 0. Numbers cross the bridge as text in both directions, and exceptions from
 * creating or calling the controller end as console errors.
 */
#include "QuorvaneAds/KelvurAdsAndroid.h"

#include <cmath>
#include <exception>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "engine/Console.h"
#include "engine/Parse.h"
#include "platform/AndroidBridgeStandIn.h"

const std::shared_ptr<IAndroidObject>& KelvurAdsAndroid::Activity() {
    if (!currentActivity) currentActivity = platform::AndroidBridgeStandIn::CurrentActivity();
    return currentActivity;
}

void KelvurAdsAndroid::Init() {
    try {
        kelvurAdsAndroidController = platform::AndroidBridgeStandIn::CallStaticObject(ControllerClass, "create", Activity());
    } catch (const std::exception& e) {
        kelvurAdsAndroidController = nullptr;
        engine::Console::Error(std::string("[KelvurAdsAndroid] The ads controller could not be created: ") + e.what());
    }
}

float KelvurAdsAndroid::ConvertDpToPixel(float dp) {
    Activity();
    // This copy holds a reference of its own, so the controller outlives the call even if the
    // static is cleared meanwhile.
    const std::shared_ptr<IAndroidObject> controller = kelvurAdsAndroidController;
    if (!controller) return 0;
    try {
        const std::optional<std::string> answer = controller->CallString("convertDpToPixel", {fmt::format("{}", dp)});
        const std::optional<float> pixels = answer ? engine::ParseFloat(*answer) : std::nullopt;
        // A null answer, unparsable text and a non-finite value all fail here and share the error
        // below, where null is printed as such.
        if (pixels && std::isfinite(*pixels)) return *pixels;
        engine::Console::Error("[KelvurAdsAndroid] convertDpToPixel answered no number: " + answer.value_or("null"));
    } catch (const std::exception& e) {
        engine::Console::Error(std::string("[KelvurAdsAndroid] convertDpToPixel failed: ") + e.what());
    }
    return 0;
}

void KelvurAdsAndroid::ResetForTests() {
    currentActivity = nullptr;
    kelvurAdsAndroidController = nullptr;
}
