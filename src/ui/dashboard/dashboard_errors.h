#pragma once

// The dashboard's own failures.

#include "foundation/error_prefixes.h"
#include "foundation/kavro_error.h"

namespace kavro {

enum class TodayViewErrorCase { invalidURL };
using TodayViewError = EnumError<TodayViewErrorCase, ErrorPrefixes::todayView>;

} // namespace kavro
