#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// The system languages a phone can report. The first forty have their own code in
// request bodies; the others stand for every language without one.
enum class SystemLanguage {
    Afrikaans,
    Arabic,
    Basque,
    Belarusian,
    Bulgarian,
    Catalan,
    Chinese,
    Czech,
    Danish,
    Dutch,
    English,
    Estonian,
    Faroese,
    Finnish,
    French,
    German,
    Greek,
    Hebrew,
    Hungarian,
    Icelandic,
    Indonesian,
    Italian,
    Japanese,
    Korean,
    Latvian,
    Lithuanian,
    Norwegian,
    Polish,
    Portuguese,
    Romanian,
    Russian,
    SerboCroatian,
    Slovak,
    Slovenian,
    Spanish,
    Swedish,
    Thai,
    Turkish,
    Ukrainian,
    Vietnamese,
    ChineseSimplified,
    ChineseTraditional,
    Hindi,
    Unknown,
};

// What the phone would tell the SDK about itself and the installed application.
// This machine is not a phone, so the values are fixed and plausible; tests change
// them through Current() and put them back with ResetForTests(). Main thread only.
struct DeviceInfo {
    SystemLanguage systemLanguage = SystemLanguage::English;
    // The processor description; "n/a" when the platform cannot tell.
    std::string processorType = "ARMv8 64-bit processor rev 0 (aarch64)";
    bool is64BitProcess = sizeof(void*) == 8;
    std::string operatingSystem = "Android OS 14 / API-34 (UP1A.231005.007/11010203)";
    std::string deviceModel = "Generic A64 Handset";
    std::string applicationIdentifier = "com.quorvane.carmerge";
    std::string applicationVersion = "1.0.0";
    std::string buildNumber = "1";
    std::string advertisingId = "00000000-0000-0000-0000-000000000000";
    std::string vendorId = "4f1c2a9e-7b3d-4e58-9a61-0c2d8e5b7f34";
    // When the application was first installed and when this copy was installed, Unix
    // ms; 0 when the platform does not say.
    std::int64_t firstInstallTimeMs = 0;
    std::int64_t installTimeMs = 0;
    // The Android controller's locale text; nullopt because there is no controller here.
    std::optional<std::string> controllerLocale;

    static DeviceInfo& Current();
    static void ResetForTests();
};

}  // namespace platform
