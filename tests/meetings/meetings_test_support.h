#pragma once

// What the meetings tests share: WAVE files read back and written, speech
// synthesised by Festival, and a recogniser scripted by the test (and what
// its worker's threads are told of the processors).

#include "foundation/thread_priority.h"
#include "meetings/speech_recognizer.h"
#include "meetings/transcription_blob.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace kavro::test::meetings {

// What the synthesised speaker says in the recording and transcription tests.
inline constexpr char kSpokenSentence[] =
    "Good morning everyone. Let us review the quarterly budget and the marketing plan "
    "for next year.";

// A planning meeting of about five minutes, turn by turn: the other party
// (system audio) and the user (the microphone) take turns.
struct ScriptedTurn {
    Speaker speaker;
    const char* text;
};
inline constexpr ScriptedTurn kMeetingScript[] = {
    {Speaker::participant,
     "Good morning everyone. Thank you for joining the quarterly planning meeting. Today we "
     "will review the budget for the coming year, look at the results of the spring "
     "advertising campaign, and agree on the hiring plan for the product team. Let us start "
     "with the numbers."},
    {Speaker::user,
     "Thanks. Overall we spent a little more than we planned in the first quarter. Most of the "
     "difference came from advertising on social media, where the prices went up in February. "
     "Sales grew by twelve percent, so the campaign paid for itself, but the margin was "
     "thinner than we hoped."},
    {Speaker::participant,
     "That matches what the finance team told me last week. They would like us to keep the "
     "advertising budget flat for the next two quarters and move some of the money into "
     "customer support. Several large customers complained about slow answers during the busy "
     "season."},
    {Speaker::user, "I understand the concern about support. However, if we cut advertising now we will lose "
                    "the momentum we built in the spring. I suggest we keep the online campaign running at a "
                    "smaller scale and stop the print advertising, which brought very few new customers."},
    {Speaker::participant,
     "That sounds reasonable. Can you prepare a short report that compares the cost of each "
     "channel with the number of new customers it brought in? I would like to share it with "
     "the board before the end of the month."},
    {Speaker::user,
     "Yes, I can have the first draft ready by Friday. I will ask the marketing team for the "
     "latest figures and include a forecast for the summer. We should also look at the results "
     "from the trade show in March, because several good leads came from there."},
    {Speaker::participant,
     "Good. Now let us move on to hiring. The product team has asked for two more engineers "
     "and one designer. The mobile application is behind schedule, and the team says they "
     "cannot finish the new features without more people."},
    {Speaker::user,
     "I agree that the mobile team needs help. The release was planned for June, and now it "
     "looks like September at the earliest. If we hire quickly, we could still ship before the "
     "holiday season. I would start with the engineers and hire the designer later in the "
     "year."},
    {Speaker::participant,
     "The recruiting team says it takes about two months to fill a senior position. We could "
     "also work with a contractor for the first few months. That would cost more per hour, but "
     "it would help us meet the deadline."},
    {Speaker::user, "A contractor makes sense for the short term. We have worked with a good agency before, "
                    "and they know our systems well. I will contact them this week and ask for a proposal "
                    "with prices for three and six months."},
    {Speaker::participant,
     "Please also talk to the security team before we give anyone access to the code. After "
     "the problem last year, every new person needs a review and a training session on the "
     "first day."},
    {Speaker::user,
     "Of course. I will schedule the training and make sure the accounts are ready. Is there "
     "anything else on the budget we need to decide today, or should we leave the rest for the "
     "next meeting?"},
    {Speaker::participant,
     "There is one more item. The office lease ends in December, and the landlord wants to "
     "raise the rent by eight percent. We need to decide whether to renew, move to a smaller "
     "office, or let more people work from home."},
    {Speaker::user,
     "Most of the team already works from home three days a week, and the office is often half "
     "empty. I think a smaller office near the train station would save money and still give "
     "us room for meetings with customers."},
    {Speaker::participant,
     "Let us ask the team what they prefer before we decide. I will send a short survey "
     "tomorrow and we can discuss the results next Tuesday. Thank you all, this was a very "
     "useful meeting."},
    {Speaker::user,
     "Thank you. I will send the notes and the list of actions to everyone this afternoon, and "
     "I will start on the advertising report right away."},
};

// The script spoken by Festival as the two tracks a recording of it holds:
// each speaker's turns on their own track, silence on the other track
// meanwhile, kTurnGapSamples of silence between turns.
struct SpokenMeeting {
    static constexpr size_t kTurnGapSamples = 9600; // 0.6 s
    std::vector<qint16> system;                     // the other party
    std::vector<qint16> microphone;                 // the user
    QString participantText;
    QString userText;
};
// The first `turns` turns of kMeetingScript (all when 0); none without Festival.
[[nodiscard]] std::optional<SpokenMeeting> speakMeeting(size_t turns = 0);

// A WAVE file's header fields and samples, as a reader sees them.
struct WaveFile {
    QByteArray riff, wave, fmt, dataId;
    quint32 riffBytes = 0;
    quint32 fmtBytes = 0;
    quint16 format = 0;
    quint16 channels = 0;
    quint32 sampleRate = 0;
    quint32 byteRate = 0;
    quint16 blockAlign = 0;
    quint16 bitsPerSample = 0;
    quint32 dataBytes = 0;
    qint64 fileBytes = 0;
    std::vector<qint16> samples; // everything after byte 44
};

[[nodiscard]] WaveFile readWave(const QString& path);
// A canonical 16 kHz mono 16-bit WAVE file with `samples`.
void writeWave(const QString& path, const std::vector<qint16>& samples);
// The bytes of those samples, little-endian.
[[nodiscard]] QByteArray pcmBytes(const std::vector<qint16>& samples);
// `seconds` of a sine at `frequency` Hz, amplitude `amplitude`, at 16 kHz.
[[nodiscard]] std::vector<qint16> tone(double frequency, double seconds, double amplitude = 8000);
// Runs of 10 ms frames of a square wave, each run (frames, level) with that
// level as its RMS: (0 or a low level) stands for silence, a high one for speech.
[[nodiscard]] std::vector<qint16> frameRuns(std::initializer_list<std::pair<int, qint16>> runs);
// Root mean square of the samples (0 for none).
[[nodiscard]] double rms(const std::vector<qint16>& samples);
// Sign changes per second: about twice the frequency of a pure tone.
[[nodiscard]] double crossingsPerSecond(const std::vector<qint16>& samples);
// The 20 ms frames of `samples` whose RMS is above `level`, one after the
// other: a sound where a recording holds it, without the silence before,
// after and inside it.
[[nodiscard]] std::vector<qint16> loudFrames(const std::vector<qint16>& samples, double level);

// Speech of `text` spoken by Festival's kal voice, as 16 kHz mono samples;
// none when Festival (text2wave) or sox is not installed. Cached per text.
[[nodiscard]] std::optional<std::vector<qint16>> synthesizeSpeech(const QString& text);
// Lower-case words of `text` without punctuation.
[[nodiscard]] QStringList words(const QString& text);
// The share of `expected`'s words that `heard` got right: 1 - (substitutions
// + deletions + insertions) / words expected, over the words' edit distance
// (the usual word accuracy, 1 - word error rate).
[[nodiscard]] double wordAccuracy(const QString& expected, const QString& heard);
// Of `expected`'s words that are content words (not in a short stop list),
// the share found among `heard`'s words.
[[nodiscard]] double contentWordRecall(const QString& expected, const QString& heard);

// The calling thread's nice value (Linux keeps one per thread).
[[nodiscard]] int threadNice();

// What a RecognizerWorker's threads are told of the processors
// (setProcessorTimes()), whatever the machine does: each job ending while
// `background` says so was given its share (ran 200 ms, waited for nothing),
// starved (ran 200 ms, waited a second) or too short to tell (ran and waited
// for nothing).
enum class Background { givenItsShare, starved, tooShortToTell };
[[nodiscard]] std::function<std::optional<ProcessorTimes>()>
scriptedProcessorTimes(std::shared_ptr<std::atomic<Background>> background);

// A recogniser that answers from a script and records what it was given.
class ScriptedRecognizer final : public SpeechRecognizer {
public:
    struct Call {
        std::vector<qint16> samples;
        int nice = 0; // the calling thread's nice value (its priority)
    };
    using Answer = std::function<std::vector<RecognizedSegment>(const std::vector<qint16>&)>;

    struct Shared {
        std::mutex mutex;
        std::vector<Call> calls;
        std::vector<Answer> answers; // one per call, in order; the last repeats
    };

    explicit ScriptedRecognizer(std::shared_ptr<Shared> shared)
        : m_shared(std::move(shared)) {}
    [[nodiscard]] QString name() const override { return QStringLiteral("scripted"); }
    std::vector<RecognizedSegment> recognize(const std::vector<qint16>& samples, std::stop_token handOn,
                                             std::stop_token abandon) override;
    // The stop of the recognition this thread runs (handing on or
    // abandoning), for an answer that honours it as a real recogniser does
    // (between its steps).
    [[nodiscard]] static std::stop_token currentStop();

private:
    std::shared_ptr<Shared> m_shared;
};

} // namespace kavro::test::meetings
