// The tournament paths of the fake social backend.
#include <algorithm>

#include "support/FakeSocialBackend.h"

namespace testsupport {

namespace {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;
using State = FakeSocialBackend::State;
using Call = FakeSocialBackend::Call;

// A value that is missing, not an integer (5.0 counts as a float) or in a body that is no object
// reads as 0, so a request without ids addresses tournament 0, schedule 0 instead of failing.
int IntOf(const Json& body, const char* key) {
    if (!body.is_object() || !body.contains(key) || !body[key].is_number_integer()) return 0;
    return body[key].get<int>();
}

OrderedJson RunJson(const FakeSocialBackend::TournamentRun& run) {
    return {{"id", run.tournamentId},
            {"schedule_id", run.scheduleId},
            {"start_date", run.startDate},
            {"end_date", run.endDate},
            {"state", run.state}};
}

OrderedJson RunList(const std::vector<FakeSocialBackend::TournamentRun>& runs) {
    OrderedJson list = OrderedJson::array();
    for (const auto& run : runs) list.push_back(RunJson(run));
    return list;
}

// Joined players and scorers, by total score, best first; ties by social id.
OrderedJson Board(State& state, int tournamentId, int scheduleId) {
    // One row per user however often they joined or scored: a join by A, scores 5 and 7 by A and
    // 10 by B give A 12 and B 10.
    std::map<std::string, int> totals;  // by user id
    for (const auto& join : state.tournaments.joins) {
        // The bare operator[] is there for its side effect: it inserts a total of 0, so a joined
        // player without scores still gets a row.
        if (join.tournamentId == tournamentId && join.scheduleId == scheduleId) totals[join.userId];
    }
    for (const auto& score : state.tournaments.scores) {
        if (score.tournamentId == tournamentId && score.scheduleId == scheduleId) totals[score.userId] += score.score;
    }
    std::vector<std::pair<int, OrderedJson>> entries;
    for (const auto& [userId, total] : totals) {
        // Reading through a const reference inserts nothing, so the player must already hold every
        // key used below.
        const OrderedJson& player = state.PlayerOf(userId).player;
        entries.emplace_back(total, OrderedJson{{"player_name", player["player_name"]},
                                                {"country", player["country"]},
                                                {"social_id", player["social_id"]},
                                                {"profile_picture", player["profile_picture"]},
                                                {"status", player["status"]},
                                                {"badge", player["badge"]},
                                                {"score", total},
                                                {"server_id", player["server_id"]},
                                                {"team_info", nullptr}});
    }
    // Only totals are compared, and the stable sort leaves equal ones in the map's ascending user
    // id order: a 5, b 9, c 5 becomes b, a, c.
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    OrderedJson list = OrderedJson::array();
    for (auto& entry : entries) list.push_back(std::move(entry.second));
    return {{"board_players", list}};
}

// A run that is not listed counts as still open, so scores for unknown ids are accepted and
// recorded.
bool Ended(const State& state, int tournamentId, int scheduleId) {
    const FakeSocialBackend::TournamentRun* run = state.tournaments.Find(tournamentId, scheduleId);
    return run != nullptr && run->state == 2;
}

ScriptedReply EndedReply() {
    ScriptedReply reply;
    reply.status = 500;
    reply.body = FakeSocialBackend::TournamentEndedBody;
    return reply;
}

}  // namespace

// The pointer leads into runs, so it holds only until that vector is changed. With duplicate ids
// the first run wins.
const FakeSocialBackend::TournamentRun* FakeSocialBackend::TournamentsState::Find(int tournamentId,
                                                                                  int scheduleId) const {
    for (const TournamentRun& run : runs) {
        if (run.tournamentId == tournamentId && run.scheduleId == scheduleId) return &run;
    }
    return nullptr;
}

// Single and batched scores come out together, in the order they were recorded.
std::vector<int> FakeSocialBackend::TournamentsState::ScoresOf(int tournamentId, int scheduleId) const {
    std::vector<int> values;
    for (const ReceivedScore& score : scores) {
        if (score.tournamentId == tournamentId && score.scheduleId == scheduleId) values.push_back(score.score);
    }
    return values;
}

// The handlers capture nothing and share data only through State: what join and score record is
// what get_board adds up, and a claim takes away what result lists.
void FakeSocialBackend::AddTournamentRoutes() {
    Handle("/tournament/all", [](const Call&, State& state) {
        return JsonReply(200, {{"server_time", state.tournaments.serverTime},
                               {"tournaments", RunList(state.tournaments.runs)}});
    });
    Handle("/tournament/init", [](const Call&, State& state) {
        // player_tournaments stays empty even for a caller who has joined; joins show up through
        // /tournament/mine.
        return JsonReply(200, {{"tournaments", RunList(state.tournaments.runs)},
                               {"player_tournaments", OrderedJson::array()}});
    });
    Handle("/tournament/mine", [](const Call& call, State& state) {
        OrderedJson mine = OrderedJson::array();
        for (const TournamentEntry& join : state.tournaments.joins) {
            if (join.userId == call.userId) {
                mine.push_back({{"tournament_id", join.tournamentId}, {"schedule_id", join.scheduleId}});
            }
        }
        return JsonReply(200, {{"tournaments", mine}});
    });
    Handle("/tournament/result", [](const Call& call, State& state) {
        // Asking does not use the results up: they are listed again until claimed. A user without
        // any gets an empty list, which operator[] creates on the spot.
        return JsonReply(200, {{"tournaments", RunList(state.tournaments.results[call.userId])}});
    });
    Handle("/tournament/get_board", [](const Call& call, State& state) {
        return JsonReply(200, Board(state, IntOf(call.body, "tournament_id"), IntOf(call.body, "schedule_id")));
    });
    Handle("/tournament/join", [](const Call& call, State& state) {
        const int tournamentId = IntOf(call.body, "tournament_id");
        const int scheduleId = IntOf(call.body, "schedule_id");
        // Neither the run nor an earlier join is checked. Joining twice leaves two records, which
        // /tournament/mine lists twice and the board merges into one row.
        state.tournaments.joins.push_back(
            {call.userId, tournamentId, scheduleId, IntOf(call.body, "segment_id")});
        // Built after the join is recorded, so the caller is already on the returned board.
        return JsonReply(200, Board(state, tournamentId, scheduleId));
    });
    Handle("/tournament/result/claim", [](const Call& call, State& state) {
        const int tournamentId = IntOf(call.body, "tournament_id");
        const int scheduleId = IntOf(call.body, "schedule_id");
        std::vector<TournamentRun>& waiting = state.tournaments.results[call.userId];
        // Claiming something that is not waiting removes nothing, yet is still recorded and
        // answered with 200.
        std::erase_if(waiting, [&](const TournamentRun& run) {
            return run.tournamentId == tournamentId && run.scheduleId == scheduleId;
        });
        state.tournaments.claims.push_back({call.userId, tournamentId, scheduleId, 0});
        return JsonReply(200, OrderedJson::object());
    });
    Handle("/tournament/add_match", [](const Call& call, State& state) {
        // The body is kept whole under its pair of ids, so list_matches can pick fields from it
        // later.
        state.tournaments.matches[{IntOf(call.body, "tournament_id"), IntOf(call.body, "schedule_id")}].push_back(
            call.body);
        return JsonReply(200, OrderedJson::object());
    });
    Handle("/tournament/list_matches", [](const Call& call, State& state) {
        Json list = Json::array();
        for (const Json& match :
             state.tournaments.matches[{IntOf(call.body, "tournament_id"), IntOf(call.body, "schedule_id")}]) {
            list.push_back({{"tournament_id", match.value("tournament_id", 0)},
                            {"schedule_id", match.value("schedule_id", 0)},
                            {"score_updates", match.value("score_updates", Json::array())}});
        }
        // This reply is a bare array rather than an object. Being plain Json, its entries are
        // written with their keys sorted, not in the order given above.
        ScriptedReply reply;
        reply.body = list.dump();
        return reply;
    });
    Handle("/tournament/score", [](const Call& call, State& state) {
        const int tournamentId = IntOf(call.body, "tournament_id");
        const int scheduleId = IntOf(call.body, "schedule_id");
        // Checked before anything is recorded, so a refused score leaves neither an entry nor a
        // used batch number.
        if (Ended(state, tournamentId, scheduleId)) return EndedReply();
        const bool online = call.body.is_object() && call.body.value("online", false);
        const int score = IntOf(call.body, "score");
        // A single score is a batch of its own: it takes the next batch number, has position 0 and
        // carries no date.
        state.tournaments.scores.push_back(
            {call.userId, tournamentId, scheduleId, score, std::nullopt, online, ++state.tournaments.batches, 0});
        return JsonReply(200, {{"added_score", score}});
    });
    Handle("/tournament/scores", [](const Call& call, State& state) {
        const int tournamentId = IntOf(call.body, "tournament_id");
        const int scheduleId = IntOf(call.body, "schedule_id");
        if (Ended(state, tournamentId, scheduleId)) return EndedReply();
        // A missing list is treated as an empty one and answered with an added_score of 0; only a
        // value of another type gets the 400.
        const Json entries = call.body.is_object() ? call.body.value("player_scores", Json::array()) : Json::array();
        if (!entries.is_array()) return ErrorReply(400, "player_scores must be a list");
        // All scores of one request share this number and order tells them apart: if batches was
        // 3, a list of three is stored as batch 4 with orders 0, 1 and 2. An empty list uses up a
        // number too.
        const int batch = ++state.tournaments.batches;
        int added = 0;
        int order = 0;
        for (const Json& entry : entries) {
            // An entry that is not an object is still recorded, with score 0, and keeps its place
            // in the order: the list {"score": 5}, 7, {"score": -2} stores 5, 0 and -2 and adds 3.
            ReceivedScore received{call.userId, tournamentId, scheduleId, IntOf(entry, "score"), std::nullopt,
                                   entry.is_object() && entry.value("online", false), batch, order++};
            // Without an integer date the score keeps nullopt, which sets it apart from one dated
            // 0.
            if (entry.is_object() && entry.contains("date") && entry["date"].is_number_integer()) {
                received.date = entry["date"].get<std::int64_t>();
            }
            added += received.score;
            state.tournaments.scores.push_back(std::move(received));
        }
        return JsonReply(200, {{"added_score", added}});
    });
}

}  // namespace testsupport
