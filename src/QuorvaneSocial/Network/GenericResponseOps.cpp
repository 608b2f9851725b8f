/*
 * Supplies what the social requests share: the endpoint table for the configured environment, body
 * serialisation and the handling of HTTP error replies. ErrorBodyMessageTo and
 * ErrorCodeAndMessageTo turn a text callback into a request handler; both parse through
 * HandleErrorResponse and differ in the text they pass on.
 */
#include "QuorvaneSocial/Network/GenericResponseOps.h"

#include <fmt/format.h>

#include "QuorvaneSocial/Network/SocialConst.h"
#include "QuorvaneSocial/Network/SocialConstDev.h"
#include "QuorvaneSocial/Network/SocialUtils.h"
#include "QuorvaneSocial/Social/Social.h"

namespace QuorvaneSocial {

bool GenericResponseOps::IsProductionEnvironment() const {
    return Social::Instance().SocialConfig().quorvaneEnvironment == QuorvaneEnvironment::Production;
}

const SocialEndpointTable& GenericResponseOps::Endpoints() const {
    // Any environment other than Production gets the SocialConstDev table. The configuration is
    // read on each call, so a change applies from the next lookup.
    return IsProductionEnvironment() ? SocialConst::Table() : SocialConstDev::Table();
}

std::string GenericResponseOps::DumpBody(const nlohmann::ordered_json& json) {
    // The default strict handler makes dump throw on invalid UTF-8; replace writes U+FFFD there,
    // so one broken text does not stop the body from being built.
    return json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

void GenericResponseOps::HandleErrorResponse(const platform::WebRequest& request, const ErrorBodyCallback& error) {
    const Tournament::Model::TournamentErrorResponse body = SocialUtils::GetTournamentErrorResponse(request);
    if (error) error(body.ErrorCode, body.Message);
}

std::function<void(const platform::WebRequest& request)> GenericResponseOps::ErrorBodyMessageTo(TextCallback onError) {
    // The handler runs after this function has returned, so it owns the callback. The inner lambda
    // may hold a reference because HandleErrorResponse calls it before returning.
    return [onError = std::move(onError)](const platform::WebRequest& request) {
        HandleErrorResponse(request, [&onError](std::int64_t, const std::optional<std::string>& message) {
            if (onError) onError(message.value_or(""));
        });
    };
}

std::function<void(const platform::WebRequest& request)> GenericResponseOps::ErrorCodeAndMessageTo(
    TextCallback onError) {
    return [onError = std::move(onError)](const platform::WebRequest& request) {
        HandleErrorResponse(request, [&onError](std::int64_t code, const std::optional<std::string>& message) {
            // Code 12 with message "Full" gives "Error 12: Full"; without a message the text is
            // "Error 12: ".
            if (onError) onError(fmt::format("Error {0}: {1}", code, message.value_or("")));
        });
    };
}

// Both parameters are taken by value so that the coroutine frame keeps them, even if the routine
// runs after the caller's own variables are gone.
engine::Routine GenericResponseOps::NotSent(std::string message, generic_network::ErrorCallback onError) {
    generic_network::ReportError(onError, message);
    co_return;
}

}  // namespace QuorvaneSocial
