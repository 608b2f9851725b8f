#pragma once

#include <optional>
#include <string>

namespace QuorvaneSocial {

// Reporting a player, a team or a chat message: the report server's page opens, in the
// in-app web view when remote configuration "quorvane_report_webview_enabled" says so,
// else in the system browser, with the reported item, the type and a signed token
// (JwtHelper, with the player's social id) in its query; then an analytics event
// ("player_reported" ...) is sent at the current level.
//
// The page is on the production report host (setting "report_server_host") or, when
// "quorvane_report_dev_enabled" is true, the development one ("report_server_host_dev"),
// whatever the social environment, followed by "/report_server/report". An empty id is
// refused with its event ("player_report_null_id" ...) and an error line. Without an SDK
// core or a host nothing opens and an error line under "ReportManager" says why. The
// address is never logged: its token opens reports for 360 days. Main thread only.
class ReportManager {
public:
    ReportManager() = delete;

    static void ReportPlayer(const std::optional<std::string>& targetSocialId);
    static void ReportTeam(const std::optional<std::string>& targetTeamId);
    static void ReportMessage(const std::optional<std::string>& messageId, const std::optional<std::string>& channel);

private:
    // The page's address, or nullopt (logged) when it cannot be made.
    static std::optional<std::string> BuildReportUrl(const std::string& type, const std::string& extraQuery);
    static void OpenReportUrl(const std::string& url);
    // Refuses an absent or empty id; otherwise opens the page and sends the event.
    static void Report(const std::optional<std::string>& id, const char* nullIdEvent, const char* nullIdError,
                       const std::string& type, const std::string& extraQuery, const char* reportedEvent);
    static void SendEvent(const char* type);
};

}  // namespace QuorvaneSocial
