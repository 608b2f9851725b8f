/*
 * Checks that the store writes values to PlayerPrefs as JSON text and reads them back, and that
 * text it cannot read gives a default value and a logged error instead of an exception.
 */
#include "QuorvaneSocial/Social/SocialDataStore.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "QuorvaneSocial/Model/Player.h"
#include "QuorvaneSocial/Social/SocialFacadeFixture.h"
#include "engine/PlayerPrefs.h"

using QuorvaneSocial::Model::Player;
using Strings = std::vector<std::string>;

namespace {

// A record whose reading fails in its own way.
struct Refusing {
    // Throws something other than a JSON error, so the failure is logged under the second tag.
    static Refusing FromJson(const nlohmann::json&) { throw std::runtime_error("refused"); }
};

// Makes Load and Save public so that the test can call them directly.
struct Store : QuorvaneSocial::SocialDataStore {
    using SocialDataStore::Load;
    using SocialDataStore::Save;
};

class SocialDataStoreTest : public socialtest::SocialFacadeTest {};

}  // namespace

TEST_F(SocialDataStoreTest, SavesJsonUnderItsPrefixAndLogsWhatDoesNotRead) {
    Store store;
    Player player;
    player.socialId = "s1";
    store.Save("P", std::make_shared<Player>(player));
    store.Save("None", std::shared_ptr<Player>());
    store.Save("Count", 7);
    EXPECT_EQ(nlohmann::json::parse(engine::PlayerPrefs::GetString("SocialDataStoreP")), player.ToJson());
    EXPECT_EQ(engine::PlayerPrefs::GetString("SocialDataStoreNone"), "null");
    EXPECT_EQ(store.Load<std::shared_ptr<Player>>("P")->socialId, "s1");
    EXPECT_EQ(store.Load<std::shared_ptr<Player>>("None"), nullptr);
    // A key that was not written reads as null without an error line, just like a stored null.
    EXPECT_EQ(store.Load<std::shared_ptr<Player>>("Missing"), nullptr);
    EXPECT_EQ(store.Load<int>("Count"), 7);
    EXPECT_TRUE(console.Texts(engine::LogType::Error).empty());

    // Not JSON, JSON of another type, and a reader's own failure.
    engine::PlayerPrefs::SetString("SocialDataStoreBroken", "{");
    EXPECT_EQ(store.Load<std::shared_ptr<Player>>("Broken"), nullptr);
    engine::PlayerPrefs::SetString("SocialDataStoreText", "\"seven\"");
    EXPECT_EQ(store.Load<int>("Text"), 0);
    EXPECT_EQ(Errors("TournamentDataStoreInternalJson").size(), 2u);
    // The text under P is valid JSON, so parsing succeeds and the record's own reader is reached.
    store.Load<std::shared_ptr<Refusing>>("P");
    EXPECT_EQ(Errors("TournamentDataStoreInternal"), Strings{"refused"});
}
