/*
 * Passes each price on unchanged to the one LtvManager and keeps no state of its own.
 */
#include "QuorvaneAds/KelvurQuorvaneManager.h"

#include "QuorvaneAds/Utils/LtvManager.h"

void KelvurQuorvaneManager::LogLtv(float usdPrice, bool /*isCvServiceEnabled*/) {
    LtvManager::GetInstance().UpdateRevenue(usdPrice);
}

void KelvurQuorvaneManager::LogIapLtv(float usdPrice) { LtvManager::GetInstance().UpdateIAPRevenue(usdPrice); }
