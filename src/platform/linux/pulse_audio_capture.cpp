#include "platform/linux/pulse_audio_capture.h"

#include "platform/linux/pulse_connection.h"

#include <pulse/error.h>
#include <pulse/stream.h>

#include <optional>

namespace kavro::platform::linux_desktop {

namespace {

constexpr pa_sample_spec kSampleSpec{PA_SAMPLE_S16LE, AudioCaptureFormat::kSampleRate,
                                     AudioCaptureFormat::kChannels};
// Fragments of 100 ms: few wake-ups, and still a live file for the transcriber.
constexpr uint32_t kFragmentBytes =
    AudioCaptureFormat::kSampleRate * AudioCaptureFormat::kBytesPerSample / 10;

AudioCaptureError endReason(int errorNumber, const QString& text) {
    switch (errorNumber) {
    case PA_ERR_KILLED:
        return AudioCaptureError(AudioCaptureErrorCase::stoppedByUser, text);
    case PA_ERR_NOENTITY:
        return AudioCaptureError(AudioCaptureErrorCase::sourceUnavailable, text);
    case PA_ERR_CONNECTIONTERMINATED:
    case PA_ERR_CONNECTIONREFUSED:
        return AudioCaptureError(AudioCaptureErrorCase::serverUnavailable, text);
    default:
        return AudioCaptureError(AudioCaptureErrorCase::streamFailed, text);
    }
}

class PulseCaptureStream final : public AudioCaptureStream {
public:
    PulseCaptureStream(std::unique_ptr<PulseConnection> connection, AudioCapture::SampleHandler onSamples,
                       AudioCapture::EndHandler onEnded)
        : m_connection(std::move(connection))
        , m_onSamples(std::move(onSamples))
        , m_onEnded(std::move(onEnded)) {}

    ~PulseCaptureStream() override { stop(); }
    PulseCaptureStream(const PulseCaptureStream&) = delete;
    PulseCaptureStream& operator=(const PulseCaptureStream&) = delete;

    // Connects the record stream and waits until the server has set it up.
    void connect(const QString& device, const QString& streamName) {
        PulseConnection::Lock lock(*m_connection);
        m_stream =
            pa_stream_new(m_connection->context(), streamName.toUtf8().constData(), &kSampleSpec, nullptr);
        if (m_stream == nullptr)
            throw endReason(m_connection->lastErrorNumber(), m_connection->lastError());
        pa_stream_set_state_callback(m_stream, &PulseCaptureStream::onState, this);
        pa_stream_set_read_callback(m_stream, &PulseCaptureStream::onRead, this);

        pa_buffer_attr attributes{};
        attributes.maxlength = static_cast<uint32_t>(-1);
        attributes.fragsize = kFragmentBytes;
        attributes.tlength = attributes.prebuf = attributes.minreq = static_cast<uint32_t>(-1);
        const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY);
        if (pa_stream_connect_record(m_stream, device.toUtf8().constData(), &attributes, flags) < 0)
            throw endReason(m_connection->lastErrorNumber(), m_connection->lastError());
        for (;;) {
            const pa_stream_state_t state = pa_stream_get_state(m_stream);
            if (state == PA_STREAM_READY)
                break;
            if (!PA_STREAM_IS_GOOD(state))
                throw endReason(m_connection->lastErrorNumber(), m_connection->lastError());
            m_connection->wait();
        }
        m_running = true;
    }

    void stop() override {
        if (!m_connection)
            return;
        {
            PulseConnection::Lock lock(*m_connection);
            m_running = false;
            if (m_stream != nullptr) {
                pa_stream_set_state_callback(m_stream, nullptr, nullptr);
                pa_stream_set_read_callback(m_stream, nullptr, nullptr);
                if (PA_STREAM_IS_GOOD(pa_stream_get_state(m_stream)))
                    pa_stream_disconnect(m_stream);
                pa_stream_unref(m_stream);
                m_stream = nullptr;
            }
        }
        m_connection.reset(); // ends the event thread: no handler runs after this
    }

private:
    static void onState(pa_stream* stream, void* userdata) {
        auto* self = static_cast<PulseCaptureStream*>(userdata);
        const pa_stream_state_t state = pa_stream_get_state(stream);
        if (!PA_STREAM_IS_GOOD(state) && self->m_running) {
            self->m_running = false;
            const int number = self->m_connection->lastErrorNumber();
            if (self->m_onEnded)
                self->m_onEnded(endReason(number, self->m_connection->lastError()));
        }
        self->m_connection->signal();
    }

    static void onRead(pa_stream* stream, size_t /*available*/, void* userdata) {
        auto* self = static_cast<PulseCaptureStream*>(userdata);
        const void* data = nullptr;
        size_t length = 0;
        while (pa_stream_readable_size(stream) > 0) {
            if (pa_stream_peek(stream, &data, &length) < 0 || length == 0)
                return;
            // A hole (data == nullptr) is audio the server lost; it is skipped
            // rather than filled, so the file holds only what was heard.
            if (data != nullptr && self->m_running)
                self->deliver(static_cast<const char*>(data), length);
            pa_stream_drop(stream);
        }
    }

    // Fragments hold whole frames, but a half sample is carried over anyway
    // so that no reader ever sees the bytes of one sample split.
    void deliver(const char* data, size_t length) {
        QByteArray joined;
        if (m_carry) {
            joined.reserve(static_cast<qsizetype>(length) + 1);
            joined.append(*m_carry);
            joined.append(data, static_cast<qsizetype>(length));
            m_carry.reset();
            data = joined.constData();
            length = static_cast<size_t>(joined.size());
        }
        if (length % 2 != 0) {
            m_carry = data[length - 1];
            --length;
        }
        if (length > 0 && m_onSamples)
            m_onSamples(QByteArrayView(data, static_cast<qsizetype>(length)));
    }

    std::unique_ptr<PulseConnection> m_connection;
    AudioCapture::SampleHandler m_onSamples;
    AudioCapture::EndHandler m_onEnded;
    pa_stream* m_stream = nullptr;
    bool m_running = false; // guarded by the connection's lock
    std::optional<char> m_carry;
};

} // namespace

PulseAudioCapture::PulseAudioCapture(QString applicationName)
    : m_applicationName(std::move(applicationName)) {}

PulseAudioCapture::~PulseAudioCapture() = default;

QString PulseAudioCapture::deviceName(AudioSource source) {
    return source == AudioSource::microphone ? QStringLiteral("@DEFAULT_SOURCE@")
                                             : QStringLiteral("@DEFAULT_MONITOR@");
}

std::unique_ptr<AudioCaptureStream> PulseAudioCapture::start(AudioSource source, SampleHandler onSamples,
                                                             EndHandler onEnded) {
    auto stream = std::make_unique<PulseCaptureStream>(PulseConnection::open(m_applicationName),
                                                       std::move(onSamples), std::move(onEnded));
    stream->connect(deviceName(source), source == AudioSource::microphone
                                            ? QStringLiteral("Meeting microphone")
                                            : QStringLiteral("Meeting system audio"));
    return stream;
}

} // namespace kavro::platform::linux_desktop
