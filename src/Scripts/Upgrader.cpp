/*
 * Carries an item from its start to its end: Start settles its type and model, the pointer
 * handlers drag it, and it leaves play by raising a part of the car or by feeding a merge partner.
 * The trigger handlers keep track of the dock the item holds and the partner it lies on, and
 * OnPointerUp acts on both. It tries the car first, then the partner, while GetPos brings an item
 * that is still active home. Docks are shared between items through their isEmpty flag, so both
 * ways out of play free the item's dock.
 */
#include "Scripts/Upgrader.h"

#include <array>
#include <utility>

#include "QuorvaneCore/Core/Quorvane.h"
#include "Scripts/Audio/AudioManager.h"
#include "Scripts/CarLevelManager.h"
#include "Scripts/DockScript.h"
#include "Scripts/GameManager.h"
#include "Scripts/GameplayController.h"
#include "Scripts/StoredProgress.h"
#include "engine/Camera.h"
#include "engine/Collider.h"
#include "engine/Physics.h"
#include "engine/PlayerPrefs.h"
#include "engine/PointerEventData.h"
#include "engine/Random.h"
#include "engine/SceneFields.h"
#include "engine/SceneManager.h"
#include "engine/Time.h"

using engine::PlayerPrefs;
using engine::SceneManager;
using engine::Transform;
using engine::Vector3;
using Type = Upgrader::UpgraderType;

namespace {

// The order matters: ChooseLevel draws from the first upgradertypeCount entries, so a count of 2
// gives only wheel or nitro.
constexpr std::array<Type, 4> kMainTypes = {Type::wheel, Type::nitro, Type::engine, Type::roller};
// Has to agree with what MaxLevel gives for the main types, or ChooseLevel would avoid the wrong
// level.
constexpr int kMaxedPart = 4;
constexpr float kHomeEpsilonSq = 1e-10f;  // 1e-5 units

bool IsMainType(Type t) { return t == Type::wheel || t == Type::nitro || t == Type::engine || t == Type::roller; }

// The car's level of a part; a missing car has nothing maxed.
int CarPartLevel(const CarLevelManager* car, Type t) {
    if (car == nullptr) return 0;
    switch (t) {
        case Type::wheel: return car->wheelLevel;
        case Type::nitro: return car->nitroLevel;
        case Type::engine: return car->engineLevel;
        case Type::roller: return car->rollerLevel;
        case Type::digger: return car->diggerLevel;
        case Type::chain: return car->chainLevel;
        case Type::none:
        case Type::gun: break;
    }
    return 0;
}

// Pairs a part with the member function that stores its level, so TryDropOnCar needs one path for
// six parts. The event keys do not follow the type names: a roller is reported as
// car_helper_level.
struct CarPart {
    void (CarLevelManager::*setter)(int);
    const char* eventKey;
};

// The car's setter and the analytics key of a part the car takes; false for the rest.
bool CarPartOf(Type t, CarPart& part) {
    switch (t) {
        case Type::wheel: part = {&CarLevelManager::SetWheelLevel, "car_wheels_level"}; return true;
        case Type::nitro: part = {&CarLevelManager::SetNitroLevel, "car_nitro_level"}; return true;
        case Type::engine: part = {&CarLevelManager::SetEngineLevel, "car_engine_level"}; return true;
        case Type::roller: part = {&CarLevelManager::SetRollerLevel, "car_helper_level"}; return true;
        case Type::digger: part = {&CarLevelManager::SetDiggerlevel, "car_digger_level"}; return true;
        case Type::chain: part = {&CarLevelManager::SetChainlevel, "car_chain_level"}; return true;
        case Type::none:
        case Type::gun: break;
    }
    return false;
}

// Puts an aiming object at the camera, turned toward the target, so a ray along its
// forward passes through the target.
void Aim(engine::GameObject& looker, const engine::Camera& camera, const Vector3& target) {
    // The position is set before LookAt, because the direction is worked out from where the object
    // stands.
    Transform* aim = looker.transform();
    aim->SetPosition(camera.transform()->position());
    aim->LookAt(target);
}

Vector3 Pointer(const engine::PointerEventData& data) { return {data.position.x, data.position.y, 0}; }

}  // namespace

// These texts are also what Deserialize accepts in a scene and the keys Upgrade reports under, so
// changing one changes both.
const char* Upgrader::TypeName(UpgraderType type) {
    switch (type) {
        case Type::none: return "none";
        case Type::wheel: return "wheel";
        case Type::nitro: return "nitro";
        case Type::engine: return "engine";
        case Type::roller: return "roller";
        case Type::digger: return "digger";
        case Type::chain: return "chain";
        case Type::gun: return "gun";
    }
    return "none";
}

int Upgrader::MaxLevel(UpgraderType type) { return type == Type::digger || type == Type::chain ? 2 : 4; }

void Upgrader::SetType(UpgraderType type) {
    upgraderType = type;
    typeString = IsMainType(type) ? TypeName(type) : "";
}

const ModelList* Upgrader::ModelsOf(UpgraderType type) const {
    switch (type) {
        case Type::wheel: return &wheels;
        case Type::nitro: return &nitros;
        case Type::engine: return &engines;
        case Type::roller: return &rollers;
        case Type::digger: return &diggers;
        case Type::chain: return &chains;
        case Type::gun: return &guns;
        case Type::none: break;
    }
    return nullptr;
}

void Upgrader::Start() {
    auto& scenes = SceneManager::Instance();
    // Looked up before a type is drawn: ChooseLevel reads the car's part levels through it, and
    // without a car each part counts as level 0.
    carLevelManager = scenes.FindObjectOfType<CarLevelManager>();
    if (upgraderType == Type::none) {
        // Only the very first item bought is forced to nitro: a purchase counts itself
        // before its item starts.
        if (PlayerPrefs::GetInt("SpawnNumber", 0) < 2) SetType(Type::nitro);
        else ChooseLevel();
    } else {
        // Looks redundant, but it fills typeString for an item whose type was already given.
        SetType(upgraderType);
    }
    controller = scenes.FindObjectOfType<GameplayController>();
    if (sphere) sphere->SetActive(false);
    // Needs the type settled above, since the type decides which model list is shown and which
    // level reads as MAX.
    SetLevel(level);
    for (engine::Ref<engine::GameObject>* aim : {&looker, &looker2}) {
        engine::GameObject* go = scenes.CreateObject(aim == &looker ? "looker" : "looker2");
        go->transform()->SetParent(transform(), false);  // goes with the item
        *aim = go;
    }
    // Compared for equality, so the offer is made by an item starting at exactly that spawn count
    // and not by later ones with a higher count.
    if (controller && PlayerPrefs::GetInt("SpawnNumber", 0) == controller->level2OfferAfterSpawns && controller->gM) {
        controller->gM->OfferLevelMultiplier();
    }
}

void Upgrader::ChooseLevel() {
    while (true) {
        const int a = engine::Random::Range(0, upgradertypeCount);
        if (upgraderType == Type::digger || upgraderType == Type::chain || upgraderType == Type::gun) return;
        // Keeps the index into kMainTypes in range, as a holds a value below the count. A count
        // outside 2 to 4 leaves the type as it was.
        if (upgradertypeCount < 2 || upgradertypeCount > static_cast<int>(kMainTypes.size())) break;
        // Checked over the drawable types only. With a count of 2 and both wheel and nitro at 4,
        // this stays true and the first draw stands; without it the loop would never end, whatever
        // level the engine has.
        bool allMaxed = true;
        for (int i = 0; i < upgradertypeCount; ++i) {
            if (CarPartLevel(carLevelManager.get(), kMainTypes[static_cast<std::size_t>(i)]) != kMaxedPart) {
                allMaxed = false;
            }
        }
        const Type drawn = kMainTypes[static_cast<std::size_t>(a)];
        SetType(drawn);
        // A part the car already has at the top is drawn again, unless all of them are.
        if (allMaxed || CarPartLevel(carLevelManager.get(), drawn) != kMaxedPart) break;
    }
    // Raises only an item still at level 1, so a higher level given beforehand is kept.
    if (level == 1 && PlayerPrefs::GetInt("upgraderSpawnLevel", 1) == 2) level = 2;
}

void Upgrader::SetLevel(int l) {
    // Hides the models of the other types too, since the type may have changed after a model was
    // shown.
    for (const ModelList* models : {&wheels, &nitros, &engines, &rollers, &diggers, &chains, &guns}) {
        HideAllModels(*models);
    }
    const ModelList* models = ModelsOf(upgraderType);
    if (models != nullptr && !models->empty()) ShowModelAt(*models, l, modelsReported_, name(), TypeName(upgraderType));
    if (!levelText) return;
    levelText->text = std::to_string(l);
    // The number written above is replaced at the top level: a digger reads MAX at 2, a wheel at
    // 4.
    if (l == MaxLevel(upgraderType)) {
        levelText->text = "MAX";
        levelText->color = {0, 1, 0, 1};
        if (auto* badge = levelText->gameObject()->GetComponentInParent<engine::Image>()) {
            badge->sprite.clear();
            badge->SetEnabled(false);
        }
    }
}

void Upgrader::Upgrade() {
    // Raised first, so that the event and the shown model both carry the new level. No cap is
    // applied here: OnTriggerEnter keeps merges below the top by accepting a partner only up to
    // MergeLimit.
    level += 1;
    if (controller) controller->MarkDocksChanged();
    if (AudioManager::Instance != nullptr) AudioManager::Instance->PlayItemUpgrade();
    Quorvane::Event("upgrade", ShownLevelNumber(), Params::New().Set(TypeName(upgraderType), std::to_string(level)));
    SetLevel(level);
}

bool Upgrader::IsFlyingBack() const {
    return static_cast<bool>(getPosRoutine_) && engine::IsRoutineRunning(getPosRoutine_);
}

engine::Routine Upgrader::GetPos(Vector3 /*pos*/) {
    while (true) {
        co_await engine::EndOfFrame{};
        Transform* t = transform();
        // Tested before the move, so the flight ends one frame after the item arrives. Both sides
        // are squared, which spares a square root.
        if (t->localPosition().sqrMagnitude() < kHomeEpsilonSq) {
            // The handle is cleared on arrival, so IsFlyingBack turns false and the next release
            // starts a flight without stopping an old one.
            getPosRoutine_ = {};
            moveState = MoveState::idle;
            co_return;
        }
        const float step = getPosSpeed * static_cast<float>(engine::Time::deltaTime());
        // MoveTowards stops at the target instead of passing it, so a long frame cannot throw the
        // item beyond its dock.
        t->SetLocalPosition(Vector3::MoveTowards(t->localPosition(), Vector3::zero(), step));
    }
}

void Upgrader::OnPointerDown(const engine::PointerEventData& data) {
    // The controller holds one dragged item at a time, so a second pointer cannot pick up another
    // until OnPointerUp clears the field.
    if (!controller || controller->draggingObj) return;
    engine::Camera* camera = engine::Camera::main();
    if (camera == nullptr) return;
    controller->draggingObj = this;
    moveState = MoveState::dragging;
    // Its depth rides along in z, so the item stays as far from the camera as it was.
    mouseOffset = Pointer(data) - camera->WorldToScreenPoint(transform()->position());
}

void Upgrader::OnDrag(const engine::PointerEventData& data) {
    if (moveState != MoveState::dragging) return;
    engine::Camera* camera = engine::Camera::main();
    if (camera == nullptr) return;
    Transform* t = transform();
    // The offset keeps the grabbed point under the pointer and restores the depth: for an item 10
    // units deep the offset's z is 0 - 10 = -10, and 0 - (-10) gives 10 again.
    t->SetPosition(camera->ScreenToWorldPoint(Pointer(data) - mouseOffset));
    if (!looker) return;
    // The first position only gives the ray its direction. Where the ray meets the surface, the
    // item is moved there; where it misses, the item stays at its pick-up depth.
    Aim(*looker, *camera, t->position());
    engine::RaycastHit hit;
    Transform* aim = looker->transform();
    if (engine::Physics::Raycast(aim->position(), aim->forward(), hit, engine::Physics::Infinity, mask)) {
        t->SetPosition(hit.point + offsetToHit);
    }
}

bool Upgrader::TryDropOnCar() {
    engine::Camera* camera = engine::Camera::main();
    if (camera == nullptr || !looker2 || !carLevelManager) return false;
    // Aimed at where the item is now, so what counts is whether the car lies on the camera's line
    // through the item, not whether the two touch.
    Aim(*looker2, *camera, transform()->position());
    Transform* aim = looker2->transform();
    engine::RaycastHit hit;
    if (!engine::Physics::Raycast(aim->position(), aim->forward(), hit, engine::Physics::Infinity, maskForCar)) {
        return false;
    }
    CarPart part{};
    if (!CarPartOf(upgraderType, part)) return false;  // a gun stays in play
    CarLevelManager* car = carLevelManager.get();
    // The item must beat the car's part: with wheels at 2, a level 2 wheel is refused and a level
    // 3 one is taken. A refused item stays active and can still merge or fly back.
    if (CarPartLevel(car, upgraderType) >= level) return false;
    (car->*part.setter)(level);
    if (targetDock) targetDock->isEmpty = true;
    Quorvane::Event("upgrade", ShownLevelNumber(), Params::New().Set(part.eventKey, std::to_string(level)));
    if (AudioManager::Instance != nullptr) AudioManager::Instance->PlayUpgrade();
    // The object is only deactivated, and OnPointerUp relies on that when it checks whether to
    // start a flight.
    gameObject()->SetActive(false);
    return true;
}

void Upgrader::OnPointerUp(const engine::PointerEventData& /*data*/) {
    // Runs before anything else, because its result decides whether a fly-back starts and whether
    // a partner may still be fed.
    const bool consumed = TryDropOnCar();
    if (controller && controller->draggingObj == this) {
        controller->draggingObj = nullptr;
        if (moveState == MoveState::dragging) moveState = MoveState::goingPos;
        if (IsFlyingBack()) {
            // Picked up again on its way back: this flight ends and a new one starts from
            // where it was let go, so the item never stays outside its dock.
            StopCoroutine(getPosRoutine_);
            getPosRoutine_ = {};
        }
        // An item the car took is inactive by now and gets no flight.
        if (gameObject()->activeInHierarchy()) {
            // The world position is kept, so the item does not jump. Its local position becomes
            // its distance from the dock, which GetPos brings down to zero.
            if (targetDock) transform()->SetParent(targetDock->transform(), true);
            getPosRoutine_ = StartCoroutine(GetPos(transform()->position()));
        }
    }
    // The car took it: it is gone and cannot also feed a partner.
    if (!consumed && UpgraderToUpgrade && UpgraderToUpgrade->gameObject()->activeInHierarchy()) {
        // Frees the dock before the controller's calls below, so they run with the slot already
        // marked empty.
        if (targetDock) targetDock->isEmpty = true;
        UpgraderToUpgrade->Upgrade();
        gameObject()->SetActive(false);
    }
    if (controller) {
        controller->MarkDocksChanged();
        controller->CheckSpawnable();
    }
}

void Upgrader::OnTriggerEnter(engine::Collider* other) {
    if (other == nullptr || other->gameObject() == nullptr) return;
    engine::GameObject* go = other->gameObject();
    if (go->CompareTag("Dock")) {
        DockScript* dock = go->GetComponentInParent<DockScript>();
        if (dock == nullptr || !dock->isEmpty) return;
        // Freed first, then claimed. When the item returns to its own dock both lines write the
        // same flag, and the other order would leave an occupied dock marked empty.
        if (targetDock) targetDock->isEmpty = true;
        dock->isEmpty = false;
        targetDock = dock;
        if (controller) controller->MarkDocksChanged();
    } else if (go->CompareTag("Upgrader") && moveState == MoveState::dragging) {
        Upgrader* o = go->GetComponentInParent<Upgrader>();
        if (o == nullptr || o == this) return;
        // Equal type and level are required, and the result must exist: two wheels of level 3
        // merge into 4, two of level 4 do not, and diggers merge only at level 1.
        if (o->upgraderType == upgraderType && o->level == level && level <= MergeLimit(upgraderType)) {
            UpgraderToUpgrade = o;
        }
    }
}

void Upgrader::OnTriggerExit(engine::Collider* other) {
    if (other == nullptr || other->gameObject() == nullptr) return;
    engine::GameObject* go = other->gameObject();
    if (go->CompareTag("Dock")) {
        DockScript* dock = go->GetComponentInParent<DockScript>();
        // The dock is offered to others, but targetDock keeps pointing at it, so an item let go
        // outside any dock still has a home to fly to.
        if (dock != nullptr && targetDock == dock) dock->isEmpty = true;
    } else if (go->CompareTag("Upgrader")) {
        Upgrader* o = go->GetComponentInParent<Upgrader>();
        // Only the noted partner is cleared; leaving another item that was touched on the way
        // keeps the choice.
        if (o != nullptr && UpgraderToUpgrade == o) UpgraderToUpgrade = nullptr;
    }
}

void Upgrader::Deserialize(engine::SceneFields& f) {
    f.Read("getPosSpeed", getPosSpeed);
    f.ReadMask("mask", mask);
    f.ReadMask("maskForCar", maskForCar);
    f.Read("offsetToHit", offsetToHit);
    if (f.Has("upgraderType")) {
        const auto& raw = f.Raw()["upgraderType"];
        bool known = false;
        // Walks the enumeration by number, so its values must stay without gaps and gun must stay
        // the last. A scene may give "digger" or 5 for the same type.
        for (int i = 0; i <= static_cast<int>(Type::gun); ++i) {
            const auto t = static_cast<Type>(i);
            if (raw == TypeName(t) || raw == i) {
                upgraderType = t;
                known = true;
            }
        }
        if (!known) f.Fail("upgraderType", "expected a type name (\"none\", \"wheel\" ... \"gun\") or its number");
    }
    f.Read("level", level);
    f.Read("sphere", sphere);
    f.Read("levelText", levelText);
    f.Read("wheels", wheels);
    f.Read("nitros", nitros);
    f.Read("engines", engines);
    f.Read("rollers", rollers);
    f.Read("diggers", diggers);
    f.Read("chains", chains);
    f.Read("guns", guns);
    f.Read("upgradertypeCount", upgradertypeCount);
    // Every level an item can reach needs its model (index = level); a type the item
    // never takes may have none.
    const std::pair<const char*, const ModelList*> lists[] = {{"wheels", &wheels},   {"nitros", &nitros},
                                                              {"engines", &engines}, {"rollers", &rollers},
                                                              {"diggers", &diggers}, {"chains", &chains},
                                                              {"guns", &guns}};
    // Matched to lists by index, so both must keep the same order, or a list would be checked
    // against another type's levels.
    const Type types[] = {Type::wheel, Type::nitro, Type::engine, Type::roller, Type::digger, Type::chain, Type::gun};
    for (std::size_t i = 0; i < std::size(types); ++i) {
        // One more than the top level, because index 0 counts as well: 5 models for a wheel, 3 for
        // a digger.
        const std::string problem = CheckModelCount(*lists[i].second, MaxLevel(types[i]) + 1, true);
        if (!problem.empty()) f.Fail(lists[i].first, problem);
    }
}
