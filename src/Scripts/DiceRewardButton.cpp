#include "Scripts/DiceRewardButton.h"
