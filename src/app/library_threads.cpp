#include "app/library_threads.h"

#include <cstdlib>

namespace kavro::LibraryThreads {

void setShortSpinUnlessSet() noexcept {
    ::setenv(kSpinSetting, kShortSpin, /*overwrite=*/0);
}

} // namespace kavro::LibraryThreads
