// Every address built into the program, and what was decided for it. A
// service the user picks (the hosted model's API, the public model hub)
// keeps its public address; a host that would receive the user's identity,
// logs, bug reports or texts only because it is the default (the account
// backend, the backend-hosted model, analytics, crash reports, the original
// maker's model storage) has none until it is configured. The sources are
// read for every http(s) address they spell out: one that is not in the
// table fails until it is decided, and a host of the second kind fails always.

#include "backend/supabase_client.h"
#include "foundation/settings_keys.h"
#include "foundation/user_defaults.h"
#include "llm/llm_model.h"
#include "models/model_kind.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <iterator>

#include <gtest/gtest.h>

namespace kavro {
namespace {

struct KeptAddress {
    const char* address; // the literal, or its beginning
    const char* why;
};

// The addresses that stay, each with why.
constexpr KeptAddress kKept[] = {
    {"https://api.openai.com/v1",
     "the hosted model's API; nothing is sent to it without a key the user gives"},
    {"https://huggingface.co",
     "the public model hub; it serves the model files the user's model choice names"},
    {"https://api.carbon.ai",
     "the retrieval service's API; reached only for a signed-in account with its key"},
    {"https://connect.carbon.ai",
     "its page for connecting cloud sources, opened on the user's click, with an account"},
    {"https://www.youtube.com", "the video service of the page the user reads, for that page's captions"},
    {"https://www.theverge.com/",
     "the sample article a tutorial card opens in the browser on the user's click"},
    {"https://kavro.app",
     "the maker's site: its privacy page opens on the user's click; a recovered summary's stored address"},
    {"https://example.com/", "the sample summary's address, a reserved domain never fetched"},
    {"http://127.0.0.1:", "the local model server on this computer"},
};

// Hosts that must never be built in: each would hear from every copy of
// Kavro only because it is the default.
constexpr const char* kNoneUntilConfigured[] = {
    "supabase.co",            // the account backend ("backendProjectURL")
    "kavro.ai",               // the backend-hosted model ("kavroAIBaseURL")
    "posthog.com",            // product analytics ("analyticsBaseURL")
    "sentry.io",              // crash reports (KAVRO_CRASH_REPORT_DSN)
    "storage.googleapis.com", // the original maker's model storage ("modelStorageBaseURL")
};

struct Found {
    QString file;
    int line;
    QString address;
};

// The http(s) addresses in the string literals of `src`, comment lines aside.
QList<Found> builtInAddresses() {
    static const QRegularExpression literal(QStringLiteral(R"re("(https?://[^"\s]*)")re"));
    QList<Found> found;
    QDirIterator files(QStringLiteral(KAVRO_SOURCE_DIR), {QStringLiteral("*.h"), QStringLiteral("*.cpp")},
                       QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        int number = 0;
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine());
            ++number;
            if (line.trimmed().startsWith(QStringLiteral("//")))
                continue;
            for (auto match = literal.globalMatch(line); match.hasNext();) {
                const QString address = match.next().captured(1);
                if (address != QStringLiteral("https://") && address != QStringLiteral("http://"))
                    found.append({file.fileName(), number, address});
            }
        }
    }
    return found;
}

TEST(BuiltInAddresses, OnlyTheDecidedOnesRemainAndNoneForServicesNobodyChose) {
    const QList<Found> found = builtInAddresses();
    ASSERT_FALSE(found.isEmpty()) << "no sources read from " << KAVRO_SOURCE_DIR;
    for (const Found& at : found) {
        const std::string where =
            at.file.toStdString() + ':' + std::to_string(at.line) + ' ' + at.address.toStdString();
        for (const char* host : kNoneUntilConfigured)
            EXPECT_FALSE(at.address.contains(QLatin1String(host))) << where;
        const bool kept = std::any_of(std::begin(kKept), std::end(kKept), [&at](const KeptAddress& entry) {
            return at.address.startsWith(QLatin1String(entry.address));
        });
        EXPECT_TRUE(kept) << "an address nobody decided on: " << where;
    }
}

// What the settings give while nothing is configured: no account service,
// no storage for the model the hub does not hold; the hub for the rest.
TEST(BuiltInAddresses, UnconfiguredServicesHaveNoAddress) {
    QTemporaryDir home;
    UserDefaults defaults(home.filePath(QStringLiteral("settings.json")));
    EXPECT_TRUE(SupabaseClient::projectURL(defaults).isEmpty());

    const ModelKind languageModels = ModelKind::languageModels();
    EXPECT_TRUE(languageModels.downloadURL(rawValue(LLMModel::nouseHermes), defaults).isEmpty());
    EXPECT_TRUE(languageModels.downloadURL(rawValue(LLMModel::llama3), defaults)
                    .toString()
                    .startsWith(QStringLiteral("https://huggingface.co/")));
    // The transcription model is whisper.cpp's own, on the hub.
    const ModelKind transcription = ModelKind::transcriptionModels();
    EXPECT_EQ(transcription.downloadURL(transcription.defaultModel(), defaults).toString(),
              QStringLiteral("https://huggingface.co/ggerganov/whisper.cpp/resolve/main/ggml-base.en.bin"));

    defaults.setValue(SettingsKey::modelStorageBaseURL, QStringLiteral("https://models.example.org/store"));
    EXPECT_EQ(languageModels.downloadURL(rawValue(LLMModel::nouseHermes), defaults).toString(),
              QStringLiteral(
                  "https://models.example.org/store/kavro-models/nous-hermes-2-solar-10.7b.Q5_K_S.gguf"));
}

} // namespace
} // namespace kavro
