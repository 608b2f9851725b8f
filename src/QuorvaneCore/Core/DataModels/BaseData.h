#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

// The device, application, session and attribution fields that start every request
// body the SDK sends. Texts that were never filled, or whose source is unknown, go
// on the wire as null.
class BaseData {
public:
    BaseData();
    virtual ~BaseData() = default;
    BaseData(const BaseData&) = default;
    BaseData& operator=(const BaseData&) = default;

    std::optional<std::string> platform;
    std::optional<std::string> idfa;
    std::optional<std::string> idfv;
    std::optional<std::string> bundle;
    std::optional<std::string> lang;
    std::optional<std::string> app_version;
    std::optional<std::string> build_number;
    std::optional<std::string> device_cpu_arch;
    std::optional<std::string> os_version;
    std::optional<std::string> sdk_version;
    std::optional<std::string> toolbay_version;
    std::optional<std::string> device_model;
    std::optional<std::string> user_tag;
    std::int64_t create_date = 0;
    std::int64_t session_id = 0;
    std::int64_t real_session_id = 0;
    float real_time_since_start_up = 0;
    std::int64_t first_install_time = 0;
    std::int64_t install_time = 0;
    std::optional<std::string> timezone_offset;
    std::optional<std::string> user_id;
    std::optional<std::string> quorvane_id;
    std::optional<std::string> consent_status;
    int order = 0;
    // A JSON list; null until filled.
    nlohmann::json mirror_data;
    std::optional<std::string> adid;
    std::optional<std::string> network_name;
    std::optional<std::string> campaign_name;
    std::optional<std::string> adgroup_name;
    std::optional<std::string> creative_name;
    double ua_cost = 0;
    std::optional<std::string> locale;

    // Fills every field from the device and the SDK core for the given session. A
    // failure part way (no SDK core, for one) is written to the console and the fields
    // filled before it stay.
    void FillBaseData(std::int64_t sessionID);

    // Every member in declaration order, the derived record's after the base's.
    virtual nlohmann::ordered_json ToJson() const;

    // The local UTC offset as hours, minutes and seconds: "05:30:00", "-03:00:00".
    static std::string FormatTimezoneOffset(int offsetMinutes);
    // A float as the shortest decimal that reads back as the same float, so 0.1f goes
    // on the wire as 0.1 and not as the double nearest to it.
    static double FloatForJson(float value);

protected:
    void WriteBaseFields(nlohmann::ordered_json& json) const;
};
