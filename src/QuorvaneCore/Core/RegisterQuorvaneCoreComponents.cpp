/*
 * Registers the core component and the studio logo helper, each under its class name as the
 * registry's lookup string.
 */
#include "QuorvaneCore/Core/RegisterQuorvaneCoreComponents.h"

#include "QuorvaneCore/Core/QuorvaneCore.h"
#include "QuorvaneCore/Core/QuorvaneStudioLogoHelper.h"
#include "engine/ComponentRegistry.h"

void RegisterQuorvaneCoreComponents(engine::ComponentRegistry& registry) {
    registry.Register<QuorvaneCore>("QuorvaneCore");
    registry.Register<QuorvaneStudioLogoHelper>("QuorvaneStudioLogoHelper");
}
