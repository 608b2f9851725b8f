/*
 * Shows a car with the part models that match its stored upgrade levels, or hides it and shows a
 * question mark instead. Start decides by the stored "lock" value, where 1 means the car is shown,
 * and clears each model list before showing one entry of it. Deserialize reports model lists of
 * the wrong size and a badly placed question mark.
 */
#include "Scripts/CarVisualiser.h"

#include "engine/PlayerPrefs.h"
#include "engine/SceneFields.h"

using engine::PlayerPrefs;

void CarVisualiser::Start() {
    // The object's name is the key prefix, so renaming the object cuts it off from its stored
    // levels. Key spelling matters: "nitrolevel" is all lower case, the other level keys are not.
    const std::string& car = name();
    if (PlayerPrefs::GetInt(car + "lock", 0) == 1) {
        nitroLevel = PlayerPrefs::GetInt(car + "nitrolevel", 0);
        wheelLevel = PlayerPrefs::GetInt(car + "wheelLevel", 1);
        engineLevel = PlayerPrefs::GetInt(car + "engineLevel", 0);
        rollerLevel = PlayerPrefs::GetInt(car + "rollerLevel", 0);
        HideAllModels(nitros);
        ShowModelAt(nitros, nitroLevel, nitrosReported_, car, "nitros");
        HideAllModels(wheels);
        // Wheels start at level 1 and have no model for level 0; computed wide so a
        // stored minimum cannot overflow.
        const long long wheelIndex = static_cast<long long>(wheelLevel) - 1;
        // Level 1 shows entry 0 and level 4 entry 3; levels of 0 or less all become -1.
        ShowModelAt(wheels, wheelIndex < 0 ? -1 : static_cast<int>(wheelIndex), wheelsReported_, car, "wheels");
        // A car without roller models skips this step.
        if (!rollers.empty()) {
            HideAllModels(rollers);
            ShowModelAt(rollers, rollerLevel, rollersReported_, car, "rollers");
        }
    } else {
        if (questionMark) questionMark->SetActive(true);
        gameObject()->SetActive(false);
    }
}

void CarVisualiser::Deserialize(engine::SceneFields& f) {
    f.Read("nitros", nitros);
    f.Read("wheels", wheels);
    f.Read("rollers", rollers);
    f.Read("nitroLevel", nitroLevel);
    f.Read("wheelLevel", wheelLevel);
    f.Read("engineLevel", engineLevel);
    f.Read("rollerLevel", rollerLevel);
    f.Read("questionMark", questionMark);
    // The unseen car is hidden and the question mark shown in its place, so the mark
    // cannot sit inside the car.
    if (questionMark && questionMark->transform()->IsChildOf(transform())) {
        f.Fail("questionMark", "must not be the car or inside it, since the car is hidden when the mark shows");
    }
    const std::string nitroProblem = CheckModelCount(nitros, 5, false);
    if (!nitroProblem.empty()) f.Fail("nitros", nitroProblem);
    const std::string wheelProblem = CheckModelCount(wheels, 4, false);
    if (!wheelProblem.empty()) f.Fail("wheels", wheelProblem);
    const std::string rollerProblem = CheckModelCount(rollers, 5, true);
    if (!rollerProblem.empty()) f.Fail("rollers", rollerProblem);
}
