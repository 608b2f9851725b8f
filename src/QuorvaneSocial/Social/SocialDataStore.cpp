/*
 * The part of the store that needs no template: it prefixes the key, moves JSON text to and from
 * PlayerPrefs, and logs text that Load could not read.
 */
#include "QuorvaneSocial/Social/SocialDataStore.h"

#include "QuorvaneCore/Core/Utilities/QuorvaneLog.h"
#include "engine/PlayerPrefs.h"

namespace QuorvaneSocial {

std::string SocialDataStore::GenerateKey(std::string_view val) { return std::string(MainKey).append(val); }

void SocialDataStore::SaveText(const std::string& key, const std::string& text) {
    engine::PlayerPrefs::SetString(GenerateKey(key), text);
}

std::string SocialDataStore::LoadText(const std::string& key) const {
    // Load takes the empty default as nothing saved.
    return engine::PlayerPrefs::GetString(GenerateKey(key), "");
}

void SocialDataStore::LogLoadFailure(std::exception_ptr failure) {
    // Rethrowing exposes the type. The JSON handler comes first because nlohmann's exceptions
    // derive from std::exception.
    try {
        std::rethrow_exception(failure);
    } catch (const nlohmann::json::exception& e) {
        QuorvaneLog::LogError("TournamentDataStoreInternalJson", e.what(), false);
    } catch (const std::exception& e) {
        QuorvaneLog::LogError("TournamentDataStoreInternal", e.what(), false);
    } catch (...) {
        QuorvaneLog::LogError("TournamentDataStoreInternal", "unknown exception", false);
    }
}

}  // namespace QuorvaneSocial
