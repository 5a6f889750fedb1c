#include "screenshot_pages.h"

namespace kavro::screenshots {

std::vector<Page> dashboardWindowPages() {
    return {};
}

} // namespace kavro::screenshots
