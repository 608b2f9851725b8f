#pragma once

#include "engine/Object.h"

// Has no behaviour; scene objects may still carry it.
class AutoTapper : public engine::Component {};
