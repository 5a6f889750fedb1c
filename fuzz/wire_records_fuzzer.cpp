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

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    quietLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    const int kind = input.integer(0, 5);
    const QByteArray bytes = input.rest();
    switch (kind) {
    case 0:
        checkRecord<CompletionSettings>(bytes, "completion settings");
        break;
    case 1:
        checkRecord<CompletionResult>(bytes, "completion result");
        break;
    case 2:
        checkRecord<Timings>(bytes, "timings");
        break;
    case 3:
        checkRecord<EmbeddingSettings>(bytes, "embedding settings");
        break;
    case 4:
        checkRecord<EmbeddingResults>(bytes, "embedding results");
        break;
    default:
        if (const auto error = ServerErrorRecord::read(bytes))
            fuzzCheck(!error->message.isEmpty(), "an error record has a message", bytes);
        break;
    }
    return 0;
}
