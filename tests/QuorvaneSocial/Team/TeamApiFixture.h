#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "QuorvaneCore/Core/Utilities/QuorvaneLog.h"
#include "QuorvaneSocial/Core/TeamOperationException.h"
#include "QuorvaneSocial/SocialTestFixture.h"
#include "QuorvaneSocial/Team/TeamApi.h"
#include "engine/Task.h"
#include "support/ConsoleCapture.h"

namespace socialtest {

// A team test's world: the social one, its player "user-1", console lines at the Debug
// level captured, and helpers that wait for a task by pumping frames.
class TeamApiTest : public SocialTest {
protected:
    TeamApiTest() {
        core->userId = "user-1";
        QuorvaneLog::UpdateLogLevel(QuorvaneLogLevel::Debug);
        console.Clear();
    }

    // The error lines logged under a tag, without the tag.
    std::vector<std::string> LinesOf(const std::string& tag) const {
        std::vector<std::string> lines;
        const std::string prefix = "<" + tag + "> ";
        for (const std::string& line : console.Texts(engine::LogType::Error)) {
            if (line.rfind(prefix, 0) == 0) lines.push_back(line.substr(prefix.size()));
        }
        return lines;
    }

    QuorvaneSocial::Team::TeamApi& api = QuorvaneSocial::Team::TeamApi::Instance();
    testsupport::ConsoleCapture console;

    template <typename T>
    bool Await(const engine::Task<T>& task) {
        return PumpUntil([&] { return task.IsCompleted(); });
    }

    // The value of a task that must succeed.
    template <typename T>
    T Value(const engine::Task<T>& task) {
        EXPECT_TRUE(Await(task));
        EXPECT_TRUE(task.IsCompletedSuccessfully()) << Failure(task).value_or("");
        return task.IsCompletedSuccessfully() ? task.Result() : T{};
    }
    void Done(const engine::Task<void>& task) {
        EXPECT_TRUE(Await(task));
        EXPECT_TRUE(task.IsCompletedSuccessfully()) << Failure(task).value_or("");
    }

    // The TeamOperationException a task failed with; nullopt when it did not fail so.
    template <typename T>
    static std::optional<QuorvaneSocial::Core::TeamOperationException> TeamFailure(const engine::Task<T>& task) {
        if (!task.IsFaulted()) return std::nullopt;
        try {
            std::rethrow_exception(task.Exception());
        } catch (const QuorvaneSocial::Core::TeamOperationException& e) {
            return e;
        } catch (...) {
            return std::nullopt;
        }
    }
    // What any failure of the task said.
    template <typename T>
    static std::optional<std::string> Failure(const engine::Task<T>& task) {
        if (!task.IsFaulted()) return std::nullopt;
        try {
            std::rethrow_exception(task.Exception());
        } catch (const std::exception& e) {
            return std::string(e.what());
        } catch (...) {
            return std::string("(not an exception)");
        }
    }
};

}  // namespace socialtest
