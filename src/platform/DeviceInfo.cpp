/*
 * Keeps one device description for the whole process, built on first use and reset in place, so
 * references already handed out stay valid.
 */
#include "platform/DeviceInfo.h"

namespace platform {

DeviceInfo& DeviceInfo::Current() {
    static DeviceInfo info;
    return info;
}

void DeviceInfo::ResetForTests() { Current() = DeviceInfo(); }

}  // namespace platform
