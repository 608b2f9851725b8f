#pragma once

// The ad format the publishing bridge is told about.
enum class QJAdFormat { Unknown = 0, Banner = 1, Interstitial = 2, Rewarded = 3 };
