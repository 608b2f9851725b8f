#pragma once

#include "engine/PlayerPrefs.h"

// The stored values the game's scripts all read, with their defaults in one place.

// The player's balance.
inline float StoredBalance() { return engine::PlayerPrefs::GetFloat("money", 0); }
// The level number shown to the player and given to every game event; it only grows.
inline int ShownLevelNumber() { return engine::PlayerPrefs::GetInt("fakeLevelNumber", 1); }
// What one tap, one tick of the car and one automatic tap earn before any multiplier.
inline float StoredIncome() { return engine::PlayerPrefs::GetFloat("income", 12.5f); }
