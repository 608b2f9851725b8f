#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

// The type texts of the chat envelopes and the kinds of a chat message. The server may
// write them in any case, so they are compared lower-cased.
namespace ChatWireType {

// Outgoing envelope types.
inline constexpr std::string_view Connect = "connect";
inline constexpr std::string_view NewMessage = "new_message";
inline constexpr std::string_view RequestHelp = "request_help";
inline constexpr std::string_view GrantReward = "grant_reward";
inline constexpr std::string_view SendHelp = "send_help";
inline constexpr std::string_view ClaimReward = "claim_reward";
inline constexpr std::string_view HistoryRequested = "history_requested";

// Incoming envelope types, and the acknowledgement that carries history.
inline constexpr std::string_view MessageCreated = "message_created";
inline constexpr std::string_view MessageUpdated = "message_updated";
inline constexpr std::string_view MessageDeleted = "message_deleted";
inline constexpr std::string_view Acked = "acked";
inline constexpr std::string_view Denied = "denied";
inline constexpr std::string_view HistoryDelivered = "history_delivered";

// Message kinds ("payload_type").
inline constexpr std::string_view Text = "text";
inline constexpr std::string_view HelpRequest = "help_request";
inline constexpr std::string_view Reward = "reward";
inline constexpr std::string_view JoinRequest = "join_request";
inline constexpr std::string_view JoinAccept = "join_accept";
inline constexpr std::string_view JoinReject = "join_reject";
inline constexpr std::string_view Kick = "kick";
inline constexpr std::string_view MemberLeft = "member_left";
inline constexpr std::string_view MemberRoleUpdated = "member_role_updated";

// ASCII lower case; other bytes stay as they are.
std::string ToLower(std::string_view text);
// Whether a wire text names the given lower-case type; an absent text names none.
bool Is(const std::optional<std::string>& text, std::string_view lowerName);

// Outgoing records leave null members out.
void WriteIfPresent(nlohmann::ordered_json& json, const char* key, const std::optional<std::string>& value);

}  // namespace ChatWireType
