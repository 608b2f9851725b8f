/*
 * Turns a log level into display text; a value outside the enum gives "Unknown".
 */
#include "QuorvaneCore/Core/Utilities/QuorvaneLogLevel.h"

std::string_view QuorvaneLogLevelName(QuorvaneLogLevel level) {
    switch (level) {
        case QuorvaneLogLevel::Debug:
            return "Debug";
        case QuorvaneLogLevel::Prod:
            return "Prod";
    }
    return "Unknown";
}
