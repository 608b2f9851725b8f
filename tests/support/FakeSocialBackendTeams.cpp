// The fake social backend's team, war and cooperative-event routes (see the header for
// their rules).
#include <algorithm>
#include <functional>
#include <utility>

#include "support/FakeSocialBackend.h"

namespace testsupport {

namespace {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;
using Call = FakeSocialBackend::Call;
using State = FakeSocialBackend::State;
using StoredTeam = FakeSocialBackend::StoredTeam;
using TeamMember = FakeSocialBackend::TeamMember;

// The numbers are ranks that the code compares with < and >=. A join request is stored in the
// team's member list with rank 0, so code that means real members must test for kMember or above;
// counting the list itself would include people still waiting.
constexpr int kRequested = 0;
constexpr int kMember = 1;
constexpr int kCoLeader = 2;
constexpr int kLeader = 3;

ScriptedReply Error(int status, const std::string& message) { return FakeSocialBackend::ErrorReply(status, message); }
ScriptedReply Ok(const OrderedJson& body) { return FakeSocialBackend::JsonReply(200, body); }

// What a key of a body must hold.
enum class Kind {
    Integer,
    Text,          // a string or null
    OptionalText,  // the same, or left out
    Op,            // "set" or "incr"
};

using Keys = std::vector<std::pair<const char*, Kind>>;

// The body's own keys (and "request_id", which every body has) of the right JSON types.
std::optional<ScriptedReply> BadBody(const Json& body, const Keys& keys) {
    if (!body.is_object()) return Error(400, "the body is not a JSON object");
    if (!body.contains("request_id") || !body["request_id"].is_number_integer()) {
        return Error(400, "request_id: an integer is required");
    }
    for (const auto& [key, kind] : keys) {
        if (!body.contains(key)) {
            if (kind == Kind::OptionalText) continue;
            return Error(400, std::string(key) + ": missing");
        }
        const Json& value = body[key];
        // Comparing the JSON value with the two words also refuses null and numbers, since a value
        // of another type is unequal to a string.
        if (kind == Kind::Op) {
            if (value != "set" && value != "incr") return Error(400, std::string(key) + ": \"set\" or \"incr\"");
            continue;
        }
        // Null passes as a text here; handlers that need a real string test for it themselves
        // through TextOf.
        const bool fits = kind == Kind::Integer ? value.is_number_integer() : value.is_string() || value.is_null();
        if (!fits) return Error(400, std::string(key) + ": " + (kind == Kind::Integer ? "an integer" : "a text") +
                                         " is required, not " + value.type_name());
    }
    return std::nullopt;
}

// An absent key, a null and a value of another type all come back as nullopt, so callers cannot
// tell them apart.
std::optional<std::string> TextOf(const Json& body, const char* key) {
    if (!body.contains(key) || !body[key].is_string()) return std::nullopt;
    return body[key].get<std::string>();
}
// Reads without looking, as does IntOf: the const body must already hold the key, which is why a
// route lists it as Integer in its keys, so that BadBody has refused other bodies first.
std::int64_t IntegerOf(const Json& body, const char* key) { return body[key].get<std::int64_t>(); }
int IntOf(const Json& body, const char* key) { return body[key].get<int>(); }

// Finds join requests as well as members, so the caller has to look at the role. The pointer leads
// into the members vector and is good until an entry is added or erased.
TeamMember* FindMember(StoredTeam& team, const std::string& socialId) {
    const auto found = std::find_if(team.members.begin(), team.members.end(),
                                    [&](const TeamMember& m) { return m.socialId == socialId; });
    return found == team.members.end() ? nullptr : &*found;
}

// Requests do not use up places: a team holding ranks 3, 1 and 0 counts as 2.
std::size_t MemberCount(const StoredTeam& team) {
    return static_cast<std::size_t>(
        std::count_if(team.members.begin(), team.members.end(), [](const TeamMember& m) { return m.role >= kMember; }));
}

// A player asked to join elsewhere no longer asks once in a team.
void DropRequestsOf(State& state, const std::string& socialId) {
    // Sweeps the teams one by one, since a player may be waiting in several. The role test spares
    // a real membership, which lets callers run this before or after adding the player as a
    // member.
    for (auto& [id, team] : state.teams) {
        std::erase_if(team.members, [&](const TeamMember& m) { return m.socialId == socialId && m.role == kRequested; });
    }
}

OrderedJson PlayerInfoJson(const State& state, const std::string& socialId) {
    const auto found = state.players.find(socialId);
    const OrderedJson player = found == state.players.end() ? OrderedJson::object() : found->second.player;
    const auto value = [&](const char* key, OrderedJson fallback) {
        return player.contains(key) ? player[key] : std::move(fallback);
    };
    return {{"player_name", value("player_name", nullptr)}, {"profile_picture", value("profile_picture", nullptr)},
            {"status", value("status", 0)},                 {"badge", value("badge", 0)},
            {"country", value("country", nullptr)},         {"level", value("level", 0)},
            {"is_online", false},                           {"last_seen", 0}};
}

// Serves members and waiting players alike; the role tells them apart. The two scores, helps and
// status are fixed zeros, not figures from the war or cooperative-event tables.
OrderedJson MemberJson(const State& state, const std::string& teamId, const TeamMember& member) {
    return {{"helps", 0},
            {"player_info", PlayerInfoJson(state, member.socialId)},
            {"role", member.role},
            {"score", 0},
            {"score_2", 0},
            {"social_id", member.socialId},
            {"team_id", teamId},
            {"status", 0},
            {"stats", OrderedJson::array()}};
}

// The caller's team, which the caller must manage; otherwise the refusal.
struct Managed {
    std::string teamId;
    // Both pointers stay null when the caller has no team, and are set when only the rank is too
    // low, so refused must be checked before either is used. They point into the State and last
    // until its teams or members change.
    StoredTeam* team = nullptr;
    TeamMember* me = nullptr;
    std::optional<ScriptedReply> refused;
};

Managed ManagedBy(State& state, const std::string& socialId) {
    Managed managed;
    const std::optional<std::string> teamId = state.TeamOf(socialId);
    if (!teamId) {
        managed.refused = Error(404, "not in a team");
        return managed;
    }
    managed.teamId = *teamId;
    managed.team = &state.teams.at(*teamId);
    // Cannot come back null: TeamOf has just found the caller in this team with a member's rank.
    managed.me = FindMember(*managed.team, socialId);
    if (managed.me->role < kCoLeader) managed.refused = Error(403, "only a leader or co-leader may do that");
    return managed;
}

// The member of the managed team that a request names, who must rank below the caller.
TeamMember* Target(Managed& managed, const Json& body, std::optional<ScriptedReply>& refused) {
    const std::optional<std::string> target = TextOf(body, "target_social_id");
    TeamMember* member = target ? FindMember(*managed.team, *target) : nullptr;
    // A player who is merely waiting to join is answered like a stranger; requests are handled by
    // accept and reject instead.
    if (member == nullptr || member->role < kMember) {
        refused = Error(404, "no such member");
        return nullptr;
    }
    // Equal rank is refused too. A co-leader (2) can act on a member (1) but not on another
    // co-leader, and nobody can name themselves, since their own rank equals itself.
    if (member->role >= managed.me->role) {
        refused = Error(403, "the member ranks as high as you");
        return nullptr;
    }
    return member;
}

// Scores are stored per player, and the sum follows present membership: if a, b and c scored 10,
// 20 and 30 and c has left the team, the total is 30. A player without a team compares unequal to
// any team id and adds nothing.
std::int64_t CoopTeamScore(const State& state, const FakeSocialBackend::CoopEvent& event, const std::string& teamId) {
    std::int64_t total = 0;
    for (const auto& [socialId, score] : event.scores) {
        if (state.TeamOf(socialId) == teamId) total += score;
    }
    return total;
}

OrderedJson CoopJson(const State& state, int id, const FakeSocialBackend::CoopEvent& event, const std::string& teamId,
                     const std::string& socialId) {
    OrderedJson members = OrderedJson::array();
    for (const TeamMember& member : state.teams.at(teamId).members) {
        if (member.role < kMember) continue;
        const auto score = event.scores.find(member.socialId);
        members.push_back({{"social_id", member.socialId},
                           {"score", score == event.scores.end() ? 0 : score->second},
                           {"player_info", PlayerInfoJson(state, member.socialId)}});
    }
    OrderedJson rewards = OrderedJson::array();
    for (const FakeSocialBackend::CoopReward& reward : event.rewards) {
        // Claims are stored as pairs of player and reward, so claimed speaks for the given player
        // and not for the team.
        rewards.push_back({{"reward_id", reward.rewardId},
                           {"goal", reward.goal},
                           {"claimed", event.claimed.contains({socialId, reward.rewardId})}});
    }
    return {{"id", id},
            {"name", event.name},
            {"description", event.description},
            {"total_score", CoopTeamScore(state, event, teamId)},
            {"end_date", event.endDate},
            {"members", members},
            {"rewards", rewards},
            {"schedule_id", event.scheduleId}};
}

OrderedJson WarSideJson(const FakeSocialBackend::War& war, int phase, const std::string& teamId) {
    std::int64_t total = 0;
    std::optional<std::pair<std::string, std::int64_t>> mvp;
    // Looked up with find because a const war cannot gain entries by indexing; a phase or team
    // without scores gives a total of 0 and a null mvp.
    if (const auto inPhase = war.scores.find(phase); inPhase != war.scores.end()) {
        if (const auto ofTeam = inPhase->second.find(teamId); ofTeam != inPhase->second.end()) {
            for (const auto& [socialId, score] : ofTeam->second) {
                total += score;
                // The strict comparison keeps the first player met on a tie: 30, 50, 50 makes a
                // total of 130 and the second player mvp.
                if (!mvp || score > mvp->second) mvp = std::pair(socialId, score);
            }
        }
    }
    return {{"team_id", teamId}, {"phase_score", total}, {"mvp_social_id", mvp ? OrderedJson(mvp->first) : nullptr}};
}

OrderedJson WarStateJson(const FakeSocialBackend::War& war, const std::string& myTeam) {
    // An enemy is named only when the war has exactly two teams; the caller's id is compared with
    // the first to pick the other one.
    const std::string enemy = war.teams.size() == 2 ? (war.teams[0] == myTeam ? war.teams[1] : war.teams[0]) : "";
    OrderedJson phases = OrderedJson::array();
    for (std::size_t i = 0; i < war.phaseEndsAt.size(); ++i) {
        // Phases count from 1 while the list of end times counts from 0, so phaseEndsAt[0] ends
        // phase 1.
        const int phase = static_cast<int>(i) + 1;
        phases.push_back({{"phase", phase},
                          {"phase_ends_at", war.phaseEndsAt[i]},
                          {"mine", WarSideJson(war, phase, myTeam)},
                          {"enemy", WarSideJson(war, phase, enemy)}});
    }
    return {{"state",
             {{"end_date", war.endDate},
              {"phase_1_start_date", war.phase1StartDate},
              {"my_team_id", myTeam},
              {"enemy_team_id", enemy},
              {"phases", phases},
              {"outcome", war.outcome}}}};
}

// The war's board: each player's score in one phase (or all when phase is 0), of one
// team when given, best first.
OrderedJson WarBoardJson(const FakeSocialBackend::War& war, int phase, const std::optional<std::string>& teamId) {
    // Keyed by social id so that a player's scores from several phases, or for several teams, add
    // up in one row; the key order also settles ties after the stable sort.
    std::map<std::string, std::int64_t> totals;
    for (const auto& [p, teams] : war.scores) {
        // With 10 in phase 1 and 5 in phase 2, a player shows 15 for phase 0 and 5 for phase 2.
        if (phase != 0 && p != phase) continue;
        for (const auto& [team, players] : teams) {
            if (teamId && team != *teamId) continue;
            for (const auto& [socialId, score] : players) totals[socialId] += score;
        }
    }
    std::vector<std::pair<std::string, std::int64_t>> board(totals.begin(), totals.end());
    std::stable_sort(board.begin(), board.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    OrderedJson entries = OrderedJson::array();
    for (const auto& [socialId, score] : board) entries.push_back({{"social_id", socialId}, {"score", score}});
    return {{"ranking", {{"board", entries}}}};
}

// "op" was checked with the body.
void ApplyStat(std::int64_t& value, const Json& body) {
    // From a value of 7, a val of 3 makes 3 with set and 10 with incr.
    value = body["op"] == "set" ? IntegerOf(body, "val") : value + IntegerOf(body, "val");
}

}  // namespace

// --- State ------------------------------------------------------------------------

std::optional<std::string> FakeSocialBackend::State::TeamOf(const std::string& socialId) const {
    // A linear search that stops at the first hit. It relies on a player being a member of one
    // team at most, which create, join and accept keep by refusing players who already have a
    // team. Teams where the player merely waits are passed over.
    for (const auto& [teamId, team] : teams) {
        for (const TeamMember& member : team.members) {
            if (member.socialId == socialId && member.role >= kMember) return teamId;
        }
    }
    return std::nullopt;
}

nlohmann::ordered_json FakeSocialBackend::State::TeamJson(const std::string& teamId) const {
    const StoredTeam& team = teams.at(teamId);
    OrderedJson members = OrderedJson::array();
    for (const TeamMember& member : team.members) {
        // Waiting players are left out, which makes the list as long as the size field below;
        // managers see them through the join request route.
        if (member.role >= kMember) members.push_back(MemberJson(*this, teamId, member));
    }
    OrderedJson current = OrderedJson::array();
    for (const auto& [statId, value] : team.stats) {
        current.push_back({{"id", statId}, {"name", statId}, {"description", nullptr},
                           {"value", value}, {"goal", 0},        {"end_date", 0}});
    }
    return {{"badge", team.badge},
            {"capacity", team.capacity},
            {"description", team.description ? OrderedJson(*team.description) : nullptr},
            {"name", team.name},
            {"required_level", team.requiredLevel},
            {"server_id", 1},
            {"size", MemberCount(team)},
            {"team_id", teamId},
            {"team_members", members},
            {"team_type", team.teamType},
            {"online_count", 0},
            {"country", nullptr},
            {"team_stat", {{"previous_stats", OrderedJson::array()}, {"current_stats", current}}}};
}

nlohmann::ordered_json FakeSocialBackend::State::PlayerJson(const std::string& socialId) const {
    // A copy, so that adding the team does not write it into the stored player; the team is worked
    // out anew for this answer and cannot go stale there.
    OrderedJson player = players.at(socialId).player;
    const std::optional<std::string> teamId = TeamOf(socialId);
    player["team"] = teamId ? TeamJson(*teamId) : OrderedJson(nullptr);
    return player;
}

// --- routes -----------------------------------------------------------------------

void FakeSocialBackend::AddTeamRoutes() {
    // A route whose body is checked first; the handler gets the caller's social id.
    const auto route = [this](std::string path, Keys keys,
                              std::function<ScriptedReply(const Json& body, State& state, const std::string& me)> act) {
        // The keys and the handler are moved into the registered function because this function's
        // locals are gone by the time a request runs it.
        Handle(std::move(path), [keys = std::move(keys), act = std::move(act)](const Call& call, State& state) {
            // The body is judged before the player is looked up, so act may read its listed keys
            // without testing their types again.
            if (auto bad = BadBody(call.body, keys)) return *bad;
            // Called for its effect, as the result is dropped. It has to come before the next
            // line, which dereferences SocialIdOf unchecked, and before handlers that use
            // state.players.at(me).
            state.PlayerOf(call.userId);
            return act(call.body, state, *state.SocialIdOf(call.userId));
        });
    };
    constexpr Kind Integer = Kind::Integer;
    constexpr Kind Text = Kind::Text;

    // --- teams ---
    route("/team/suggest", {{"level", Integer}}, [](const Json& body, State& state, const std::string&) {
        OrderedJson list = OrderedJson::array();
        for (const auto& [id, team] : state.teams) {
            // A level equal to the requirement is enough, while a team must have a place left:
            // with capacity 50, 49 members pass and 50 do not. Closed teams are suggested too.
            if (team.requiredLevel <= IntegerOf(body, "level") && MemberCount(team) < std::size_t(team.capacity)) {
                list.push_back(state.TeamJson(id));
            }
        }
        return Ok(list);
    });
    route("/team/search", {{"search", Text}}, [](const Json& body, State& state, const std::string&) {
        const std::string term = TextOf(body, "search").value_or("");
        OrderedJson list = OrderedJson::array();
        for (const auto& [id, team] : state.teams) {
            if (team.name.find(term) != std::string::npos) list.push_back(state.TeamJson(id));
        }
        return Ok(list);
    });
    route("/team/detail", {{"team_id", Text}}, [](const Json& body, State& state, const std::string&) {
        const std::optional<std::string> teamId = TextOf(body, "team_id");
        if (!teamId || !state.teams.contains(*teamId)) return Error(404, "no such team");
        return Ok(state.TeamJson(*teamId));
    });
    // Shared by create and update. As none of these keys may be left out, an update replaces the
    // whole set; a description of null clears the old one.
    const Keys settings = {{"badge", Integer}, {"capacity", Integer}, {"name", Text},
                           {"required_level", Integer}, {"team_type", Integer}, {"description", Text}};
    // Both refusals come before the first assignment, so a refused body leaves the team as it was.
    // Returns the refusal, or nullopt when the settings were taken.
    const auto applySettings = [](StoredTeam& team, const Json& body) -> std::optional<ScriptedReply> {
        const std::optional<std::string> name = TextOf(body, "name");
        if (!name || name->empty()) return Error(400, "a team needs a name");
        const int type = IntOf(body, "team_type");
        if (type != 0 && type != 1) return Error(400, "team_type: 0 (open) or 1 (closed)");
        team.name = *name;
        team.description = TextOf(body, "description");
        team.badge = IntOf(body, "badge");
        // A capacity of 0 or less becomes 50, so teams saved here have room for at least one, and
        // the casts to size_t in the capacity checks do not see a negative number from these
        // routes.
        team.capacity = IntOf(body, "capacity") > 0 ? IntOf(body, "capacity") : 50;
        team.requiredLevel = IntOf(body, "required_level");
        team.teamType = type;
        return std::nullopt;
    };
    route("/team/create", settings, [applySettings](const Json& body, State& state, const std::string& me) {
        if (state.TeamOf(me)) return Error(409, "already in a team");
        StoredTeam team;
        if (auto refused = applySettings(team, body)) return *refused;
        team.members.push_back({me, kLeader});
        // With nextTeamId at 7 the team becomes t7 and the counter moves to 8.
        const std::string teamId = "t" + std::to_string(state.nextTeamId++);
        state.teams[teamId] = std::move(team);
        DropRequestsOf(state, me);
        return Ok(state.TeamJson(teamId));
    });
    route("/team/update", settings, [applySettings](const Json& body, State& state, const std::string& me) {
        Managed managed = ManagedBy(state, me);
        if (managed.refused) return *managed.refused;
        // The copy carries over members and stats, which the settings do not touch. Lowering the
        // capacity below the present size removes nobody; joins are refused until the count drops
        // under it.
        StoredTeam changed = *managed.team;
        if (auto refused = applySettings(changed, body)) return *refused;
        *managed.team = std::move(changed);
        return Ok(state.TeamJson(managed.teamId));
    });
    route("/team/join", {{"team_id", Text}}, [](const Json& body, State& state, const std::string& me) {
        const std::optional<std::string> teamId = TextOf(body, "team_id");
        if (!teamId || !state.teams.contains(*teamId)) return Error(404, "no such team");
        // Membership anywhere is ruled out first, so an entry found for the caller below can only
        // be a waiting request.
        if (state.TeamOf(me)) return Error(409, "already in a team");
        StoredTeam& team = state.teams.at(*teamId);
        if (FindMember(team, me) != nullptr) return Error(409, "already asked to join");
        if (MemberCount(team) >= std::size_t(team.capacity)) return Error(409, "the team is full");
        const OrderedJson& player = state.players.at(me).player;
        if (player.value("level", 0) < team.requiredLevel) return Error(403, "level too low for the team");
        // Type 0 is open and admits the player at once; the other type records a request. That
        // path leaves requests in other teams alone, so a player can wait for several closed teams
        // together.
        if (team.teamType == 0) {
            DropRequestsOf(state, me);
            team.members.push_back({me, kMember});
        } else {
            team.members.push_back({me, kRequested});
        }
        return Ok(state.TeamJson(*teamId));
    });
    route("/team/leave", {}, [](const Json&, State& state, const std::string& me) {
        const std::optional<std::string> teamId = state.TeamOf(me);
        if (!teamId) return Error(404, "not in a team");
        StoredTeam& team = state.teams.at(*teamId);
        const bool leader = FindMember(team, me)->role == kLeader;
        std::erase_if(team.members, [&](const TeamMember& m) { return m.socialId == me; });
        // Counts members and not entries: a team left with nothing but waiting players is deleted
        // together with their requests.
        if (MemberCount(team) == 0) {
            state.teams.erase(*teamId);
            return Ok(nullptr);
        }
        if (leader) {
            // The lead passes to the first co-leader in list order, or failing that to the first
            // plain member. From ranks 3, 1, 2 the leader's exit makes the last one leader, though
            // the other stands earlier.
            auto heir = std::find_if(team.members.begin(), team.members.end(),
                                     [](const TeamMember& m) { return m.role == kCoLeader; });
            if (heir == team.members.end()) {
                heir = std::find_if(team.members.begin(), team.members.end(),
                                    [](const TeamMember& m) { return m.role == kMember; });
            }
            // The empty team returned above, so with one leader per team someone of rank 1 or 2
            // remains and heir is not the end.
            heir->role = kLeader;
        }
        return Ok(state.TeamJson(*teamId));
    });
    const Keys target = {{"target_social_id", Text}};
    route("/team/promote_member", target, [](const Json& body, State& state, const std::string& me) {
        Managed managed = ManagedBy(state, me);
        if (managed.refused) return *managed.refused;
        std::optional<ScriptedReply> refused;
        TeamMember* member = Target(managed, body, refused);
        if (member == nullptr) return *refused;
        if (member->role == kMember) {
            member->role = kCoLeader;
        } else {  // a co-leader, by the leader: the lead changes hands
            // Target lets a co-leader through only if the caller ranks above, which means the
            // leader. Both roles change together so the team still has one leader.
            member->role = kLeader;
            managed.me->role = kCoLeader;
        }
        return Ok(state.TeamJson(managed.teamId));
    });
    route("/team/demote_member", target, [](const Json& body, State& state, const std::string& me) {
        Managed managed = ManagedBy(state, me);
        if (managed.refused) return *managed.refused;
        std::optional<ScriptedReply> refused;
        TeamMember* member = Target(managed, body, refused);
        if (member == nullptr) return *refused;
        // Target has ruled out equal and higher ranks, so what gets past this line is a co-leader
        // named by the leader.
        if (member->role == kMember) return Error(409, "a member cannot be demoted");
        member->role = kMember;
        return Ok(state.TeamJson(managed.teamId));
    });
    route("/team/kick_member", target, [](const Json& body, State& state, const std::string& me) {
        Managed managed = ManagedBy(state, me);
        if (managed.refused) return *managed.refused;
        std::optional<ScriptedReply> refused;
        TeamMember* member = Target(managed, body, refused);
        if (member == nullptr) return *refused;
        // Copied first, because erase_if shifts the vector's entries and member would then point
        // at someone else or past the end.
        const std::string kicked = member->socialId;
        std::erase_if(managed.team->members, [&](const TeamMember& m) { return m.socialId == kicked; });
        return Ok(state.TeamJson(managed.teamId));
    });
    route("/team/join_requests", {}, [](const Json&, State& state, const std::string& me) {
        Managed managed = ManagedBy(state, me);
        if (managed.refused) return *managed.refused;
        OrderedJson list = OrderedJson::array();
        for (const TeamMember& member : managed.team->members) {
            if (member.role == kRequested) list.push_back(MemberJson(state, managed.teamId, member));
        }
        return Ok(list);
    });
    route("/team/player_join_requests", {}, [](const Json&, State& state, const std::string& me) {
        OrderedJson list = OrderedJson::array();
        for (const auto& [teamId, team] : state.teams) {
            for (const TeamMember& member : team.members) {
                if (member.socialId == me && member.role == kRequested) list.push_back(MemberJson(state, teamId, member));
            }
        }
        return Ok(list);
    });
    // The request the managed team holds from the named player.
    const auto request = [](Managed& managed, const Json& body) -> TeamMember* {
        const std::optional<std::string> target = TextOf(body, "target_social_id");
        TeamMember* member = target ? FindMember(*managed.team, *target) : nullptr;
        // A full member gives null too, so accept and reject cannot act on someone already in the
        // team.
        return member != nullptr && member->role == kRequested ? member : nullptr;
    };
    route("/team/accept", target, [request](const Json& body, State& state, const std::string& me) {
        Managed managed = ManagedBy(state, me);
        if (managed.refused) return *managed.refused;
        TeamMember* asked = request(managed, body);
        if (asked == nullptr) return Error(404, "no such join request");
        if (state.TeamOf(asked->socialId)) return Error(409, "the player is in a team already");
        // Places are counted again now, since the team may have filled up after the request was
        // made.
        if (MemberCount(*managed.team) >= std::size_t(managed.team->capacity)) return Error(409, "the team is full");
        const std::string joining = asked->socialId;
        // The role is raised before the requests are dropped; the other way round DropRequestsOf
        // would erase this very entry and the player would not join.
        asked->role = kMember;
        DropRequestsOf(state, joining);
        return Ok(state.TeamJson(managed.teamId));
    });
    route("/team/reject", target, [request](const Json& body, State& state, const std::string& me) {
        Managed managed = ManagedBy(state, me);
        if (managed.refused) return *managed.refused;
        TeamMember* asked = request(managed, body);
        if (asked == nullptr) return Error(404, "no such join request");
        // Kept as a copy for the same reason as in the kick: the erase moves the entries asked
        // points into.
        const std::string refused = asked->socialId;
        std::erase_if(managed.team->members,
                      [&](const TeamMember& m) { return m.socialId == refused && m.role == kRequested; });
        return Ok(state.TeamJson(managed.teamId));
    });

    // --- stats ---
    route("/team/stat/increment", {{"incr_val", Integer}, {"stat_meta_id", Text}},
          [](const Json& body, State& state, const std::string& me) {
              const std::optional<std::string> teamId = state.TeamOf(me);
              if (!teamId) return Error(404, "not in a team");
              const std::optional<std::string> stat = TextOf(body, "stat_meta_id");
              if (!stat) return Error(400, "stat_meta_id: a stat is required");
              // A stat that the team has not had yet starts from 0: incr_val 5 stores 5, and
              // another 5 makes 10.
              state.teams.at(*teamId).stats[*stat] += IntegerOf(body, "incr_val");
              return Ok(state.TeamJson(*teamId));
          });
    const Keys update = {{"stat_meta_id", Text}, {"op", Kind::Op}, {"val", Integer}};
    route("/team/update_stat", update, [](const Json& body, State& state, const std::string& me) {
        const std::optional<std::string> teamId = state.TeamOf(me);
        if (!teamId) return Error(404, "not in a team");
        const std::optional<std::string> stat = TextOf(body, "stat_meta_id");
        if (!stat) return Error(400, "stat_meta_id: a stat is required");
        ApplyStat(state.teams.at(*teamId).stats[*stat], body);
        return Ok(state.TeamJson(*teamId));
    });
    route("/player/update_stat", update, [](const Json& body, State& state, const std::string& me) {
        const std::optional<std::string> stat = TextOf(body, "stat_meta_id");
        if (!stat) return Error(400, "stat_meta_id: a stat is required");
        // Player stats live inside the player's JSON as an array of objects, unlike a team's map.
        // Indexing a missing key inserts null, which the next line turns into an array.
        OrderedJson& stats = state.players.at(me).player["stats"];
        if (!stats.is_array()) stats = OrderedJson::array();
        auto entry = std::find_if(stats.begin(), stats.end(), [&](const OrderedJson& s) {
            return s.value("stat_meta_id", "") == *stat;
        });
        if (entry == stats.end()) {
            stats.push_back({{"name", *stat}, {"stat_meta_id", *stat}, {"schedule_id", 1}, {"value", 0}});
            // push_back may move the array's storage and invalidate entry, so it is taken again
            // from the end.
            entry = stats.end() - 1;
        }
        std::int64_t value = (*entry)["value"].get<std::int64_t>();
        ApplyStat(value, body);
        (*entry)["value"] = value;
        const std::optional<std::string> teamId = state.TeamOf(me);
        return Ok(teamId ? state.TeamJson(*teamId) : OrderedJson(nullptr));
    });
    const Keys top = {{"stat_meta_id", Text}, {"limit", Integer}};
    // The best `limit` of (id, value), best first.
    const auto best = [](std::vector<std::pair<std::string, std::int64_t>> values, const Json& body) {
        std::stable_sort(values.begin(), values.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
        // The limit is held between 0 and the number of values, so resize can shorten but not pad:
        // of 3 values, limit 2 keeps 2, limit 10 keeps 3 and limit -1 keeps none.
        values.resize(std::min<std::size_t>(values.size(), std::max(0, IntOf(body, "limit"))));
        return values;
    };
    route("/team/top_stat", top, [best](const Json& body, State& state, const std::string&) {
        const std::string stat = TextOf(body, "stat_meta_id").value_or("");
        std::vector<std::pair<std::string, std::int64_t>> values;
        for (const auto& [id, team] : state.teams) {
            // Teams without the stat are skipped and not ranked as 0; find is used since the team
            // is const here and indexing would add it.
            if (const auto found = team.stats.find(stat); found != team.stats.end()) values.emplace_back(id, found->second);
        }
        OrderedJson list = OrderedJson::array();
        for (const auto& [id, value] : best(values, body)) {
            list.push_back({{"name", stat}, {"stat_meta_id", stat}, {"schedule_id", 1}, {"dimension", "team"},
                            {"value", value}, {"team", state.TeamJson(id)}});
        }
        return Ok(list);
    });
    route("/player/top_stat", top, [best](const Json& body, State& state, const std::string&) {
        const std::string stat = TextOf(body, "stat_meta_id").value_or("");
        std::vector<std::pair<std::string, std::int64_t>> values;
        for (const auto& [socialId, stored] : state.players) {
            for (const OrderedJson& entry : stored.player.value("stats", OrderedJson::array())) {
                if (entry.value("stat_meta_id", "") == stat) values.emplace_back(socialId, entry.value("value", 0));
            }
        }
        OrderedJson list = OrderedJson::array();
        for (const auto& [socialId, value] : best(values, body)) {
            list.push_back({{"name", stat}, {"stat_meta_id", stat}, {"schedule_id", 1}, {"dimension", "player"},
                            {"value", value}, {"player", state.PlayerJson(socialId)}});
        }
        return Ok(list);
    });

    // --- cooperative events ---
    route("/team_coop_event", {{"coop_event_id", Integer}}, [](const Json& body, State& state, const std::string& me) {
        const auto event = state.coopEvents.find(IntOf(body, "coop_event_id"));
        if (event == state.coopEvents.end()) return Error(404, "no such event");
        const std::optional<std::string> teamId = state.TeamOf(me);
        if (!teamId) return Error(404, "not in a team");
        return Ok(CoopJson(state, event->first, event->second, *teamId, me));
    });
    route("/team_coop_event/increment", {{"coop_event_id", Integer}, {"score", Integer}},
          [](const Json& body, State& state, const std::string& me) {
              const auto event = state.coopEvents.find(IntOf(body, "coop_event_id"));
              if (event == state.coopEvents.end()) return Error(404, "no such event");
              const std::optional<std::string> teamId = state.TeamOf(me);
              if (!teamId) return Error(404, "not in a team");
              // Booked under the player and not the team, so the points move along when the player
              // changes teams; CoopTeamScore makes the team's sum on demand.
              event->second.scores[me] += IntegerOf(body, "score");
              return Ok(state.TeamJson(*teamId));
          });
    route("/team_coop_event/set_claimed", {{"coop_event_id", Integer}, {"reward_id", Integer}, {"schedule_id", Integer}},
          [](const Json& body, State& state, const std::string& me) {
              const auto found = state.coopEvents.find(IntOf(body, "coop_event_id"));
              if (found == state.coopEvents.end()) return Error(404, "no such event");
              CoopEvent& event = found->second;
              const std::optional<std::string> teamId = state.TeamOf(me);
              if (!teamId) return Error(404, "not in a team");
              if (IntOf(body, "schedule_id") != event.scheduleId) return Error(409, "not the event's schedule");
              const int rewardId = IntOf(body, "reward_id");
              const auto reward = std::find_if(event.rewards.begin(), event.rewards.end(),
                                               [&](const CoopReward& r) { return r.rewardId == rewardId; });
              if (reward == event.rewards.end()) return Error(404, "no such reward");
              // The goal is measured against the whole team: with a goal of 100, 60 from one
              // member and 40 from another let both claim.
              if (CoopTeamScore(state, event, *teamId) < reward->goal) return Error(409, "the goal is not reached");
              // insert tests and records in one step, and its second is false for a repeat. It
              // comes last so that a claim refused above is not marked as made.
              if (!event.claimed.insert({me, rewardId}).second) return Error(409, "the reward is claimed already");
              return Ok(state.TeamJson(*teamId));
          });
    route("/team_coop_event/check_rewards", {}, [](const Json&, State& state, const std::string& me) {
        const std::optional<std::string> teamId = state.TeamOf(me);
        // No team is an ordinary answer of null here, unlike the 404 of the other event routes.
        if (!teamId) return Ok(nullptr);
        for (const auto& [id, event] : state.coopEvents) {
            const std::int64_t score = CoopTeamScore(state, event, *teamId);
            for (const CoopReward& reward : event.rewards) {
                // The search ends at the first event with a reached reward this player has not
                // claimed, so one event is reported even if several qualify.
                if (score >= reward.goal && !event.claimed.contains({me, reward.rewardId})) {
                    return Ok(CoopJson(state, id, event, *teamId, me));
                }
            }
        }
        return Ok(nullptr);
    });

    // --- wars ---
    // The caller's side of the named war; otherwise the refusal.
    const auto side = [](const Json& body, State& state, const std::string& me, War*& war) -> std::optional<ScriptedReply> {
        const std::optional<std::string> warId = TextOf(body, "team_war_id");
        // A null id must not be dereferenced, so it is mapped to end and shares the 404 of an
        // unknown war.
        const auto found = warId ? state.wars.find(*warId) : state.wars.end();
        if (found == state.wars.end()) return Error(404, "no such war");
        war = &found->second;
        const std::optional<std::string> teamId = state.TeamOf(me);
        if (!teamId || std::find(war->teams.begin(), war->teams.end(), *teamId) == war->teams.end()) {
            return Error(403, "your team is not in this war");
        }
        return std::nullopt;
    };
    route("/team_war/state", {{"team_war_id", Text}}, [side](const Json& body, State& state, const std::string& me) {
        War* war = nullptr;
        if (auto refused = side(body, state, me, war)) return *refused;
        return Ok(WarStateJson(*war, *state.TeamOf(me)));
    });
    // Rankings are open to anyone.
    const auto ranking = [](const Json& body, State& state, int phase) {
        const std::optional<std::string> warId = TextOf(body, "team_war_id");
        const auto war = warId ? state.wars.find(*warId) : state.wars.end();
        if (war == state.wars.end()) return Error(404, "no such war");
        // Phase 0 is let through as the sum over phases; with two end times, 1 and 2 are valid and
        // 3 is not.
        if (phase < 0 || phase > static_cast<int>(war->second.phaseEndsAt.size())) return Error(404, "no such phase");
        return Ok(WarBoardJson(war->second, phase, TextOf(body, "team_id")));
    };
    route("/team_war/ranking", {{"team_war_id", Text}, {"team_id", Kind::OptionalText}},
          [ranking](const Json& body, State& state, const std::string&) { return ranking(body, state, 0); });
    route("/team_war/phase_ranking", {{"team_war_id", Text}, {"team_id", Kind::OptionalText}, {"phase", Integer}},
          [ranking](const Json& body, State& state, const std::string&) {
              const int phase = IntOf(body, "phase");
              // Stops 0 here, which ranking would otherwise take as a request for the whole war.
              if (phase < 1) return Error(404, "no such phase");
              return ranking(body, state, phase);
          });
    route("/team_war/add_score", {{"team_war_id", Text}, {"score", Integer}, {"phase", Integer}},
          [side](const Json& body, State& state, const std::string& me) {
              War* war = nullptr;
              if (auto refused = side(body, state, me, war)) return *refused;
              const int phase = IntOf(body, "phase");
              if (phase < 1 || phase > static_cast<int>(war->phaseEndsAt.size())) return Error(404, "no such phase");
              if (war->outcome != "unfinished") return Error(409, "the war is over");
              const std::string teamId = *state.TeamOf(me);
              // Missing levels of the nested maps are created on the way and start at 0. The
              // points are booked under the team of the moment, so unlike event scores they stay
              // with it when the player leaves.
              war->scores[phase][teamId][me] += IntegerOf(body, "score");
              return Ok(WarStateJson(*war, teamId));
          });
}

}  // namespace testsupport
