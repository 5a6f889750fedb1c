#include "meetings/transcriber.h"

#include "meetings/meetings_errors.h"
#include "meetings/meetings_texts.h"
#include "meetings/recognizer_worker.h"
#include "meetings/speech_recognizer.h"
#include "meetings/whisper_recognizer.h"
#include "meetings_test_support.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kavro {
namespace {

using test::meetings::pcmBytes;
using test::meetings::ScriptedRecognizer;

std::shared_ptr<RecognizerWorker> scriptedWorker(std::shared_ptr<ScriptedRecognizer::Shared> shared) {
    return std::make_shared<RecognizerWorker>(
        [shared] { return std::make_unique<ScriptedRecognizer>(shared); });
}

TEST(TranscriberTest, ConvertsLittleEndianSamplesToClampedFloats) {
    struct Case {
        qint16 sample;
        float expected;
    };
    for (const Case& c : {Case{32767, 1.0F}, Case{-32768, -1.0F}, Case{0, 0.0F},
                          Case{16384, 16384 / 32767.0F}, Case{-1, -1 / 32767.0F}}) {
        const std::vector<float> floats = Transcriber::convertToFloats(pcmBytes({c.sample}), false);
        ASSERT_EQ(floats.size(), 1U) << c.sample;
        EXPECT_FLOAT_EQ(floats[0], c.expected) << c.sample;
    }
}

TEST(TranscriberTest, HeaderSkipAndWholeSamplesOnly) {
    struct Case {
        qsizetype bytes;
        bool skipHeader;
        size_t samples;
    };
    for (const Case& c : {Case{44, true, 0}, Case{46, true, 1}, Case{47, true, 1}, Case{43, true, 0},
                          Case{0, false, 0}, Case{1, false, 0}, Case{5, false, 2}, Case{44, false, 22}}) {
        QByteArray bytes(c.bytes, '\0');
        EXPECT_EQ(Transcriber::convertToSamples(bytes, c.skipHeader).size(), c.samples)
            << c.bytes << " bytes, skip " << c.skipHeader;
    }
    // The sample after the header is the first one read.
    QByteArray file(44, 'H');
    file += pcmBytes({1234, -5});
    EXPECT_EQ(Transcriber::convertToSamples(file, true), (std::vector<qint16>{1234, -5}));
}

TEST(TranscriberTest, WhisperThreadsLeaveTwoProcessorsWithinOneToEight) {
    const std::vector<std::pair<int, int>> cases{{1, 1}, {2, 1}, {3, 1}, {6, 4}, {10, 8}, {16, 8}};
    for (const auto& [processors, threads] : cases)
        EXPECT_EQ(whisperThreadCount(processors), threads) << processors;
}

TEST(TranscriberTest, TranscriptionModelIsTheIntegerZero) {
    EXPECT_EQ(rawValue(TranscriptionModel::baseEnglish), 0);
    EXPECT_EQ(transcriptionModelFromRawValue(0), TranscriptionModel::baseEnglish);
    EXPECT_EQ(transcriptionModelFromRawValue(1), std::nullopt);
    EXPECT_EQ(transcriptionModelFromRawValue(-1), std::nullopt);
    EXPECT_EQ(displayName(TranscriptionModel::baseEnglish), "ggml-base.en");
    EXPECT_EQ(fileName(TranscriptionModel::baseEnglish), "ggml-base.en.bin");
}

TEST(TranscriberTest, BlobsCarryTheSpeakerAndTheRecognisersTimes) {
    auto shared = std::make_shared<ScriptedRecognizer::Shared>();
    shared->answers.push_back([](const std::vector<qint16>&) {
        return std::vector<RecognizedSegment>{{0, 150, "good morning"}, {150, 420, "everyone"}};
    });
    Transcriber transcriber(scriptedWorker(shared));
    QByteArray file(44, 'H');
    file += pcmBytes({1, 2, 3});
    const auto blobs = test::await(transcriber.transcribe(file, true, Speaker::participant));
    ASSERT_EQ(blobs.size(), 2U);
    EXPECT_EQ(blobs[0], (TranscriptionBlob{0, 150, "good morning", Speaker::participant}));
    EXPECT_EQ(blobs[1], (TranscriptionBlob{150, 420, "everyone", Speaker::participant}));
    ASSERT_EQ(shared->calls.size(), 1U);
    EXPECT_EQ(shared->calls[0].samples, (std::vector<qint16>{1, 2, 3}));
}

TEST(TranscriberTest, RecogniserFailureReachesTheCaller) {
    auto shared = std::make_shared<ScriptedRecognizer::Shared>();
    shared->answers.push_back([](const std::vector<qint16>&) -> std::vector<RecognizedSegment> {
        throw WhisperError(WhisperErrorCase::couldNotRunModel);
    });
    Transcriber transcriber(scriptedWorker(shared));
    try {
        (void)test::await(transcriber.transcribe(pcmBytes({1}), false, Speaker::user));
        FAIL() << "no error";
    } catch (const WhisperError& error) {
        EXPECT_EQ(error.errorPrefix(), 230);
        EXPECT_EQ(error.errorCode(), 1);
    }
}

class RecognizerChoiceTest : public test::TempHomeTest {};

TEST_F(RecognizerChoiceTest, WithNoRecogniserTranscriptionIsUnavailableNotACorruptModel) {
    QTemporaryDir support;
    QTemporaryDir noSphinxModel;
    try {
        (void)makeSpeechRecognizer(support.path(), noSphinxModel.path());
        FAIL() << "a recogniser without any model";
    } catch (const SpeechRecognizerError& error) {
        EXPECT_EQ(error.errorCase(), SpeechRecognizerErrorCase::unavailable);
        EXPECT_EQ(dynamic_cast<const KavroError*>(&error), nullptr) << "must not read as WhisperError";
    }
}

TEST_F(RecognizerChoiceTest, WhisperModelIsUsedOnlyByABuildWithWhisper) {
    QTemporaryDir support;
    QFile model(QDir(support.path()).filePath(MeetingsTexts::kWhisperModelFileName));
    ASSERT_TRUE(model.open(QIODevice::WriteOnly));
    model.write("not a ggml model");
    model.close();
    if (whisperBuilt()) {
        // A "whisper.bin" that does not load is a broken model, worth replacing.
        try {
            (void)makeSpeechRecognizer(support.path());
            FAIL() << "a broken whisper.bin loaded";
        } catch (const WhisperError& error) {
            EXPECT_EQ(error.errorCase(), WhisperErrorCase::couldNotInitializeContext);
        }
        return;
    }
    EXPECT_THROW((void)makeWhisperRecognizer(model.fileName()), SpeechRecognizerError);
    if (!QFileInfo::exists(QString::fromLatin1(MeetingsTexts::kPocketSphinxModelDirectory)))
        GTEST_SKIP() << "pocketsphinx-en-us is not installed (scripts/deps.sh installs it)";
    EXPECT_EQ(makeSpeechRecognizer(support.path())->name(), "PocketSphinx");
}

// What a meeting begun now is heard by: whisper.cpp once "whisper.bin" is
// there, and another recogniser whenever another file is linked.
TEST_F(RecognizerChoiceTest, TheChoiceFollowsTheLinkedModel) {
    if (!whisperUnavailableReason().isEmpty())
        GTEST_SKIP() << whisperUnavailableReason().toStdString();
    QTemporaryDir support;
    QTemporaryDir noSphinxModel;
    const RecognizerChoice none = chooseSpeechRecognizer(support.path(), noSphinxModel.path());
    EXPECT_EQ(none.recognizer, RecognizerChoice::Recognizer::none);
    EXPECT_TRUE(none.identity.isEmpty());

    const QDir folder(support.path());
    const auto writeModel = [&](const QString& name, const QByteArray& bytes) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    writeModel(QStringLiteral("ggml-base.en.bin"), QByteArray(100, 'a'));
    writeModel(QStringLiteral("other.bin"), QByteArray(200, 'b'));
    const QString link = folder.filePath(MeetingsTexts::kWhisperModelFileName);
    ASSERT_TRUE(QFile::link(folder.filePath(QStringLiteral("ggml-base.en.bin")), link));
    const RecognizerChoice whisper = chooseSpeechRecognizer(support.path(), noSphinxModel.path());
    EXPECT_EQ(whisper.recognizer, RecognizerChoice::Recognizer::whisper);
    EXPECT_EQ(whisper.model, link);
    EXPECT_EQ(chooseSpeechRecognizer(support.path(), noSphinxModel.path()).identity, whisper.identity)
        << "nothing changed";

    ASSERT_TRUE(QFile::remove(link));
    ASSERT_TRUE(QFile::link(folder.filePath(QStringLiteral("other.bin")), link));
    EXPECT_NE(chooseSpeechRecognizer(support.path(), noSphinxModel.path()).identity, whisper.identity)
        << "another file behind the link";
}

} // namespace
} // namespace kavro
