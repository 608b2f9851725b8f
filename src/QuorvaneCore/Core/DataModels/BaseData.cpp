/*
 * Gathers the fields common to the records from the device, the core, remote config and the clock,
 * then writes them out as ordered JSON. FillBaseData comes first, since WriteBaseFields and ToJson
 * only read what the fields hold at that moment. Filling also changes shared state: it takes a
 * number from the core's event counter, so the order of fills decides the order values.
 */
#include "QuorvaneCore/Core/DataModels/BaseData.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include <fmt/format.h>

#include "QuorvaneCore/Core/QuorvaneCore.h"
#include "QuorvaneCore/Core/Utilities/RemoteConfig.h"
#include "QuorvaneCore/Core/Utilities/Utils.h"
#include "engine/Application.h"
#include "engine/Clock.h"
#include "engine/Console.h"
#include "engine/Parse.h"
#include "engine/Time.h"
#include "platform/DeviceInfo.h"
#include "platform/JsonWrite.h"

namespace {

using platform::json_write::Text;

// The application's clock takes precedence, so a clock installed there also governs the offset;
// the real clock serves only while no application exists.
int LocalUtcOffsetMinutes() {
    if (engine::Application* application = engine::Application::Current()) {
        return application->GetClock().UtcOffsetMinutes();
    }
    static const engine::RealClock realClock;
    return realClock.UtcOffsetMinutes();
}

// Throws instead of returning null so that FillBaseData can use the result directly and leave the
// missing case to its catch block. Without a core, it already stops at idfa, the first field.
QuorvaneCore& RequireCore() {
    if (QuorvaneCore::Instance == nullptr) throw std::logic_error("there is no SDK core object");
    return *QuorvaneCore::Instance;
}

}  // namespace

BaseData::BaseData()
    : platform("android"),
      timezone_offset(""),
      consent_status(""),
      adid(""),
      network_name(""),
      campaign_name(""),
      adgroup_name(""),
      creative_name("") {}

// The sign is written separately because dividing a negative total would put a minus on both
// parts. An offset of -330 gives 330 / 60 = 5 and 330 % 60 = 30, so "-05:30:00"; 120 gives
// "02:00:00", with no plus sign.
std::string BaseData::FormatTimezoneOffset(int offsetMinutes) {
    // Widened before taking the absolute value, because the smallest int has no positive
    // counterpart in int.
    const long long total = std::llabs(static_cast<long long>(offsetMinutes));
    return fmt::format("{0}{1:02}:{2:02}:00", offsetMinutes < 0 ? "-" : "", total / 60, total % 60);
}

// Widening a float directly exposes its rounding: 0.1f becomes 0.10000000149011612. Printing the
// shortest text that identifies the float, "0.1", and parsing that as a double yields 0.1 in the
// JSON. NaN and infinities skip the detour and are returned as they are.
double BaseData::FloatForJson(float value) {
    if (!std::isfinite(value)) return static_cast<double>(value);
    return engine::ParseDouble(fmt::format("{}", value)).value_or(static_cast<double>(value));
}

void BaseData::FillBaseData(std::int64_t sessionID) {
    // Field by field in the record's order, so a failure leaves exactly the fields
    // before it filled.
    try {
        const platform::DeviceInfo& device = platform::DeviceInfo::Current();
        idfa = RequireCore().idfa;
        idfv = RequireCore().idfv;
        bundle = device.applicationIdentifier;
        lang = Utils::GetISOCODE(device.systemLanguage);
        app_version = device.applicationVersion;
        build_number = RequireCore().buildNumber;
        device_cpu_arch = Utils::GetDeviceCpuArch();
        os_version = device.operatingSystem;
        sdk_version = QuorvaneCore::SdkVersion;
        toolbay_version = QuorvaneCore::SdkVersion;
        device_model = device.deviceModel;
        user_tag = RemoteConfig::GetInstance().GetTag();
        create_date = Utils::Timestamp();
        session_id = sessionID;
        real_session_id = RequireCore().realSessionId;
        real_time_since_start_up = static_cast<float>(engine::Time::realtimeSinceStartup());
        first_install_time = RequireCore().firstInstallTime;
        install_time = RequireCore().installTime;
        timezone_offset = FormatTimezoneOffset(LocalUtcOffsetMinutes());
        user_id = RequireCore().userId;
        quorvane_id = RequireCore().userId;
        consent_status = RequireCore().consentStatus;
        QuorvaneCore& core = RequireCore();
        // The record takes the current number and the counter moves on: at 7, this record gets 7
        // and the next fill 8. Filling the same record twice therefore leaves a gap, while a
        // failure further up uses no number.
        order = core.eventOrder;
        // Wraps rather than overflowing: the backend only compares neighbours.
        core.eventOrder = core.eventOrder == INT_MAX ? 0 : core.eventOrder + 1;
        // Any other JSON type, null included, is replaced by an empty array, so a record filled
        // this far holds an array here.
        mirror_data = core.mirrorData.is_array() ? core.mirrorData : nlohmann::json::array();
        adid = core.adjustId;
        network_name = core.networkName;
        campaign_name = core.campaignName;
        adgroup_name = core.adGroupName;
        creative_name = core.creativeName;
        ua_cost = core.uaCost;
        locale = device.controllerLocale.value_or("");
    } catch (const std::exception& e) {
        // The exception ends here: the caller gets no sign of it apart from this console line and
        // can still write the partly filled record.
        engine::Console::Error(std::string("[BaseData] FillBaseData failed: ") + e.what());
    }
}

// ordered_json keeps insertion order, so the sequence of these assignments is the order of keys in
// the output; put a new field where it should appear. Since the object is passed in, a caller can
// add further keys before or after these.
void BaseData::WriteBaseFields(nlohmann::ordered_json& json) const {
    json["platform"] = Text(platform);
    json["idfa"] = Text(idfa);
    json["idfv"] = Text(idfv);
    json["bundle"] = Text(bundle);
    json["lang"] = Text(lang);
    json["app_version"] = Text(app_version);
    json["build_number"] = Text(build_number);
    json["device_cpu_arch"] = Text(device_cpu_arch);
    json["os_version"] = Text(os_version);
    json["sdk_version"] = Text(sdk_version);
    json["toolbay_version"] = Text(toolbay_version);
    json["device_model"] = Text(device_model);
    json["user_tag"] = Text(user_tag);
    json["create_date"] = create_date;
    json["session_id"] = session_id;
    json["real_session_id"] = real_session_id;
    json["real_time_since_start_up"] = FloatForJson(real_time_since_start_up);
    json["first_install_time"] = first_install_time;
    json["install_time"] = install_time;
    json["timezone_offset"] = Text(timezone_offset);
    json["user_id"] = Text(user_id);
    json["quorvane_id"] = Text(quorvane_id);
    json["consent_status"] = Text(consent_status);
    json["order"] = order;
    json["mirror_data"] = nlohmann::ordered_json(mirror_data);
    json["adid"] = Text(adid);
    json["network_name"] = Text(network_name);
    json["campaign_name"] = Text(campaign_name);
    json["adgroup_name"] = Text(adgroup_name);
    json["creative_name"] = Text(creative_name);
    json["ua_cost"] = ua_cost;
    json["locale"] = Text(locale);
}

nlohmann::ordered_json BaseData::ToJson() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    WriteBaseFields(json);
    return json;
}
