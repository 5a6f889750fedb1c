// The domain extractor: whatever addresses came before, the answer for an
// address (a domain, or the failure) is the answer a fresh extractor gives.
// One extractor lives across inputs, so its memory holds what earlier inputs
// left there; each input asks about several addresses in turn.

#include "fuzz_support.h"

#include "context/domain_extractor.h"

#include <QUrl>

#include <memory>

using namespace kavro;
using namespace kavro::fuzz;

namespace {

QString answer(DomainExtractor& extractor, const QUrl& url) {
    QString result;
    try {
        result = QStringLiteral("domain ") + extractor.extractDomainName(url);
    } catch (const DEError& error) {
        result = QStringLiteral("failure %1").arg(static_cast<int>(error.errorCase()));
    }
    try {
        result += QStringLiteral(" / ") + extractor.extractParsedHost(url).description();
    } catch (const DEError& error) {
        result += QStringLiteral(" / failure %1").arg(static_cast<int>(error.errorCase()));
    }
    return result;
}

} // namespace

KAVRO_FUZZ_QUIET_INITIALIZER

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Small, so that entries are also forgotten.
    static DomainExtractor shared(64);
    FuzzInput input(data, size);
    for (int count = 0; count < 4 && !input.empty(); ++count) {
        const QString text = QString::fromUtf8(input.field());
        const QUrl url(text, input.byte() % 2 == 0 ? QUrl::TolerantMode : QUrl::StrictMode);
        DomainExtractor fresh;
        const QString expected = answer(fresh, url);
        fuzzCheck(answer(shared, url) == expected, "the remembered answer is the fresh one", text);
        // Asked again, now from memory.
        fuzzCheck(answer(shared, url) == expected, "the remembered answer is the fresh one", text);
    }
    return 0;
}
