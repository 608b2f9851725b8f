/*
 * Builds the shared instance on first use; ResetForTests invalidates references already handed
 * out.
 */
#include "QuorvaneCore/Core/IdfaConsentResult.h"

IdfaConsentResult& IdfaConsentResult::GetInstance() {
    if (!instance) instance.reset(new IdfaConsentResult());
    return *instance;
}

void IdfaConsentResult::ResetForTests() { instance.reset(); }
