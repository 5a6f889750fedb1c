#include "meetings/speech_recognizer.h"

#include "foundation/utilities.h"
#include "meetings/meetings_errors.h"
#include "meetings/meetings_texts.h"
#include "meetings/pocket_sphinx_recognizer.h"
#include "meetings/whisper_recognizer.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace kavro {

SpeechRecognizer::~SpeechRecognizer() = default;

RecognizerChoice chooseSpeechRecognizer(const QString& applicationSupportDirectory,
                                        const QString& pocketSphinxModelDirectory) {
    RecognizerChoice choice;
    choice.whisperUnavailable = whisperUnavailableReason();
    // The link's target, so that a new download behind the same link reads as another model.
    const QFileInfo whisperModel(QDir(applicationSupportDirectory)
                                     .filePath(QString::fromLatin1(MeetingsTexts::kWhisperModelFileName)));
    if (!applicationSupportDirectory.isEmpty() && choice.whisperUnavailable.isEmpty() &&
        whisperModel.exists()) {
        choice.recognizer = RecognizerChoice::Recognizer::whisper;
        choice.model = whisperModel.filePath();
        choice.identity = QStringLiteral("whisper.cpp %1 %2 %3")
                              .arg(whisperModel.canonicalFilePath())
                              .arg(whisperModel.size())
                              .arg(whisperModel.lastModified().toMSecsSinceEpoch());
        return choice;
    }
    const QString sphinxModel = pocketSphinxModelDirectory.isEmpty()
                                    ? QString::fromLatin1(MeetingsTexts::kPocketSphinxModelDirectory)
                                    : pocketSphinxModelDirectory;
    if (PocketSphinxRecognizer::modelInstalled(sphinxModel)) {
        choice.recognizer = RecognizerChoice::Recognizer::pocketSphinx;
        choice.model = sphinxModel;
        choice.identity = QStringLiteral("PocketSphinx ") + sphinxModel;
    }
    return choice;
}

RecognizerChoice chooseSpeechRecognizer() {
    try {
        return chooseSpeechRecognizer(Utilities::applicationSupportDirectory());
    } catch (const std::exception&) {
        return chooseSpeechRecognizer(QString());
    }
}

std::unique_ptr<SpeechRecognizer> makeSpeechRecognizer(const RecognizerChoice& choice) {
    switch (choice.recognizer) {
    case RecognizerChoice::Recognizer::whisper:
        return makeWhisperRecognizer(choice.model);
    case RecognizerChoice::Recognizer::pocketSphinx:
        return std::make_unique<PocketSphinxRecognizer>(choice.model);
    case RecognizerChoice::Recognizer::none:
        break;
    }
    throw SpeechRecognizerError(SpeechRecognizerErrorCase::unavailable,
                                QString::fromLatin1(MeetingsTexts::kNoRecognizer));
}

std::unique_ptr<SpeechRecognizer> makeSpeechRecognizer(const QString& applicationSupportDirectory,
                                                       const QString& pocketSphinxModelDirectory) {
    return makeSpeechRecognizer(
        chooseSpeechRecognizer(applicationSupportDirectory, pocketSphinxModelDirectory));
}

std::unique_ptr<SpeechRecognizer> makeSpeechRecognizer() {
    return makeSpeechRecognizer(Utilities::applicationSupportDirectory());
}

} // namespace kavro
