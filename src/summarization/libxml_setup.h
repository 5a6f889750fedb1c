#pragma once

// libxml2 must set up its global tables once before threads parse at the same
// time; every parser of this module calls this first. Safe on any thread.

namespace kavro {

void initializeLibxml2();

} // namespace kavro
