/*
 * Runs the start of the SDK and owns the stored player. Init fetches through InitPlayer, whose
 * outcome ends in CompleteInit or FailInit; these write the initialised flag and run the host's
 * callbacks inside RunGuarded. The player is read through Player(), which loads it on first use,
 * and replaced through SetPlayer, which also saves it, so memory and store change together.
 */
#include "QuorvaneSocial/Social/SocialInternal.h"

#include <exception>
#include <utility>

#include "QuorvaneCore/Core/GenericNetworkManager.h"
#include "QuorvaneCore/Core/Utilities/QuorvaneLog.h"

namespace QuorvaneSocial {

namespace {

using PlayerPtr = std::shared_ptr<Model::Player>;
constexpr const char* kTag = "Social";
constexpr const char* kNoPlayerError = "Player fetch returned no player";

bool HasSocialId(const Model::Player& player) { return player.socialId && !player.socialId->empty(); }

// f(args...) only while the instance is alive: a reply to an instance that is gone
// reaches nobody, and never a later instance.
template <typename... Args, typename F>
std::function<void(Args...)> WhileAlive(std::weak_ptr<SocialInternal> instance, F f) {
    return [instance = std::move(instance), f = std::move(f)](Args... args) {
        // Only a check, it keeps nothing alive: a callback that uses the instance must lock it
        // itself, as onSaved does.
        if (instance.expired()) return;
        if (f) f(std::forward<Args>(args)...);
    };
}

}  // namespace

// The host's failures are all caught here, but noexcept also covers the logging: an exception
// thrown while the message is built or logged would end the process.
void SocialInternal::RunGuarded(const char* what, const std::function<void()>& f) noexcept {
    try {
        if (f) f();
    } catch (const std::exception& e) {
        QuorvaneLog::LogError(kTag, std::string(what) + " failed: " + e.what(), false);
    } catch (...) {
        QuorvaneLog::LogError(kTag, std::string(what) + " failed: unknown exception", false);
    }
}

void SocialInternal::Init(QuorvaneSocial::SocialConfig socialConfig, std::function<void()> onSuccess,
                          TextCallback onError) {
    // Set before the fetch, because requests read the environment while they are being built.
    SetSocialConfig(socialConfig);
    // True only once a fetch has completed, so an Init made while another is still fetching is not
    // refused and sends its own.
    if (IsInitialized()) {
        RunGuarded("OnInitializeFailedCallback", [&onError] {
            if (onError) onError("Multiple init requested");
        });
        QuorvaneLog::LogError(kTag, "Multiple init requested", false);
        return;
    }
    const std::weak_ptr<SocialInternal> weak = weak_from_this();
    InitPlayer(
        [weak, onSuccess] {
            if (const std::shared_ptr<SocialInternal> self = weak.lock()) self->CompleteInit(onSuccess);
        },
        [weak, onSuccess, onError](const std::string& error) {
            if (const std::shared_ptr<SocialInternal> self = weak.lock()) self->FailInit(error, onSuccess, onError);
        });
}

void SocialInternal::InitPlayer(std::function<void()> onResponse, TextCallback onError) {
    const std::weak_ptr<SocialInternal> weak = weak_from_this();
    auto onFetched = [weak, onResponse, onError](SocialOps::PlayerResponse response) {
        const std::shared_ptr<SocialInternal> self = weak.lock();
        if (!self) return;
        // A reply without a player still counts as success when the stored player has a social id;
        // that player is kept.
        if (response.data) {
            // Stored before onResponse runs, so a host that calls GetPlayer from its callback sees
            // the new player.
            self->SetPlayer(response.data);
        } else if (!HasSocialId(*self->Player())) {
            // Succeeding with nobody would refuse every later Init of the process.
            onError(kNoPlayerError);
            return;
        }
        onResponse();
    };
    TextCallback startError = onError;
    generic_network::StartOnCore(_socialOps.GetPlayer(std::move(onFetched), std::move(onError)), startError);
}

void SocialInternal::CompleteInit(const std::function<void()>& onSuccess) {
    RunGuarded("Init", onSuccess);
    // Reached also when the callback threw, since RunGuarded lets nothing out.
    _isInitialized = true;
}

void SocialInternal::FailInit(const std::string& error, const std::function<void()>& onSuccess,
                              const TextCallback& onError) {
    QuorvaneLog::LogError(kTag, error, false);
    _isInitialized = false;
    // With the error "timeout" and a stored id "p1", the host hears onSuccess and the error is
    // logged once; without an id it hears "timeout" and the error is logged twice.
    if (HasSocialId(*Player())) {
        RunGuarded("Init", onSuccess);
        return;
    }
    RunGuarded("OnInitializeFailedCallback", [&] {
        if (onError) onError(error);
    });
    QuorvaneLog::LogError(kTag, error, false);
}

Model::Player SocialInternal::GetPlayer() { return Player()->Clone(); }

void SocialInternal::GetPlayer(const std::optional<std::string>& socialId, PlayerCallback response,
                               TextCallback onFailed, TextCallback onError, bool forceRefresh) {
    _socialIdPlayerCache.GetPlayer(socialId, std::move(response), std::move(onFailed), std::move(onError),
                                   forceRefresh);
}

void SocialInternal::UpdatePlayer(const Model::Player& newPlayer, std::function<void()> onSuccess,
                                  TextCallback onFailed, TextCallback onError) {
    const std::weak_ptr<SocialInternal> weak = weak_from_this();
    auto onSaved = [weak, onSuccess = std::move(onSuccess)](PlayerPtr player) {
        const std::shared_ptr<SocialInternal> self = weak.lock();
        if (!self) return;
        if (player) self->SetPlayer(std::move(player));
        if (onSuccess) onSuccess();
    };
    SocialReplyCallbacks<PlayerPtr> replies =
        RouteReplies<PlayerPtr>(std::move(onSaved), std::move(onFailed), std::move(onError));
    TextCallback startError = replies.onError;
    // All three replies are wrapped, so onFailed and onError fall silent too once the instance is
    // gone, not just onSaved.
    generic_network::StartOnCore(
        _socialOps.UpdatePlayer(newPlayer, WhileAlive<SocialOps::PlayerResponse>(weak, std::move(replies.onResponse)),
                                WhileAlive<const platform::WebRequest&>(weak, std::move(replies.onFailedResponse)),
                                WhileAlive<const std::string&>(weak, std::move(replies.onError))),
        startError);
}

engine::Task<PlayerPtr> SocialInternal::GetPlayerAsync() { return engine::Task<PlayerPtr>::FromResult(Player()); }

const PlayerPtr& SocialInternal::Player() {
    if (!_isPlayerLoaded) {
        // Set before the load, so the store is read once even when it holds nothing; the empty
        // player is then kept.
        _isPlayerLoaded = true;
        _player = Load<PlayerPtr>(PlayerDataStoreKey);
        if (!_player) _player = std::make_shared<Model::Player>();
    }
    return _player;
}

void SocialInternal::SetPlayer(PlayerPtr player) {
    _player = player ? std::move(player) : std::make_shared<Model::Player>();
    Save(PlayerDataStoreKey, _player);
    // Without this, a first Player() after SetPlayer would load from the store over the object
    // just set.
    _isPlayerLoaded = true;
}

}  // namespace QuorvaneSocial
