// Merge items and docks: dragging with real pointer input, merging, dropping on the car,
// the fly-back, saving and restoring docks, drawn types and the level-up popup.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "EconomyFixture.h"
#include "QuorvaneCore/Core/Utilities/RemoteConfig.h"
#include "Scripts/CarLevelManager.h"
#include "Scripts/GameManager.h"
#include "Scripts/GameplayController.h"
#include "Scripts/UpgradeVisualizer.h"
#include "engine/Animator.h"
#include "engine/Camera.h"
#include "engine/PlayerPrefs.h"
#include "engine/SceneManager.h"
#include "engine/UI.h"

using cartest::EconomyTest;
using engine::PlayerPrefs;
using nlohmann::json;
using Type = Upgrader::UpgraderType;
using Move = Upgrader::MoveState;

namespace {

// Tests on this fixture put what they need into PlayerPrefs first and then call StartWith, which
// writes the docks and loads the scene from that state. Pointer positions come from At and
// WorldPoint, so drags go through the camera and the real input path rather than calling the
// item's handlers.
class MergeTest : public EconomyTest {
protected:
    // Docks 1..n hold level-1 wheels, the rest are empty; the items have started.
    void StartWith(int filled, const std::function<void(json&)>& edit = {}, int docks = 3) {
        // The docks are stored before Start because the items are restored from PlayerPrefs when
        // the scene comes up.
        for (int d = 1; d <= filled; ++d) StoreDock(d, 1, "wheel");
        // A test that stored its own SpawnNumber keeps it, even when it is 0, since the check is
        // for the key and not for its value. Otherwise 5 gets the run past the forced first nitro.
        if (!PlayerPrefs::HasKey("SpawnNumber")) PlayerPrefs::SetInt("SpawnNumber", 5);
        json scene = cartest::BaseScene();
        cartest::AddEconomy(scene, docks);
        // The edit runs after the economy objects are in the JSON, so it can change their fields
        // as well as add objects of its own.
        if (edit) edit(scene);
        Start(scene);
        Frames(1);
    }
    // Turns the item already in the dock into the wanted type and level, so a case need not go
    // through storage or a random draw. The dock must hold an item: the result of ItemIn is used
    // without a null check.
    Upgrader* Make(const std::string& dock, Type type, int level) {
        Upgrader* item = ItemIn(dock);
        item->SetType(type);
        item->level = level;
        item->SetLevel(level);
        return item;
    }
    engine::Vector2 At(const Upgrader& item) const { return ScreenOf(*item.gameObject()); }
    // Drops the depth of the projected point, as pointer input needs just the two screen
    // coordinates.
    engine::Vector2 WorldPoint(const engine::Vector3& p) const {
        const engine::Vector3 s = engine::Camera::main()->WorldToScreenPoint(p);
        return {s.x, s.y};
    }
    // The item's parent is its dock, so a local position near zero means it rests there: a squared
    // length under 1e-8 is a distance under 0.0001. The idle state is asked for too, because an
    // item can be close to its dock while still flying.
    static bool AtHome(const Upgrader& item) {
        return item.transform()->localPosition().sqrMagnitude() < 1e-8f && item.moveState == Move::idle;
    }
};

}  // namespace

// Drags the item of Dock1 onto the one in Dock2 and checks both sides. Type and level must match
// and the level must be below the type's limit: two level 3 wheels give a level 4 wheel, two level
// 4 wheels stay apart, and for a digger or chain level 2 is already the top.
TEST_F(MergeTest, TwoEqualItemsBelowTheirLimitMergeIntoTheNextLevel) {
    struct Case {
        Type a;
        int levelA;
        Type b;
        int levelB;
        bool merges;
        std::string label;  // of the partner afterwards
    };
    const std::vector<Case> cases = {
        {Type::wheel, 3, Type::wheel, 3, true, "MAX"},
        {Type::nitro, 1, Type::nitro, 1, true, "2"},
        {Type::digger, 1, Type::digger, 1, true, "MAX"},
        {Type::chain, 1, Type::chain, 1, true, "MAX"},
        {Type::gun, 3, Type::gun, 3, true, "MAX"},
        {Type::wheel, 4, Type::wheel, 4, false, "MAX"},
        {Type::digger, 2, Type::digger, 2, false, "MAX"},
        {Type::wheel, 2, Type::nitro, 2, false, "2"},
        {Type::wheel, 1, Type::wheel, 2, false, "2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << Upgrader::TypeName(c.a) << c.levelA << " onto " << Upgrader::TypeName(c.b)
                                          << c.levelB);
        // Cases share one test body, so stored docks and recorded events are cleared; a leftover
        // upgrade event would break the count of exactly one below.
        PlayerPrefs::DeleteAll();
        sent_.clear();
        StartWith(2);
        Upgrader* a = Make("Dock1", c.a, c.levelA);
        Upgrader* b = Make("Dock2", c.b, c.levelB);
        Drag(At(*a), At(*b));
        RunFor(0.5);
        // The partner in Dock2 takes the result: 3 and 3 become 4, while a refused merge leaves
        // its level as it was.
        const int partnerLevel = c.merges ? c.levelB + 1 : c.levelB;
        EXPECT_EQ(b->level, partnerLevel);
        EXPECT_EQ(b->levelText->text, c.label);
        EXPECT_TRUE(Shown(b->name()) || b->gameObject()->activeInHierarchy());
        EXPECT_EQ(a->gameObject()->activeSelf(), !c.merges);
        // A merge uses up the dragged item and so frees Dock1. After a refusal the item has flown
        // back within the half second and fills its dock again.
        EXPECT_EQ(Dock("Dock1")->isEmpty, c.merges);
        EXPECT_FALSE(Dock("Dock2")->isEmpty);
        const auto upgrades = Events("upgrade");
        if (c.merges) {
            ASSERT_EQ(upgrades.size(), 1u);
            // The event carries the level reached, not the level of the items that went in: two
            // level 1 nitros report 2.
            EXPECT_EQ(Param(upgrades[0], Upgrader::TypeName(c.b)), std::to_string(partnerLevel));
        } else {
            EXPECT_TRUE(upgrades.empty());
            EXPECT_TRUE(AtHome(*a));
            EXPECT_EQ(a->transform()->parent(), Obj("Dock1")->transform());
        }
        // The top-level look also has to hold where nothing merged, such as the level 4 wheel,
        // whose label was already MAX when Make set its level.
        if (c.label == "MAX") {
            EXPECT_EQ(b->levelText->color, (engine::Color{0, 1, 0, 1}));
            auto* badge = b->levelText->gameObject()->GetComponentInParent<engine::Image>();
            EXPECT_FALSE(badge->enabled());
            EXPECT_TRUE(badge->sprite.empty());
        }
        // A drag still marked as running would keep the next item from being picked up, so it must
        // end whether or not the items merged.
        EXPECT_FALSE(controller()->draggingObj);
    }
}

// The item's level replaces the part's level and is not added to it: a nitro 2 on a nitro 1 gives
// 2. It must be strictly higher, so equal levels (digger 2 on 2, wheel 1 on 1) are refused, and a
// gun has no car part to raise.
TEST_F(MergeTest, AnItemDroppedOnTheCarRaisesALowerPartAndIsConsumed) {
    struct Case {
        Type type;
        int level;
        int carLevel;  // of that part before the drop
        bool consumed;
        std::string key;
    };
    const std::vector<Case> cases = {
        {Type::nitro, 2, 3, false, ""},
        {Type::nitro, 2, 1, true, "car_nitro_level"},
        {Type::roller, 1, 0, true, "car_helper_level"},
        {Type::wheel, 2, 1, true, "car_wheels_level"},
        {Type::engine, 3, 0, true, "car_engine_level"},
        {Type::digger, 1, 0, true, "car_digger_level"},
        {Type::chain, 2, 1, true, "car_chain_level"},
        {Type::digger, 2, 2, false, ""},
        {Type::wheel, 1, 1, false, ""},
        {Type::gun, 1, 0, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << Upgrader::TypeName(c.type) << c.level << " on " << c.carLevel);
        PlayerPrefs::DeleteAll();
        sent_.clear();
        // Stored before the scene starts; the upgrade event is expected to report this number as
        // its level further down.
        PlayerPrefs::SetInt("fakeLevelNumber", 3);
        StartWith(1);
        CarLevelManager* clm = car();
        // Points at the car's own field, so reading it after the drop gives the new value. It
        // stays null for the gun, which skips the part check.
        int* part = nullptr;
        switch (c.type) {
            case Type::nitro: clm->SetNitroLevel(c.carLevel); part = &clm->nitroLevel; break;
            case Type::wheel: clm->SetWheelLevel(c.carLevel); part = &clm->wheelLevel; break;
            case Type::engine: clm->SetEngineLevel(c.carLevel); part = &clm->engineLevel; break;
            case Type::roller: clm->SetRollerLevel(c.carLevel); part = &clm->rollerLevel; break;
            case Type::digger: clm->SetDiggerlevel(c.carLevel); part = &clm->diggerLevel; break;
            case Type::chain: clm->SetChainlevel(c.carLevel); part = &clm->chainLevel; break;
            default: break;
        }
        RunFor(1.0);  // a nitro sets the car off: let it reach its window first
        Upgrader* item = Make("Dock1", c.type, c.level);
        // Both screen positions are read here, after the wait, because a car that was set off is
        // no longer where it started.
        Drag(At(*item), ScreenOf("Car1"));
        RunFor(1.0);
        if (part != nullptr) {
            EXPECT_EQ(*part, c.consumed ? c.level : c.carLevel);
        }
        // Consumed means the object is switched off and its dock is free; a refused item stays
        // active and fills its dock again.
        EXPECT_EQ(item->gameObject()->activeSelf(), !c.consumed);
        EXPECT_EQ(Dock("Dock1")->isEmpty, c.consumed);
        const auto upgrades = Events("upgrade");
        if (c.consumed) {
            ASSERT_EQ(upgrades.size(), 1u);
            EXPECT_EQ(Param(upgrades[0], c.key), std::to_string(c.level));
            EXPECT_EQ(upgrades[0]["level"], 3);
        } else {
            EXPECT_TRUE(upgrades.empty());
            EXPECT_TRUE(AtHome(*item));  // flew back
        }
    }
}

TEST_F(MergeTest, AnItemTheCarTakesDoesNotAlsoFeedAPartner) {
    StartWith(2);
    Upgrader* a = Make("Dock1", Type::nitro, 1);
    Upgrader* b = Make("Dock2", Type::nitro, 1);
    Press(At(*a));
    // The item's position is read again on each pass, so each step covers a share of the distance
    // still left. If the item follows the pointer, it is 1/12 of the way after the first step and
    // about 0.24 after the second; the last step has share 1 and lands on the car.
    for (int i = 1; i <= 12; ++i) MoveTo(At(*a) + (ScreenOf("Car1") - At(*a)) * (i / 12.0f));
    a->UpgraderToUpgrade = b;  // a partner still marked when the release lands on the car
    Release();
    Frames(1);
    EXPECT_EQ(car()->nitroLevel, 1);
    EXPECT_FALSE(a->gameObject()->activeSelf());
    // Had the marked partner been fed as well, it would now be level 2 and a second upgrade event
    // would have been sent.
    EXPECT_EQ(b->level, 1);
    const auto upgrades = Events("upgrade");
    ASSERT_EQ(upgrades.size(), 1u);
    EXPECT_EQ(Param(upgrades[0], "car_nitro_level"), "1");
}

// The path crosses Dock2, yet the dock under the release decides: target dock, parent and the
// empty flags must all agree on Dock3, with nothing left behind in the two others.
TEST_F(MergeTest, AReleaseOverAnotherFreeDockMovesTheItemThere) {
    StartWith(1);
    Upgrader* item = ItemIn("Dock1");
    Drag(At(*item), ScreenOf("Dock3"));  // across the free Dock2
    RunFor(0.5);
    EXPECT_EQ(item->targetDock.get(), Dock("Dock3"));
    EXPECT_EQ(item->transform()->parent(), Obj("Dock3")->transform());
    EXPECT_TRUE(AtHome(*item));
    EXPECT_TRUE(Dock("Dock1")->isEmpty);
    EXPECT_TRUE(Dock("Dock2")->isEmpty);
    EXPECT_FALSE(Dock("Dock3")->isEmpty);
    controller()->SaveDocks();
    // The defaults -1 and "?" differ from the expected 0 and empty text, so these checks pass only
    // if saving really wrote the emptied dock and did not just leave its keys out.
    EXPECT_EQ(PlayerPrefs::GetInt("dock1", -1), 0);
    EXPECT_EQ(PlayerPrefs::GetString("dock1Type", "?"), "");
    EXPECT_EQ(PlayerPrefs::GetInt("dock3"), 1);
    EXPECT_EQ(PlayerPrefs::GetString("dock3Type"), "wheel");
}

TEST_F(MergeTest, OnlyOneItemIsDraggedAtATime) {
    StartWith(2);
    Upgrader* a = ItemIn("Dock1");
    Upgrader* b = ItemIn("Dock2");
    const engine::Vector3 bStart = b->transform()->position();
    // Pointer 0 takes the first item; pointer 1 then presses the second while that drag is running
    // and must be ignored.
    Press(At(*a), 0);
    Press(At(*b), 1);
    EXPECT_EQ(controller()->draggingObj.get(), a);
    EXPECT_EQ(b->moveState, Move::idle);
    // Two moves give the second pointer the chance to pull its item along. The position is
    // compared exactly, as an item that was never picked up does not move at all.
    MoveTo(WorldPoint({0, 0.1f, -8}), 1);
    MoveTo(WorldPoint({1, 0.1f, -8}), 1);
    EXPECT_EQ(b->transform()->position(), bStart);
    // The ignored pointer lifts first, while the other still holds its item; after both are up, no
    // drag may remain and the first item must be home.
    Release(1);
    Release(0);
    RunFor(0.5);
    EXPECT_FALSE(controller()->draggingObj);
    EXPECT_TRUE(AtHome(*a));
}

TEST_F(MergeTest, AnItemFliesBackAtItsSpeedAndOnePickedUpOnItsWayFliesHomeAgain) {
    StartWith(1, [](json& s) { cartest::ItemFields(s)["getPosSpeed"] = 4; });
    Upgrader* item = ItemIn("Dock1");
    const engine::Vector3 home = item->transform()->position();
    Drag(At(*item), WorldPoint({-3, 0.1f, -8}));  // open merge surface, crossing no dock
    const float away = engine::Vector3::Distance(item->transform()->position(), home);
    // At speed 4 the item covers 2 units in the half second that follows. Starting more than 3
    // away keeps it in flight at the second measurement; if it had landed, the difference would
    // say nothing about its speed.
    ASSERT_GT(away, 3.0f);
    EXPECT_EQ(item->moveState, Move::goingPos);
    RunFor(0.5);
    const float left = engine::Vector3::Distance(item->transform()->position(), home);
    EXPECT_NEAR(away - left, 2.0f, 0.15f);  // 4 units per second

    // Picked up and let go on its way: it flies home as from the first release.
    Press(At(*item));
    Release();
    EXPECT_EQ(item->moveState, Move::goingPos);
    // Two seconds at speed 4 are enough for 8 units, well past what is left of the way.
    RunFor(2.0);
    EXPECT_TRUE(AtHome(*item));
    EXPECT_EQ(item->moveState, Move::idle);
    EXPECT_FALSE(Dock("Dock1")->isEmpty);
}

// Follows one set of stored docks through a save in mid-drag, a quit during the flight back, a
// drop on the car and a reload. The dock's empty flag alone cannot decide what is saved, since it
// is already true while its item is merely away.
TEST_F(MergeTest, SavingKeepsTheItemOfADockThatADraggedOrReturningItemLeftAndClearsAnEmptiedOne) {
    StartWith(2);
    Upgrader* dragged = Make("Dock1", Type::engine, 3);
    Make("Dock2", Type::nitro, 2);
    Press(At(*dragged));
    // Six steps rather than one jump, each a growing share of the distance left, so the item
    // leaves the trigger of its dock on the way to open surface.
    for (int i = 1; i <= 6; ++i) MoveTo(At(*dragged) + (WorldPoint({-3, 0.1f, -8}) - At(*dragged)) * (i / 6.0f));
    Frames(2);
    ASSERT_TRUE(Dock("Dock1")->isEmpty);  // the item has left its dock's trigger
    controller()->SaveDocks();  // the map opens mid-drag
    EXPECT_EQ(PlayerPrefs::GetInt("dock1"), 3);
    EXPECT_EQ(PlayerPrefs::GetString("dock1Type"), "engine");

    Release();
    Frames(2);
    ASSERT_EQ(dragged->moveState, Move::goingPos);
    // Quitting has to save the docks by itself, as SaveDocks is not called here. The scene goes on
    // running afterwards, which the next steps rely on.
    engine::SceneManager::Instance().ApplicationQuit();  // the game quits while it flies back
    EXPECT_EQ(PlayerPrefs::GetInt("dock1"), 3);
    EXPECT_EQ(PlayerPrefs::GetInt("dock2"), 2);
    EXPECT_EQ(PlayerPrefs::GetString("dock2Type"), "nitro");
    EXPECT_EQ(PlayerPrefs::GetInt("dock3", -1), 0);

    // Dropped on the car, the nitro's dock is cleared.
    RunFor(1.0);
    Drag(At(*ItemIn("Dock2")), ScreenOf("Car1"));
    ASSERT_EQ(car()->nitroLevel, 2);
    controller()->SaveDocks();
    EXPECT_EQ(PlayerPrefs::GetInt("dock2", -1), 0);
    EXPECT_EQ(PlayerPrefs::GetString("dock2Type", "?"), "");

    // The next visit brings the engine back where it was.
    json scene = cartest::BaseScene();
    cartest::AddEconomy(scene);
    Start(scene);
    Frames(1);
    ASSERT_EQ(Items().size(), 1u);
    Upgrader* back = ItemIn("Dock1");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->upgraderType, Type::engine);
    EXPECT_EQ(back->level, 3);
    EXPECT_EQ(back->levelText->text, "3");
    EXPECT_FALSE(Dock("Dock1")->isEmpty);
    EXPECT_TRUE(Dock("Dock2")->isEmpty);
}

TEST_F(MergeTest, ARestoredItemTakesItsStoredTypeAndLevelAndABarrierItemComesBackAsAMainPart) {
    StoreDock(1, 3, "engine");
    StoreDock(2, 2, "");  // what a saved digger leaves
    StoreDock(3, 1, "roller");
    // Zero filled docks, because StartWith would otherwise overwrite the stored ones with level 1
    // wheels.
    StartWith(0);
    Upgrader* engineItem = ItemIn("Dock1");
    ASSERT_NE(engineItem, nullptr);
    EXPECT_EQ(engineItem->upgraderType, Type::engine);
    EXPECT_EQ(engineItem->typeString, "engine");
    EXPECT_EQ(engineItem->level, 3);
    EXPECT_NEAR(engineItem->transform()->localEulerAngles().x, 25.0f, 1e-4f);
    EXPECT_EQ(Obj("IE3")->activeInHierarchy(), true);
    Upgrader* former = ItemIn("Dock2");
    // With no type name stored, the type is drawn afresh, so any of the four main parts is right;
    // the stored level 2 must survive the draw.
    EXPECT_TRUE(former->upgraderType == Type::wheel || former->upgraderType == Type::nitro ||
                former->upgraderType == Type::engine || former->upgraderType == Type::roller);
    EXPECT_EQ(former->level, 2);
    EXPECT_EQ(ItemIn("Dock3")->upgraderType, Type::roller);

    // A digger bought in front of a digger barrier saves no type name.
    PlayerPrefs::SetFloat("money", 1e6f);
    // Two docks are emptied so that the purchase has somewhere to go. The flag is set by hand,
    // since the items are removed without being dragged out.
    for (const char* dock : {"Dock2", "Dock3"}) {
        engine::SceneManager::Instance().Destroy(ItemIn(dock)->gameObject());
        Dock(dock)->isEmpty = true;
    }
    Frames(1);
    controller()->onlySpawnDigger = true;
    controller()->SpawnUpgrader();
    Frames(1);
    Upgrader* digger = Items().back();
    ASSERT_EQ(digger->upgraderType, Type::digger);
    EXPECT_EQ(digger->typeString, "");
    controller()->SaveDocks();
    // Cuts the four letters of "Dock" off the name to build the storage key: "Dock2" gives
    // "dock2".
    const std::string key = "dock" + digger->targetDock->name().substr(4);
    // Level 1 with an empty type is the same form of entry as the one stored for Dock2 at the
    // start of this test, so this digger would come back as a main part too.
    EXPECT_EQ(PlayerPrefs::GetInt(key), 1);
    EXPECT_EQ(PlayerPrefs::GetString(key + "Type", "?"), "");
}

// The count opens the types in order: 2 draws from wheel and nitro, 3 adds the engine, 4 the
// roller. Parts at level 4 drop out, so with count 2, wheel 4 and nitro 3 only nitro is left; when
// all open parts are at 4, all of them are drawn again.
TEST_F(MergeTest, DrawnTypesAvoidMaxedCarPartsUnlessAllAreMaxed) {
    struct Case {
        int count;
        int wheel, nitro, engine, roller;
        std::set<Type> allowed;
        bool allSeen;  // every allowed type shows up within the draws
    };
    const std::vector<Case> cases = {
        {2, 4, 3, 0, 0, {Type::nitro}, true},
        {2, 4, 4, 0, 0, {Type::wheel, Type::nitro}, true},
        {3, 4, 4, 1, 0, {Type::engine}, true},
        {4, 1, 1, 1, 1, {Type::wheel, Type::nitro, Type::engine, Type::roller}, true},
        {4, 4, 4, 4, 4, {Type::wheel, Type::nitro, Type::engine, Type::roller}, true},
        {5, 1, 1, 1, 1, {Type::none}, true},  // a count outside 2..4 leaves the type alone
    };
    StartWith(1);
    Upgrader* item = ItemIn("Dock1");
    CarLevelManager* clm = car();
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "count " << c.count << ", car " << c.wheel << c.nitro << c.engine << c.roller);
        // The fields are written directly and not through the setters, because setting a nitro
        // level would also set the car off.
        clm->wheelLevel = c.wheel;
        clm->nitroLevel = c.nitro;
        clm->engineLevel = c.engine;
        clm->rollerLevel = c.roller;
        item->upgradertypeCount = c.count;
        std::set<Type> seen;
        // Sixty draws make a missing type very unlikely: if four types come up evenly, the chance
        // that one never shows is about 1 in 8 million.
        for (int i = 0; i < 60; ++i) {
            // Starting from none shows whether the draw chose anything; without it, the type of
            // the last pass could pass for a fresh result.
            item->SetType(Type::none);
            item->ChooseLevel();
            seen.insert(item->upgraderType);
        }
        for (Type t : seen) EXPECT_TRUE(c.allowed.count(t)) << Upgrader::TypeName(t);
        if (c.allSeen) {
            // Each type seen is allowed, so equal sizes mean that the two sets are the same.
            EXPECT_EQ(seen.size(), c.allowed.size());
        }
    }
}

// The offer raises items that are drawn. The forced nitro of a first purchase (SpawnNumber 0)
// stays at level 1, and so does the item that fills the last of three docks, which copies one of
// the level 1 wheels already there.
TEST_F(MergeTest, WithTheItemLevelOfferNewDrawnItemsStartAtLevelTwo) {
    struct Case {
        const char* name;
        int spawnNumber;
        int filled;  // docks holding items before the purchase (of 3)
        int level;
    };
    const std::vector<Case> cases = {
        {"drawn", 4, 0, 2},
        {"the forced first nitro", 0, 0, 1},
        {"a copy for the last free dock", 4, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerPrefs::DeleteAll();
        PlayerPrefs::SetInt("upgraderSpawnLevel", 2);
        PlayerPrefs::SetInt("SpawnNumber", c.spawnNumber);
        PlayerPrefs::SetFloat("money", 1e6f);
        StartWith(c.filled);
        controller()->SpawnUpgrader();
        Frames(1);
        // Confirms that the purchase went through, so that the last item is the bought one and not
        // a restored wheel.
        ASSERT_EQ(Items().size(), static_cast<std::size_t>(c.filled + 1));
        EXPECT_EQ(Items().back()->level, c.level);
    }
}

TEST_F(MergeTest, AnItemStartingAtTheOfferCountShowsTheItemLevelOffer) {
    // The offer is due at two spawns. The stored count is 1, so the scene starts one short of it
    // and the single purchase below reaches it.
    SetRemote({{"level_2_offer_after_spawns", "2"}});
    PlayerPrefs::SetInt("SpawnNumber", 1);
    PlayerPrefs::SetFloat("money", 1e6f);
    StartWith(0, [](json& s) {
        cartest::AddGameManager(s);
        // The offer object starts inactive and is tied to the manager by name, so its becoming
        // visible can only come from the count being reached.
        s["objects"].push_back({{"name", "Offer"}, {"active", false}});
        for (auto& o : s["objects"]) {
            if (o["name"] == "GM") o["components"][0]["upgradermultiplierOffer"] = "Offer";
        }
    });
    EXPECT_FALSE(Shown("Offer"));
    controller()->SpawnUpgrader();  // the item starts with SpawnNumber 2
    Frames(1);
    EXPECT_TRUE(Shown("Offer"));
}

// Starting the car applies its stored levels through the same setters that a real level-up uses.
// The popup has to let those start-up calls pass, four of them here, and react from the next one
// on.
TEST_F(MergeTest, ThePopupStaysQuietWhileTheCarStartsAndShowsEveryLevelUpAfter) {
    PlayerPrefs::SetInt("Car1nitrolevel", 2);
    PlayerPrefs::SetInt("Car1wheelLevel", 3);
    PlayerPrefs::SetInt("Car1engineLevel", 1);
    PlayerPrefs::SetInt("Car1rollerLevel", 1);  // rollers make a fourth start-up call
    StartWith(0, [](json& s) { cartest::AddPopup(s); });
    auto* popup = Obj("Visualizer")->GetComponent<UpgradeVisualizer>();
    auto* animation = Obj("Visualizer")->GetComponent<engine::Animation>();
    EXPECT_EQ(popup->visualisenumber, 4);
    for (const char* panel : {"NitroUI", "WheelUI", "RollerUI", "EngineUI"}) EXPECT_FALSE(Shown(panel)) << panel;
    EXPECT_EQ(Label("Prev"), "");
    EXPECT_TRUE(animation->played().empty());
    EXPECT_FLOAT_EQ(popup->duration, 3);

    struct Case {
        std::function<void(CarLevelManager&)> raise;
        const char* panel;
        std::string prev, reached;
    };
    // Each case raises a part by one from its stored level (wheel 3, nitro 2, roller 1, engine 1),
    // so the expected previous label is that stored level.
    const std::vector<Case> cases = {
        {[](CarLevelManager& c) { c.SetWheelLevel(4); }, "WheelUI", "lv.3", "lv.4"},
        {[](CarLevelManager& c) { c.SetNitroLevel(3); }, "NitroUI", "lv.2", "lv.3"},
        {[](CarLevelManager& c) { c.SetRollerLevel(2); }, "RollerUI", "lv.1", "lv.2"},
        {[](CarLevelManager& c) { c.SetEngineLevel(2); }, "EngineUI", "lv.1", "lv.2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.panel);
        // The list of played clips grows over the cases, so the check is for one clip more than
        // before and not for a fixed count.
        const std::size_t played = animation->played().size();
        c.raise(*car());
        for (const char* panel : {"NitroUI", "WheelUI", "RollerUI", "EngineUI"}) {
            // Exactly one panel may show, which also proves that the panel of the case before was
            // hidden again.
            EXPECT_EQ(Shown(panel), std::string(panel) == c.panel) << panel;
        }
        EXPECT_EQ(Label("Prev"), c.prev);
        EXPECT_EQ(Label("Reached"), c.reached);
        ASSERT_EQ(animation->played().size(), played + 1);
        EXPECT_EQ(animation->played().back(), "UPGRADEVIS");
        // The two waits stand on either side of the 3 second duration: at 2.9 the opening clip is
        // still the last one played, at 3.1 the closing clip has followed.
        RunFor(2.9);
        EXPECT_EQ(animation->played().back(), "UPGRADEVIS");
        RunFor(0.2);
        EXPECT_EQ(animation->played().back(), UpgradeVisualizer::kClosingClip);
    }
}

TEST_F(MergeTest, ARemotePopupDurationReplacesTheDefaultUnlessZero) {
    struct Case {
        std::string remote;
        float duration;
    };
    // Both "0" and an empty value count as not set and leave the default of 3 seconds.
    for (const Case& c : std::vector<Case>{{"1.5", 1.5f}, {"0", 3}, {"", 3}}) {
        SCOPED_TRACE(c.remote);
        PlayerPrefs::DeleteAll();
        // The remote values are reset along with PlayerPrefs, so that the 1.5 of the first case
        // cannot reach the two that expect the default. They are set again before the scene
        // starts.
        RemoteConfig::ResetForTests();
        SetRemote({{"upgrade_popup_duration", c.remote}});
        StartWith(0, [](json& s) { cartest::AddPopup(s); });
        EXPECT_FLOAT_EQ(Obj("Visualizer")->GetComponent<UpgradeVisualizer>()->duration, c.duration);
    }
}
