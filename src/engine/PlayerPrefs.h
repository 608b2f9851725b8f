#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace engine {

class Clock;

// The engine's stored preferences: int, float and text values by key. Values live in
// memory; the changes of a frame are committed to SQLite in one transaction when the
// frame ends (Application calls EndFrame), and Save(), Close() or quit commits at once.
// Until Open is called the store is memory-only, which is what most tests want.
// While a file is open a helper thread copies its WAL back into it, so close the store
// before fork().
//
// What a killed process leaves: the file always holds the values as they stood at the end
// of one frame, never part of a frame, and the frames after it are lost whole. Normally that
// frame is the last one that ended. A frame's commit may come later, with the next frames'
// changes in the same transaction: when the store is busy (another connection holds it), and
// when the commits come so fast that the helper thread cannot copy the WAL back, where the
// changes wait for its copy rather than stall the frame. The latter holds back at most
// kMaxHeldFrames frames in a row, so a kill then loses at most that many frames' changes;
// usually fewer, as frames stop waiting once kMaxHeldChanges keys wait (their one commit
// would outgrow a frame) unless the WAL has grown to twice its cap.
class PlayerPrefs {
public:
    // Frames in a row whose changes may wait for the helper thread's copy of the WAL.
    static constexpr int kMaxHeldFrames = 30;
    // Changed keys at which waiting frames commit all the same.
    static constexpr std::size_t kMaxHeldChanges = 400;

    // Opens (or creates) the store file and loads every value. A file that is not a
    // valid store is moved aside under a dated name, the error names both paths, and
    // the store starts empty. Returns false only when no file could be used at all,
    // in which case the store stays memory-only. Values set before Open are dropped:
    // the file is the truth. An open store is closed (and committed) first.
    static bool Open(const std::filesystem::path& file);
    // Commits pending changes and closes the file; the store becomes memory-only and empty.
    static void Close();
    static bool IsOpen();

    static int GetInt(const std::string& key, int defaultValue = 0);
    static float GetFloat(const std::string& key, float defaultValue = 0.0f);
    static std::string GetString(const std::string& key, const std::string& defaultValue = "");
    static void SetInt(const std::string& key, int value);
    static void SetFloat(const std::string& key, float value);
    static void SetString(const std::string& key, const std::string& value);
    static bool HasKey(const std::string& key);
    static void DeleteKey(const std::string& key);
    static void DeleteAll();
    // Commits pending changes now.
    static void Save();
    // Commits when something changed during the frame; called by Application once per frame.
    // The commit may wait for a later frame, as the class comment says; a frame whose commit
    // waits for the helper thread gives it up to a millisecond first.
    static void EndFrame();

    // Whether changes are waiting for a commit (after a failed or held-back commit they stay
    // waiting).
    static bool HasPendingChanges();
    // Transactions committed to the file since start-up, so a test can tell that an idle
    // frame wrote nothing.
    static std::uint64_t CommitCount();
    // The clock that dates a store moved aside; nullptr returns to the real clock.
    static void SetClock(const Clock* clock);
};

}  // namespace engine
