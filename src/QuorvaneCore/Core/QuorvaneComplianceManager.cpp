/*
 * Passes a privacy choice on in a fixed order: a status record into the core's send queue, then,
 * for CCPA, the analytics and attribution adapters, and last the static event. Each step catches
 * its own std::exception, so a failure in one does not keep the later ones from running, and
 * without a core the event is still raised. The single instance holds just the open response; the
 * events are static and outlive it.
 */
#include "QuorvaneCore/Core/QuorvaneComplianceManager.h"

#include <exception>
#include <string>
#include <utility>

#include "QuorvaneCore/Core/DataModels/ComplianceStatusData.h"
#include "QuorvaneCore/Core/DataModels/QuorvaneRequest.h"
#include "QuorvaneCore/Core/QuorvaneCore.h"
#include "QuorvaneCore/Core/Utilities/QuorvaneLog.h"
#include "engine/Console.h"

namespace {

constexpr const char* kTag = "COMPLIANCE";

void QueueStatus(const char* path, bool accepted) {
    QuorvaneCore* core = QuorvaneCore::Instance;
    if (core == nullptr) {
        engine::Console::Warning(std::string("[QuorvaneComplianceManager] There is no QuorvaneCore object: the status "
                                             "for ") + path + " was not sent. The choice still takes effect.");
        return;
    }
    try {
        ComplianceStatusData record;
        // GetCurrentSession creates a session when the core has none, so a choice made early still
        // gets a session id.
        record.FillBaseData(core->GetCurrentSession()->GetSessionID());
        record.accepted = accepted;
        core->AddToQueue(QuorvaneRequest(path, record));
    } catch (const std::exception& e) {
        QuorvaneLog::LogError(kTag, std::string("The status for ") + path + " could not be queued: " + e.what(), false);
    }
}

// A failing handler must not unwind into the consent popup that reported the choice.
void Raise(const engine::StaticEvent<bool>& event, const char* name, bool accepted) {
    try {
        event.Raise(accepted);
    } catch (const std::exception& e) {
        QuorvaneLog::LogError(kTag, std::string("An ") + name + " handler failed: " + e.what(), false);
    }
}

}  // namespace

QuorvaneComplianceManager::QuorvaneComplianceManager(std::shared_ptr<OpenResponse> openResponse)
    : _openResponse(std::move(openResponse)) {}

QuorvaneComplianceManager& QuorvaneComplianceManager::GetInstance(std::shared_ptr<OpenResponse> openResponse) {
    // The constructor is private, so make_unique could not reach it; hence reset with a plain new.
    if (!instance) instance.reset(new QuorvaneComplianceManager(std::move(openResponse)));
    return *instance;
}

void QuorvaneComplianceManager::SendCcpaStatus(bool accepted) {
    QueueStatus(CcpaStatusPath, accepted);
    if (QuorvaneCore* core = QuorvaneCore::Instance) {
        // The slot is copied into a local shared_ptr, which keeps the adapter alive through the
        // call even if the slot is refilled meanwhile. An empty slot is skipped.
        if (const auto analytics = core->FirebaseQuorvaneAdapter) {
            try {
                analytics->SetConsentForCcpa(accepted);
            } catch (const std::exception& e) {
                QuorvaneLog::LogError(kTag, std::string("The analytics consent could not be set: ") + e.what(), false);
            }
        }
        if (const auto attribution = core->AdjustQuorvaneAdapter) {
            try {
                attribution->SetTrackThirdPartySharingForCcpa(accepted);
            } catch (const std::exception& e) {
                QuorvaneLog::LogError(kTag, std::string("The attribution data sharing could not be set: ") + e.what(),
                                      false);
            }
        }
    }
    Raise(OnCCPAStateChangeEvent, "OnCCPAStateChangeEvent", accepted);
}

void QuorvaneComplianceManager::SendGdprAdConsentStatus(bool accepted) {
    QueueStatus(GdprStatusPath, accepted);
    Raise(OnGDPRStateChangeEvent, "OnGDPRStateChangeEvent", accepted);
}

// References returned earlier by GetInstance dangle after this, so fetch the instance again.
void QuorvaneComplianceManager::ResetForTests() {
    instance.reset();
    OnCCPAStateChangeEvent.Clear();
    OnGDPRStateChangeEvent.Clear();
}
