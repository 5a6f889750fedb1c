#include "storage/missing_embeddings.h"

#include "foundation/failure_cases.h"
#include "storage/storage_errors.h"

namespace kavro {

bool isMissingCollection(const std::exception_ptr& error) {
    // The vector engine's error (deleting) or the store's (looking the collection up).
    return failureHasCase<DozaderudAZError>(error, DozaderudAZErrorCase::collectionDoesNotExist) ||
           failureHasCase<VDBError>(error, VDBErrorCase::noCollection);
}

} // namespace kavro
