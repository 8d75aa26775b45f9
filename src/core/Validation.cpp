// Validation handlers: not built yet, the buttons do nothing.
#include "core/SkavixCore.h"

void TSkavixCore::ValidateButtonClick() {}
void TSkavixCore::ValidateAllButtonClick() {}
void TSkavixCore::ValidationFailureTrap(std::int32_t /*N*/, CountedString /*SubStr*/,
                                        CountedString /*S*/, std::int32_t /*Offset*/) {}
