/*
 * Opens the report page for a player, a team or a chat message and records an analytics event. The
 * three public methods differ just in their query text, event names and error text; Report does
 * the shared work. It checks the id, has BuildReportUrl assemble the address, opens it and then
 * sends the event. Hosts, flags and ids are read anew for each report, so a changed setting
 * applies to the next one.
 */
#include "QuorvaneSocial/ReportManager.h"

#include <exception>

#include "QuorvaneCore/Core/Quorvane.h"
#include "QuorvaneCore/Core/QuorvaneAndroid.h"
#include "QuorvaneCore/Core/QuorvaneCore.h"
#include "QuorvaneCore/Core/Utilities/MonitoringUtils.h"
#include "QuorvaneCore/Core/Utilities/QuorvaneLog.h"
#include "QuorvaneCore/Core/Utilities/QuorvaneSettings.h"
#include "QuorvaneCore/Core/Utilities/RemoteConfig.h"
#include "QuorvaneSocial/Chat/Util/JwtHelper.h"
#include "QuorvaneSocial/Social/Social.h"
#include "platform/SystemBrowser.h"
#include "platform/UrlEscape.h"

namespace QuorvaneSocial {

namespace {

constexpr const char* kTag = "ReportManager";
constexpr const char* kReportPath = "/report_server/report";

bool Empty(const std::optional<std::string>& text) { return !text || text->empty(); }

}  // namespace

void ReportManager::ReportPlayer(const std::optional<std::string>& targetSocialId) {
    // The query is built before Report checks the id, so value_or("") keeps an absent id from
    // being dereferenced; Report then refuses it and the text is discarded.
    Report(targetSocialId, "player_report_null_id", "targetSocialId is null or empty", "player",
           "target_social_id=" + platform::EscapeQueryValue(targetSocialId.value_or("")), "player_reported");
}

void ReportManager::ReportTeam(const std::optional<std::string>& targetTeamId) {
    Report(targetTeamId, "team_report_null_id", "targetTeamId is null or empty", "team",
           "team_id=" + platform::EscapeQueryValue(targetTeamId.value_or("")), "team_reported");
}

void ReportManager::ReportMessage(const std::optional<std::string>& messageId,
                                  const std::optional<std::string>& channel) {
    // Just the message id is required: an absent channel still opens the page, with an empty
    // "channel=" in the query.
    Report(messageId, "message_report_null_id", "messageId is null or empty", "message",
           "message_id=" + platform::EscapeQueryValue(messageId.value_or("")) +
               "&channel=" + platform::EscapeQueryValue(channel.value_or("")),
           "message_reported");
}

void ReportManager::Report(const std::optional<std::string>& id, const char* nullIdEvent, const char* nullIdError,
                           const std::string& type, const std::string& extraQuery, const char* reportedEvent) {
    if (Empty(id)) {
        SendEvent(nullIdEvent);
        QuorvaneLog::LogError(kTag, nullIdError, false);
        return;
    }
    const std::optional<std::string> url = BuildReportUrl(type, extraQuery);
    // BuildReportUrl has already logged the reason, and no reported event is sent because no page
    // opened.
    if (!url) return;
    OpenReportUrl(*url);
    SendEvent(reportedEvent);
}

std::optional<std::string> ReportManager::BuildReportUrl(const std::string& type, const std::string& extraQuery) {
    const bool dev = RemoteConfig::GetInstance().GetBool("quorvane_report_dev_enabled", false);
    const char* hostKey = dev ? "report_server_host_dev" : "report_server_host";
    std::string host = QuorvaneSettings::Get(hostKey, "");
    // kReportPath starts with "/", so a trailing one is dropped here. This comes before the empty
    // check so that a host of just "/" also counts as not configured.
    if (!host.empty() && host.back() == '/') host.pop_back();
    if (host.empty()) {
        QuorvaneLog::LogError(kTag, std::string("No report server host is configured (") + hostKey + ")", false);
        return std::nullopt;
    }
    // Checked before the token is made, since the user id, game id and game secret are all read
    // through this pointer.
    QuorvaneCore* core = QuorvaneCore::Instance;
    if (core == nullptr) {
        QuorvaneLog::LogError(kTag, "QuorvaneCore is missing: the report page needs its ids", false);
        return std::nullopt;
    }
    std::string token;
    // A failure while making the token ends as a log line and nullopt, so callers of the public
    // methods do not see the exception.
    try {
        token = Chat::Util::JwtHelper::GenerateJwtToken(core->userId, core->gameID, core->gameSecret,
                                                         Social::Instance().GetPlayer().socialId);
    } catch (const std::exception& e) {
        QuorvaneLog::LogError(kTag, std::string("The report token could not be made: ") + e.what(), false);
        return std::nullopt;
    }
    // extraQuery arrives with its values already escaped; escaping it again would destroy its "="
    // and "&". ReportTeam("42") gives the host, then
    // "/report_server/report?team_id=42&type=team&token=" and the token.
    return host + kReportPath + "?" + extraQuery + "&type=" + platform::EscapeQueryValue(type) + "&token=" + token;
}

void ReportManager::OpenReportUrl(const std::string& url) {
    if (RemoteConfig::GetInstance().GetBool("quorvane_report_webview_enabled", false)) {
        QuorvaneAndroid::openURLInWebView(url);
    } else {
        platform::SystemBrowser::OpenURL(url);
    }
}

void ReportManager::SendEvent(const char* type) {
    Quorvane::Event(type, MonitoringUtils::GetInstance().GetCurrentLevel().level, std::nullopt, "");
}

}  // namespace QuorvaneSocial
