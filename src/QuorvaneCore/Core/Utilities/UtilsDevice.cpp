// The device-describing helpers of Utils, apart from the file helpers so that the
// two halves can change independently.
#include <algorithm>

#include "QuorvaneCore/Core/Utilities/Utils.h"

// The codes name languages, not countries: Czech is "CS" rather than "CZ", Danish "DA" rather than
// "DK", Greek "EL" rather than "GR".
std::string Utils::GetISOCODE(platform::SystemLanguage language) {
    using L = platform::SystemLanguage;
    switch (language) {
        case L::Afrikaans: return "AF";
        case L::Arabic: return "AR";
        case L::Basque: return "EU";
        // The backend expects these three exactly as they are, not the ISO codes.
        case L::Belarusian: return "BY";
        // "IW" and "IN" are the former ISO 639 codes of Hebrew and Indonesian; the current ones
        // are "HE" and "ID", and Belarusian is "BE".
        case L::Hebrew: return "IW";
        case L::Indonesian: return "IN";
        case L::Bulgarian: return "BG";
        case L::Catalan: return "CA";
        case L::Chinese: return "ZH";
        case L::Czech: return "CS";
        case L::Danish: return "DA";
        case L::Dutch: return "NL";
        case L::English: return "EN";
        case L::Estonian: return "ET";
        case L::Faroese: return "FO";
        case L::Finnish: return "FI";
        case L::French: return "FR";
        case L::German: return "DE";
        case L::Greek: return "EL";
        case L::Hungarian: return "HU";
        case L::Icelandic: return "IS";
        case L::Italian: return "IT";
        case L::Japanese: return "JA";
        case L::Korean: return "KO";
        case L::Latvian: return "LV";
        case L::Lithuanian: return "LT";
        case L::Norwegian: return "NO";
        case L::Polish: return "PL";
        case L::Portuguese: return "PT";
        case L::Romanian: return "RO";
        case L::Russian: return "RU";
        case L::SerboCroatian: return "SH";
        case L::Slovak: return "SK";
        case L::Slovenian: return "SL";
        case L::Spanish: return "ES";
        case L::Swedish: return "SV";
        case L::Thai: return "TH";
        case L::Turkish: return "TR";
        case L::Ukrainian: return "UK";
        case L::Vietnamese: return "VI";
        // Because of this default, a language added to the platform's enumeration still compiles
        // and is sent as "EN" until it gets a case of its own.
        default: return "EN";
    }
}

// The description only separates ARM from the rest; the width comes from the running process, so a
// 32-bit process on a 64-bit ARM processor gives "ARM".
std::string Utils::GetDeviceCpuArch() {
    const platform::DeviceInfo& device = platform::DeviceInfo::Current();
    // Compared as reported, before the upper-casing below.
    if (device.processorType == "n/a") return "unsupported_identifier";
    std::string upper = device.processorType;
    // ASCII only: the comparison must not depend on the device's language.
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c); });
    // A match anywhere in the text is enough: "ARMv7 VFPv3" and "Qualcomm arm" both count.
    if (upper.find("ARM") != std::string::npos) return device.is64BitProcess ? "ARM64" : "ARM";
    // Whatever does not contain "ARM", an empty description included, ends here.
    return device.is64BitProcess ? "x86_64" : "x86";
}
