#include "Scripts/FiresParent.h"
