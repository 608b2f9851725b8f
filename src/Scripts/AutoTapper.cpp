#include "Scripts/AutoTapper.h"
