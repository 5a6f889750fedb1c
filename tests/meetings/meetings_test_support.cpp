#include "meetings_test_support.h"
#include "support/test_support.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <set>

#include <sys/resource.h>
#include <unistd.h>

namespace kavro::test::meetings {

namespace {

quint32 le32(const QByteArray& bytes, int at) {
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}
quint16 le16(const QByteArray& bytes, int at) {
    return qFromLittleEndian<quint16>(bytes.constData() + at);
}

} // namespace

WaveFile readWave(const QString& path) {
    QFile file(path);
    WaveFile wave;
    if (!file.open(QIODevice::ReadOnly))
        return wave;
    const QByteArray bytes = file.readAll();
    wave.fileBytes = bytes.size();
    if (bytes.size() < 44)
        return wave;
    wave.riff = bytes.mid(0, 4);
    wave.riffBytes = le32(bytes, 4);
    wave.wave = bytes.mid(8, 4);
    wave.fmt = bytes.mid(12, 4);
    wave.fmtBytes = le32(bytes, 16);
    wave.format = le16(bytes, 20);
    wave.channels = le16(bytes, 22);
    wave.sampleRate = le32(bytes, 24);
    wave.byteRate = le32(bytes, 28);
    wave.blockAlign = le16(bytes, 32);
    wave.bitsPerSample = le16(bytes, 34);
    wave.dataId = bytes.mid(36, 4);
    wave.dataBytes = le32(bytes, 40);
    for (qsizetype at = 44; at + 1 < bytes.size(); at += 2)
        wave.samples.push_back(qFromLittleEndian<qint16>(bytes.constData() + at));
    return wave;
}

QByteArray pcmBytes(const std::vector<qint16>& samples) {
    QByteArray bytes(static_cast<qsizetype>(samples.size() * 2), Qt::Uninitialized);
    for (size_t i = 0; i < samples.size(); ++i)
        qToLittleEndian(samples[i], bytes.data() + 2 * i);
    return bytes;
}

void writeWave(const QString& path, const std::vector<qint16>& samples) {
    const auto dataBytes = static_cast<quint32>(samples.size() * 2);
    QByteArray header;
    auto put32 = [&](quint32 value) {
        char b[4];
        qToLittleEndian(value, b);
        header.append(b, 4);
    };
    auto put16 = [&](quint16 value) {
        char b[2];
        qToLittleEndian(value, b);
        header.append(b, 2);
    };
    header.append("RIFF");
    put32(dataBytes + 36);
    header.append("WAVEfmt ");
    put32(16);
    put16(1);
    put16(1);
    put32(16000);
    put32(32000);
    put16(2);
    put16(16);
    header.append("data");
    put32(dataBytes);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(header + pcmBytes(samples));
}

std::vector<qint16> tone(double frequency, double seconds, double amplitude) {
    const auto count = static_cast<size_t>(seconds * 16000);
    std::vector<qint16> samples(count);
    for (size_t i = 0; i < count; ++i)
        samples[i] =
            static_cast<qint16>(amplitude * std::sin(2 * std::numbers::pi * frequency * i / 16000.0));
    return samples;
}

std::vector<qint16> frameRuns(std::initializer_list<std::pair<int, qint16>> runs) {
    std::vector<qint16> samples;
    for (const auto& [frames, level] : runs) {
        for (int i = 0; i < frames * 160; ++i)
            samples.push_back(static_cast<qint16>(i % 2 == 0 ? level : -level));
    }
    return samples;
}

double rms(const std::vector<qint16>& samples) {
    if (samples.empty())
        return 0;
    double sum = 0;
    for (const qint16 sample : samples)
        sum += static_cast<double>(sample) * sample;
    return std::sqrt(sum / static_cast<double>(samples.size()));
}

double crossingsPerSecond(const std::vector<qint16>& samples) {
    if (samples.size() < 2)
        return 0;
    int crossings = 0;
    for (size_t i = 1; i < samples.size(); ++i) {
        if ((samples[i - 1] < 0) != (samples[i] < 0))
            ++crossings;
    }
    return crossings * 16000.0 / static_cast<double>(samples.size());
}

std::vector<qint16> loudFrames(const std::vector<qint16>& samples, double level) {
    constexpr size_t kFrame = 320; // 20 ms at 16 kHz
    std::vector<qint16> loud;
    for (size_t start = 0; start + kFrame <= samples.size(); start += kFrame) {
        const std::vector<qint16> frame(samples.begin() + static_cast<std::ptrdiff_t>(start),
                                        samples.begin() + static_cast<std::ptrdiff_t>(start + kFrame));
        if (rms(frame) > level)
            loud.insert(loud.end(), frame.begin(), frame.end());
    }
    return loud;
}

std::optional<std::vector<qint16>> synthesizeSpeech(const QString& text) {
    static QHash<QString, std::vector<qint16>> cache;
    if (const auto found = cache.constFind(text); found != cache.constEnd())
        return *found;
    // Festival takes seconds per sentence; every test process of a run shares
    // what the first one synthesised.
    const QString cacheFolder = QDir::temp().filePath(QStringLiteral("kavro-test-speech"));
    const QString cached =
        QDir(cacheFolder)
            .filePath(QString::fromLatin1(
                          QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex()) +
                      QStringLiteral(".wav"));
    if (WaveFile wave = readWave(cached);
        wave.sampleRate == 16000 && !wave.samples.empty() && wave.dataBytes == wave.samples.size() * 2) {
        cache.insert(text, wave.samples);
        return wave.samples;
    }
    const QString text2wave = QStandardPaths::findExecutable(QStringLiteral("text2wave"));
    const QString sox = QStandardPaths::findExecutable(QStringLiteral("sox"));
    if (text2wave.isEmpty() || sox.isEmpty())
        return std::nullopt;
    QTemporaryDir folder;
    const QString textFile = folder.filePath(QStringLiteral("speech.txt"));
    const QString voiced = folder.filePath(QStringLiteral("voiced.wav"));
    const QString resampled = folder.filePath(QStringLiteral("speech.wav"));
    {
        QFile file(textFile);
        if (!file.open(QIODevice::WriteOnly))
            return std::nullopt;
        file.write(text.toUtf8());
    }
    QProcess festival;
    festival.start(text2wave, {textFile, QStringLiteral("-o"), voiced, QStringLiteral("-eval"),
                               QStringLiteral("(voice_kal_diphone)")});
    if (!kavro::test::waitForFinished(festival) || festival.exitCode() != 0)
        return std::nullopt;
    QProcess resample;
    resample.start(sox, {voiced, QStringLiteral("-r"), QStringLiteral("16000"), QStringLiteral("-c"),
                         QStringLiteral("1"), QStringLiteral("-b"), QStringLiteral("16"), resampled});
    if (!kavro::test::waitForFinished(resample) || resample.exitCode() != 0)
        return std::nullopt;
    WaveFile wave = readWave(resampled);
    if (wave.sampleRate != 16000 || wave.samples.empty())
        return std::nullopt;
    cache.insert(text, wave.samples);
    if (QDir().mkpath(cacheFolder)) {
        QSaveFile file(cached);
        QFile source(resampled);
        if (source.open(QIODevice::ReadOnly) && file.open(QIODevice::WriteOnly)) {
            file.write(source.readAll());
            file.commit();
        }
    }
    return wave.samples;
}

std::optional<SpokenMeeting> speakMeeting(size_t turns) {
    SpokenMeeting meeting;
    const size_t count = turns == 0 ? std::size(kMeetingScript) : std::min(turns, std::size(kMeetingScript));
    for (size_t i = 0; i < count; ++i) {
        const ScriptedTurn& turn = kMeetingScript[i];
        const auto speech = synthesizeSpeech(QString::fromLatin1(turn.text));
        if (!speech)
            return std::nullopt;
        const bool participant = turn.speaker == Speaker::participant;
        std::vector<qint16>& speaking = participant ? meeting.system : meeting.microphone;
        std::vector<qint16>& listening = participant ? meeting.microphone : meeting.system;
        speaking.insert(speaking.end(), speech->begin(), speech->end());
        listening.insert(listening.end(), speech->size(), 0);
        meeting.system.insert(meeting.system.end(), SpokenMeeting::kTurnGapSamples, 0);
        meeting.microphone.insert(meeting.microphone.end(), SpokenMeeting::kTurnGapSamples, 0);
        QString& text = participant ? meeting.participantText : meeting.userText;
        text += QString::fromLatin1(turn.text) + u' ';
    }
    return meeting;
}

QStringList words(const QString& text) {
    static const QRegularExpression separator(QStringLiteral("[^a-z']+"));
    return text.toLower().split(separator, Qt::SkipEmptyParts);
}

double wordAccuracy(const QString& expected, const QString& heard) {
    const QStringList reference = words(expected);
    const QStringList hypothesis = words(heard);
    if (reference.isEmpty())
        return hypothesis.isEmpty() ? 1.0 : 0.0;
    // Edit distance over words, one row at a time.
    std::vector<qsizetype> previous(static_cast<size_t>(hypothesis.size()) + 1);
    std::vector<qsizetype> current(previous.size());
    for (size_t j = 0; j < previous.size(); ++j)
        previous[j] = static_cast<qsizetype>(j);
    for (qsizetype i = 1; i <= reference.size(); ++i) {
        current[0] = i;
        for (qsizetype j = 1; j <= hypothesis.size(); ++j) {
            const qsizetype substitution =
                previous[static_cast<size_t>(j - 1)] + (reference[i - 1] == hypothesis[j - 1] ? 0 : 1);
            current[static_cast<size_t>(j)] = std::min({substitution, previous[static_cast<size_t>(j)] + 1,
                                                        current[static_cast<size_t>(j - 1)] + 1});
        }
        std::swap(previous, current);
    }
    const auto errors = static_cast<double>(previous.back());
    return 1.0 - errors / static_cast<double>(reference.size());
}

double contentWordRecall(const QString& expected, const QString& heard) {
    static const std::set<QString> stopWords{"a",  "an", "the", "and", "of",  "to", "for", "in", "on",
                                             "at", "is", "it",  "us",  "let", "we", "our", "be", "with"};
    const QStringList heardWords = words(heard);
    int content = 0;
    int found = 0;
    for (const QString& word : words(expected)) {
        if (stopWords.contains(word))
            continue;
        ++content;
        if (heardWords.contains(word))
            ++found;
    }
    return content == 0 ? 1.0 : static_cast<double>(found) / content;
}

namespace {
thread_local std::stop_token t_currentStop;
} // namespace

int threadNice() {
    return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
}

std::function<std::optional<ProcessorTimes>()>
scriptedProcessorTimes(std::shared_ptr<std::atomic<Background>> background) {
    // Each reading adds to the times as the job that ends with it did.
    auto ran = std::make_shared<std::atomic<std::int64_t>>(0);
    auto waited = std::make_shared<std::atomic<std::int64_t>>(0);
    return [background = std::move(background), ran, waited]() -> std::optional<ProcessorTimes> {
        const Background now = *background;
        if (now != Background::tooShortToTell)
            *ran += 200;
        if (now == Background::starved)
            *waited += 1000;
        return ProcessorTimes{std::chrono::milliseconds(ran->load()),
                              std::chrono::milliseconds(waited->load())};
    };
}

std::stop_token ScriptedRecognizer::currentStop() {
    return t_currentStop;
}

std::vector<RecognizedSegment> ScriptedRecognizer::recognize(const std::vector<qint16>& samples,
                                                             std::stop_token handOn,
                                                             std::stop_token abandon) {
    // Its answers take either request as a stop, as a recogniser that loses
    // nothing by stopping between two of its steps does.
    std::stop_source either;
    const std::stop_callback handingOn(handOn, [&either] { either.request_stop(); });
    const std::stop_callback abandoning(abandon, [&either] { either.request_stop(); });
    t_currentStop = either.get_token();
    Answer answer;
    {
        std::lock_guard lock(m_shared->mutex);
        const size_t index = m_shared->calls.size();
        m_shared->calls.push_back({samples, threadNice()});
        if (!m_shared->answers.empty())
            answer = m_shared->answers[std::min(index, m_shared->answers.size() - 1)];
    }
    return answer ? answer(samples) : std::vector<RecognizedSegment>{};
}

} // namespace kavro::test::meetings
