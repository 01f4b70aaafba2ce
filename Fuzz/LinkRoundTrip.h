#pragma once

#include <string>

#include "Fuzz/FuzzSupport.h"
#include "OstrelLink/JSONCoding.h"
#include "OstrelLink/LinkError.h"

namespace fuzz {

/// A link document that was read writes (compact or pretty) and reads back unchanged: siblings and
/// this app rewrite the shared folder's documents whole.
template <typename Document>
void writesAndReadsBack(const Document& document, bool pretty = false) {
    std::string written;
    try {
        written = ostrellink::LinkJSON::encoder(pretty).encode(document);
    } catch (const ostrellink::LinkError&) {
        fail("a document that was read can be written");
    }
    try {
        check(ostrellink::LinkJSON::decoder().decode<Document>(written) == document,
              "a written document reads back unchanged");
    } catch (const ostrellink::LinkError&) {
        fail("a written document can be read");
    }
}

}  // namespace fuzz
