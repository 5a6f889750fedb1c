// Date texts of stored rows: a text that reads names a date that is written
// back as a text reading as the same date; reading never depends on bytes
// past the text.

#include "fuzz_support.h"

#include "storage/date_text.h"

using namespace kavro;
using namespace kavro::fuzz;

KAVRO_FUZZ_QUIET_INITIALIZER

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    const QByteArray text = input.rest();
    const std::optional<QDateTime> date = parseDateText(text);
    if (!date)
        return 0;
    fuzzCheck(date->isValid(), "a date that reads is valid", text);
    const QByteArray written = formatDateText(*date);
    const std::optional<QDateTime> again = parseDateText(written);
    fuzzCheck(again.has_value(), "a written date reads", written);
    fuzzCheck(*again == *date, "a date reads back as written", text + " -> " + written);
    fuzzCheck(formatDateText(*again) == written, "a written date is written alike", written);
    return 0;
}
