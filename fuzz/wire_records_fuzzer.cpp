// The records exchanged with model servers: a record that reads is written
// and read back as the same record, and writing it again gives the same text.

#include "fuzz_support.h"

#include "llm/json_codec.h"
#include "llm/llama_wire_format.h"
#include "llm/server_error_record.h"

using namespace kavro;
using namespace kavro::sllama;
using namespace kavro::fuzz;

namespace {

template <JsonRecord Record>
void checkRecord(const QByteArray& bytes, const char* name) {
    std::optional<Record> record;
    try {
        record = decodeJson<Record>(bytes);
    } catch (const JsonRecordDecodingError&) {
        return;
    }
    QByteArray written;
    try {
        written = encodeJson(record->toJson());
    } catch (const JsonRecordEncodingError&) {
        return; // a number JSON cannot hold
    }
    try {
        const Record again = decodeJson<Record>(written);
        fuzzCheck(again == *record, name, written);
        fuzzCheck(encodeJson(again.toJson()) == written, name, written);
    } catch (const JsonRecordDecodingError&) {
        fuzzCheck(false, name, written);
    }
}

} // namespace

KAVRO_FUZZ_QUIET_INITIALIZER

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return checkOneOf(
        data, size,
        {[](const QByteArray& bytes) { checkRecord<CompletionSettings>(bytes, "completion settings"); },
         [](const QByteArray& bytes) { checkRecord<CompletionResult>(bytes, "completion result"); },
         [](const QByteArray& bytes) { checkRecord<Timings>(bytes, "timings"); },
         [](const QByteArray& bytes) { checkRecord<EmbeddingSettings>(bytes, "embedding settings"); },
         [](const QByteArray& bytes) { checkRecord<EmbeddingResults>(bytes, "embedding results"); },
         [](const QByteArray& bytes) {
             if (const auto error = ServerErrorRecord::read(bytes))
                 fuzzCheck(!error->message.isEmpty(), "an error record has a message", bytes);
         }});
}
