/*
 * Decides once, at wake, whether this object stays in the scene.
 */
#include "Scripts/FakePlayerss.h"

#include "QuorvaneCore/Core/Utilities/RemoteConfig.h"

void FakePlayerss::Awake() {
    active = RemoteConfig::GetInstance().GetBool("competition_enabled", false);
    if (!active) gameObject()->SetActive(false);
}
