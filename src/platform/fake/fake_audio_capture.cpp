#include "platform/fake/fake_audio_capture.h"

namespace kavro::platform {

struct FakeAudioCapture::Channel {
    std::mutex mutex; // held while a handler runs, so stop() waits for it
    bool running = true;
    std::optional<std::shared_future<void>> stopGate;
    SampleHandler onSamples;
    EndHandler onEnded;
};

namespace {

class FakeStream final : public AudioCaptureStream {
public:
    explicit FakeStream(std::shared_ptr<FakeAudioCapture::Channel> channel)
        : m_channel(std::move(channel)) {}
    ~FakeStream() override { stop(); }
    FakeStream(const FakeStream&) = delete;
    FakeStream& operator=(const FakeStream&) = delete;

    void stop() override {
        if (m_channel->stopGate)
            m_channel->stopGate->wait();
        std::lock_guard lock(m_channel->mutex);
        m_channel->running = false;
    }

private:
    std::shared_ptr<FakeAudioCapture::Channel> m_channel;
};

} // namespace

FakeAudioCapture::FakeAudioCapture() = default;
FakeAudioCapture::~FakeAudioCapture() = default;

std::unique_ptr<AudioCaptureStream> FakeAudioCapture::start(AudioSource source, SampleHandler onSamples,
                                                            EndHandler onEnded) {
    std::optional<std::shared_future<void>> gate;
    {
        std::lock_guard lock(m_mutex);
        ++m_starts[source];
        gate = m_startGate;
    }
    if (gate)
        gate->wait();
    std::lock_guard lock(m_mutex);
    if (const auto refusal = m_refusals.find(source); refusal != m_refusals.end())
        throw refusal->second;
    auto channel = std::make_shared<Channel>();
    channel->onSamples = std::move(onSamples);
    channel->onEnded = std::move(onEnded);
    channel->stopGate = m_stopGate;
    m_channels[source] = channel;
    if (const auto first = m_firstBuffers.find(source); first != m_firstBuffers.end())
        channel->onSamples(first->second);
    if (const auto early = m_earlyEnds.find(source); early != m_earlyEnds.end()) {
        channel->running = false;
        channel->onEnded(early->second);
    }
    return std::make_unique<FakeStream>(channel);
}

void FakeAudioCapture::endRightAfterStart(AudioSource source, std::optional<AudioCaptureError> reason) {
    std::lock_guard lock(m_mutex);
    m_earlyEnds.erase(source);
    if (reason)
        m_earlyEnds.emplace(source, *reason);
}

void FakeAudioCapture::speakRightAfterStart(AudioSource source, std::optional<QByteArray> pcm) {
    std::lock_guard lock(m_mutex);
    m_firstBuffers.erase(source);
    if (pcm)
        m_firstBuffers.emplace(source, std::move(*pcm));
}

void FakeAudioCapture::refuseStart(AudioSource source, std::optional<AudioCaptureError> error) {
    std::lock_guard lock(m_mutex);
    m_refusals.erase(source);
    if (error)
        m_refusals.emplace(source, *error);
}

void FakeAudioCapture::holdStarts(std::optional<std::shared_future<void>> gate) {
    std::lock_guard lock(m_mutex);
    m_startGate = std::move(gate);
}

void FakeAudioCapture::holdStops(std::optional<std::shared_future<void>> gate) {
    std::lock_guard lock(m_mutex);
    m_stopGate = std::move(gate);
}

bool FakeAudioCapture::actOnRunning(AudioSource source, const std::function<void(Channel&)>& act) {
    std::shared_ptr<Channel> channel;
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_channels.find(source);
        if (found == m_channels.end())
            return false;
        channel = found->second;
    }
    std::lock_guard lock(channel->mutex);
    if (!channel->running)
        return false;
    act(*channel);
    return true;
}

bool FakeAudioCapture::feed(AudioSource source, QByteArrayView pcm) {
    return actOnRunning(source, [pcm](Channel& channel) { channel.onSamples(pcm); });
}

bool FakeAudioCapture::end(AudioSource source, const AudioCaptureError& reason) {
    return actOnRunning(source, [&reason](Channel& channel) {
        channel.running = false;
        if (channel.onEnded)
            channel.onEnded(reason);
    });
}

bool FakeAudioCapture::isRunning(AudioSource source) const {
    std::lock_guard lock(m_mutex);
    const auto found = m_channels.find(source);
    if (found == m_channels.end())
        return false;
    std::lock_guard channelLock(found->second->mutex);
    return found->second->running;
}

int FakeAudioCapture::startCount(AudioSource source) const {
    std::lock_guard lock(m_mutex);
    const auto found = m_starts.find(source);
    return found == m_starts.end() ? 0 : found->second;
}

} // namespace kavro::platform
