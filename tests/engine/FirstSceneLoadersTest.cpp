/*
 * Checks that one run calls each named loader once, in the order the names were first added, and
 * that a throwing loader is reported on the console while the rest still run.
 */
#include "engine/FirstSceneLoaders.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "support/ConsoleCapture.h"

TEST(FirstSceneLoadersTest, LoadersRunInTheOrderFirstAddedOnceEachAndAFailureStopsNoOther) {
    engine::FirstSceneLoaders::ResetForTests();
    testsupport::ConsoleCapture console;
    std::vector<std::string> ran;
    engine::FirstSceneLoaders::Add("a", [&] { ran.push_back("a1"); });
    engine::FirstSceneLoaders::Add("b", [] { throw std::runtime_error("no core"); });
    engine::FirstSceneLoaders::Add("c", [&] { ran.push_back("c"); });
    // Adding a name again replaces its callback but keeps its place, so the run gives a2 before c
    // and a1 is lost.
    engine::FirstSceneLoaders::Add("a", [&] { ran.push_back("a2"); });  // a second boot's registration

    engine::FirstSceneLoaders::RunAll();
    EXPECT_EQ(ran, (std::vector<std::string>{"a2", "c"}));
    EXPECT_EQ(console.Texts(engine::LogType::Error),
              (std::vector<std::string>{"The first-scene loader b failed: no core"}));
    engine::FirstSceneLoaders::ResetForTests();
}
