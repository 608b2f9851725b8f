#include "front/headless/BotPlayer.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "Scripts/CarLevelManager.h"
#include "Scripts/CarPositionerScript.h"
#include "Scripts/DockScript.h"
#include "Scripts/GameManager.h"
#include "Scripts/GameplayController.h"
#include "Scripts/IGameAds.h"
#include "Scripts/IncomeButton.h"
#include "Scripts/Question.h"
#include "Scripts/QuestionUpgrader.h"
#include "Scripts/AutoTapButton.h"
#include "Scripts/MoneyMultiplierRewarButton.h"
#include "Scripts/RewardedBoostButton.h"
#include "Scripts/StoredProgress.h"
#include "Scripts/Upgrader.h"
#include "Scripts/WheelScript.h"
#include "engine/Application.h"
#include "engine/Camera.h"
#include "engine/Collider.h"
#include "engine/Input.h"
#include "engine/Physics.h"
#include "engine/SceneManager.h"
#include "engine/UI.h"
#include "front/GameSession.h"
#include "platform/AdStandInView.h"

namespace front {

using engine::Button;
using engine::Camera;
using engine::GameObject;
using engine::SceneManager;
using engine::Vector2;
using engine::Vector3;
using Type = Upgrader::UpgraderType;

namespace {

// A finger crosses the screen in a fifth of a second and rests a moment on the target
// before it lets go, so the dragged item's triggers meet the target's.
constexpr int kDragFrames = 12;
constexpr int kHoldFrames = 3;
// Frames after a release in which the game settles (merges, fly-back start) before the
// player looks again.
constexpr int kSettleFrames = 2;
// The game's own tap test casts this far against the area where taps earn nothing.
constexpr float kTapRayLength = 100.0f;

std::optional<Vector2> ScreenOf(const Vector3& world) {
    Camera* camera = Camera::main();
    if (camera == nullptr) return std::nullopt;
    const Vector3 p = camera->WorldToScreenPoint(world);
    if (p.z <= 0) return std::nullopt;
    return Vector2{p.x, p.y};
}

// The object a press at p would reach: null when the UI takes it or nothing is hit.
GameObject* PickedAt(Vector2 p) {
    if (engine::UI::Raycast(p) != nullptr) return nullptr;
    Camera* camera = Camera::main();
    if (camera == nullptr) return nullptr;
    engine::RaycastHit hit;
    if (!engine::Physics::Raycast(camera->ScreenPointToRay(p), hit, camera->farClipPlane())) return nullptr;
    return hit.gameObject;
}

Vector3 ColliderCenter(const GameObject& go) {
    if (auto* collider = go.GetComponent<engine::Collider>()) return collider->bounds().center;
    return go.transform()->position();
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

int PartLevel(const CarLevelManager& car, Type t) {
    switch (t) {
        case Type::wheel: return car.wheelLevel;
        case Type::nitro: return car.nitroLevel;
        case Type::engine: return car.engineLevel;
        case Type::roller: return car.rollerLevel;
        case Type::digger: return car.diggerLevel;
        case Type::chain: return car.chainLevel;
        case Type::none:
        case Type::gun: break;
    }
    return 0;
}

// The highest level the car can show for a part, or -1 when it takes none of it.
// Nitro, roller and digger levels index their model lists directly (an empty roller or
// digger list makes the car ignore the part altogether); wheels and chains show a model
// on every wheel; engine models count only when the car switches them.
int ModelLimit(const CarLevelManager& car, Type t) {
    const int top = Upgrader::MaxLevel(t);
    auto listLimit = [top](std::size_t count) { return std::min(top, static_cast<int>(count) - 1); };
    auto wheelsLimit = [&](ModelList WheelScript::*list) {
        int limit = top;
        for (const auto& wheel : car.wheels) {
            if (wheel && !((*wheel).*list).empty()) limit = std::min(limit, static_cast<int>(((*wheel).*list).size()) - 1);
        }
        return limit;
    };
    switch (t) {
        case Type::nitro: return listLimit(car.nitros.size());
        case Type::roller: return listLimit(car.rollers.size());
        case Type::digger: return listLimit(car.diggers2.size());
        case Type::engine: return car.engineVisualize ? listLimit(car.engineVisuals.size()) : top;
        case Type::wheel: return wheelsLimit(&WheelScript::wheels);
        case Type::chain: return wheelsLimit(&WheelScript::chains);
        case Type::none:
        case Type::gun: break;
    }
    return -1;
}

// Resting in its dock, started, and not on its way anywhere.
bool Ready(const Upgrader& item) {
    const GameObject* go = item.gameObject();
    return go != nullptr && go->activeInHierarchy() && !go->IsPendingDestroy() && item.controller &&
           item.targetDock && item.upgraderType != Type::none && item.moveState == Upgrader::MoveState::idle &&
           !item.IsFlyingBack();
}

std::vector<Upgrader*> ReadyItems() {
    std::vector<Upgrader*> out;
    for (Upgrader* item : SceneManager::Instance().FindObjectsOfType<Upgrader>()) {
        if (Ready(*item)) out.push_back(item);
    }
    return out;
}

bool Twins(const Upgrader& a, const Upgrader& b) {
    return &a != &b && a.upgraderType == b.upgraderType && a.level == b.level &&
           a.level <= Upgrader::MergeLimit(a.upgraderType);
}

// A control of a popup: a button named or labelled with one of the words.
template <std::size_t N>
Button* ButtonIn(const GameObject& popup, const std::array<const char*, N>& words) {
    for (Button* button : popup.GetComponentsInChildren<Button>()) {
        std::string text = Lower(button->gameObject()->name());
        if (engine::Text* label = button->label()) text += " " + Lower(label->text);
        for (const char* word : words) {
            if (text.find(word) != std::string::npos) return button;
        }
    }
    return nullptr;
}

Button* DeclineButtonIn(const GameObject& popup) {
    static constexpr std::array<const char*, 6> kWords = {"no thanks", "nothanks", "close", "decline", "skip", "later"};
    return ButtonIn(popup, kWords);
}

Button* WatchButtonIn(const GameObject& popup) {
    static constexpr std::array<const char*, 1> kWords = {"watch"};
    return ButtonIn(popup, kWords);
}

// A child of the ad network's panel by name.
template <typename T>
T* PanelPart(const GameObject& panel, const char* name) {
    engine::Transform* child = panel.transform()->Find(name);
    return child != nullptr ? child->gameObject()->GetComponent<T>() : nullptr;
}

bool AnyDockFree(const GameplayController& controller) {
    return std::any_of(controller.docks.begin(), controller.docks.end(),
                       [](const engine::Ref<DockScript>& dock) { return dock && dock->isEmpty; });
}

}  // namespace

BotPlayer::BotPlayer(GameSession& session, std::ostream* trace) : session_(session), trace_(trace) {
    start_ = levelStart_ = Now();
    level_ = ShownLevelNumber();
    sceneToken_ = SceneManager::Instance().sceneLoaded.Add([this](const std::string&, int) {
        sceneLoaded_ = true;
        sceneLoadTime_ = Now();
    });
}

BotPlayer::~BotPlayer() { SceneManager::Instance().sceneLoaded.Remove(sceneToken_); }

double BotPlayer::Now() const { return session_.app().unscaledTime(); }

double BotPlayer::secondsInLevel() const { return Now() - levelStart_; }

void BotPlayer::Trace(const std::string& what) const {
    if (trace_ != nullptr) *trace_ << fmt::format("[{:9.3f}] bot {}\n", Now() - start_, what);
}

void BotPlayer::Observe() {
    // Completions first: the scene of the next level loads only after the level number
    // was counted up, and the time belongs to the level that just ended.
    const int stored = ShownLevelNumber();
    if (stored > level_) {
        const double seconds = Now() - levelStart_;
        const int finished = level_;
        level_ = stored;
        completed_ = true;
        Trace(fmt::format("completed level {}", finished));
        if (onLevelCompleted) onLevelCompleted(finished, seconds);
    } else if (stored < level_) {
        level_ = stored;  // the store was wiped (a restart)
    }
    if (sceneLoaded_) {
        sceneLoaded_ = false;
        levelStart_ = sceneLoadTime_;
        completed_ = false;
        trackPoint_.reset();
    }
}

void BotPlayer::Step() {
    Observe();
    if (gesture_ && Continue()) return;
    if (CloseAdPanel()) return;
    if (adAskedAt_) {
        if (Now() - *adAskedAt_ < kAdShowWait) return;
        // The ad never came: the offer is answered again, this time without one.
        Trace("sees no ad come");
        adAskedAt_.reset();
        adMissedAt_ = Now();
    }
    if (completed_) {
        if (!TakeEndLevelOffer()) TapNextButton();
        return;
    }
    if (AnswerPopup()) return;

    auto& scenes = SceneManager::Instance();
    CarLevelManager* car = scenes.FindObjectOfType<CarLevelManager>();
    GameplayController* controller = scenes.FindObjectOfType<GameplayController>();
    if (car == nullptr || controller == nullptr) return;  // not a level scene

    if (TryBoost(*car)) return;
    if (Now() - lastTap_ >= kTapInterval - 1e-6 && !HoldBeforeFinish(*car, *controller) && TapTrack(*car)) return;
    // One finger, one item: nothing new is picked up while anything is held.
    if (controller->draggingObj) return;
    if (TryDrop(*car, *controller)) return;
    if (TryMerge()) return;
    if (TryBuyIncome(*controller)) return;
    if (TryBuyItem(*controller)) return;
    TryBuyItemWithAd(*car, *controller);
}

bool BotPlayer::Continue() {
    Gesture& g = *gesture_;
    const int f = g.frame++;
    if (g.kind == Gesture::Kind::Tap) {
        // The press shows in the next frame and the release in the one after.
        if (f == 0) engine::Input::Tap(g.from);
        if (f <= 1) return true;
        gesture_.reset();
        return false;
    }
    const int release = 1 + kDragFrames + kHoldFrames;
    if (f == 0) {
        engine::Input::Press(g.from);
        return true;
    }
    if (f < release) {
        const std::optional<Vector2> to = g.target ? g.target() : std::nullopt;
        if (!to) {
            // The target went away: let go where the finger is.
            engine::Input::Release();
            g.frame = release + 1;
            return true;
        }
        const float t = std::min(1.0f, static_cast<float>(f) / kDragFrames);
        engine::Input::Move(g.from + (*to - g.from) * t);
        return true;
    }
    if (f == release) {
        engine::Input::Release();
        return true;
    }
    if (f <= release + kSettleFrames) return true;
    gesture_.reset();
    return false;
}

bool BotPlayer::TapButton(Button* button, const char* what) {
    if (button == nullptr || !button->IsInteractable() || !button->IsVisible()) return false;
    const Vector2 p = button->screenRect().center();
    // Only what a finger would reach: a popup over the button takes the press.
    if (engine::UI::SelectableFor(engine::UI::Raycast(p)) != button) return false;
    gesture_ = Gesture{Gesture::Kind::Tap, p, {}};
    Trace(fmt::format("taps {} ({:.0f}, {:.0f})", what, p.x, p.y));
    return true;
}

bool BotPlayer::CloseAdPanel() {
    using View = platform::AdStandInView;
    GameObject* panel = SceneManager::Instance().Find(View::PanelName);
    if (panel == nullptr) return false;
    if (adAskedAt_) {
        adAskedAt_.reset();
        adMissedAt_ = -1e9;
    }
    // The close button says "Close" once the countdown is over: before that a rewarded
    // ad offers to skip it, and an interstitial's button does nothing.
    Button* close = PanelPart<Button>(*panel, View::CloseButtonName);
    const engine::Text* label = close != nullptr ? close->label() : nullptr;
    if (label == nullptr || label->text != "Close") return true;
    const engine::Text* title = PanelPart<engine::Text>(*panel, View::TitleName);
    const bool rewarded = title != nullptr && title->text == "Rewarded";
    if (!TapButton(close, rewarded ? "close on the rewarded ad" : "close on the interstitial")) return true;
    ++(rewarded ? stats_.adsWatched : stats_.interstitialsClosed);
    return true;
}

bool BotPlayer::WantsRewardedAd() const {
    return Now() - adMissedAt_ >= kAdRetryAfter && GameAds::Get()->IsRewardedVideoAvailable();
}

bool BotPlayer::WatchAd(Button* watch, const std::string& what) {
    if (!TapButton(watch, what.c_str())) return false;
    adAskedAt_ = Now();
    return true;
}

bool BotPlayer::TakeEndLevelOffer() {
    auto* manager = SceneManager::Instance().FindObjectOfType<GameManager>();
    if (manager == nullptr || !manager->multiplierButton || !manager->multiplierButton->activeInHierarchy()) return false;
    if (!WantsRewardedAd()) return false;
    return WatchAd(manager->multiplierButton->GetComponent<Button>(), "the end-level multiplier");
}

bool BotPlayer::TapNextButton() {
    auto* manager = SceneManager::Instance().FindObjectOfType<GameManager>();
    if (manager == nullptr || !manager->nextButton || !manager->nextButton->activeInHierarchy()) return false;
    if (!TapButton(manager->nextButton->GetComponent<Button>(), "the next button")) return false;
    ++stats_.nextTaps;
    return true;
}

bool BotPlayer::AnswerPopup() {
    std::vector<GameObject*> popups;
    auto& scenes = SceneManager::Instance();
    for (Question* question : scenes.FindObjectsOfType<Question>()) {
        if (question->canvas && question->canvas->activeInHierarchy()) popups.push_back(question->canvas.get());
    }
    if (auto* manager = scenes.FindObjectOfType<GameManager>()) {
        if (manager->upgradermultiplierOffer && manager->upgradermultiplierOffer->activeInHierarchy()) {
            popups.push_back(manager->upgradermultiplierOffer.get());
        }
    }
    for (GameObject* popup : popups) {
        Button* watch = WatchButtonIn(*popup);
        if (watch != nullptr && watch->gameObject()->activeInHierarchy()) {
            const auto* offer = popup->GetComponent<QuestionUpgrader>();
            const std::string what =
                "watch on " + popup->name() + (offer != nullptr ? " (" + offer->upgraderType + " upgrade)" : "");
            if (WantsRewardedAd() && !SparesTheNitro(offer) && WatchAd(watch, what)) return true;
            // The ad may still be loading: the player looks at the offer a moment first.
            if (offer_.get() != popup) {
                offer_ = engine::Ref<GameObject>(popup);
                offerSince_ = Now();
            }
            if (Now() - offerSince_ < kOfferWait) return true;
        }
        if (TapButton(DeclineButtonIn(*popup), ("no thanks on " + popup->name()).c_str())) {
            ++stats_.popupsDeclined;
            return true;
        }
    }
    return false;
}

bool BotPlayer::IsOpenTrack(Vector2 p, const CarLevelManager& car) const {
    if (engine::UI::Raycast(p) != nullptr) return false;
    Camera* camera = Camera::main();
    if (camera == nullptr) return false;
    const engine::Ray ray = camera->ScreenPointToRay(p);
    engine::LayerMask noEarnings = car.clickerArea;
    if (car.carPositionerScript) noEarnings |= car.carPositionerScript->clickerArea;
    engine::RaycastHit hit;
    if (noEarnings != 0 && engine::Physics::Raycast(ray, hit, kTapRayLength, noEarnings)) return false;
    // A press on a merge item would pick it up instead.
    if (engine::Physics::Raycast(ray, hit, camera->farClipPlane()) && hit.gameObject != nullptr &&
        hit.gameObject->GetComponentInParent<Upgrader>() != nullptr) {
        return false;
    }
    return true;
}

std::optional<Vector2> BotPlayer::OpenTrackPoint(const CarLevelManager& car) {
    if (trackPoint_ && IsOpenTrack(*trackPoint_, car)) return trackPoint_;
    Camera* camera = Camera::main();
    if (camera == nullptr) return std::nullopt;
    const float w = static_cast<float>(camera->pixelWidth());
    const float h = static_cast<float>(camera->pixelHeight());
    // The middle of the screen above the merge area first, where a thumb would go.
    static constexpr std::array<float, 5> kXs = {0.5f, 0.35f, 0.65f, 0.2f, 0.8f};
    static constexpr std::array<float, 9> kYs = {0.68f, 0.62f, 0.74f, 0.56f, 0.8f, 0.5f, 0.86f, 0.44f, 0.38f};
    for (float fy : kYs) {
        for (float fx : kXs) {
            const Vector2 p{w * fx, h * fy};
            if (IsOpenTrack(p, car)) {
                trackPoint_ = p;
                return p;
            }
        }
    }
    return std::nullopt;
}

bool BotPlayer::HoldBeforeFinish(const CarLevelManager& car, const GameplayController& controller) const {
    // The finish takes the nitro back to 0 and an idle car earns nothing, so a level
    // ended with no nitro item in the docks and too little money for an item is a dead
    // end without ads. A player who sees the finish in reach waits (the tick still
    // pays) until a nitro item stands ready, as long as a dock is free to buy one.
    if (!ReachesFinish(car) || NitroItemsInDocks() > 0) return false;
    return AnyDockFree(controller);
}

bool BotPlayer::ReachesFinish(const CarLevelManager& car) {
    const GameObject* finish = SceneManager::Instance().FindWithTag("Finish");
    if (finish == nullptr) return false;
    // Where the window ends by the car's level alone: a barrier that holds it now may
    // fall to the digger in the middle of a run. Both ends are measured along the
    // track, whose children they are.
    const float steps = static_cast<float>(car.carLevel) * 5.0f - 5.0f;
    const float farEnd = car.minPosfirstPos.z + car.positionerZMultiplier * steps + 5.0f;
    return farEnd + kFinishReachMargin >= finish->transform()->localPosition().z;
}

int BotPlayer::NitroItemsInDocks() {
    int count = 0;
    for (Upgrader* item : SceneManager::Instance().FindObjectsOfType<Upgrader>()) {
        const GameObject* go = item->gameObject();
        // A merged item is hidden at once but lingers until the end of the frame.
        if (item->upgraderType == Type::nitro && item->targetDock && go->activeInHierarchy() &&
            !go->IsPendingDestroy()) {
            ++count;
        }
    }
    return count;
}

bool BotPlayer::TapTrack(const CarLevelManager& car) {
    const std::optional<Vector2> p = OpenTrackPoint(car);
    if (!p) return false;
    gesture_ = Gesture{Gesture::Kind::Tap, *p, {}};
    lastTap_ = Now();
    ++stats_.taps;
    return true;
}

void BotPlayer::StartDrag(Upgrader& item, std::function<std::optional<Vector2>(Vector2 grabOffset)> target,
                          const std::string& what) {
    // Held where a finger would reach the item: its foot, else the middle of its box.
    const std::optional<Vector2> foot = ScreenOf(item.transform()->position());
    if (!foot) return;
    std::optional<Vector2> grab;
    for (const Vector3& world : {item.transform()->position(), ColliderCenter(*item.gameObject())}) {
        const std::optional<Vector2> p = ScreenOf(world);
        if (!p) continue;
        GameObject* picked = PickedAt(*p);
        if (picked != nullptr && picked->GetComponentInParent<Upgrader>() == &item) {
            grab = p;
            break;
        }
    }
    if (!grab) return;
    // The item keeps its offset from the finger, so the finger aims that far off.
    const Vector2 offset = *grab - *foot;
    gesture_ = Gesture{Gesture::Kind::Drag, *grab, [target = std::move(target), offset] { return target(offset); }};
    Trace(what);
}

bool BotPlayer::TryDrop(CarLevelManager& car, const GameplayController& controller) {
    const std::vector<Upgrader*> items = ReadyItems();
    // The finish takes the car's nitro back to 0, and an idle car earns nothing: once the
    // car runs, one nitro item stays in the docks to set it off in the next level.
    const int nitroItems = NitroItemsInDocks();
    const bool keepNitro = car.nitroLevel > 0 && nitroItems < 2;
    // Every barrier holds the window with a shop that sells only its part, and the last
    // one opens the way to the finish: the spare nitro must be bought while the shop
    // still sells any part, so the car waits where it is until one stands ready.
    if (car.nitroLevel > 0 && nitroItems == 0 && !controller.onlySpawnDigger && !controller.onlySpawnChain &&
        AnyDockFree(controller)) {
        return false;
    }
    // A part raised beyond what reaches the finish costs items the next level needs,
    // unless the docks are full and a barrier part must still be bought.
    const bool reaches = ReachesFinish(car) && AnyDockFree(controller);
    // While a barrier holds the window a higher part moves nothing: the item waits, and
    // the dock it keeps is no loss while another is free.
    const bool held = (controller.onlySpawnDigger || controller.onlySpawnChain) && AnyDockFree(controller);
    // An idle car with every dock taken and no nitro among the items never starts unless
    // a dock is freed for one: then any part it takes goes on the car.
    const bool stuck = car.nitroLevel == 0 && nitroItems == 0 && !AnyDockFree(controller);
    Upgrader* best = nullptr;
    for (Upgrader* item : items) {
        const Type type = item->upgraderType;
        if (type == Type::nitro && keepNitro) continue;
        const bool mainPart = type != Type::digger && type != Type::chain;
        const bool starts = type == Type::nitro && car.nitroLevel == 0;
        if (mainPart && (reaches || held) && !starts) continue;
        // An idle car earns nothing: any other part first could bring the window to a
        // barrier, whose shop then sells no nitro.
        if (car.nitroLevel == 0 && !starts && !stuck) continue;
        const int limit = ModelLimit(car, type);
        if (item->level <= PartLevel(car, type) || item->level > limit) continue;
        // With its twin it makes a higher item that still raises the part: merge first.
        const bool betterMerged = item->level + 1 <= limit &&
                                  std::any_of(items.begin(), items.end(), [&](Upgrader* o) { return Twins(*item, *o); });
        if (betterMerged) continue;
        if (best == nullptr || item->level > best->level) best = item;
    }
    if (best == nullptr) return false;
    const engine::Ref<CarLevelManager> target(&car);
    const std::string what = fmt::format("drops {} {} on the car (part at {})", Upgrader::TypeName(best->upgraderType),
                                         best->level, PartLevel(car, best->upgraderType));
    StartDrag(*best,
              [target](Vector2 offset) -> std::optional<Vector2> {
                  if (!target || !target->gameObject()->activeInHierarchy()) return std::nullopt;
                  const std::optional<Vector2> p = ScreenOf(ColliderCenter(*target->gameObject()));
                  if (!p) return std::nullopt;
                  return *p + offset;
              },
              what);
    if (!gesture_) return false;
    ++stats_.drops;
    return true;
}

bool BotPlayer::TryMerge() {
    const std::vector<Upgrader*> items = ReadyItems();
    Upgrader* mover = nullptr;
    Upgrader* partner = nullptr;
    for (std::size_t i = 0; i < items.size(); ++i) {
        for (std::size_t j = i + 1; j < items.size(); ++j) {
            if (!Twins(*items[i], *items[j])) continue;
            if (partner == nullptr || items[i]->level < partner->level) {
                mover = items[j];
                partner = items[i];
            }
        }
    }
    if (partner == nullptr) return false;
    const engine::Ref<Upgrader> target(partner);
    const std::string what =
        fmt::format("merges two {} {}", Upgrader::TypeName(partner->upgraderType), partner->level);
    StartDrag(*mover,
              [target](Vector2 offset) -> std::optional<Vector2> {
                  if (!target || !target->gameObject()->activeInHierarchy()) return std::nullopt;
                  const std::optional<Vector2> p = ScreenOf(target->transform()->position());
                  if (!p) return std::nullopt;
                  return *p + offset;
              },
              what);
    if (!gesture_) return false;
    ++stats_.merges;
    return true;
}

bool BotPlayer::TryBuyIncome(GameplayController& controller) {
    IncomeButton* income = controller.incomebtn.get();
    if (income == nullptr || !(income->cost < controller.spawnCost)) return false;
    if (!TapButton(income->GetComponent<Button>(), fmt::format("income ({:.0f} $)", income->cost).c_str())) return false;
    ++stats_.incomePurchases;
    return true;
}

bool BotPlayer::TryBuyItem(GameplayController& controller) {
    if (!controller.spawnerButton || !controller.spawnerButton->gameObject()->activeInHierarchy()) return false;
    if (!TapButton(controller.spawnerButton.get(), fmt::format("buy ({:.0f} $)", controller.spawnCost).c_str())) {
        return false;
    }
    ++stats_.purchases;
    return true;
}

bool BotPlayer::SparesTheNitro(const QuestionUpgrader* offer) {
    // A nitro at its top level is no longer sold, and the finish takes the car's nitro
    // back to 0: raised to the top with no nitro item standing by, the next level would
    // start with none to buy.
    if (offer == nullptr || offer->upgraderType != "nitro") return false;
    const CarLevelManager* car = SceneManager::Instance().FindObjectOfType<CarLevelManager>();
    return car != nullptr && car->nitroLevel + 1 >= Upgrader::MaxLevel(Type::nitro) && NitroItemsInDocks() == 0;
}

bool BotPlayer::TryBoost(const CarLevelManager& car) {
    // A car not yet set off neither moves nor earns its tick: a boost would be an ad for
    // nothing (and money from automatic taps would only fill the docks with parts the
    // idle car does not take).
    if (!car.carPositionerScript || car.carPositionerScript->carMoveState == CarPositionerScript::CarMoveState::idle) {
        return false;
    }
    if (!WantsRewardedAd() || (ReachesFinish(car) && NitroItemsInDocks() > 0)) return false;
    for (RewardedBoostButton* boost : SceneManager::Instance().FindObjectsOfType<RewardedBoostButton>()) {
        // A boost of no length, one that never taps or one that multiplies by 1 or less
        // gives nothing for its ad.
        if (!(boost->duration > 0)) continue;
        if (auto* tapper = dynamic_cast<AutoTapButton*>(boost); tapper != nullptr && !(tapper->rate > 0)) continue;
        if (auto* multiplier = dynamic_cast<MoneyMultiplierRewarButton*>(boost);
            multiplier != nullptr && !(multiplier->incomeMultiplier > 1)) {
            continue;
        }
        if (WatchAd(boost->GetComponent<Button>(), "the boost " + boost->name())) {
            ++stats_.boostsTaken;
            return true;
        }
    }
    return false;
}

bool BotPlayer::TryBuyItemWithAd(const CarLevelManager& car, GameplayController& controller) {
    // The game offers the ad in place of the buy button when the item cannot be paid.
    Button* withAd = controller.spawnerButtonWithAdd.get();
    if (withAd == nullptr || !withAd->gameObject()->activeInHierarchy() || !WantsRewardedAd()) return false;
    // With the finish in reach and the next level's nitro standing ready, the ad is worth
    // more as the end-level multiplier, which the finish offers only while one is loaded.
    if (ReachesFinish(car) && NitroItemsInDocks() > 0) return false;
    return WatchAd(withAd, "buy with an ad");
}

}  // namespace front
