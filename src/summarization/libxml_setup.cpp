#include "summarization/libxml_setup.h"

#include <libxml/parser.h>

#include <mutex>

namespace kavro {

void initializeLibxml2() {
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

} // namespace kavro
