#include "Scripts/Upgrader.h"
