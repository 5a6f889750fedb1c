#include "meetings/speech_recognizer.h"

#include "foundation/utilities.h"
#include "meetings/meetings_errors.h"
#include "meetings/meetings_texts.h"
#include "meetings/pocket_sphinx_recognizer.h"
#include "meetings/whisper_recognizer.h"

#include <QDir>
#include <QFileInfo>

namespace kavro {

SpeechRecognizer::~SpeechRecognizer() = default;

std::unique_ptr<SpeechRecognizer> makeSpeechRecognizer(const QString& applicationSupportDirectory,
                                                       const QString& pocketSphinxModelDirectory) {
    const QString whisperModel =
        QDir(applicationSupportDirectory).filePath(QString::fromLatin1(MeetingsTexts::kWhisperModelFileName));
    if (whisperBuilt() && QFileInfo::exists(whisperModel))
        return makeWhisperRecognizer(whisperModel);
    const QString sphinxModel = pocketSphinxModelDirectory.isEmpty()
                                    ? QString::fromLatin1(MeetingsTexts::kPocketSphinxModelDirectory)
                                    : pocketSphinxModelDirectory;
    if (PocketSphinxRecognizer::modelInstalled(sphinxModel))
        return std::make_unique<PocketSphinxRecognizer>(sphinxModel);
    throw SpeechRecognizerError(SpeechRecognizerErrorCase::unavailable,
                                QString::fromLatin1(MeetingsTexts::kNoRecognizer));
}

std::unique_ptr<SpeechRecognizer> makeSpeechRecognizer() {
    return makeSpeechRecognizer(Utilities::applicationSupportDirectory());
}

} // namespace kavro
