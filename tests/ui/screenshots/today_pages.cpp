#include "screenshot_pages.h"

namespace kavro::screenshots {

std::vector<Page> todayPages() {
    return {};
}

} // namespace kavro::screenshots
