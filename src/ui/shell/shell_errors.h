#pragma once

// The shell's own failures.

#include "foundation/kavro_error.h"

namespace kavro {

// The desktop-corner colour's failures; they carry no numbers of ours.
// noMenu is never raised.
enum class CHErrorCase { invalidDisplays, invalidColor, noMenu, unableToCrop };
using CHError = CaseError<CHErrorCase>;

} // namespace kavro
