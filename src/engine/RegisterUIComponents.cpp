/*
 * Fills the registry with the component types that scene data can name. The UI types go through
 * RegisterBoth, which puts one class under two keys, so either spelling gives the same component;
 * the remaining types have a single key.
 */
#include "engine/RegisterUIComponents.h"

#include "engine/Animator.h"
#include "engine/AudioSource.h"
#include "engine/MeshRenderer.h"
#include "engine/ParticleSystem.h"
#include "engine/SceneLoader.h"
#include "engine/UI.h"

namespace engine {

namespace {
template <typename T>
void RegisterBoth(ComponentRegistry& registry, const std::string& typeName, const std::string& kind) {
    registry.Register<T>(typeName);
    registry.Register<T>(kind);
}
}  // namespace

void RegisterUIComponents(ComponentRegistry& registry) {
    RegisterBoth<Canvas>(registry, "Canvas", "canvas");
    RegisterBoth<Image>(registry, "Image", "image");
    // Panel has no class of its own: both of its names register Image, so code searching for a
    // panel's component must look for an Image.
    RegisterBoth<Image>(registry, "Panel", "panel");
    RegisterBoth<Text>(registry, "Text", "text");
    RegisterBoth<Button>(registry, "Button", "button");
    RegisterBoth<Slider>(registry, "Slider", "slider");
    RegisterBoth<Toggle>(registry, "Toggle", "toggle");
    registry.Register<ParticleSystem>("ParticleSystem");
    registry.Register<Animator>("Animator");
    registry.Register<Animation>("Animation");
    registry.Register<AudioSource>("AudioSource");
    registry.Register<MeshRenderer>("MeshRenderer");
    registry.Register<Light>("Light");
    registry.Register<SceneLoader>("SceneLoader");
}

}  // namespace engine
