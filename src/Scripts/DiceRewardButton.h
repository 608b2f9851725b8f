#pragma once

#include "engine/Object.h"

// Has no behaviour; scene objects may still carry it.
class DiceRewardButton : public engine::Component {};
