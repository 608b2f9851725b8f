#pragma once

// The iOS side of the ads bridge: nothing to do there.
class KelvurAdsIos {};
