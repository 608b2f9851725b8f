/*
 * Fills the given registry with one pair of type name and component class for each effect
 * component. Each string equals its class name without the namespace, but scene files depend on
 * the string, so renaming a class must leave the string as it is. A new effect component needs
 * both its include and a Register call here before scenes can name it through this function.
 */
#include "Scripts/EffectComponents.h"

#include "Animation/GetBlur.h"
#include "Scripts/ActivateOnDeactivate.h"
#include "Scripts/Audio/AudioManager.h"
#include "Scripts/AutoTapper.h"
#include "Scripts/CamFollow.h"
#include "Scripts/DiceRewardButton.h"
#include "Scripts/FiresParent.h"
#include "Scripts/HandUI.h"
#include "Scripts/NewBehaviourScript.h"
#include "Scripts/SceneVisualSettings.h"
#include "Scripts/SceneVisuals.h"
#include "Scripts/TapTapHand.h"
#include "engine/PostProcessVolume.h"
#include "engine/Skybox.h"

void RegisterEffectComponents(engine::ComponentRegistry& registry) {
    registry.Register<engine::Skybox>("Skybox");
    registry.Register<engine::PostProcessVolume>("PostProcessVolume");

    // A copy placed in a scene removes itself; the kept one is made at start-up.
    registry.Register<AudioManager>("AudioManager");
    registry.Register<SceneVisuals>("SceneVisuals");
    registry.Register<SceneVisualSettings>("SceneVisualSettings");
    registry.Register<GetBlur>("GetBlur");
    registry.Register<CamFollow>("CamFollow");
    registry.Register<HandUI>("HandUI");
    registry.Register<TapTapHand>("TapTapHand");
    registry.Register<ActivateOnDeactivate>("ActivateOnDeactivate");
    registry.Register<AutoTapper>("AutoTapper");
    registry.Register<FiresParent>("FiresParent");
    registry.Register<NewBehaviourScript>("NewBehaviourScript");
    // An empty component; the entry lets scene objects that still carry it be resolved.
    registry.Register<DiceRewardButton>("DiceRewardButton");
}
