/*
 * Gives the host one process-wide entry point to the social features and forwards configuration
 * and player calls to a SocialInternal it holds. What this class adds is the start-up sequence:
 * when SocialInternal reports success, chat is started according to remote configuration and then
 * the host's callback runs; a failure goes to the host's failure callback.
 */
#include "QuorvaneSocial/Social/Social.h"

#include <utility>

#include "QuorvaneCore/Core/Utilities/RemoteConfig.h"
#include "QuorvaneSocial/Social/SocialChatStarters.h"
#include "QuorvaneSocial/Social/SocialInternal.h"

namespace QuorvaneSocial {

Social::Social() : _socialInternal(std::make_shared<SocialInternal>()) {}

Social& Social::Instance() {
    static Social instance;
    return instance;
}

const QuorvaneSocial::SocialConfig& Social::SocialConfig() const { return _socialInternal->SocialConfig(); }

void Social::Init(QuorvaneSocial::SocialConfig socialConfig) {
    // Social lives for the process, so the callbacks may hold it directly; whether a
    // reply still counts is SocialInternal's to decide.
    _socialInternal->Init(
        socialConfig,
        [this] {
            // Chat start and the host's callback are guarded as two separate steps, in this order,
            // so chat has had its start attempt before the host's code runs.
            SocialInternal::RunGuarded("Chat start", [this] { StartChat(); });
            SocialInternal::RunGuarded("OnInitializeCallback", [this] {
                if (OnInitializeCallback) OnInitializeCallback();
            });
        },
        [this](const std::string& error) {
            // The member is read when the failure arrives, not when Init is called, so a callback
            // assigned in between is still used. The test matters because calling an empty
            // std::function throws.
            if (OnInitializeFailedCallback) OnInitializeFailedCallback(error);
        });
}

void Social::StartChat() const {
    const RemoteConfig& config = RemoteConfig::GetInstance();
    // Team chat takes precedence: with both flags true just StartTeamChat runs, and with neither
    // set no chat starts.
    if (config.GetBool("quorvane_team_chat_enabled", false)) {
        SocialChatStarters::StartTeamChat();
    } else if (config.GetBool("quorvane_chat_enabled", false)) {
        SocialChatStarters::StartChat();
    }
}

Model::Player Social::GetPlayer() const { return _socialInternal->GetPlayer(); }

void Social::GetPlayer(const std::optional<std::string>& socialId,
                       std::function<void(std::shared_ptr<Model::Player> player)> response, TextCallback onFailed,
                       TextCallback onError, bool forceRefresh) {
    _socialInternal->GetPlayer(socialId, std::move(response), std::move(onFailed), std::move(onError), forceRefresh);
}

void Social::UpdatePlayer(const Model::Player& newPlayer, std::function<void()> onSuccess, TextCallback onFailed,
                          TextCallback onError) {
    _socialInternal->UpdatePlayer(newPlayer, std::move(onSuccess), std::move(onFailed), std::move(onError));
}

void Social::SetSocialConfigForTests(QuorvaneSocial::SocialConfig config) {
    _socialInternal->SetSocialConfigForTests(config);
}

void Social::ResetForTests() {
    Social& social = Instance();
    // The Social object itself stays, so references from Instance() remain valid; its state is
    // replaced by a new SocialInternal. The host callbacks live outside that object and must be
    // cleared separately.
    social._socialInternal = std::make_shared<SocialInternal>();
    social.OnInitializeCallback = {};
    social.OnInitializeFailedCallback = {};
    SocialChatStarters::ResetForTests();
}

}  // namespace QuorvaneSocial
