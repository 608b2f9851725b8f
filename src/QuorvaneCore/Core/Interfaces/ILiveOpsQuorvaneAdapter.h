#pragma once

#include "QuorvaneCore/Core/Interfaces/IQuorvaneAdapter.h"

// The SDK core's offers service. Nothing in this program calls it yet; the kind exists
// so that such a bridge fills its own slot instead of counting as unknown.
class ILiveOpsQuorvaneAdapter : public virtual IQuorvaneAdapter {};
