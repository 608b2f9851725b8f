#pragma once

#include <memory>
#include <string>

#include "QuorvaneCore/Core/Interfaces/IFirebaseQuorvaneAdapter.h"
#include "engine/Object.h"

// The SDK core scene object: holds the build-time identity and the bridges to outside
// services that the rest of the SDK reaches through it, and hosts the SDK's request
// routines. Whoever creates it installs it as Instance.
class QuorvaneCore : public engine::Component {
public:
    // The one core object, absent until one is installed; callers check it.
    static inline QuorvaneCore* Instance = nullptr;

    static constexpr const char* SdkVersion = "1.0.0";

    QuorvaneCore() = default;
    QuorvaneCore(const QuorvaneCore&) = delete;
    QuorvaneCore& operator=(const QuorvaneCore&) = delete;
    // A core that goes away stops being the instance, so nothing reads a dead core.
    ~QuorvaneCore() override;

    std::string gameID;
    // Signs every request to the publisher's backends; never logged.
    std::string gameSecret;
    std::string userId;

    // The analytics and crash-reporting bridge; empty when none is registered.
    std::shared_ptr<IFirebaseQuorvaneAdapter> FirebaseQuorvaneAdapter;

    // The custom keys every crash report carries from the start, written when the
    // crash reporter becomes ready. Add a line here for each new baseline key.
    void WriteBaselineCrashKeys() const;

    // Test only: forgets the installed instance (without destroying it).
    static void ResetForTests();
};
