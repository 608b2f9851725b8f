#include "Scripts/DockScript.h"

#include "Scripts/GameplayController.h"
#include "Scripts/Upgrader.h"
#include "engine/Console.h"
#include "engine/PlayerPrefs.h"
#include "engine/SceneFields.h"
#include "engine/SceneManager.h"

using engine::PlayerPrefs;

namespace {

// The saved type names of the main parts; anything else keeps the template's type.
bool TypeFromName(const std::string& name, Upgrader::UpgraderType& type) {
    using T = Upgrader::UpgraderType;
    if (name == "wheel") type = T::wheel;
    else if (name == "nitro") type = T::nitro;
    else if (name == "engine") type = T::engine;
    else if (name == "roller") type = T::roller;
    else return false;
    return true;
}

}  // namespace

void DockScript::Start() { GetUpgrader(); }

void DockScript::GetUpgrader() {
    const int savedLevel = PlayerPrefs::GetInt(dockNumber, 0);
    if (savedLevel == 0) return;
    engine::Transform* t = transform();
    engine::GameObject* go = engine::SceneManager::Instance().Instantiate(upgrader, t->position(), t->rotation(), t);
    if (go == nullptr) return;  // missing or refused template, already logged
    auto* item = go->GetComponent<Upgrader>();
    if (item == nullptr) {
        engine::Console::Error(name() + ": the template '" + upgrader + "' has no Upgrader");
        engine::SceneManager::Instance().Destroy(go);
        return;
    }
    isEmpty = false;
    go->transform()->SetLocalEulerAngles({25, 0, 0});
    item->targetDock = this;
    Upgrader::UpgraderType type = item->upgraderType;
    if (TypeFromName(PlayerPrefs::GetString(dockNumber2, ""), type)) item->SetType(type);
    item->level = savedLevel;
    // The car chose its hint before the docks were filled: with an item back in a dock
    // the hint is to drag it, not to buy one.
    if (auto* controller = engine::SceneManager::Instance().FindObjectOfType<GameplayController>()) {
        controller->ShowDragHint();
    }
}

void DockScript::SaveUpgrader(const Upgrader& u, bool sayType) {
    PlayerPrefs::SetInt(dockNumber, u.level);
    PlayerPrefs::SetString(dockNumber2, u.typeString);
    if (sayType) engine::Console::Log(PlayerPrefs::GetString(dockNumber2, ""));
}

void DockScript::SaveEmpty() {
    PlayerPrefs::SetInt(dockNumber, 0);
    PlayerPrefs::SetString(dockNumber2, "");
}

void DockScript::Deserialize(engine::SceneFields& f) {
    f.Read("upgrader", upgrader);
    f.Read("isEmpty", isEmpty);
    f.Read("dockNumber", dockNumber);
    f.Read("dockNumber2", dockNumber2);
    if (dockNumber.empty()) f.Fail("dockNumber", "a dock needs the stored key of its item's level");
    if (dockNumber2.empty()) f.Fail("dockNumber2", "a dock needs the stored key of its item's type");
}
