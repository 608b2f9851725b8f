#pragma once

#include "QuorvaneCore/Core/Interfaces/IQuorvaneAdapter.h"

// The SDK core's help desk. The settings popup's support button is its only caller.
class IHelpShiftQuorvaneAdapter : public virtual IQuorvaneAdapter {
public:
    // The help desk's frequently asked questions, over the game.
    virtual void ShowFAQs() = 0;
};
