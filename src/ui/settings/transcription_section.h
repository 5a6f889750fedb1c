#pragma once

// TranscriptionSection: "Meeting Transcription", shown to every user: which
// speech recogniser transcribes meetings, and what downloading the
// transcription model (ggml-base.en) changes. One cell, whose line follows
// the machine's choice (chooseSpeechRecognizer()) and the manager's download:
//
//   whisper.cpp with its model     what transcribes; no button
//   the model downloading          PocketSphinx until it is done, its share; "Cancel Download"
//   no model                       PocketSphinx, what the model changes and its size; "Download"
//                                  (after a failed download: what happened, whether Kavro
//                                  started it by itself, and whether Download continues it or
//                                  starts it anew)
//   whisper.cpp cannot run here    PocketSphinx, and why not whisper.cpp; no button
//   no recogniser at all           that meetings cannot be transcribed, and what to install
//
// A meeting under way keeps the recogniser it began with; the line says what
// the next one gets.
//
//   auto* transcription = new TranscriptionSection({.transcriptionModels = manager}, column);
//
// Main thread only. The manager must outlive the section.

#include "meetings/speech_recognizer.h"

#include <QPointer>
#include <QWidget>

#include <functional>

namespace kavro {

class ModelDownloadTask;
class ModelManager;
class SettingsText;
class StyledButton;

struct TranscriptionEnvironment {
    ModelManager& transcriptionModels;
    // What a meeting begun now is heard by; chooseSpeechRecognizer() unless given.
    std::function<RecognizerChoice()> choose = {};
};

class TranscriptionSection final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TranscriptionSection)

public:
    explicit TranscriptionSection(TranscriptionEnvironment environment, QWidget* parent = nullptr);
    ~TranscriptionSection() override;

    // The line as shown.
    [[nodiscard]] QString state() const;
    // "Download" or "Cancel Download"; hidden when there is nothing to do.
    [[nodiscard]] StyledButton& actionButton() const { return *m_action; }
    // Reads the choice and the download again (it also does on every change of the manager).
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;

private:
    enum class Action { none, download, cancel };
    void act();

    TranscriptionEnvironment m_environment;
    SettingsText* m_state;
    StyledButton* m_action;
    Action m_shownAction = Action::none;
    QPointer<ModelDownloadTask> m_followed;
};

} // namespace kavro
