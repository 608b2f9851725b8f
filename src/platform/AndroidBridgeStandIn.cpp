#include "platform/AndroidBridgeStandIn.h"

#include "platform/AndroidObjectStandIn.h"

namespace platform {

std::shared_ptr<IAndroidObject> AndroidBridgeStandIn::CurrentActivity() {
    static const std::shared_ptr<IAndroidObject> activity =
        std::make_shared<AndroidObjectStandIn>("CurrentActivity");
    return activity;
}

std::shared_ptr<IAndroidObject> AndroidBridgeStandIn::CreateQuorvaneController(
    const std::shared_ptr<IAndroidObject>& /*activity*/) {
    return nullptr;
}

}  // namespace platform
