/*
 * Drives the in-game settings popup through a simulated scene: each test opens it, clicks its
 * elements by name or flips a switch directly, then checks stored preferences, recorded callbacks,
 * console errors and what is visible. Stored preferences, remote config, the open response and the
 * core instance are state shared with the popup, so a test sets them before the step that reads
 * them. Closing or replacing a popup takes effect at once, while its objects last until a frame
 * has run, and several tests check both moments.
 */
#include "QuorvaneCore/Core/InGameSettingsPopup.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "NullAdapters.h"
#include "PlatformServicesTestSupport.h"
#include "QuorvaneCore/Core/Quorvane.h"
#include "QuorvaneCore/Core/QuorvanePopupManager.h"
#include "QuorvaneCore/Core/Utilities/MetaDataKeys.h"
#include "QuorvaneCore/Core/Utilities/RemoteConfig.h"
#include "engine/PlayerPrefs.h"
#include "engine/SceneManager.h"
#include "engine/UI.h"
#include "platform/AndroidObjectStandIn.h"
#include "support/TempDir.h"

using engine::LogType;
using engine::PlayerPrefs;
using Popup = InGameSettingsPopup;

namespace {

// Builds a config document whose keys and values are parallel arrays with one entry each, so key 0
// belongs to value 0. The value is passed as text, which is why flags are written "true" and not
// as a JSON boolean.
std::string ConfigJson(const char* key, const char* value) {
    return nlohmann::json{{"tag", "T"}, {"data", {{"keys", {key}}, {"values", {value}}}}}.dump();
}

// What the game hears from the popup.
struct Heard {
    std::vector<bool> vibration;
    std::vector<bool> sound;
    int chat = 0;
    int restore = 0;

    // The lambdas capture this, so the object must not move or die while a popup can still call
    // them.
    Popup::Callbacks All() {
        // Values are matched by position: vibration comes before sound. Both take a bool, so
        // swapping them would still compile and only the recorded lists would show it.
        return {[this](bool on) { vibration.push_back(on); }, [this](bool on) { sound.push_back(on); },
                [this] { ++chat; }, [this] { ++restore; }};
    }
};

struct PopupTest : ::testing::Test {
    coretest::SceneCoreFixture sdk;

    // Shows a popup and fetches it back through the popup manager, since Show reports only
    // success. It uses EXPECT because a fatal gtest assertion needs a void function. The result
    // may be null, so a caller that uses the pointer checks it first.
    Popup* Open(Popup::Callbacks callbacks) {
        EXPECT_TRUE(Popup::Show(std::move(callbacks)));
        engine::GameObject* root = QuorvanePopupManager::Current();
        return root != nullptr ? root->GetComponent<Popup>() : nullptr;
    }
    static bool Visible(const char* name) { return engine::UI::Find(name) != nullptr; }
    // The caption is a Text component on the same object as the toggle, so no child lookup is
    // needed.
    static std::string Label(engine::Toggle* toggle) {
        return toggle->gameObject()->GetComponent<engine::Text>()->text;
    }
};

}  // namespace

TEST_F(PopupTest, TheSwitchesShowTheStoredStates) {
    struct Case {
        // An empty optional leaves the key unset, which is a different case from a stored 0: unset
        // reads as on for both switches.
        std::optional<int> sound;
        std::optional<int> vibration;
        bool soundOn;
        bool vibrationOn;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, true, true},
        {0, 0, false, false},
        {1, 1, true, true},
        // Sound is on unless stored 0; vibration is on only when stored 1.
        {2, 2, true, false},
        {-1, -1, true, false},
    };
    for (const Case& c : cases) {
        // Clears what the previous row stored; otherwise a row with an empty optional would read
        // the older value.
        PlayerPrefs::DeleteAll();
        if (c.sound) PlayerPrefs::SetInt(MetaDataKeys::KeyInGameSoundEnabled, *c.sound);
        if (c.vibration) PlayerPrefs::SetInt(Quorvane::KeyInGameVibrationEnabled, *c.vibration);
        Popup* popup = Open({});
        ASSERT_NE(popup, nullptr);
        EXPECT_EQ(popup->SoundToggle()->isOn(), c.soundOn);
        EXPECT_EQ(popup->VibrationToggle()->isOn(), c.vibrationOn);
        EXPECT_EQ(Label(popup->SoundToggle()), c.soundOn ? "Sound: On" : "Sound: Off");
        EXPECT_EQ(Label(popup->VibrationToggle()), c.vibrationOn ? "Vibration: On" : "Vibration: Off");
        popup->Close();
        // One frame lets the closed popup's objects go before the next row opens another.
        sdk.app().RunFrames(1);
    }
    // One message for each of the five rows, so opening a popup initializes it exactly once.
    EXPECT_EQ(sdk.console.Count(LogType::Log, "<QUORVANE> Initializing in-game settings popup"), 5u);
}

TEST_F(PopupTest, TheSwitchesStoreTheNewStateAtOnceThenTellTheGame) {
    testsupport::TempDir dir("popup-prefs");
    // Opens a new, empty preferences file, so both switches start on and the first click on each
    // turns it off.
    ASSERT_TRUE(PlayerPrefs::Open(dir / "prefs.db"));
    Heard heard;
    Popup* popup = Open(heard.All());
    ASSERT_NE(popup, nullptr);
    // Each callback sees the new state already stored.
    std::vector<int> storedWhenHeard;
    popup->SoundToggle()->onValueChanged.AddListener(
        [&](bool) { storedWhenHeard.push_back(PlayerPrefs::GetInt(MetaDataKeys::KeyInGameSoundEnabled, -9)); });

    // Taken before the click, so the later comparison shows that the click itself caused a commit
    // without fixing how many it takes.
    const std::uint64_t commits = PlayerPrefs::CommitCount();
    ASSERT_TRUE(engine::UI::Click(Popup::SoundToggleName));
    EXPECT_EQ(PlayerPrefs::GetInt(MetaDataKeys::KeyInGameSoundEnabled, -1), 0);
    EXPECT_FALSE(Quorvane::IsInGameSoundEnabled());
    EXPECT_FALSE(PlayerPrefs::HasPendingChanges());
    EXPECT_GT(PlayerPrefs::CommitCount(), commits);
    EXPECT_EQ(Label(popup->SoundToggle()), "Sound: Off");

    ASSERT_TRUE(engine::UI::Click(Popup::VibrationToggleName));
    EXPECT_EQ(PlayerPrefs::GetInt(Quorvane::KeyInGameVibrationEnabled, -1), 0);
    EXPECT_FALSE(Quorvane::IsInGameVibrationEnabled());
    EXPECT_FALSE(PlayerPrefs::HasPendingChanges());
    EXPECT_EQ(Label(popup->VibrationToggle()), "Vibration: Off");

    ASSERT_TRUE(engine::UI::Click(Popup::SoundToggleName));
    ASSERT_TRUE(engine::UI::Click(Popup::VibrationToggleName));
    EXPECT_EQ(PlayerPrefs::GetInt(MetaDataKeys::KeyInGameSoundEnabled, -1), 1);
    EXPECT_EQ(PlayerPrefs::GetInt(Quorvane::KeyInGameVibrationEnabled, -1), 1);

    // Two clicks from the on state give off, then on, and each click is reported once.
    EXPECT_EQ(heard.sound, (std::vector<bool>{false, true}));
    EXPECT_EQ(heard.vibration, (std::vector<bool>{false, true}));
    EXPECT_EQ(storedWhenHeard, (std::vector<int>{0, 1}));
    // Closes the file before dir goes out of scope.
    PlayerPrefs::Close();
}

TEST_F(PopupTest, ButtonsAreShownByTheChatFlagTheHelpDeskFlagAndTheRestoreCallback) {
    struct Case {
        const char* chatConfig;          // nullptr: not configured
        std::optional<bool> helpDesk;    // nullopt: no open response
        bool restoreCallback;
        bool chat, support, restore;
    };
    const Case cases[] = {
        {nullptr, std::nullopt, false, false, false, false},
        {"false", false, false, false, false, false},
        {"true", std::nullopt, false, true, false, false},
        {nullptr, true, false, false, true, false},
        {nullptr, std::nullopt, true, false, false, true},
        {"True", true, true, true, true, true},
    };
    for (const Case& c : cases) {
        // Drops the flag from the previous row. Without this, the row after "true", which
        // configures nothing, would still show the chat button.
        RemoteConfig::ResetForTests();
        if (c.chatConfig != nullptr) RemoteConfig::GetInstance().Init(ConfigJson("quorvane_chat_enabled", c.chatConfig));
        sdk.core().openResponse = nullptr;
        if (c.helpDesk) {
            sdk.core().openResponse = std::make_shared<OpenResponse>();
            sdk.core().openResponse->internal_config->helpshift_enabled = *c.helpDesk;
        }
        Heard heard;
        Popup::Callbacks callbacks = heard.All();
        // An empty restore callback is what hides the restore button; the other three callbacks
        // stay set.
        if (!c.restoreCallback) callbacks.onRestorePurchasesRequested = nullptr;
        Popup* popup = Open(std::move(callbacks));
        ASSERT_NE(popup, nullptr);
        // Labels a failing row, for example "true/no response/-" for the third one.
        const std::string name = std::string(c.chatConfig ? c.chatConfig : "-") + "/" +
                                 (c.helpDesk ? (*c.helpDesk ? "desk" : "no desk") : "no response") + "/" +
                                 (c.restoreCallback ? "restore" : "-");
        EXPECT_EQ(Visible(Popup::ChatButtonName), c.chat) << name;
        EXPECT_EQ(Visible(Popup::SupportButtonName), c.support) << name;
        EXPECT_EQ(Visible(Popup::RestorePurchasesButtonName), c.restore) << name;
        for (const char* always : {Popup::CloseButtonName, Popup::SoundToggleName, Popup::VibrationToggleName,
                                   Popup::LegalTermsButtonName}) {
            EXPECT_TRUE(Visible(always)) << name << " " << always;
        }
        popup->Close();
        sdk.app().RunFrames(1);
    }
}

TEST_F(PopupTest, ChatAndRestoreCallTheirCallbacksAndAbsentCallbacksAreSkipped) {
    RemoteConfig::GetInstance().Init(ConfigJson("quorvane_chat_enabled", "true"));
    Heard heard;
    Open(heard.All());
    ASSERT_TRUE(engine::UI::Click(Popup::ChatButtonName));
    ASSERT_TRUE(engine::UI::Click(Popup::RestorePurchasesButtonName));
    // The second chat click succeeds only because neither chat nor restore closes the popup.
    ASSERT_TRUE(engine::UI::Click(Popup::ChatButtonName));
    EXPECT_EQ(heard.chat, 2);
    EXPECT_EQ(heard.restore, 1);

    // No callbacks at all: the switches still store, the chat button does nothing.
    Popup* bare = Open({});
    ASSERT_NE(bare, nullptr);
    // Leaves just the messages from the clicks below for the error check.
    sdk.console.Clear();
    ASSERT_TRUE(engine::UI::Click(Popup::SoundToggleName));
    ASSERT_TRUE(engine::UI::Click(Popup::VibrationToggleName));
    ASSERT_TRUE(engine::UI::Click(Popup::ChatButtonName));
    EXPECT_FALSE(Quorvane::IsInGameSoundEnabled());
    EXPECT_FALSE(Quorvane::IsInGameVibrationEnabled());
    EXPECT_TRUE(sdk.console.Texts(LogType::Error).empty());
    // Still 2 after a click on the new popup, so the replaced popup's callback is not reached.
    EXPECT_EQ(heard.chat, 2);
}

TEST_F(PopupTest, CloseHidesThePopupAtOnceAndALateSwitchChangeReachesNothing) {
    Heard heard;
    Popup* popup = Open(heard.All());
    ASSERT_NE(popup, nullptr);
    // Fetched before closing, because lookups by name no longer find the switch afterwards. The
    // pointer is good until the next frame runs.
    engine::Toggle* sound = popup->SoundToggle();
    ASSERT_TRUE(engine::UI::Click(Popup::CloseButtonName));
    EXPECT_FALSE(Visible(Popup::SoundToggleName));
    EXPECT_EQ(QuorvanePopupManager::Current(), nullptr);

    // The same frame: the objects still exist, but the popup is closed.
    sound->SetIsOn(false);
    EXPECT_TRUE(heard.sound.empty());
    // Nothing was stored either, so the unset key still reads as on.
    EXPECT_TRUE(Quorvane::IsInGameSoundEnabled());
    sdk.app().RunFrames(1);
    EXPECT_EQ(engine::SceneManager::Instance().FindObjectOfType<Popup>(true), nullptr);
}

TEST_F(PopupTest, OnePopupAtATimeAndTheBackdropTakesEveryPressOutsideThePanel) {
    Heard first;
    Popup* replaced = Open(first.All());
    ASSERT_NE(replaced, nullptr);
    engine::Toggle* oldSound = replaced->SoundToggle();
    Open({});
    // The replaced popup's switch is gone for good, even before its object is.
    oldSound->SetIsOn(false);
    EXPECT_TRUE(first.sound.empty());
    EXPECT_TRUE(Quorvane::IsInGameSoundEnabled());
    sdk.app().RunFrames(1);
    EXPECT_EQ(engine::SceneManager::Instance().FindObjectsOfType<Popup>(true).size(), 1u);
    // A point near the screen corner, outside the panel. The hit must be the popup's root object,
    // which shows that the press does not fall through to the game.
    engine::UIElement* hit = engine::UI::Raycast({10, 10});
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->gameObject(), QuorvanePopupManager::Current());
}

TEST_F(PopupTest, SupportOpensTheHelpDesksFaqWhenThereIsOne) {
    sdk.core().openResponse = std::make_shared<OpenResponse>();
    sdk.core().openResponse->internal_config->helpshift_enabled = true;
    Open({});
    ASSERT_TRUE(engine::UI::Click(Popup::SupportButtonName));
    EXPECT_EQ(sdk.console.Count(LogType::Error, "<QUORVANE> The FAQ view needs a help desk bridge"), 1u);

    auto helpDesk = std::make_shared<coretest::NullHelpShift>();
    // The bridge is set while the popup is already open, so the click has to look it up at that
    // moment and not when the popup was built.
    sdk.core().HelpShiftQuorvaneAdapter = helpDesk;
    ASSERT_TRUE(engine::UI::Click(Popup::SupportButtonName));
    EXPECT_EQ(helpDesk->faqShown, 1);
    EXPECT_TRUE(Visible(Popup::SoundToggleName));
}

TEST_F(PopupTest, LegalTermsClosesThePopupAndItsLinksOpenOnlyWebAddresses) {
    auto controller = std::make_shared<platform::AndroidObjectStandIn>("com.quorvane.sdk.QuorvaneController");
    QuorvaneAndroid::quorvaneController = controller;
    sdk.core().openResponse = std::make_shared<OpenResponse>();
    // A reference into the open response, valid only while that response is alive. Changes made
    // through it are seen the next time the view is shown.
    InternalConfig& config = *sdk.core().openResponse->internal_config;
    config.terms_of_service_text = "Terms";
    config.terms_of_service_url = "https://example.com/terms";
    // Not empty, so the button is still shown; the address is rejected when the button is clicked.
    config.privacy_policy_url = "javascript:alert(document.cookie)";

    Open({});
    ASSERT_TRUE(engine::UI::Click(Popup::LegalTermsButtonName));
    EXPECT_FALSE(Visible(Popup::SoundToggleName));
    ASSERT_TRUE(Visible(QuorvanePopupManager::TermsButtonName));
    ASSERT_TRUE(Visible(QuorvanePopupManager::PrivacyButtonName));
    // The terms label comes from the config, while the privacy text was not set and falls back to
    // "Privacy Policy".
    EXPECT_EQ(engine::UI::Find(QuorvanePopupManager::TermsButtonName)->GetComponent<engine::Text>()->text, "Terms");
    EXPECT_EQ(engine::UI::Find(QuorvanePopupManager::PrivacyButtonName)->GetComponent<engine::Text>()->text,
              "Privacy Policy");
    EXPECT_FALSE(Visible(QuorvanePopupManager::SettingsUnavailableName));

    ASSERT_TRUE(engine::UI::Click(QuorvanePopupManager::TermsButtonName));
    ASSERT_TRUE(engine::UI::Click(QuorvanePopupManager::PrivacyButtonName));
    // Two clicks but one recorded call: the refused address does not reach the controller and
    // leaves one error instead.
    EXPECT_EQ(controller->Calls(),
              (std::vector<platform::RecordedCall>{{"openURLInWebView", {"https://example.com/terms"}}}));
    EXPECT_EQ(sdk.console.Count(LogType::Error, "Refused to open an address that is not http or https"), 1u);

    ASSERT_TRUE(engine::UI::Click(QuorvanePopupManager::SettingsCloseButtonName));
    EXPECT_EQ(QuorvanePopupManager::Current(), nullptr);

    // A link without an address is left out.
    config.privacy_policy_url.clear();
    QuorvanePopupManager::ShowSettingsView();
    EXPECT_TRUE(Visible(QuorvanePopupManager::TermsButtonName));
    EXPECT_FALSE(Visible(QuorvanePopupManager::PrivacyButtonName));
    EXPECT_FALSE(Visible(QuorvanePopupManager::SettingsUnavailableName));

    // With no address at all (no open response yet) the view says so instead of standing empty.
    for (const bool withResponse : {true, false}) {
        config.terms_of_service_url.clear();
        if (!withResponse) sdk.core().openResponse = nullptr;
        QuorvanePopupManager::ShowSettingsView();
        EXPECT_FALSE(Visible(QuorvanePopupManager::TermsButtonName)) << withResponse;
        EXPECT_TRUE(Visible(QuorvanePopupManager::SettingsUnavailableName)) << withResponse;
        EXPECT_TRUE(Visible(QuorvanePopupManager::SettingsCloseButtonName)) << withResponse;
    }
}

TEST_F(PopupTest, WithoutTheCoreObjectThePopupCannotBeShown) {
    QuorvaneCore::Instance = nullptr;
    Quorvane::ShowInGameSettingsPopup([](bool) {}, [](bool) {});
    EXPECT_EQ(sdk.console.Texts(LogType::Error),
              std::vector<std::string>{"<QUORVANE> Failed to show in-game settings popup"});
    EXPECT_FALSE(Visible(Popup::SoundToggleName));
    EXPECT_EQ(QuorvanePopupManager::Current(), nullptr);
    // Put back so that the same call can succeed below, this time with null callbacks, which do
    // not prevent showing.
    QuorvaneCore::Instance = &sdk.core();

    Quorvane::ShowInGameSettingsPopup(nullptr, nullptr);
    EXPECT_TRUE(Visible(Popup::SoundToggleName));
}
