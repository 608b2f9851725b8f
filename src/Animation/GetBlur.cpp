/*
 * Switches the blur through one lookup, repeated on enable and on start, whose result OnDisable
 * uses.
 */
#include "Animation/GetBlur.h"

#include "engine/Camera.h"

void GetBlur::OnEnable() { SwitchOn(); }

void GetBlur::Start() { SwitchOn(); }

void GetBlur::SwitchOn() {
    engine::Camera* camera = engine::Camera::main();
    // Reassigned on every path, so no pointer from an earlier lookup survives.
    m_Volume = camera != nullptr ? camera->GetComponent<engine::PostProcessVolume>() : nullptr;
    m_DepthOfField = m_Volume ? m_Volume->GetDepthOfField() : nullptr;
    if (m_DepthOfField != nullptr) m_DepthOfField->active = true;
}

void GetBlur::OnDisable() {
    if (m_Volume && m_DepthOfField != nullptr) m_DepthOfField->active = false;
}
