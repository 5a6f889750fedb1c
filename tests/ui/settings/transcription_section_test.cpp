// The settings' "Meeting Transcription": which recogniser transcribes the
// next meeting, what downloading ggml-base.en changes, and the download's own
// button, following the machine's choice and the transcription model's manager.

#include "settings_test_fixture.h"

#include "../models/model_file_server.h"

#include "foundation/clock.h"
#include "foundation/settings_keys.h"
#include "foundation/utilities.h"
#include "meetings/whisper_recognizer.h"
#include "models/model_manager.h"
#include "platform/fake/fake_display_sleep_inhibitor.h"
#include "ui/design/styled_button.h"
#include "ui/settings/transcription_section.h"

#include <QCryptographicHash>
#include <QNetworkAccessManager>
#include <QTcpServer>

#include <gtest/gtest.h>

namespace kavro {
namespace {

class TranscriptionSectionTest : public test::TempHomeTest {
protected:
    void SetUp() override {
        TempHomeTest::SetUp();
        fixture = std::make_unique<test::SettingsFixture>(homePath());
        // A host that takes the request and never answers: a download stays under way.
        ASSERT_TRUE(host.listen(QHostAddress::LocalHost));
        fixture->defaults->setValue(SettingsKey::modelHubBaseURL,
                                    QStringLiteral("http://127.0.0.1:%1").arg(host.serverPort()));
        // Chosen already: nothing downloads until the user asks.
        fixture->defaults->setValue(SettingsKey::currentWhisperModel, 0);
        ModelManagerServices services{*fixture->defaults, fixture->system, inhibitor, network, clock};
        services.transcriptionModelUsable = true;
        manager = std::make_unique<ModelManager>(ModelKind::transcriptionModels(), services);
    }
    void TearDown() override {
        section.reset();
        manager.reset();
        fixture.reset();
        TempHomeTest::TearDown();
    }

    TranscriptionSection& open(std::function<RecognizerChoice()> choose = {}) {
        section = std::make_unique<TranscriptionSection>(
            TranscriptionEnvironment{.transcriptionModels = *manager, .choose = std::move(choose)});
        section->resize(736, section->sizeHint().height());
        section->show();
        return *section;
    }

    [[nodiscard]] bool buttonSays(const char* label) const {
        return section->actionButton().isVisibleTo(section.get()) &&
               section->actionButton().accessibleName() == QLatin1String(label);
    }

    std::unique_ptr<test::SettingsFixture> fixture;
    QTcpServer host;
    FakeDisplaySleepInhibitor inhibitor;
    QNetworkAccessManager network;
    SystemClock clock;
    std::unique_ptr<ModelManager> manager;
    std::unique_ptr<TranscriptionSection> section;
};

RecognizerChoice choice(RecognizerChoice::Recognizer recognizer, const char* whisperUnavailable = "") {
    RecognizerChoice made;
    made.recognizer = recognizer;
    made.whisperUnavailable = QString::fromLatin1(whisperUnavailable);
    return made;
}

// Until the model is here, the section says PocketSphinx transcribes and what
// the download changes; Download starts it (its share shows, with Cancel
// Download), and cancelling brings Download back.
TEST_F(TranscriptionSectionTest, DownloadingTheModelIsOfferedFollowedAndCancelled) {
    TranscriptionSection& shown = open([] { return choice(RecognizerChoice::Recognizer::pocketSphinx); });
    EXPECT_EQ(shown.state(),
              QStringLiteral("Meetings are transcribed by PocketSphinx, which gets many words of real "
                             "voices wrong. Download ggml-base.en (148 MB) and the next meeting is "
                             "transcribed on this computer by whisper.cpp, which hears them far "
                             "better."));
    ASSERT_TRUE(buttonSays("Download"));

    shown.actionButton().click();
    EXPECT_TRUE(manager->isDownloading(0));
    EXPECT_TRUE(shown.state().startsWith(QStringLiteral("Downloading ggml-base.en (0 %). Until it is here "
                                                        "PocketSphinx transcribes meetings;")))
        << shown.state().toStdString();
    EXPECT_TRUE(buttonSays("Cancel Download"));

    shown.actionButton().click();
    test::waitUntil([&] { return !manager->isDownloading(0); });
    EXPECT_TRUE(buttonSays("Download"));
    EXPECT_TRUE(shown.state().startsWith(QStringLiteral("Meetings are transcribed by PocketSphinx")));
}

// After a failed download the section says what happened, whether Kavro
// started it by itself, and what Download does then: continue a partial file
// kept for it, or start anew.
TEST_F(TranscriptionSectionTest, AFailedDownloadSaysWhatHappened) {
    constexpr char kPath[] = "/ggerganov/whisper.cpp/resolve/main/ggml-base.en.bin";
    constexpr std::size_t kSize = 64 * 1024;
    const std::string body = test::ModelFileServer::body(kSize);
    const QByteArray sha = QCryptographicHash::hash(test::bytes(body), QCryptographicHash::Sha256).toHex();
    const QByteArray otherSha = QCryptographicHash::hash("another file", QCryptographicHash::Sha256).toHex();
    struct Case {
        const char* name;
        // The hub: none listens (connection refused, as offline), or it serves `mode`.
        bool hubAnswers;
        test::ModelFileServer::Mode mode;
        // The catalogue's size and SHA-256 (none: the published file's).
        std::optional<std::pair<qint64, QByteArray>> catalogued;
        // The user asks for it; otherwise the first start fetches it by itself.
        bool asked;
        // How the line ends; with `after`, what comes before the network's own words, and after them.
        const char* said;
        const char* after = nullptr;
    };
    const Case cases[] = {
        {"the first start's own try, offline", false, test::ModelFileServer::Mode::whole, std::nullopt, false,
         "Kavro tried to download it by itself and failed: Connection refused. Download starts it anew."},
        {"a file of another size, refused", true, test::ModelFileServer::Mode::whole, std::nullopt, true,
         "The last download failed: the server's file is not the expected one (the server announced 65536 "
         "bytes, not the expected 147964211). Download starts it anew."},
        {"a damaged file, refused", true, test::ModelFileServer::Mode::whole,
         std::pair{static_cast<qint64>(kSize), otherSha}, true,
         "The last download failed: the file arrived damaged (SHA-256 differs). Download starts it anew."},
        {"a download cut off", true, test::ModelFileServer::Mode::dropped,
         std::pair{static_cast<qint64>(kSize), sha}, true,
         " The last download failed: ", ". Download continues it where it stopped."},
    };
    const auto pocketSphinx = [] { return choice(RecognizerChoice::Recognizer::pocketSphinx); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        section.reset();
        manager.reset();
        test::ModelFileServer hub;
        if (c.hubAnswers)
            hub.serve(kPath, body, c.mode);
        fixture->defaults->setValue(SettingsKey::modelHubBaseURL, c.hubAnswers
                                                                      ? QString::fromStdString(hub.baseURL())
                                                                      : QStringLiteral("http://127.0.0.1:9"));
        if (c.asked)
            fixture->defaults->setValue(SettingsKey::currentWhisperModel, 0);
        else
            fixture->defaults->removeValue(SettingsKey::currentWhisperModel);
        ModelKind kind = ModelKind::transcriptionModels();
        if (c.catalogued)
            kind = kind.withExpected(0, c.catalogued->first, c.catalogued->second);
        ModelManagerServices services{*fixture->defaults, fixture->system, inhibitor, network, clock};
        services.transcriptionModelUsable = true;
        manager = std::make_unique<ModelManager>(kind, services);
        TranscriptionSection& shown = open(pocketSphinx);
        if (c.asked)
            shown.actionButton().click();
        test::waitUntil([&] { return manager->failedModels().contains(0); }, std::chrono::seconds(30));
        EXPECT_TRUE(shown.state().startsWith(QStringLiteral("Meetings are transcribed by PocketSphinx")))
            << shown.state().toStdString();
        if (c.after == nullptr) {
            EXPECT_TRUE(shown.state().endsWith(QString::fromUtf8(c.said))) << shown.state().toStdString();
        } else {
            EXPECT_TRUE(shown.state().contains(QString::fromUtf8(c.said))) << shown.state().toStdString();
            EXPECT_TRUE(shown.state().endsWith(QString::fromUtf8(c.after))) << shown.state().toStdString();
        }
        EXPECT_TRUE(buttonSays("Download"));
    }
}

// What the section says for each recogniser the machine can have.
TEST_F(TranscriptionSectionTest, SaysWhichRecogniserTranscribes) {
    struct Case {
        const char* name;
        RecognizerChoice chosen;
        const char* state;
        const char* button; // nullptr: none
    };
    const Case cases[] = {
        {"whisper.cpp with its model", choice(RecognizerChoice::Recognizer::whisper),
         "Meetings are transcribed on this computer by whisper.cpp with its ggml-base.en model.", nullptr},
        {"a processor whisper.cpp cannot run on",
         choice(RecognizerChoice::Recognizer::pocketSphinx, "this computer's processor lacks AVX2"),
         "Meetings are transcribed by PocketSphinx: this computer's processor lacks AVX2.", nullptr},
        {"neither", choice(RecognizerChoice::Recognizer::none, "this build has no whisper.cpp"),
         "Meetings cannot be transcribed: whisper.cpp cannot run here and PocketSphinx's English model "
         "(pocketsphinx-en-us) is not installed.",
         nullptr},
        {"no PocketSphinx, no model yet", choice(RecognizerChoice::Recognizer::none),
         "Meetings cannot be transcribed yet: no speech recogniser is ready. Download ggml-base.en (148 MB) "
         "and "
         "the next meeting is transcribed on this computer by whisper.cpp.",
         "Download"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TranscriptionSection& shown = open([chosen = c.chosen] { return chosen; });
        EXPECT_EQ(shown.state(), QString::fromUtf8(c.state));
        if (c.button != nullptr)
            EXPECT_TRUE(buttonSays(c.button));
        else
            EXPECT_FALSE(shown.actionButton().isVisibleTo(&shown));
    }
}

// The machine's own choice: once the model is selected (linked as
// "whisper.bin"), the section says whisper.cpp transcribes, without reopening.
TEST_F(TranscriptionSectionTest, TheModelArrivingChangesWhatItSays) {
    if (!whisperUnavailableReason().isEmpty())
        GTEST_SKIP() << whisperUnavailableReason().toStdString();
    fixture->defaults->removeValue(SettingsKey::currentWhisperModel);
    TranscriptionSection& shown = open();
    EXPECT_FALSE(shown.state().contains(QStringLiteral("by whisper.cpp with")));
    test::writeFile(Utilities::applicationSupportDirectory() + QStringLiteral("/ggml-base.en.bin"), "model");
    test::await(manager->selectModel(0));
    EXPECT_EQ(shown.state(),
              QStringLiteral(
                  "Meetings are transcribed on this computer by whisper.cpp with its ggml-base.en model."));
    EXPECT_FALSE(shown.actionButton().isVisibleTo(&shown));
}

} // namespace
} // namespace kavro
