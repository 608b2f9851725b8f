/*
 * Turns part levels into visible models, stored values and a run window on the track, and keeps
 * the money balance. Start restores the stored levels through the same setters that later
 * level-ups use; each setter that applies its level ends up in SetMinMax, which places the window
 * from the levels' sum and shortens it at barriers the car cannot pass yet. Income from taps and
 * from the timer meets in SetMoney, which stores the balance and lets the controller recheck what
 * can be bought. Reaching the finish resets the stored levels that do not carry over.
 */
#include "Scripts/CarLevelManager.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "Scripts/CarPositionerScript.h"
#include "Scripts/GameManager.h"
#include "Scripts/GameplayController.h"
#include "Scripts/Money.h"
#include "Scripts/MoneyVisual.h"
#include "Scripts/NitroController.h"
#include "Scripts/ObstacleController.h"
#include "Scripts/Question.h"
#include "Scripts/UpgradeVisualizer.h"
#include "Scripts/Upgrader.h"
#include "Scripts/WheelScript.h"
#include "engine/Animator.h"
#include "engine/Camera.h"
#include "engine/Collider.h"
#include "engine/Console.h"
#include "engine/EventSystem.h"
#include "engine/Input.h"
#include "engine/Physics.h"
#include "engine/PlayerPrefs.h"
#include "engine/Random.h"
#include "engine/SceneFields.h"
#include "engine/SceneManager.h"

using engine::PlayerPrefs;
using engine::SceneManager;
using engine::Transform;
using engine::Vector3;

namespace {
// The reachable levels: 0 to 4 for the main parts, 0 to 2 for digger and chain.
constexpr int kMainPartModels = 5;
constexpr int kBarrierPartModels = 3;
constexpr float kTapRayLength = 100.0f;
constexpr double kMoneyTickSeconds = 1.0;
constexpr float kDefaultIncome = 12.5f;
}  // namespace

// Stored levels hang on the object's name: after a rename they are no longer found and Start falls
// back to its defaults.
std::string CarLevelManager::Key(const char* suffix) const { return name() + suffix; }

void CarLevelManager::SetLabel(const engine::Ref<engine::Text>& label, int l) const {
    if (label) label->text = "lv." + std::to_string(l);
}

void CarLevelManager::Start() {
    if (positionerZMultiplier == 0) positionerZMultiplier = 1;
    auto& scenes = SceneManager::Instance();
    // These lookups replace whatever references the scene data gave for the same fields, and they
    // must come before the setters below, which use them.
    visualiser = scenes.FindObjectOfType<UpgradeVisualizer>();
    gM = scenes.FindObjectOfType<GameManager>();
    carPositionerScript = scenes.FindObjectOfType<CarPositionerScript>();
    controller = scenes.FindObjectOfType<GameplayController>();

    moneyMulitplier = 1;
    CreateMoneyVisualPool();
    // Adding 0 earns nothing, but it cuts the stored balance to whole units, fills in the label
    // and has the controller check its items.
    SetMoney(0);
    Invoke([this] { GetMoneyTimer(); }, kMoneyTickSeconds);

    // Must be taken before the first setter runs: SetMinMax moves minPos, and a later reading
    // would already include that shift.
    if (minPos) minPosfirstPos = minPos->transform()->localPosition();
    // The stored levels are put back here; none of them is a level-up, so the popup
    // stays quiet however many setters report to it (rollers add a fourth).
    const engine::Ref<UpgradeVisualizer> quiet = visualiser;
    if (quiet) quiet->SuppressPopups(true);
    SetNitroLevel(PlayerPrefs::GetInt(Key("nitrolevel"), 0));
    // The default of 1 gives a new car a level sum of 1, for which SetMinMax computes a shift of
    // 0, so the window starts where the scene puts minPos.
    SetWheelLevel(PlayerPrefs::GetInt(Key("wheelLevel"), 1));
    SetDiggerlevel(PlayerPrefs::GetInt(Key("diggerLevel"), 0));
    SetChainlevel(PlayerPrefs::GetInt(Key("chainLevel"), 0));
    SetEngineLevel(PlayerPrefs::GetInt(Key("engineLevel"), 0));
    SetRollerLevel(PlayerPrefs::GetInt(Key("rollerLevel"), 0));
    if (quiet) quiet->SuppressPopups(false);
    PlayerPrefs::SetInt(Key("lock"), 1);
    // Comes after all the setters, because the window is final only when each stored level has
    // been counted.
    SetCarPos();
}

void CarLevelManager::CreateMoneyVisualPool() {
    if (moneyvisual.empty()) return;
    auto& scenes = SceneManager::Instance();
    if (!scenes.HasTemplate(moneyvisual)) {
        engine::Console::Error(name() + ": no template named '" + moneyvisual + "' for the floating money texts");
        return;
    }
    Transform* parent = moneyVisualparent ? moneyVisualparent->transform() : nullptr;
    const Vector3 position = parent != nullptr ? parent->position() : Vector3::zero();
    const engine::Quaternion rotation = parent != nullptr ? parent->rotation() : engine::Quaternion::identity();
    for (int i = 0; i < kMoneyVisualPoolSize; ++i) {
        engine::GameObject* go = scenes.Instantiate(moneyvisual, position, rotation, parent);
        if (go == nullptr) return;  // the template was refused, and said why
        auto* visual = go->GetComponent<MoneyVisual>();
        if (visual == nullptr) {
            engine::Console::Error(name() + ": the template '" + moneyvisual + "' has no MoneyVisual");
            scenes.Destroy(go);
            return;
        }
        visual->clm = this;
        go->SetActive(false);
        // Hiding a shown text already gave it back to the free list.
        if (std::find(deactiveMoneyVisuals.begin(), deactiveMoneyVisuals.end(), visual) == deactiveMoneyVisuals.end()) {
            deactiveMoneyVisuals.emplace_back(visual);
        }
    }
}

// A tap counts in the frame where the first finger goes down, so holding it earns nothing more.
// Touches over the UI and those whose ray hits the clickerArea layers are turned away; without a
// main camera the ray test is skipped.
bool CarLevelManager::TapEarns() const {
    if (engine::Input::touchCount() < 1 || autoTap) return false;
    const engine::Touch touch = engine::Input::GetTouch(0);
    if (touch.phase != engine::TouchPhase::Began) return false;
    if (engine::EventSystem::Instance().IsPointerOverGameObject(touch.fingerId)) return false;
    if (engine::Camera* camera = engine::Camera::main()) {
        engine::RaycastHit hit;
        if (engine::Physics::Raycast(camera->ScreenPointToRay(touch.position), hit, kTapRayLength, clickerArea)) {
            return false;
        }
    }
    // Until the first nitro sets the car off, taps earn nothing.
    return carPositionerScript && carPositionerScript->carMoveState != CarPositionerScript::CarMoveState::idle;
}

void CarLevelManager::Update() {
    if (!TapEarns()) return;
    // A tap drops the fraction before the multiplier is applied, the timer after it: with income
    // 12.5 and multiplier 2 a tap adds 24 and a tick adds 25.
    SetMoney(static_cast<float>(TruncateToInt32(PlayerPrefs::GetFloat("income", kDefaultIncome))));
    CreateMoneyVisual();
}

void CarLevelManager::GetMoneyTimer() {
    // Scheduled again before the idle check, so the ticks go on while the car waits for its first
    // nitro.
    Invoke([this] { GetMoneyTimer(); }, kMoneyTickSeconds);
    if (!carPositionerScript || carPositionerScript->carMoveState == CarPositionerScript::CarMoveState::idle) return;
    SetMoney(PlayerPrefs::GetFloat("income", kDefaultIncome));
    CreateMoneyVisual();
}

void CarLevelManager::SetMoney(float f) {
    // Spending passes a negative amount, which skips both the multiplier and the lifetime total.
    // Nothing here stops the balance from going below zero, so callers have to check the price
    // first.
    if (f > 0) {
        f *= moneyMulitplier;
        const double earned = static_cast<double>(PlayerPrefs::GetFloat("total_earn", 0)) + f;
        PlayerPrefs::SetFloat("total_earn", static_cast<float>(earned));
    }
    // Whole units only: both sides are truncated, and the sum is taken wide and kept in
    // the 32-bit range the balance is counted in.
    const std::int64_t sum =
        std::int64_t{TruncateToInt32(PlayerPrefs::GetFloat("money", 0))} + std::int64_t{TruncateToInt32(f)};
    const auto balance = static_cast<std::int32_t>(std::clamp<std::int64_t>(sum, INT32_MIN, INT32_MAX));
    PlayerPrefs::SetFloat("money", static_cast<float>(balance));
    if (moneyText) moneyText->text = FormatWhole(balance);
    if (moneyUI) {
        if (auto* animation = moneyUI->GetComponent<engine::Animation>()) {
            animation->Stop();
            animation->Play();
        }
    }
    if (controller) controller->CheckSpawnable();
}

void CarLevelManager::CreateMoneyVisual() {
    if (moneySpawnPoints.empty()) return;
    // The spawn point is drawn before the pool is checked, so a random number is used up even when
    // no text is free.
    const int index = engine::Random::Range(0, static_cast<int>(moneySpawnPoints.size()));
    engine::GameObject* point = moneySpawnPoints[static_cast<std::size_t>(index)].get();
    // Texts destroyed with their parent leave empty references behind.
    while (!deactiveMoneyVisuals.empty() && !deactiveMoneyVisuals.front()) {
        deactiveMoneyVisuals.erase(deactiveMoneyVisuals.begin());
    }
    if (deactiveMoneyVisuals.empty()) return;  // all in the air: the money still counts
    MoneyVisual* visual = deactiveMoneyVisuals.front().get();
    deactiveMoneyVisuals.erase(deactiveMoneyVisuals.begin());
    // With an empty spawn point the text appears where it last was.
    if (point != nullptr) {
        visual->transform()->SetPosition(point->transform()->position());
        visual->transform()->SetRotation(point->transform()->rotation());
    }
    // The text object is still hidden here, so the search has to include inactive objects. The
    // label is filled before showing, so the old amount never appears.
    if (auto* label = visual->gameObject()->GetComponentInChildren<engine::Text>(true)) {
        label->text = FormatMoney(PlayerPrefs::GetFloat("income", kDefaultIncome) * moneyMulitplier);
    }
    visual->gameObject()->SetActive(true);
}

void CarLevelManager::SetNitroLevel(int l) {
    HideAllModels(nitros);
    nitroLevel = l;
    engine::GameObject* model = ShowModelAt(nitros, l, nitrosReported_, name(), "nitros");
    if (carPositionerScript) {
        // A model without a NitroController, or no model at all, clears the reference, so the
        // positioner does not keep the nitro of a hidden model.
        carPositionerScript->nitro = model != nullptr ? model->GetComponent<NitroController>() : nullptr;
    }
    SetLabel(nitroLevelText, l);
    SetMinMax();
    if (l <= 0) {
        if (controller) {
            // The hint depends on whether an Upgrader already exists in the scene: tutorial2 if
            // one does, tutorial1 if not.
            const bool anyItem = SceneManager::Instance().FindObjectOfType<Upgrader>() != nullptr;
            const auto& hint = anyItem ? controller->tutorial2 : controller->tutorial1;
            if (hint) hint->SetActive(true);
        }
    } else {
        // The first nitro is what sets the car off.
        if (carPositionerScript) {
            // This runs for any level above 0, not just the first, so restoring a stored nitro in
            // Start also sets the car off.
            carPositionerScript->carMoveState = CarPositionerScript::CarMoveState::goMin;
            for (const auto& ps : carPositionerScript->wheelParticles) {
                if (ps) ps->gameObject()->SetActive(true);
            }
        }
        if (controller && controller->tutorial2 && controller->tutorial2->activeSelf()) {
            controller->tutorial2->SetActive(false);
        }
    }
    PlayerPrefs::SetInt(Key("nitrolevel"), l);
    if (visualiser) visualiser->Visualize(l, "nitro");
}

void CarLevelManager::SetWheelLevel(int l) {
    for (const auto& wheel : wheels) {
        if (wheel) wheel->SetLevel(l);
    }
    wheelLevel = l;
    SetLabel(wheelLevelText, l);
    PlayerPrefs::SetInt(Key("wheelLevel"), l);
    if (visualiser) visualiser->Visualize(l, "wheel");
    SetMinMax();
}

void CarLevelManager::SetDiggerlevel(int l) {
    // A car without digger models keeps level 0 and stores nothing, so digger barriers of level 1
    // or more go on blocking it.
    if (diggers2.empty()) return;
    HideAllModels(diggers2);
    ShowModelAt(diggers2, l, diggersReported_, name(), "diggers2");
    diggerLevel = l;
    PlayerPrefs::SetInt(Key("diggerLevel"), l);
    SetMinMax();
}

void CarLevelManager::SetChainlevel(int l) {
    PlayerPrefs::SetInt(Key("chainLevel"), l);
    for (const auto& wheel : wheels) {
        if (wheel) wheel->SetChainLevel(l);
    }
    chainLevel = l;
    // Digger and chain levels are not part of the car level, but they decide which barriers block,
    // so the window has to be worked out again.
    SetMinMax();
}

void CarLevelManager::SetEngineLevel(int l) {
    engineLevel = l;
    SetLabel(engineLevelText, l);
    // With the switch off the models stay as the scene has them, while the level still counts
    // toward the window.
    if (engineVisualize) {
        HideAllModels(engineVisuals);
        ShowModelAt(engineVisuals, l, engineVisualsReported_, name(), "engineVisuals");
    }
    if (visualiser) visualiser->Visualize(l, "engine");
    PlayerPrefs::SetInt(Key("engineLevel"), l);
    SetMinMax();
}

void CarLevelManager::SetRollerLevel(int l) {
    // Without roller models the level stays 0 and adds nothing to the car level, whatever was
    // stored.
    if (rollers.empty()) return;
    HideAllModels(rollers);
    if (l > 0 && fakeRope) fakeRope->SetActive(true);
    if (visualiser) visualiser->Visualize(l, "roller");
    ShowModelAt(rollers, l, rollersReported_, name(), "rollers");
    rollerLevel = l;
    SetLabel(rollerLevelText, l);
    PlayerPrefs::SetInt(Key("rollerLevel"), l);
    SetMinMax();
}

void CarLevelManager::SetMinMax() {
    // Stored levels are outside input: the sum is kept in range instead of overflowing.
    const std::int64_t sum = std::int64_t{nitroLevel} + wheelLevel + engineLevel + rollerLevel;
    carLevel = static_cast<int>(std::clamp<std::int64_t>(sum, INT_MIN, INT_MAX));
    if (!minPos || !maxPos) return;
    engine::Transform* minT = minPos->transform();
    engine::Transform* maxT = maxPos->transform();
    // Each level above 1 moves the window 5 units, before scaling. Nitro 1, wheel 1, engine 0 and
    // roller 0 sum to 2, so minPos moves 5 and maxPos ends at 10 from the start position. The
    // 64-bit product cannot overflow even for a clamped car level.
    const std::int64_t steps = std::int64_t{carLevel} * 5 - 5;
    const Vector3& first = minPosfirstPos;
    // Measured from the saved start position and not from the current one, so repeated calls with
    // the same levels give the same window.
    minT->SetLocalPosition({first.x, first.y, first.z + positionerZMultiplier * static_cast<float>(steps)});
    maxT->SetLocalPosition(minT->localPosition() + Vector3{0, 0, 5});

    if (obstacles.empty()) {
        // With every barrier passed nothing is left to force an item type.
        if (controller) {
            controller->onlySpawnChain = false;
            controller->onlySpawnDigger = false;
        }
        return;
    }
    // From the last barrier to the first, so the window ends at the nearest one that
    // blocks, and the forced type is the first remaining barrier's.
    for (auto it = obstacles.rbegin(); it != obstacles.rend(); ++it) {
        ObstacleController* barrier = it->get();
        if (barrier == nullptr || !barrier->obstaclePos) continue;
        const bool digger = barrier->obstacleType == ObstacleController::ObstacleType::digger;
        const int partLevel = digger ? diggerLevel : chainLevel;
        const float stopZ = barrier->obstaclePos->transform()->localPosition().z;
        // maxPos may already have been pulled back by a barrier farther on. With maxPos at 60 and
        // blocking barriers at 50 and 20, the first pass cuts it to 50 and the next to 20, leaving
        // a window from 18 to 20.
        const bool blocked = partLevel < barrier->level && maxT->localPosition().z > stopZ;
        if (blocked) {
            Vector3 end = maxT->localPosition();
            end.z = stopZ;
            maxT->SetLocalPosition(end);
            minT->SetLocalPosition(end - Vector3{0, 0, 2});
        }
        if (controller) {
            // Both flags are rewritten for each usable barrier, so the nearest one has the last
            // word: if the car can already pass it, no type is forced, even when a farther barrier
            // blocks.
            controller->onlySpawnChain = !digger && blocked;
            controller->onlySpawnDigger = digger && blocked;
        }
    }
}

void CarLevelManager::SetCarPos() {
    // Jumps the car straight to the near end of the window.
    if (minPos) transform()->SetLocalPosition(minPos->transform()->localPosition());
}

void CarLevelManager::OnTriggerEnter(engine::Collider* other) {
    if (other == nullptr || other->gameObject() == nullptr) return;
    engine::GameObject* go = other->gameObject();
    if (go->CompareTag("Finish")) {
        Finish();
    } else if (go->CompareTag("Question")) {
        if (auto* question = go->GetComponent<Question>()) question->OpenCanvas();
    }
}

void CarLevelManager::Finish() {
    // After the finish the car drifts back out of the trigger; a tap can push it in
    // again, and that must not complete the level a second time.
    if (finishHandled_) return;
    finishHandled_ = true;
    // Clears the passed marks of the level's barriers, even when there is no GameManager to report
    // the success to.
    for (const auto& id : obstacleIds) PlayerPrefs::SetString(id + "passed", "false");
    if (!gM) return;
    if (controller) {
        if (controller->platform) controller->platform->transform()->SetLocalPosition({500, 0, 0});
        if (controller->levelCanvas) controller->levelCanvas->SetActive(false);
    }
    gM->Success();
    // Digger, chain and "lock" carry over to the next level.
    PlayerPrefs::SetInt(Key("nitrolevel"), 0);
    PlayerPrefs::SetInt(Key("wheelLevel"), 1);
    PlayerPrefs::SetInt(Key("engineLevel"), 0);
    PlayerPrefs::SetInt(Key("rollerLevel"), 0);
}

void CarLevelManager::Deserialize(engine::SceneFields& f) {
    f.Read("nitros", nitros);
    f.Read("wheels", wheels);
    f.Read("rollers", rollers);
    f.Read("engineVisuals", engineVisuals);
    f.Read("carPositionerScript", carPositionerScript);
    f.Read("controller", controller);
    f.Read("wheelLevelText", wheelLevelText);
    f.Read("nitroLevelText", nitroLevelText);
    f.Read("engineLevelText", engineLevelText);
    f.Read("rollerLevelText", rollerLevelText);
    f.Read("minPos", minPos);
    f.Read("maxPos", maxPos);
    f.Read("fakeRope", fakeRope);
    f.Read("visualiser", visualiser);
    f.Read("positionerZMultiplier", positionerZMultiplier);
    f.Read("engineVisualize", engineVisualize);
    f.Read("diggers2", diggers2);
    f.Read("obstacles", obstacles);
    f.Read("moneyText", moneyText);
    f.Read("moneyUI", moneyUI);
    f.ReadMask("clickerArea", clickerArea);
    f.Read("moneyvisual", moneyvisual);
    f.Read("moneyVisualparent", moneyVisualparent);
    f.Read("moneySpawnPoints", moneySpawnPoints);
    if (!minPos) f.Fail("minPos", "the car needs the near end of its run window");
    if (!maxPos) f.Fail("maxPos", "the car needs the far end of its run window");
    // Every reachable level must have a model, so no level can leave the car half drawn.
    auto check = [&](const char* key, const ModelList& models, int count, bool mayBeEmpty) {
        const std::string problem = CheckModelCount(models, count, mayBeEmpty);
        if (!problem.empty()) f.Fail(key, problem);
    };
    check("nitros", nitros, kMainPartModels, false);
    check("rollers", rollers, kMainPartModels, true);
    if (engineVisualize) check("engineVisuals", engineVisuals, kMainPartModels, false);
    check("diggers2", diggers2, kBarrierPartModels, true);
}
