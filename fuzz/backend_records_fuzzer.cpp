// The backend's records as they arrive or as the keyring keeps them: a
// session (a token answer or the stored form), a user, a feature flag's
// answer and a bug-report row. A record that reads is written and read back
// as the same record, and writing it again gives the same JSON; a session
// read back has expired exactly when the first one had.

#include "fuzz_support.h"

#include "backend/backend_errors.h"
#include "backend/bug_reporter_client.h"
#include "backend/supabase_client.h"
#include "backend/supabase_feature_flag_provider.h"

#include <QJsonDocument>

#include <optional>

using namespace kavro;
using namespace kavro::fuzz;

namespace {

using FlagDTO = SupabaseFeatureFlagProvider::FlagDTO;
using Report = BugReporterClient::Report;

const QDateTime kNow = QDateTime::fromMSecsSinceEpoch(1'714'571'130'250, Qt::UTC);

QByteArray compact(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Reads `object` with `read`, writes it with `write`, and checks the round trip.
template <typename Read, typename Write>
void checkRoundTrip(const QJsonObject& object, Read read, Write write, const char* name) {
    QJsonObject written;
    try {
        written = write(read(object));
    } catch (const BackendDecodingError&) {
        return;
    }
    try {
        fuzzCheck(write(read(written)) == written, name, compact(written));
    } catch (const BackendDecodingError&) {
        fuzzCheck(false, name, compact(written));
    }
}

QJsonObject jsonObject(const QByteArray& bytes) {
    return QJsonDocument::fromJson(bytes).object();
}

void checkSession(const QJsonObject& object) {
    std::optional<BackendSession> session;
    try {
        session = BackendSession::fromJson(object, kNow);
    } catch (const BackendDecodingError&) {
        return;
    }
    const QJsonObject stored = session->toJson();
    try {
        // Read back later, as after a restart: the stored expiry is absolute.
        const BackendSession again = BackendSession::fromJson(stored, kNow.addDays(3));
        fuzzCheck(again.toJson() == stored, "a stored session reads back as itself", compact(stored));
        for (const QDateTime& when : {kNow, kNow.addSecs(3600), kNow.addYears(50)})
            fuzzCheck(again.isExpired(when) == session->isExpired(when), "a stored session expires alike",
                      compact(stored));
    } catch (const BackendDecodingError&) {
        fuzzCheck(false, "a stored session reads", compact(stored));
    }
}

void checkFlag(const QByteArray& body) {
    std::optional<FlagDTO> flag;
    try {
        flag = FlagDTO::fromJson(body);
    } catch (const BackendDecodingError&) {
        return;
    }
    const QByteArray written = compact(flag->toJson());
    try {
        fuzzCheck(FlagDTO::fromJson(written).value == flag->value, "a flag's answer reads back", written);
    } catch (const BackendDecodingError&) {
        fuzzCheck(false, "a flag's answer reads", written);
    }
}

} // namespace

KAVRO_FUZZ_QUIET_INITIALIZER

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return checkOneOf(
        data, size,
        {[](const QByteArray& bytes) { checkSession(jsonObject(bytes)); },
         [](const QByteArray& bytes) {
             checkRoundTrip(
                 jsonObject(bytes), [](const QJsonObject& o) { return BackendUser::fromJson(o); },
                 [](const BackendUser& user) { return user.toJson(); }, "a user reads back as itself");
         },
         checkFlag,
         [](const QByteArray& bytes) {
             checkRoundTrip(
                 jsonObject(bytes), [](const QJsonObject& o) { return Report::fromJson(o); },
                 [](const Report& report) { return report.toJson(); }, "a bug report reads back as itself");
         }});
}
