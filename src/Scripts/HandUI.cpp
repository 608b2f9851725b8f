#include "Scripts/HandUI.h"

#include "engine/Input.h"
#include "engine/SceneFields.h"
#include "engine/Time.h"
#include "engine/UI.h"

namespace {

float Lerp(float a, float b, float t) { return a + (b - a) * t; }

// A UI hand is centred on the pointer; its rectangle is local to the UI element above it.
void MoveTo(engine::Component& hand, engine::Vector2 pointer) {
    if (auto* ui = hand.GetComponent<engine::UIElement>()) {
        const engine::Rect local = ui->rect();
        const engine::Rect screen = ui->screenRect();
        ui->SetAnchoredPosition({pointer.x - local.width * 0.5f - (screen.x - local.x),
                                 pointer.y - local.height * 0.5f - (screen.y - local.y)});
        return;
    }
    hand.transform()->SetPosition({pointer.x, pointer.y, 0});
}

}  // namespace

void HandUI::Start() { targetScale = maxScale; }

void HandUI::LateUpdate() {
    using engine::Input;
    if (Input::GetMouseButtonDown(0)) targetScale = minScale;
    if (Input::GetMouseButtonUp(0)) targetScale = maxScale;
    // Before any pointer is seen its position reads (0, 0): the hand stays put.
    if (Input::mousePresent()) {
        const engine::Vector3 p = Input::mousePosition();
        MoveTo(*this, {p.x, p.y});
    }
    const float t = engine::math::Clamp01(speed * static_cast<float>(engine::Time::deltaTime()));
    engine::Transform* self = transform();
    const engine::Vector3 s = self->localScale();
    self->SetLocalScale({Lerp(s.x, targetScale, t), Lerp(s.y, targetScale, t), Lerp(s.z, 0, t)});
}

void HandUI::Deserialize(engine::SceneFields& f) {
    f.Read("minScale", minScale);
    f.Read("maxScale", maxScale);
    f.Read("targetScale", targetScale);
    f.Read("speed", speed);
}
