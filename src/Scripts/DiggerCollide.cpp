/*
 * On collision with an object tagged "stonePart", asks the stone that owns the part to detach it.
 */
#include "Scripts/DiggerCollide.h"

#include "Scripts/BallWall.h"
#include "Scripts/StonePart.h"
#include "engine/Collider.h"

void DiggerCollide::OnCollisionEnter(const engine::Collision& collision) {
    engine::GameObject* other = collision.gameObject;
    if (other == nullptr || !other->CompareTag("stonePart")) return;
    // A tagged object without a StonePart or an owning stone is ignored.
    auto* part = other->GetComponent<StonePart>();
    if (part != nullptr && part->stone) part->stone->Detach(other);
}
