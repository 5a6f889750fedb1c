#pragma once

// Writes one growing WAVE file of 16 kHz mono signed 16-bit samples with the
// canonical 44-byte header (RIFF, "fmt " of 16 bytes, "data"), which the live
// transcriber skips by its length.
//
//   WaveFileWriter writer(path);
//   writer.startWriting();          // creates the file with its header
//   writer.append(pcm);             // from the capture thread; reaches the file at once
//   writer.finishWriting();         // patches the real lengths into the header
//
// While recording, the header's two lengths say "unknown" (0xFFFFFFFF), the
// streaming convention, so a file whose recording was cut off by a crash still
// plays to its end; finishWriting() writes the real ones. Every append goes
// straight to the file (no user-space buffer), so a reader sees new audio as
// soon as append() returns.
//
// Threads: every operation may be called from any thread; they are
// serialised by the writer's lock.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>
#include <mutex>

class QFile;

namespace kavro {

class WaveFileWriter final {
public:
    enum class Status { unknown = 0, writing = 1, completed = 2, failed = 3, cancelled = 4 };

    static constexpr int kHeaderBytes = 44;
    static constexpr quint32 kUnknownLength = 0xFFFFFFFF;

    explicit WaveFileWriter(QString path);
    ~WaveFileWriter();
    WaveFileWriter(const WaveFileWriter&) = delete;
    WaveFileWriter& operator=(const WaveFileWriter&) = delete;

    [[nodiscard]] const QString& path() const { return m_path; }
    [[nodiscard]] Status status() const;
    // The file system's reason for the last failure; empty when there was none.
    [[nodiscard]] QString errorString() const;

    // Creates (or truncates) the file and writes the header. Only from
    // `unknown`; false (status failed) when the file cannot be written.
    bool startWriting();
    // Appends whole samples; false (and nothing written) unless writing. A
    // write error moves the writer to failed.
    bool append(QByteArrayView pcm);
    // Patches the lengths and closes the file; false unless writing or when
    // the header cannot be patched (status failed).
    bool finishWriting();
    // Closes and deletes a file that never became a recording.
    void cancelWriting();

    [[nodiscard]] qint64 dataBytes() const;

    // Gives a file this writer wrote, but never finished (the process ended
    // mid-recording), the lengths of the samples it holds, dropping a
    // trailing half sample. False, and the file untouched, when it is missing,
    // shorter than a header or not in this writer's format; false also when
    // it cannot be written.
    static bool repairHeader(const QString& path);

    // The header of a file with `dataBytes` bytes of samples.
    [[nodiscard]] static QByteArray header(quint32 dataBytes, quint32 riffBytes);
    [[nodiscard]] static QByteArray header(quint32 dataBytes) { return header(dataBytes, dataBytes + 36); }

private:
    void failLocked();

    const QString m_path;
    mutable std::mutex m_mutex;
    std::unique_ptr<QFile> m_file;
    Status m_status = Status::unknown;
    qint64 m_dataBytes = 0;
    QString m_error;
};

} // namespace kavro
