#pragma once

#include "engine/ComponentRegistry.h"

namespace engine {

// Registers the engine's input-facing and presentation components by type name.
// Each name works both as a "components" entry ({"type": "Button", ...}) and as the
// kind of an object's "ui" entry ({"ui": {"kind": "button", ...}}).
//
// UI (every UI kind):    "rect": [x, y, w, h] (pixels, origin bottom-left, local to the
//                        nearest UI ancestor, shared by the UI components of an object),
//                        "raycastTarget": bool
//   Canvas / canvas:     "sortOrder": int, "renderMode": "screen" | "world",
//                        "referenceResolution": [w, h]
//   graphics (below):    "color": [r, g, b(, a)] 0..1
//   Image / image,
//   Panel / panel:       "sprite", "fillAmount" 0..1, "imageType": "simple" | "filled"
//   Text / text:         "text", "fontSize", "alignment" ("UpperLeft" .. "LowerRight",
//                        "left", "center", "right"), "font"
//   selectables (below): everything of Image, and "interactable": bool
//   Button / button:     "onClick": [{"target": object name, "call": action name}],
//                        "text", "textColor", "fontSize" (a label on the same object)
//   Slider / slider:     "min", "max", "value", "wholeNumbers",
//                        "onValueChanged": [{"target", "call"}]
//   Toggle / toggle:     "isOn", "onValueChanged": [{"target", "call"}]
// Effects as data:
//   ParticleSystem:      "duration", "loop", "playOnAwake", "startLifetime",
//                        "startSpeed", "startSize" (number or [min, max]),
//                        "startColor", "maxParticles", "emission": bool,
//                        "rateOverTime" (number or [min, max])
//   Animator:            "defaultState", "speed",
//                        "transitions": [{"from" (state or "Any"), "to", "condition"}]
//   Animation:           "clip", "playAutomatically",
//                        "clips": [{"name", "length" (s), "loop"}]
//   AudioSource:         "clip", "loop", "volume" 0..1, "pitch", "playOnAwake", "mute",
//                        "spatialBlend"
//   MeshRenderer:        "color", "center": [x, y, z], "size": [x, y, z],
//                        "shape": "box" | "sphere" | "cylinder"
//   Light:               "lightType": "directional" | "point", "color", "intensity", "range"
// Flow:
//   SceneLoader:         "buildIndex": the scene to load once this one has started
// Every component also takes "enabled" (read by the scene loader).
void RegisterUIComponents(ComponentRegistry& registry);

}  // namespace engine
