/*
 * Records the car's furthest reach in the stored "highScore" and moves the marker along z to
 * match. Start places it from the stored value, then Update raises both whenever the car gets
 * further.
 */
#include "Scripts/HighScoreLine.h"

#include "QuorvaneCore/Core/Utilities/RemoteConfig.h"
#include "Scripts/CarLevelManager.h"
#include "engine/PlayerPrefs.h"
#include "engine/SceneFields.h"

using engine::PlayerPrefs;

void HighScoreLine::Start() {
    isenabled = RemoteConfig::GetInstance().GetBool("is_highscore_line_enabled", false);
    if (!isenabled) gameObject()->SetActive(false);
    PlaceAt(PlayerPrefs::GetFloat("highScore", 0));
}

void HighScoreLine::Update() {
    if (!clm) return;
    const float reached = clm->transform()->localPosition().z + carlenght;
    if (PlayerPrefs::GetFloat("highScore", 0) < reached) {
        PlayerPrefs::SetFloat("highScore", reached);
        PlaceAt(reached);
    }
}

void HighScoreLine::PlaceAt(float highScore) {
    engine::Vector3 p = transform()->localPosition();
    // The stored best already includes one carlenght: with 3 and the car at 10, 13 is stored and
    // the marker stands at 16.
    p.z = carlenght + highScore;
    transform()->SetLocalPosition(p);
}

void HighScoreLine::Deserialize(engine::SceneFields& f) {
    f.Read("clm", clm);
    f.Read("carlenght", carlenght);
}
