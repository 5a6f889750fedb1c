#pragma once

// The summary chat's own failures, as a component error of the shared kind:
// a summary's suggested questions that are not there, or do not read as a
// list of texts. Logged with their code; never shown as a sentence.

#include "foundation/kavro_error.h"

namespace kavro {

namespace ErrorPrefixes {
inline constexpr int summaryCards = 290;
} // namespace ErrorPrefixes

enum class CardsErrorCase { noSuggestedQuestions, undecodableSuggestedQuestions };
using CardsError = EnumError<CardsErrorCase, ErrorPrefixes::summaryCards>;

} // namespace kavro
