/*
 * Builds one table of backend addresses per environment and fills the id placeholders in its
 * entries. Table() creates its environment's table on first use, from three host settings, and
 * then keeps returning that same object, so later settings changes are not picked up. Build
 * derives each entry from its parent, and WithSocialId and WithId work on copies, leaving the
 * shared table untouched.
 */
#include "QuorvaneSocial/Network/SocialEndpoints.h"

#include <optional>
#include <utility>

#include "QuorvaneCore/Core/Utilities/QuorvaneSettings.h"
#include "platform/UrlEscape.h"

namespace QuorvaneSocial {

namespace {

std::string Host(const char* key) {
    std::string host = QuorvaneSettings::Get(key, "");
    while (!host.empty() && host.back() == '/') host.pop_back();
    return host;
}

// The search resumes after the inserted value, so a value that itself contains the placeholder is
// not expanded again and the loop ends. With "{id}" and "42", "/{id}/score" becomes "/42/score"
// and the next search starts at index 3.
std::string ReplaceAll(std::string text, std::string_view placeholder, std::string_view value) {
    for (std::size_t at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + value.size())) {
        text.replace(at, placeholder.size(), value);
    }
    return text;
}

// Each Environment gets its own static, shared by Table() and ResetForTests(); an empty optional
// means not built yet. Resetting destroys the table, so references obtained earlier must not be
// used afterwards.
template <QuorvaneEnvironment Environment>
std::optional<SocialEndpointTable>& Slot() {
    static std::optional<SocialEndpointTable> table;
    return table;
}

}  // namespace

template <QuorvaneEnvironment Environment>
const SocialEndpointTable& SocialEndpointsOf<Environment>::Table() {
    std::optional<SocialEndpointTable>& table = Slot<Environment>();
    if (!table) {
        table = SocialEndpointTable::Build(Environment == QuorvaneEnvironment::Production
                                               ? SocialHostKeys{"social_rest_host", "social_chat_host",
                                                                "social_web_host"}
                                               : SocialHostKeys{"social_rest_host_dev", "social_chat_host_dev",
                                                                "social_web_host_dev"});
    }
    return *table;
}

template <QuorvaneEnvironment Environment>
void SocialEndpointsOf<Environment>::ResetForTests() {
    Slot<Environment>().reset();
}

// The header declares these two instantiations extern and the member definitions live here, so
// another environment would need its own line in both places.
template class SocialEndpointsOf<QuorvaneEnvironment::Production>;
template class SocialEndpointsOf<QuorvaneEnvironment::Development>;

SocialEndpointTable SocialEndpointTable::Build(SocialHostKeys keys) {
    SocialEndpointTable table;
    table.keys = keys;
    table.RestHost = Host(keys.rest);
    table.ChatHost = Host(keys.chat);
    table.WebHost = Host(keys.web);
    // In list order, so every parent is built before its children.
#define QUORVANE_SOCIAL_ENDPOINT_BUILD(name, parent, path) table.name = table.parent + path;
    // PlayerScoreEp, for example, becomes RestHost + "/proxy/api/v1" + "/leaderboard" +
    // "/{id}/score". With an empty host the entries are bare paths, which is why senders check
    // RestHostConfigured() first.
    QUORVANE_SOCIAL_ENDPOINTS(QUORVANE_SOCIAL_ENDPOINT_BUILD)
#undef QUORVANE_SOCIAL_ENDPOINT_BUILD
    return table;
}

std::string SocialEndpointTable::RestHostMissingError() const {
    return std::string("Social REST host is not configured (") + keys.rest + ")";
}

std::string WithSocialId(std::string entry, std::string_view socialId) {
    return ReplaceAll(std::move(entry), "{socialId}", platform::EscapePathSegment(socialId));
}

std::string WithId(std::string entry, std::int64_t id) {
    return ReplaceAll(std::move(entry), "{id}", std::to_string(id));
}

}  // namespace QuorvaneSocial
