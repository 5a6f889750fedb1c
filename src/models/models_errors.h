#pragma once

// The model downloads' and the model manager's failures.

#include "foundation/kavro_error.h"

namespace kavro {

// A model file that did not arrive whole: no prefix of ours (users see 600
// and the case's position).
enum class ModelDownloadErrorCase {
    // The server answered with a status outside 200-299 (an error page is never kept).
    badStatus,
    // The body was shorter or longer than announced or catalogued.
    sizeMismatch,
    // The body's SHA-256 is not the catalogued one.
    checksumMismatch,
    // The connection failed, timed out or was dropped.
    transportFailed,
    // The file could not be written or moved into place.
    fileNotSaved,
    // The address is not an http or https URL.
    invalidURL,
};
using ModelDownloadError = CaseError<ModelDownloadErrorCase>;

// The stored list of downloaded models is not a JSON array of known models.
enum class ModelManagerErrorCase { undecodableModelList };
using ModelManagerError = CaseError<ModelManagerErrorCase>;

} // namespace kavro
