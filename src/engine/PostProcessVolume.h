#pragma once

#include <optional>

#include "engine/Object.h"

namespace engine {

// A depth-of-field effect: while active, a front end blurs what lies away from the
// focus distance (the scene behind a popup).
struct DepthOfField {
    bool active = false;
    float focusDistance = 10;  // world units from the camera
};

// Post-processing settings of the camera it sits on. Its profile holds the effects it
// was given; one it lacks reads as null, so a script can tell "off" from "absent".
class PostProcessVolume final : public Component {
public:
    // Null when the profile has no depth of field.
    DepthOfField* GetDepthOfField() { return depthOfField_ ? &*depthOfField_ : nullptr; }
    DepthOfField& AddDepthOfField() {
        if (!depthOfField_) depthOfField_.emplace();
        return *depthOfField_;
    }

    // "depthOfField": {"active": false, "focusDistance": 10}; absent: no depth of field.
    void Deserialize(SceneFields& fields) override;

private:
    std::optional<DepthOfField> depthOfField_;
};

}  // namespace engine
