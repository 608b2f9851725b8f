#pragma once

#include "engine/Object.h"

// A close button's target: hides the object it sits on.
class CloseB : public engine::Component {
public:
    void Close();
};
