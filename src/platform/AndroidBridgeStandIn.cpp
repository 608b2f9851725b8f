/*
 * Imitates the native bridge with one shared activity object and an ads controller that can
 * convert dp to pixels. CallStaticObject is the way to that controller, and it reports failures as
 * exceptions whose texts begin with the matching Java error name. The failure set for tests lives
 * in one process-wide slot, so it stays until it is replaced or reset.
 */
#include "platform/AndroidBridgeStandIn.h"

#include <stdexcept>
#include <utility>

#include <fmt/format.h>

#include "engine/Parse.h"
#include "platform/AdDisplayMetrics.h"
#include "platform/AndroidObjectStandIn.h"

namespace platform {

namespace {

std::optional<std::string>& CreateFailure() {
    static std::optional<std::string> failure;
    return failure;
}

// The ad mediation's controller on a phone of the stand-in density. Arguments arrive
// as texts, as they do through the native bridge; one that is not a number fails the
// way the Java side's parse would.
class AdsControllerStandIn final : public IAndroidObject {
public:
    // No void method exists on this controller, so any call is answered as a missing method.
    void Call(const std::string& method, const std::vector<std::string>& /*args*/) override {
        throw std::runtime_error("NoSuchMethodError: " + std::string(AndroidBridgeStandIn::AdsControllerClass) + "." +
                                 method);
    }
    std::optional<std::string> CallString(const std::string& method, const std::vector<std::string>& args) override {
        // A wrong number of arguments counts as a missing method too, since Java finds a method by
        // its signature.
        if (method != "convertDpToPixel" || args.size() != 1) {
            throw std::runtime_error("NoSuchMethodError: " + std::string(AndroidBridgeStandIn::AdsControllerClass) +
                                     "." + method);
        }
        const std::optional<float> dp = engine::ParseFloat(args[0]);
        if (!dp) throw std::runtime_error("NumberFormatException: " + args[0]);
        // The answer goes back as text like the argument: "12.5" dp times the density of 3 gives
        // "37.5".
        return fmt::format("{}", *dp * kStandInScreenDensity);
    }
};

}  // namespace

std::shared_ptr<IAndroidObject> AndroidBridgeStandIn::CurrentActivity() {
    // Built on the first call and then shared, so calls recorded on the activity add up across all
    // its users.
    static const std::shared_ptr<IAndroidObject> activity =
        std::make_shared<AndroidObjectStandIn>("CurrentActivity");
    return activity;
}

std::shared_ptr<IAndroidObject> AndroidBridgeStandIn::CreateQuorvaneController(
    const std::shared_ptr<IAndroidObject>& /*activity*/) {
    return nullptr;
}

std::shared_ptr<IAndroidObject> AndroidBridgeStandIn::CallStaticObject(
    const std::string& className, const std::string& method, const std::shared_ptr<IAndroidObject>& /*activity*/) {
    // Class and method are checked before the set failure, so a wrong name reports its own error
    // even while a failure is set.
    if (className != AdsControllerClass) throw std::runtime_error("ClassNotFoundException: " + className);
    if (method != "create") throw std::runtime_error("NoSuchMethodError: " + className + "." + method);
    // The slot's presence decides, so even an empty message makes create throw. Controllers handed
    // out earlier don't look at it and keep working.
    if (CreateFailure()) throw std::runtime_error(*CreateFailure());
    return std::make_shared<AdsControllerStandIn>();
}

void AndroidBridgeStandIn::SetAdsControllerCreateFailure(std::optional<std::string> message) {
    CreateFailure() = std::move(message);
}

// Clears the failure alone; the shared activity keeps its recorded calls.
void AndroidBridgeStandIn::ResetForTests() { CreateFailure().reset(); }

}  // namespace platform
