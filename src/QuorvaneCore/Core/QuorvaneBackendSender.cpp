/*
 * Turns one queued body into a POST routine on the core object and folds its outcomes (a response,
 * an error, an HTTP error status, or a failure of the routine itself) into a single status code
 * for the queue. The URL check keeps no state: the core runs it on the configured base URL before
 * it installs this sender.
 */
#include "QuorvaneCore/Core/QuorvaneBackendSender.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <utility>

#include "QuorvaneCore/Core/GenericNetworkManager.h"
#include "QuorvaneCore/Core/GenericResponse.h"

namespace {

// The prefix must be given in lower case, since the text alone is lowered. The cast keeps tolower
// defined for bytes above 0x7f.
bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    }
    return true;
}

}  // namespace

QuorvaneBackendSender::QuorvaneBackendSender(int timeoutSeconds) : timeoutSeconds_(std::max(0, timeoutSeconds)) {}

void QuorvaneBackendSender::Send(const std::string& url, const std::string& body, Done done) {
    // The routine calls one callback per outcome, but a failure inside one is handed
    // to onError as well: the queue must hear exactly once.
    auto pending = std::make_shared<Done>(std::move(done));
    auto report = [pending](int statusCode) {
        if (!*pending) return;
        // The callback is moved out and the shared slot emptied before the call, so a second
        // report, even one made from inside the callback, finds nothing and returns.
        Done once = std::move(*pending);
        *pending = nullptr;
        once(statusCode);
    };
    // Made per send, so the request is signed with the ids the core holds now.
    const GenericNetworkManager<RawResponseBody> manager;
    generic_network::StartOnCore(
        manager.PostWithResponseSocial(
            url, body,
            [report](GenericResponse<RawResponseBody> response) { report(static_cast<int>(response.responseCode)); },
            [report](const std::string&) { report(0); }, timeoutSeconds_, false,
            [report](const platform::WebRequest& request) { report(static_cast<int>(request.responseCode())); }),
        [report](const std::string&) { report(0); });
}

bool QuorvaneBackendSender::IsUsableBackendUrl(std::string_view url) {
    std::string_view rest;
    if (StartsWithIgnoringCase(url, "https://")) {
        rest = url.substr(8);
    } else if (StartsWithIgnoringCase(url, "http://")) {
        rest = url.substr(7);
    } else {
        return false;
    }
    const std::string_view host = rest.substr(0, rest.find('/'));
    if (host.empty() || host.front() == ':') return false;
    return std::none_of(url.begin(), url.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte == 0x7f || c == '?' || c == '#';
    });
}
