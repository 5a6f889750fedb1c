#include "platform/fake/fake_scripting_service.h"

#include <mutex>

namespace kavro::platform {

struct FakeScriptingService::State {
    mutable std::mutex mutex;
    QHash<QString, Answer> answers;
    QSet<QString> refused;
    QStringList runs;
    QStringList made;
};

namespace {

class FakeScript final : public Script {
public:
    FakeScript(std::shared_ptr<FakeScriptingService::State> state, QString source)
        : m_state(std::move(state))
        , m_source(std::move(source)) {}

    [[nodiscard]] ScriptRunResult run() override {
        FakeScriptingService::Answer answer;
        {
            const std::lock_guard lock(m_state->mutex);
            m_state->runs.append(m_source);
            answer = m_state->answers.value(m_source);
        }
        if (!answer) {
            return ScriptRunResult::failure({FakeScriptingService::kNoAnswerErrorNumber,
                                             QStringLiteral("No answer scripted for this source")});
        }
        return answer();
    }

private:
    std::shared_ptr<FakeScriptingService::State> m_state;
    QString m_source;
};

} // namespace

FakeScriptingService::FakeScriptingService()
    : m_state(std::make_shared<State>()) {}

FakeScriptingService::~FakeScriptingService() = default;

void FakeScriptingService::answer(const QString& source, ScriptRunResult result) {
    answer(source, [result = std::move(result)] { return result; });
}

void FakeScriptingService::answer(const QString& source, Answer answer) {
    const std::lock_guard lock(m_state->mutex);
    m_state->refused.remove(source);
    m_state->answers.insert(source, std::move(answer));
}

void FakeScriptingService::refuse(const QString& source) {
    const std::lock_guard lock(m_state->mutex);
    m_state->refused.insert(source);
}

QStringList FakeScriptingService::runs() const {
    const std::lock_guard lock(m_state->mutex);
    return m_state->runs;
}

QStringList FakeScriptingService::madeScripts() const {
    const std::lock_guard lock(m_state->mutex);
    return m_state->made;
}

void FakeScriptingService::clearRecords() {
    const std::lock_guard lock(m_state->mutex);
    m_state->runs.clear();
    m_state->made.clear();
}

std::unique_ptr<Script> FakeScriptingService::makeScript(const QString& source) {
    const std::lock_guard lock(m_state->mutex);
    if (m_state->refused.contains(source))
        return nullptr;
    m_state->made.append(source);
    return std::make_unique<FakeScript>(m_state, source);
}

} // namespace kavro::platform
