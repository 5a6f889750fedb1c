#pragma once

// MeetingNotesAvailableViewModel: the meeting prompt's two answers, handed to
// the meetings engine, which has started recording and holds the task lock
// until the user answers.
// - "Record Audio" (recordAudio): the engine keeps the meeting, empties the
//   panel and frees the lock; the recording goes on and is transcribed.
// - "Don't Record Audio" (dontRecordAudio): the engine empties the panel,
//   frees the lock, stops the recording and deletes it unheard: nothing of a
//   declined meeting is transcribed or summarised.
// A failure is logged ("Failed to start meeting" / "Failed to stop meeting"
// with the error); the engine has reset the panel by then.
//
//   MeetingNotesAvailableViewModel model(meetingsEngine);
//   model.dontRecordAudio();            // returns at once
//
// Main thread only. Work started here outlives the model safely.

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

namespace kavro {

class MeetingsEngine;

class MeetingNotesAvailableViewModel final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MeetingNotesAvailableViewModel)

public:
    explicit MeetingNotesAvailableViewModel(MeetingsEngine& meetingsEngine, QObject* parent = nullptr);
    ~MeetingNotesAvailableViewModel() override;

    void recordAudio();
    void dontRecordAudio();

private:
    static QCoro::Task<void> runRecord(QPointer<MeetingsEngine> engine);
    static QCoro::Task<void> runDecline(QPointer<MeetingsEngine> engine);

    QPointer<MeetingsEngine> m_meetingsEngine;
};

} // namespace kavro
