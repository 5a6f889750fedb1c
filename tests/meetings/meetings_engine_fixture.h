#pragma once

// What the meetings-engine tests share: the collaborators of a MeetingsEngine
// (Iris panel, mediator, settings, notification centre, a clock) and a
// loopback llama.cpp server behind the real model factory, which titles the
// meetings. The microphone and the captures are the test's to choose.

#include "foundation/app_notifications.h"
#include "foundation/clock.h"
#include "foundation/secret_store.h"
#include "foundation/service_keys.h"
#include "foundation/user_defaults.h"
#include "llm/hosted_chat_client.h"
#include "llm/llama_test_server.h"
#include "llm/standard_language_model_factory.h"
#include "llm/test_system_information.h"
#include "mediator/iris_manager.h"
#include "mediator/managed_object.h"
#include "mediator/mediator.h"

#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace kavro::test::meetings {

// Registered after the meetings engine: keeps every state nobody handled.
class StateRecorder final : public ManagedObject {
public:
    QList<MediatorStateChange> states;
    [[nodiscard]] QString managedID() const override { return QStringLiteral("StateRecorder"); }
    QCoro::Task<bool> respondToStateChange(MediatorStateChange state) override;
    [[nodiscard]] QList<SummaryAvailableChange> summariesAvailable() const;
};

// Stands for the summary engine holding the task lock.
class OtherLockHolder final : public ManagedObject {
public:
    [[nodiscard]] QString managedID() const override { return QStringLiteral("SummaryEngine"); }
    QCoro::Task<bool> respondToStateChange(MediatorStateChange) override { co_return false; }
};

// The local model served by a loopback llama.cpp server, through the real factory.
class LoopbackTitleModel final {
public:
    explicit LoopbackTitleModel(UserDefaults& defaults);
    // Every completion streams `answer` in two pieces.
    void answer(const QString& answer);
    [[nodiscard]] int completions() const;
    [[nodiscard]] std::string lastCompletionBody() const;

    LlamaTestServer server;
    TestSystemInformation system{32};
    MemorySecretStore secrets;
    std::shared_ptr<StandardLanguageModelFactory> factory;
};

// A data-event line of the llama.cpp server's stream.
[[nodiscard]] std::string llamaEvent(const QString& content, bool stop = false);

} // namespace kavro::test::meetings
