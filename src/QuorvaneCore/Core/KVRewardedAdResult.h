#pragma once

// How a rewarded show ended for the game.
enum class KVRewardedAdResult : int {
    Failed = 0,
    Skipped = 1,
    Finished = 2,
};
