/*
 * Plays an app restart: closes the preference store, resets two ad singletons, then reopens the
 * same file.
 */
#include "AdsTestSupport.h"

#include "QuorvaneAds/Mediation/Utils/RevenueForwardingUtils.h"
#include "QuorvaneAds/Utils/LtvManager.h"

namespace adstest {

void StoreOnFile::Restart() {
    engine::PlayerPrefs::Close();
    LtvManager::ResetForTests();
    RevenueForwardingUtils::ResetForTests();
    engine::PlayerPrefs::Open(file);
}

}  // namespace adstest
