// The wheel and chain model switch and the map's car display.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CarSceneFixture.h"
#include "Scripts/CarVisualiser.h"
#include "Scripts/WheelScript.h"
#include "engine/PlayerPrefs.h"

using cartest::CarSceneTest;
using engine::PlayerPrefs;
using nlohmann::json;

namespace {

// ShownOf lists the visible models in index order, so one comparison checks both what is shown and
// what is hidden.
class CarPartsTest : public CarSceneTest {
public:
    std::vector<std::string> ShownOf(const std::string& prefix, int count) const {
        std::vector<std::string> shown;
        for (int i = 0; i < count; ++i) {
            if (Shown(prefix + std::to_string(i))) shown.push_back(prefix + std::to_string(i));
        }
        return shown;
    }
};

// The same prefix and count name the child objects in MapScene, so each reference in a list has an
// object to resolve to.
json Models(const std::string& prefix, int count) {
    json list = json::array();
    for (int i = 0; i < count; ++i) list.push_back(prefix + std::to_string(i));
    return list;
}

// A map with the display of "Car1" and its question mark beside it.
json MapScene() {
    json children = json::array();
    // Four wheel models against five of the others: wheel levels start at 1, so the list has no
    // entry for level 0.
    for (const auto& [prefix, count] : std::vector<std::pair<std::string, int>>{{"MN", 5}, {"MW", 4}, {"MR", 5}}) {
        for (int i = 0; i < count; ++i) children.push_back({{"name", prefix + std::to_string(i)}});
    }
    return {{"objects",
             {{{"name", "Car1"},
               {"components",
                {{{"type", "CarVisualiser"},
                  {"nitros", Models("MN", 5)},
                  {"wheels", Models("MW", 4)},
                  {"rollers", Models("MR", 5)},
                  {"questionMark", "QM"}}}},
               {"children", children}},
              {{"name", "QM"}, {"active", false}}}}};
}

}  // namespace

// One component switches both lists, which differ in length. Level 4 is the last of five wheels
// but lies past the three chains, so W4 is shown with no chain. Levels 5 and -1 fall outside both.
TEST_F(CarPartsTest, TheWheelSwitchShowsOneModelOrNoneForALevelOutsideItsList) {
    Start(cartest::BaseScene());
    auto* wheel = Obj("W")->GetComponent<WheelScript>();
    struct Case {
        int level;
        std::vector<std::string> wheels, chains;
    };
    const std::vector<Case> cases = {
        {0, {"W0"}, {"C0"}}, {2, {"W2"}, {"C2"}}, {4, {"W4"}, {}}, {5, {}, {}}, {-1, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        console_.Clear();
        wheel->SetLevel(c.level);
        wheel->SetChainLevel(c.level);
        EXPECT_EQ(ShownOf("W", 5), c.wheels);
        EXPECT_EQ(ShownOf("C", 3), c.chains);
        EXPECT_EQ(console_.Lines().size(), 0u);  // the switch ignores such a level quietly
    }
}

// The wheel model is the stored level minus 1: level 3 shows MW2, and a level never stored counts
// as 1 and shows MW0. Nitro and roller use the level directly and default to 0. In the last case
// nitro 5, wheel 0 (index -1) and roller 9 each miss their list, giving three errors.
TEST_F(CarPartsTest, TheMapShowsTheStoredPartsOfADrivenCarAndAQuestionMarkOtherwise) {
    struct Case {
        std::string what;
        int lock, nitro, wheel, roller;
        std::vector<std::string> nitros, wheels, rollers;
        bool carShown, markShown;
        std::size_t errors;
    };
    const std::vector<Case> cases = {
        {"driven car", 1, 2, 3, 1, {"MN2"}, {"MW2"}, {"MR1"}, true, false, 0},
        {"defaults", 1, -100, -100, -100, {"MN0"}, {"MW0"}, {"MR0"}, true, false, 0},
        {"never driven", 0, 2, 3, 1, {}, {}, {}, false, true, 0},
        {"levels outside the lists", 1, 5, 0, 9, {}, {}, {}, true, false, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlayerPrefs::DeleteAll();
        PlayerPrefs::SetInt("Car1lock", c.lock);
        // -100 stands for a level never stored.
        if (c.nitro != -100) PlayerPrefs::SetInt("Car1nitrolevel", c.nitro);
        if (c.wheel != -100) PlayerPrefs::SetInt("Car1wheelLevel", c.wheel);
        if (c.roller != -100) PlayerPrefs::SetInt("Car1rollerLevel", c.roller);
        console_.Clear();
        Start(MapScene());
        EXPECT_EQ(Shown("Car1"), c.carShown);
        EXPECT_EQ(Shown("QM"), c.markShown);
        // A car never driven is hidden as a whole, so its model lists say nothing and are not
        // compared.
        if (c.carShown) {
            EXPECT_EQ(ShownOf("MN", 5), c.nitros);
            EXPECT_EQ(ShownOf("MW", 4), c.wheels);
            EXPECT_EQ(ShownOf("MR", 5), c.rollers);
        }
        EXPECT_EQ(console_.Count(engine::LogType::Error), c.errors);
    }
}

TEST_F(CarPartsTest, AQuestionMarkInsideTheCarDisplayIsRefused) {
    json scene = MapScene();
    // As a child of the display, the mark would be hidden together with the car, which is just
    // when it has to be seen. The scene is therefore refused at load.
    scene["objects"][1]["parent"] = "Car1";
    EXPECT_FALSE(Load(scene));
    EXPECT_EQ(console_.Count(engine::LogType::Error, "object 'Car1', component 'CarVisualiser', field 'questionMark'"),
              1u);
}
