/*
 * Sells income upgrades whose state lives in the stored preferences; cost is only a cached copy of
 * the price worked out from them. CheckUpgradable refreshes the label and the button, and
 * SetIncome makes the purchase and then refreshes both. Start must run before a purchase, since it
 * finds the car level manager and loads the two rates.
 */
#include "Scripts/IncomeButton.h"

#include "QuorvaneCore/Core/Quorvane.h"
#include "QuorvaneCore/Core/Utilities/RemoteConfig.h"
#include "Scripts/Audio/AudioManager.h"
#include "Scripts/CarLevelManager.h"
#include "Scripts/Money.h"
#include "Scripts/StoredProgress.h"
#include "engine/PlayerPrefs.h"
#include "engine/SceneFields.h"
#include "engine/SceneManager.h"

using engine::PlayerPrefs;

namespace {
constexpr float kDefaultAcceleration = 9.5f;
constexpr float kDefaultSlowdown = 0.05f;

// With nothing stored, the first price is 12.5 * 2.4 = 30. Buying at the default rates gives
// income 42.5, step 28.5 and factor 11.9, so the next price is 505.75.
float Income() { return PlayerPrefs::GetFloat("income", 12.5f); }
float PriceFactor() { return PlayerPrefs::GetFloat("incomeMultipler", 2.4f); }
float IncomeStep() { return PlayerPrefs::GetFloat("incomeMultipler2", 30.0f); }
}  // namespace

void IncomeButton::Start() {
    clm = engine::SceneManager::Instance().FindObjectOfType<CarLevelManager>();
    auto& remote = RemoteConfig::GetInstance();
    incomeButtonCostAcceleration = remote.GetFloat("income_button_cost_acceleration", 0);
    // Zero counts as not configured, so a remote 0 gives the default rate and cannot switch the
    // growth off.
    if (incomeButtonCostAcceleration == 0) incomeButtonCostAcceleration = kDefaultAcceleration;
    incomeIncreaseSlowdown = remote.GetFloat("income_increase_slowdown", 0);
    if (incomeIncreaseSlowdown == 0) incomeIncreaseSlowdown = kDefaultSlowdown;
}

void IncomeButton::CheckUpgradable() {
    cost = Income() * PriceFactor();
    if (costText) costText->text = FormatMoney(cost);
    if (auto* button = GetComponent<engine::Button>()) button->interactable = StoredBalance() >= cost;
}

void IncomeButton::SetIncome() {
    // The price is what the stored income makes it, even before the label was refreshed.
    cost = Income() * PriceFactor();
    if (StoredBalance() >= cost && clm) {
        if (AudioManager::Instance != nullptr) AudioManager::Instance->PlayButtonClicked();
        clm->SetMoney(-cost);
        const int level = ShownLevelNumber();
        Quorvane::Transaction("money", level, TruncateToInt64(-cost), TruncateToInt64(StoredBalance()), "upgrade_income");
        PlayerPrefs::SetFloat("total_spend",
                              static_cast<float>(static_cast<double>(PlayerPrefs::GetFloat("total_spend", 0)) + cost));
        // Read before the shrunken step is stored, so this purchase adds the full step and only
        // the next one adds less.
        const float step = IncomeStep();
        const float income = Income() + step;
        PlayerPrefs::SetFloat("income", income);
        PlayerPrefs::SetFloat("incomeMultipler2", step - step * incomeIncreaseSlowdown);
        PlayerPrefs::SetFloat("incomeMultipler", PriceFactor() + incomeButtonCostAcceleration);
        Quorvane::Event("upgrade", level, Params::New().Set("income", static_cast<double>(income)));
    }
    CheckUpgradable();
}

void IncomeButton::Deserialize(engine::SceneFields& f) {
    f.Read("costText", costText);
    f.Read("cost", cost);
}
