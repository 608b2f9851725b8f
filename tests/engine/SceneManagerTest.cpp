/*
 * Checks how scene files become live objects: the order of the lifecycle calls, how names in JSON
 * turn into references, and which files are refused. The fixture writes scenes into a folder of
 * its own, lists them in build.json and loads them by index through the SceneManager singleton.
 * Probe components log their lifecycle calls to g_log and a console sink gathers error messages,
 * so a test compares what ran and what was reported. No Application runs here: the tests call
 * BeginFrame, Update and EndOfFrame themselves, so a phase can be seen alone.
 */
#include "engine/SceneManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/ComponentRegistry.h"
#include "engine/Console.h"
#include "engine/SceneFields.h"

using namespace engine;

namespace {

std::vector<std::string> g_log;

struct Probe : Component {
    std::string id;
    Ref<GameObject> target;
    // The scene names an object here, yet the reference is to a component: buddy "B" becomes the
    // Probe on B.
    Ref<Probe> buddy;
    void Deserialize(SceneFields& f) override {
        f.Read("id", id);
        f.Read("target", target);
        f.Read("buddy", buddy);
    }
    void Awake() override { g_log.push_back(id + ".awake"); }
    void OnEnable() override { g_log.push_back(id + ".enable"); }
    void Start() override { g_log.push_back(id + ".start"); }
    void Update() override { g_log.push_back(id + ".update"); }
    void OnDisable() override { g_log.push_back(id + ".disable"); }
    void OnDestroy() override { g_log.push_back(id + ".destroy"); }
};

class SceneManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ComponentRegistry::Instance().Register<Probe>("Probe");
        SceneManager::Instance().ResetForTests();
        g_log.clear();
        dir_ = std::filesystem::temp_directory_path() /
               ("scenes-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
        // The sink captures this, so TearDown has to put the previous one back before the fixture
        // goes.
        previousSink_ = Console::SetSink([this](LogType t, std::string_view s) {
            if (t == LogType::Error) errors_.emplace_back(s);
        });
    }
    void TearDown() override {
        Console::SetSink(previousSink_);
        SceneManager::Instance().ResetForTests();
        std::filesystem::remove_all(dir_);
    }
    void Write(const std::string& name, const std::string& text) { std::ofstream(dir_ / name) << text; }
    void Build(const std::vector<std::string>& files) {
        std::string list;
        // Joins the quoted names with commas: a.json and b.json give "a.json","b.json". Nothing is
        // escaped, so a name must not hold quotes or backslashes.
        for (const auto& f : files) list += (list.empty() ? "\"" : ",\"") + f + "\"";
        Write("build.json", "{\"scenes\": [" + list + "]}");
        // A fatal assertion leaves only the function it is in, so after a failure here the calling
        // test still goes on.
        ASSERT_TRUE(SceneManager::Instance().LoadBuild(dir_ / "build.json"));
    }
    std::filesystem::path dir_;
    std::vector<std::string> errors_;
    Console::Sink previousSink_;
};

// A refers to B, which is listed after it, so references cannot be resolved until the objects
// exist. Item is a template: loading the scene makes no object from it, and its target A has to
// name the live A once it is instantiated.
const char* kSceneA = R"({"objects": [
  {"name": "A", "components": [{"type": "Probe", "id": "a", "target": "B", "buddy": "B"}]},
  {"name": "B", "children": [{"name": "B1", "components": [{"type": "Probe", "id": "b1"}]}],
   "components": [{"type": "Probe", "id": "b"}]}
 ],
 "templates": {"Item": {"tag": "Upgrader", "components": [{"type": "Probe", "id": "item", "target": "A"}]}}})";

}  // namespace

TEST_F(SceneManagerTest, EveryObjectWakesBeforeAnyStartsAndStartPrecedesUpdate) {
    Write("a.json", kSceneA);
    Build({"a.json"});
    auto& sm = SceneManager::Instance();
    ASSERT_TRUE(sm.LoadSceneImmediate(0));
    // Loading alone wakes the objects, parent before child, with Awake and OnEnable paired for
    // each one; no Start runs until the first Update.
    EXPECT_EQ(g_log, (std::vector<std::string>{"a.awake", "a.enable", "b.awake", "b.enable", "b1.awake", "b1.enable"}));
    g_log.clear();
    sm.Update();
    sm.Update();
    EXPECT_EQ(g_log, (std::vector<std::string>{"a.start", "b.start", "b1.start", "a.update", "b.update", "b1.update",
                                               "a.update", "b.update", "b1.update"}));
    auto* a = sm.Find("A")->GetComponent<Probe>();
    EXPECT_EQ(a->target.get(), sm.Find("B"));
    EXPECT_EQ(a->buddy.get(), sm.Find("B")->GetComponent<Probe>());
    EXPECT_EQ(sm.Find("B1")->transform()->parent(), sm.Find("B")->transform());
}

TEST_F(SceneManagerTest, DestroyTakesEffectAtTheEndOfTheFrameChildrenFirst) {
    Write("a.json", kSceneA);
    Build({"a.json"});
    auto& sm = SceneManager::Instance();
    sm.LoadSceneImmediate(0);
    sm.Update();
    // Ref notices destruction: it still holds while the object is pending and turns null at
    // EndOfFrame, as does the buddy kept by A.
    Ref<GameObject> b = sm.Find("B");
    sm.Destroy(b.get());
    g_log.clear();
    EXPECT_TRUE(b);
    sm.Update();  // pending objects no longer update
    EXPECT_EQ(g_log, (std::vector<std::string>{"a.update"}));
    g_log.clear();
    sm.EndOfFrame();
    EXPECT_EQ(g_log, (std::vector<std::string>{"b1.disable", "b1.destroy", "b.disable", "b.destroy"}));
    EXPECT_FALSE(b);
    EXPECT_EQ(sm.Find("A")->GetComponent<Probe>()->buddy.get(), nullptr);
}

TEST_F(SceneManagerTest, TemplatesInstantiateAwakeNowAndStartNextUpdate) {
    Write("a.json", kSceneA);
    Build({"a.json"});
    auto& sm = SceneManager::Instance();
    sm.LoadSceneImmediate(0);
    sm.Update();
    g_log.clear();
    GameObject* item = sm.Instantiate("Item", {1, 2, 3}, Quaternion::identity(), sm.Find("B")->transform());
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(g_log, (std::vector<std::string>{"item.awake", "item.enable"}));
    EXPECT_EQ(item->tag(), "Upgrader");
    EXPECT_EQ(item->transform()->position(), (Vector3{1, 2, 3}));
    EXPECT_EQ(item->GetComponent<Probe>()->target.get(), sm.Find("A"));
    g_log.clear();
    sm.Update();
    EXPECT_EQ(g_log.back(), "item.update");
    EXPECT_EQ(sm.FindObjectsOfType<Probe>().size(), 4u);
    EXPECT_EQ(sm.FindObjectsOfType<Probe>().back()->id, "item");
}

TEST_F(SceneManagerTest, LoadTakesEffectNextFrameKeepsKeptObjectsAndReportsTheUnload) {
    Write("a.json", kSceneA);
    Write("b.json", R"({"objects": [{"name": "C", "components": [{"type": "Probe", "id": "c"}]}]})");
    Build({"a.json", "b.json"});
    auto& sm = SceneManager::Instance();
    sm.LoadSceneImmediate(0);
    sm.DontDestroyOnLoad(sm.Find("A"));
    std::vector<std::string> unloaded;
    // The handler refers to a local and the manager outlives the test, hence the Remove below.
    auto token = sm.sceneUnloaded.Add([&](const std::string& n) { unloaded.push_back(n); });
    // Only queues the switch: the active scene stays a until BeginFrame, which takes the old scene
    // down before it wakes the new one.
    ASSERT_TRUE(sm.LoadScene(1));
    EXPECT_EQ(sm.activeSceneName(), "a");
    g_log.clear();
    sm.BeginFrame();
    sm.sceneUnloaded.Remove(token);
    EXPECT_EQ(sm.activeSceneName(), "b");
    EXPECT_EQ(unloaded, (std::vector<std::string>{"a"}));
    EXPECT_EQ(g_log, (std::vector<std::string>{"b1.disable", "b1.destroy", "b.disable", "b.destroy", "c.awake",
                                               "c.enable"}));
    EXPECT_NE(sm.Find("A"), nullptr);
    EXPECT_EQ(sm.Find("B"), nullptr);
    EXPECT_FALSE(sm.LoadScene(7));
}

TEST_F(SceneManagerTest, BadFilesAreRefusedWithTheFileObjectAndFieldNamed) {
    struct Case {
        std::string text;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"{not json", "not valid JSON"},
        {R"({"objects": [{"name": "X", "components": [{"type": "Probe", "target": "Nope"}]}]})",
         "object 'X', component 'Probe', field 'target': no object named 'Nope'"},
        {R"({"objects": [{"name": "X", "components": [{"type": "Missing"}]}]})",
         "object 'X': unknown component type 'Missing'"},
        {R"({"objects": [{"name": "X"}, {"name": "X"}]})", "object 'X': the name is used twice"},
        {R"({"objects": [{"name": "X", "parent": "Y"}]})", "object 'X', field 'parent': no object named 'Y'"},
        {R"({"objects": [{"name": "X", "pos": [1, 2]}]})", "object 'X', field 'pos': expected [x, y, z]"},
    };
    Write("a.json", kSceneA);
    // a.json takes index 0, so case i is build index i + 1.
    for (std::size_t i = 0; i < cases.size(); ++i) Write("bad" + std::to_string(i) + ".json", cases[i].text);
    std::vector<std::string> files = {"a.json"};
    for (std::size_t i = 0; i < cases.size(); ++i) files.push_back("bad" + std::to_string(i) + ".json");
    Build(files);
    auto& sm = SceneManager::Instance();
    sm.LoadSceneImmediate(0);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        errors_.clear();
        g_log.clear();
        EXPECT_FALSE(sm.LoadSceneImmediate(static_cast<int>(i) + 1));
        ASSERT_EQ(errors_.size(), 1u) << cases[i].expected;
        EXPECT_NE(errors_[0].find("bad" + std::to_string(i) + ".json"), std::string::npos) << errors_[0];
        EXPECT_NE(errors_[0].find(cases[i].expected), std::string::npos) << errors_[0];
        // The log would also show the old scene being disabled, so an empty one means the file was
        // judged before the running scene was touched.
        EXPECT_TRUE(g_log.empty()) << "nothing of a refused scene may run";
        EXPECT_EQ(sm.activeSceneName(), "a");
        EXPECT_NE(sm.Find("B1"), nullptr);
    }
}

namespace {

// `count` objects, each the child of the one before: nested through "children" or
// chained through "parent" names.
std::string NestedChain(int count) {
    // A count of 2 gives {"objects": [{"name": "N0", "children": [{"name": "N1", "children":
    // []}]}]}. The innermost object has an empty list, and the second loop closes what the first
    // one opened.
    std::string text = R"({"objects": [)";
    for (int i = 0; i < count; ++i) text += R"({"name": "N)" + std::to_string(i) + R"(", "children": [)";
    for (int i = 0; i < count; ++i) text += "]}";
    return text + "]}";
}

// The object of a nested chain, without its scene around it.
std::string DeepTemplate(int count) {
    const std::string scene = NestedChain(count);
    // The prefix must match the opening that NestedChain writes, 13 characters, and the 2 taken
    // off the end are its closing ]}. What stays is one object, fit to stand as a template's
    // value.
    const std::size_t prefix = std::string(R"({"objects": [)").size();
    return scene.substr(prefix, scene.size() - prefix - 2);
}

std::string ParentChain(int count) {
    std::string text = R"({"objects": [)";
    // Listed leaf first, so every parent is named before it is defined.
    for (int i = count - 1; i >= 0; --i) {
        text += R"({"name": "P)" + std::to_string(i) + "\"";
        if (i > 0) text += R"(, "parent": "P)" + std::to_string(i - 1) + "\"";
        text += i > 0 ? "}," : "}";
    }
    return text + "]}";
}

}  // namespace

TEST_F(SceneManagerTest, HierarchiesDeeperThanTheLimitAreRefusedWithoutRecursion) {
    // Names count from 0, so the object numbered limit is the first one too deep: those before it
    // make exactly limit levels and load. 20000 levels would also strain the stack of a loader
    // that called itself for each one.
    const int limit = SceneManager::kMaxHierarchyDepth;
    struct Case {
        std::string text;
        std::string expected;  // empty: loads
    };
    const std::vector<Case> cases = {
        {NestedChain(20000), "object 'N" + std::to_string(limit) + "': the hierarchy is deeper than"},
        {ParentChain(20000), "object 'P" + std::to_string(limit) + "': the hierarchy is deeper than"},
        // Half nested, half chained by name onto the nested leaf: the depths add up.
        {R"({"objects": [{"name": "Top", "children": [{"name": "Mid"}]}, {"name": "Low", "parent": "Mid",
            "children": [{"name": "Leaf"}]}]})",
         ""},
        {R"({"objects": [{"name": "Root"}], "templates": {"Deep": )" + DeepTemplate(limit + 1) + "}}",
         "template 'Deep': the hierarchy is deeper than"},
        {NestedChain(limit), ""},
        {ParentChain(limit), ""},
    };
    std::vector<std::string> files = {"a.json"};
    Write("a.json", kSceneA);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        files.push_back("deep" + std::to_string(i) + ".json");
        Write(files.back(), cases[i].text);
    }
    Build(files);
    auto& sm = SceneManager::Instance();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Back to a.json first, since a case that loads replaces the active scene and the check
        // for a would fail afterwards.
        ASSERT_TRUE(sm.LoadSceneImmediate(0));
        errors_.clear();
        const bool loaded = sm.LoadSceneImmediate(static_cast<int>(i) + 1);
        if (cases[i].expected.empty()) {
            EXPECT_TRUE(loaded) << files[i + 1] << (errors_.empty() ? "" : ": " + errors_[0]);
            continue;
        }
        EXPECT_FALSE(loaded) << files[i + 1];
        ASSERT_EQ(errors_.size(), 1u) << files[i + 1];
        EXPECT_NE(errors_[0].find(files[i + 1]), std::string::npos) << errors_[0];
        EXPECT_NE(errors_[0].find(cases[i].expected), std::string::npos) << errors_[0];
        EXPECT_EQ(sm.activeSceneName(), "a");
        // The message from Validate has to begin with the expected text. With no message the empty
        // string yields npos, not 0, because the cases with an empty expectation have already been
        // skipped.
        EXPECT_EQ(sm.Validate(dir_ / files[i + 1]).value_or("").find(cases[i].expected), 0u);
    }
    // The deepest allowed chain is whole, and goes again with its scene.
    ASSERT_TRUE(sm.LoadSceneImmediate(static_cast<int>(cases.size())));
    // The scene just loaded is the last file, the parent chain of exactly limit objects, so its
    // leaf is numbered limit - 1.
    GameObject* leaf = sm.Find("P" + std::to_string(limit - 1));
    ASSERT_NE(leaf, nullptr);
    EXPECT_EQ(leaf->transform()->root()->gameObject()->name(), "P0");
    ASSERT_TRUE(sm.LoadSceneImmediate(0));
    EXPECT_EQ(sm.Find("P0"), nullptr);
}

TEST_F(SceneManagerTest, WhatIsDestroyedUnderAnInactiveParentIsNeverWokenOnTheWayOut) {
    Write("h.json", R"({"objects": [{"name": "Hidden", "active": false, "children": [
        {"name": "Panel", "children": [{"name": "Label", "components": [{"type": "Probe", "id": "label"}]}]}]}]})");
    Build({"h.json"});
    auto& sm = SceneManager::Instance();
    ASSERT_TRUE(sm.LoadSceneImmediate(0));
    sm.Update();
    // The root Hidden comes first in the list, and destroying it takes Panel and Label with it.
    sm.Destroy(sm.AllObjects().front());
    sm.EndOfFrame();
    // Label never woke, so it owes no disable or destroy call either. g_log.front() is evaluated
    // only when the check fails, when the log is not empty.
    EXPECT_TRUE(g_log.empty()) << g_log.front();
    EXPECT_TRUE(sm.AllObjects().empty());
}
