#pragma once

#include "engine/Object.h"

// A merge item on the docks. For now only its presence matters: the car picks its
// tutorial hint by whether any item exists.
class Upgrader : public engine::Component {};
