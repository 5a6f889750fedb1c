#include "platform/fake/fake_microphone_use.h"

#include <algorithm>

namespace kavro::platform {

struct FakeMicrophoneUse::Channel {
    std::mutex mutex; // held while the handler runs, so a watch's end waits for it
    bool running = true;
    ChangeHandler onChange;
    LostHandler onLost;
};

namespace {

class FakeWatch final : public MicrophoneUseWatch {
public:
    explicit FakeWatch(std::shared_ptr<FakeMicrophoneUse::Channel> channel)
        : m_channel(std::move(channel)) {}
    ~FakeWatch() override {
        std::lock_guard lock(m_channel->mutex);
        m_channel->running = false;
    }
    FakeWatch(const FakeWatch&) = delete;
    FakeWatch& operator=(const FakeWatch&) = delete;

private:
    std::shared_ptr<FakeMicrophoneUse::Channel> m_channel;
};

void report(const std::shared_ptr<FakeMicrophoneUse::Channel>& channel,
            const std::vector<MicrophoneRecording>& recordings) {
    std::lock_guard lock(channel->mutex);
    if (channel->running && channel->onChange)
        channel->onChange(recordings);
}

} // namespace

FakeMicrophoneUse::FakeMicrophoneUse() = default;
FakeMicrophoneUse::~FakeMicrophoneUse() = default;

std::unique_ptr<MicrophoneUseWatch> FakeMicrophoneUse::watch(ChangeHandler onChange, LostHandler onLost) {
    std::vector<MicrophoneRecording> current;
    auto channel = std::make_shared<Channel>();
    {
        std::lock_guard lock(m_mutex);
        if (m_refusal) {
            ++m_refusedCount;
            throw *m_refusal;
        }
        ++m_watchCount;
        channel->onChange = std::move(onChange);
        channel->onLost = std::move(onLost);
        m_channels.push_back(channel);
        current = m_recordings;
    }
    report(channel, current);
    return std::make_unique<FakeWatch>(channel);
}

void FakeMicrophoneUse::refuseWatch(std::optional<AudioCaptureError> error) {
    std::lock_guard lock(m_mutex);
    m_refusal = std::move(error);
}

void FakeMicrophoneUse::setRecordings(std::vector<MicrophoneRecording> recordings) {
    std::vector<std::shared_ptr<Channel>> channels;
    {
        std::lock_guard lock(m_mutex);
        m_recordings = recordings;
        std::erase_if(m_channels, [](const std::weak_ptr<Channel>& channel) { return channel.expired(); });
        for (const auto& weak : m_channels)
            if (auto channel = weak.lock())
                channels.push_back(std::move(channel));
    }
    for (const auto& channel : channels)
        report(channel, recordings);
}

void FakeMicrophoneUse::setRecordingOwner(const QString& owner) {
    if (owner.isEmpty())
        setRecordings({});
    else
        setRecordings({MicrophoneRecording{1, owner, QStringLiteral("microphone")}});
}

void FakeMicrophoneUse::loseServer(const QString& reason) {
    std::vector<std::shared_ptr<Channel>> channels;
    {
        std::lock_guard lock(m_mutex);
        m_recordings.clear();
        for (const auto& weak : m_channels)
            if (auto channel = weak.lock())
                channels.push_back(std::move(channel));
        m_channels.clear();
    }
    const AudioCaptureError error(AudioCaptureErrorCase::serverUnavailable, reason);
    for (const auto& channel : channels) {
        std::lock_guard lock(channel->mutex);
        if (!channel->running)
            continue;
        if (channel->onChange)
            channel->onChange({});
        if (channel->onLost)
            channel->onLost(error);
        channel->running = false;
    }
}

int FakeMicrophoneUse::watchCount() const {
    std::lock_guard lock(m_mutex);
    return m_watchCount;
}

int FakeMicrophoneUse::refusedCount() const {
    std::lock_guard lock(m_mutex);
    return m_refusedCount;
}

int FakeMicrophoneUse::runningWatches() const {
    std::lock_guard lock(m_mutex);
    return static_cast<int>(std::count_if(m_channels.begin(), m_channels.end(), [](const auto& weak) {
        const auto channel = weak.lock();
        if (!channel)
            return false;
        std::lock_guard channelLock(channel->mutex);
        return channel->running;
    }));
}

} // namespace kavro::platform
