#include "Vexa/App/VexaIntentRuntime.h"

#include "Vexa/Platform/L10n.h"

namespace vexa {

std::string localizedDescription(VexaIntentError error) {
    switch (error) {
        case VexaIntentError::notReady: return L10n::text("Meridune is not ready.");
        case VexaIntentError::noReading: return L10n::text("No reading is available for this metric.");
        case VexaIntentError::panelUnavailable: return L10n::text("Meridune couldn’t open a menu bar panel.");
    }
    return {};
}

}  // namespace vexa
