#pragma once

// The stores' failures: the vector store and its engine, and the files of
// the chats folder, which the chat and the embedding layers both write.

#include "foundation/error_prefixes.h"
#include "foundation/kavro_error.h"

namespace kavro {

enum class VDBErrorCase { noCollection };
using VDBError = EnumError<VDBErrorCase, ErrorPrefixes::vectorDB>;

// The vector database engine's own failures. They carry no prefix of ours
// (users see them as 600 and the case's position); the engine raises only
// failedToCreateCollection, collectionDoesNotExist and indexNotTrained.
enum class DozaderudAZErrorCase {
    failedToCreateCollection,
    collectionDoesNotExist,
    databaseNotTrained,
    noCellsFound,
    databaseAlreadyTrained,
};
using DozaderudAZError = CaseError<DozaderudAZErrorCase>;

enum class MagnitudeDBErrorCase { couldNotBuildDB, indexNotTrained, labelOutOfRange };
using MagnitudeDBError = CaseError<MagnitudeDBErrorCase>;

// The files of the chats folder named by a summary id (the chat history and
// the suggested questions): an id that could name a file elsewhere never
// becomes a file name, and a file that does not decode is refused whole. Not
// KavroErrors: users see them as 600 and the case's position.
enum class ChatFileErrorCase { invalidSummaryID, undecodableFile };
using ChatFileError = CaseError<ChatFileErrorCase>;

} // namespace kavro
