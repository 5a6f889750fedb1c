#pragma once

// The summary cards' own failures, as a component error of the shared kind:
// a summary's suggested questions that are not there, or do not read as a
// list of texts (logged with their code), and a summary to recolour that is
// no longer stored (its code ends the save-error pill).

#include "foundation/error_prefixes.h"
#include "foundation/kavro_error.h"

namespace kavro {

enum class CardsErrorCase {
    noSuggestedQuestions,
    undecodableSuggestedQuestions,
    // A summary to recolour that is no longer stored (deleted meanwhile).
    summaryNotStored,
};
using CardsError = EnumError<CardsErrorCase, ErrorPrefixes::summaryCards>;

} // namespace kavro
