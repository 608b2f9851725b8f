#include "Scripts/NewBehaviourScript.h"
