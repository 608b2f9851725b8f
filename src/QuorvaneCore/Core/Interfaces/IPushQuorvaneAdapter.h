#pragma once

#include "QuorvaneCore/Core/Interfaces/IQuorvaneAdapter.h"

// The SDK core's push notifications. Nothing in this program calls it yet; the kind
// exists so that such a bridge fills its own slot instead of counting as unknown.
class IPushQuorvaneAdapter : public virtual IQuorvaneAdapter {};
