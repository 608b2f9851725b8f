/*
 * Answers the leaderboard, inbox and honor wall requests of a fake social backend used by tests,
 * working straight on the in-memory State. The three Add...Routes methods register handlers with
 * Handle; a handler gets the Call, with its body, path parameters and user id, and finds the
 * caller through PlayerOf. Score posts write board entries that the board queries later sort and
 * return, marking an inbox item read hides it from the next fetch, and a grant rewrites an honor
 * that the wall then lists.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "support/FakeSocialBackend.h"

namespace testsupport {

namespace {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// Missing keys, non-object bodies and values that are not JSON integers, such as 3.0 or "3", give
// the fallback instead of throwing.
int IntMember(const Json& body, const char* key, int fallback = 0) {
    return body.is_object() && body.contains(key) && body[key].is_number_integer() ? body[key].get<int>() : fallback;
}

// The caller's entry on a board: the one kept, else a new one from the player, score 0.
OrderedJson EntryOf(FakeSocialBackend::State& state, const FakeSocialBackend::State::Board& board,
                    const std::string& userId) {
    const OrderedJson& player = state.PlayerOf(userId).player;
    const std::string socialId = player.value("social_id", "");
    // A kept entry is returned as stored, so its name, picture and badge stay as they were when
    // the entry was made, even if the player has changed since.
    if (const auto kept = board.entries.find(socialId); kept != board.entries.end()) return kept->second;
    return {{"player_name", player.value("player_name", "")},
            {"country", player.value("country", "")},
            {"social_id", socialId},
            {"profile_picture", player.value("profile_picture", "")},
            {"status", player.value("status", 0)},
            {"badge", player.value("badge", 0)},
            {"score", 0},
            {"server_id", player.value("server_id", 1)},
            {"team_info", nullptr}};
}

// Highest score first; the board keeps entries by social id, which breaks ties.
OrderedJson Records(const FakeSocialBackend::State::Board& board, const std::string* country) {
    std::vector<OrderedJson> entries;
    for (const auto& [socialId, entry] : board.entries) {
        if (country == nullptr || entry.value("country", "") == *country) entries.push_back(entry);
    }
    // Stability is what keeps the social id order among equals: a=5, b=9, c=5 becomes b, a, c.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const OrderedJson& a, const OrderedJson& b) { return a.value("score", 0) > b.value("score", 0); });
    return OrderedJson(entries);
}

}  // namespace

void FakeSocialBackend::AddLeaderboardRoutes() {
    Handle("/leaderboard/get_user", [](const Call& call, State& state) {
        State::Board& board = state.leaderboards[IntMember(call.body, "leaderboard_id")];
        return JsonReply(200, EntryOf(state, board, call.userId));
    });
    Handle("/leaderboard/get_board_ext", [](const Call& call, State& state) {
        State::Board& board = state.leaderboards[IntMember(call.body, "leaderboard_id")];
        const std::string country = state.PlayerOf(call.userId).player.value("country", "");
        return JsonReply(200, {{"country", country},
                               {"global", {{"next", board.globalNext}, {"records", Records(board, nullptr)}}},
                               {"local", {{"next", board.localNext}, {"records", Records(board, &country)}}}});
    });
    Handle("/leaderboard/{id}/score", [](const Call& call, State& state) {
        int id = 0;
        try {
            // A missing id, one that is not a number and one too large for int all throw, and all
            // end as 404.
            id = std::stoi(call.params.at("id"));
        } catch (...) {
            return ErrorReply(404, "no such leaderboard");
        }
        State::Board& board = state.leaderboards[id];
        OrderedJson entry = EntryOf(state, board, call.userId);
        const std::string operation = call.body.is_object() ? call.body.value("operation", "") : "";
        const int score = IntMember(call.body, "score");
        if (operation == "set") {
            entry["score"] = score;
        } else if (operation == "incr") {
            // With 40 kept, incr by 5 stores 45, while set to 5 stores 5; a first incr starts from
            // 0.
            entry["score"] = entry.value("score", 0) + score;
        } else {
            return ErrorReply(400, "unknown operation");
        }
        // EntryOf gave a copy, so the new score counts only once written back here; an unknown
        // operation has returned before this and changes no entry.
        board.entries[entry.value("social_id", "")] = entry;
        return JsonReply(200, entry);
    });
}

void FakeSocialBackend::AddInboxRoutes() {
    Handle("/inbox/get", [](const Call& call, State& state) {
        const std::string owner = state.PlayerOf(call.userId).player.value("social_id", "");
        OrderedJson items = OrderedJson::array();
        for (const OrderedJson& item : state.inbox) {
            const int id = item.value("id", 0);
            // Read marks are kept apart from the items, as a list of ids, so the item itself stays
            // in the inbox unchanged.
            const bool read = std::find(state.readInboxIds.begin(), state.readInboxIds.end(), id) !=
                              state.readInboxIds.end();
            if (item.value("owner_social_id", "") == owner && !read) items.push_back(item);
        }
        return JsonReply(200, {{"items", items}});
    });
    Handle("/inbox/mark_as_read", [](const Call& call, State& state) {
        const std::string owner = state.PlayerOf(call.userId).player.value("social_id", "");
        const int id = IntMember(call.body, "id", -1);
        for (const OrderedJson& item : state.inbox) {
            // The owner must match too, so an item of another player gives the same 404 as an
            // unknown id.
            if (item.value("id", 0) == id && item.value("owner_social_id", "") == owner) {
                state.readInboxIds.push_back(id);
                return JsonReply(200, OrderedJson::object());
            }
        }
        return ErrorReply(404, "inbox item not found");
    });
}

void FakeSocialBackend::AddHonorWallRoutes() {
    Handle("/honorwall", [](const Call&, State& state) { return JsonReply(200, OrderedJson(state.honors)); });
    Handle("/honorwall/grant", [](const Call& call, State& state) {
        const int id = IntMember(call.body, "id", -1);
        for (OrderedJson& honor : state.honors) {
            if (honor.value("id", 0) != id) continue;
            const OrderedJson& player = state.PlayerOf(call.userId).player;
            // A later grant of the same honor overwrites the earlier holder.
            honor["social_id"] = player.value("social_id", "");
            honor["player_name"] = player.value("player_name", "");
            const std::int64_t requestMs =
                call.body.is_object() ? call.body.value("request_id", std::int64_t{0}) : std::int64_t{0};
            // Integer division drops the rest: a request_id of 4999 gives 4, and a missing one
            // gives 0.
            honor["unlocked_at"] = requestMs / 1000;
            return JsonReply(200, OrderedJson::object());
        }
        return ErrorReply(404, "honor not found");
    });
}

}  // namespace testsupport
