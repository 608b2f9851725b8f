/*
 * Reads the optional depth-of-field entry into a local copy and stores that copy only once both
 * fields have read without error, so a bad entry leaves any earlier effect as it was.
 */
#include "engine/PostProcessVolume.h"

#include "engine/SceneFields.h"

namespace engine {

void PostProcessVolume::Deserialize(SceneFields& fields) {
    if (!fields.Has("depthOfField")) return;
    const nlohmann::json& raw = fields.Raw()["depthOfField"];
    if (!raw.is_object()) {
        fields.Fail("depthOfField", "expected an object such as {\"active\": false}");
        return;
    }
    SceneFields inner(raw, nullptr);
    DepthOfField dof;
    inner.Read("active", dof.active);
    inner.Read("focusDistance", dof.focusDistance);
    if (inner.error()) {
        fields.Fail("depthOfField", *inner.error());
        return;
    }
    depthOfField_ = dof;
}

}  // namespace engine
