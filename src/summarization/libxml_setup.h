#pragma once

// What every libxml2 parser of this module shares: the one-time set-up and a
// parsed document that frees itself.

#include <libxml/tree.h>

#include <memory>

namespace kavro {

// libxml2 must set up its global tables once before threads parse at the same
// time; every parser of this module calls this first. Safe on any thread.
void initializeLibxml2();

struct XmlDocumentDeleter {
    void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};
using XmlDocument = std::unique_ptr<xmlDoc, XmlDocumentDeleter>;

} // namespace kavro
