#pragma once

#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "QuorvaneCore/Core/GenericResponse.h"
#include "QuorvaneSocial/Network/GenericResponseOps.h"

namespace QuorvaneSocial {

// Values of the social SDK kept as JSON text in the engine's stored preferences, under
// "SocialDataStore" followed by the caller's key. A write is committed with the rest of
// the frame's changes when the frame ends; nothing here asks for an earlier commit.
// Main thread only.
class SocialDataStore : public GenericResponseOps {
public:
    static constexpr const char* MainKey = "SocialDataStore";

protected:
    SocialDataStore() = default;
    ~SocialDataStore() = default;

    // data as JSON: a record with ToJson() (all its members, absent ones as null), a
    // shared record (null when there is none) or anything nlohmann writes itself.
    template <typename T>
    void Save(const std::string& key, const T& data) {
        SaveText(key, StoreJson(data).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
    }

    // The value saved under key, read as a reply body is (GenericResponse.h); T's
    // default (no record, for a shared one) when nothing is saved or the text does not
    // read, which is logged.
    template <typename T>
    T Load(const std::string& key) {
        const std::string text = LoadText(key);
        if (text.empty()) return T{};
        try {
            return ParseResponseData<T>(text);
        } catch (...) {
            LogLoadFailure(std::current_exception());
            return T{};
        }
    }

private:
    static std::string GenerateKey(std::string_view val);
    void SaveText(const std::string& key, const std::string& text);
    std::string LoadText(const std::string& key) const;
    // A JSON error under "TournamentDataStoreInternalJson", anything else under
    // "TournamentDataStoreInternal".
    static void LogLoadFailure(std::exception_ptr failure);

    template <typename T>
    static nlohmann::ordered_json StoreJson(const T& data) {
        if constexpr (requires { data.ToJson(); }) {
            return data.ToJson();
        } else {
            return nlohmann::ordered_json(data);
        }
    }
    template <typename R>
    static nlohmann::ordered_json StoreJson(const std::shared_ptr<R>& data) {
        return data ? StoreJson(*data) : nlohmann::ordered_json(nullptr);
    }
};

}  // namespace QuorvaneSocial
