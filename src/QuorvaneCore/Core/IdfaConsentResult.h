#pragma once

#include <memory>
#include <string>
#include <utility>

// What the SDK core's tracking-consent flow found out: its status and the value of
// the advertising-id answer, both "" until the flow writes them. Main thread only.
class IdfaConsentResult {
public:
    static IdfaConsentResult& GetInstance();

    const std::string& GetStatus() const { return _status; }
    void SetStatus(std::string status) { _status = std::move(status); }
    const std::string& GetIdfaResultValue() const { return _idfaResultValue; }
    void SetIdfaResultValue(std::string value) { _idfaResultValue = std::move(value); }

    // Test only: the next GetInstance makes a fresh one.
    static void ResetForTests();

    IdfaConsentResult(const IdfaConsentResult&) = delete;
    IdfaConsentResult& operator=(const IdfaConsentResult&) = delete;

private:
    IdfaConsentResult() = default;

    static inline std::unique_ptr<IdfaConsentResult> instance;
    std::string _status;
    std::string _idfaResultValue;
};
