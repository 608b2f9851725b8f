// Reading a player reply, with a full team inside, into its record: against parsing
// the same text alone, the price of the lenient reading on top of the parse.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "QuorvaneCore/Core/GenericResponse.h"
#include "QuorvaneSocial/Model/Player.h"

namespace {

// Builds the reply in layers: the team's own fields, its member list, then the player that holds
// the team. The fixed capacity and online_count agree with the list at 50 members: every third one
// is online, 0, 3 and so on up to 48, which makes 17.
std::string PlayerWithTeam(int members) {
    nlohmann::json team = {{"badge", 4},           {"capacity", 50},      {"description", "We merge all day"},
                           {"name", "Night Shift"}, {"required_level", 12}, {"server_id", 3},
                           {"size", members},       {"team_id", "t-01HZX3"}, {"team_type", 0},
                           {"online_count", 17},    {"country", "NL"}};
    // The extra braces around the stat make current_stats an array holding one object; without
    // them the name-value pairs would become the object itself. The empty list is spelled array()
    // because empty braces would not give one.
    team["team_stat"] = {{"previous_stats", nlohmann::json::array()},
                         {"current_stats",
                          {{{"id", "o1"}, {"name", "Helps"}, {"description", "Help 500 times"}, {"value", 312},
                            {"goal", 500}, {"end_date", 1767225600000}}}}};
    nlohmann::json list = nlohmann::json::array();
    for (int i = 0; i < members; ++i) {
        // Member 0 becomes s1000, the social_id the player below also carries, so the player
        // appears in its own team, and with role 3 where the others have 1.
        const std::string id = "s" + std::to_string(1000 + i);
        list.push_back({{"helps", i * 3},
                        {"player_info",
                         {{"player_name", "Player " + std::to_string(i)},
                          {"profile_picture", "avatar_" + std::to_string(i % 12)},
                          {"status", 1},
                          {"badge", i % 7},
                          {"country", "DE"},
                          {"level", 100 + i},
                          {"is_online", i % 3 == 0},
                          {"last_seen", 1766700000000 + i}}},
                        {"role", i == 0 ? 3 : 1},
                        {"score", i * 11},
                        {"score_2", i * 2},
                        {"social_id", id},
                        {"team_id", "t-01HZX3"},
                        {"status", 1},
                        {"stats",
                         {{{"name", "helps"}, {"stat_meta_id", "m-helps"}, {"schedule_id", 7}, {"value", i * 3}},
                          {{"name", "wins"}, {"stat_meta_id", "m-wins"}, {"schedule_id", 7}, {"value", i}}}}});
    }
    team["team_members"] = std::move(list);
    // Moving the team in hands over the whole member tree instead of copying it; team must not be
    // read after this.
    const nlohmann::json player = {
        {"player_name", "Player 0"}, {"country", "DE"},      {"social_id", "s1000"}, {"profile_picture", "avatar_0"},
        {"content", "hello"},        {"status", 1},          {"badge", 0},           {"level", 100},
        {"server_id", 3},            {"team", std::move(team)},
        {"stats", {{{"name", "wins"}, {"stat_meta_id", "m-wins"}, {"schedule_id", 7}, {"value", 9}}}}};
    return player.dump();
}

// Built on the first call, which both benchmarks make ahead of their timed loop. They then read
// the very same bytes, so their rates can be compared.
const std::string& ReplyText() {
    static const std::string text = PlayerWithTeam(50);
    return text;
}

void BM_ParseReplyAlone(benchmark::State& state) {
    const std::string& text = ReplyText();
    // The parsed tree is a temporary, so each pass pays for freeing it as well as for building it.
    // DoNotOptimize keeps the unused result from being optimised away.
    for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(text));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ParseReplyAlone);

void BM_ReadPlayerFromReply(benchmark::State& state) {
    const std::string& text = ReplyText();
    for (auto _ : state) {
        // The pointer goes out of scope at the end of each pass, so letting go of the record is
        // timed too, as freeing the tree is above.
        auto player = ParseResponseData<std::shared_ptr<QuorvaneSocial::Model::Player>>(text);
        benchmark::DoNotOptimize(player);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ReadPlayerFromReply);

}  // namespace
