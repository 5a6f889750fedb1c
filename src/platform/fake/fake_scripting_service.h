#pragma once

// A scripting facility for tests: each source text gets the answer the test
// scripted for it; runs are recorded when they start. Thread-safe like the
// real facility.
//
//   FakeScriptingService scripting;
//   scripting.answer(source, ScriptRunResult::success(ScriptDescriptor::boolean(true)));
//   scripting.answer(other, [&] { gate.wait(); return result; });   // a slow script

#include "platform/scripting_service.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>

namespace kavro::platform {

class FakeScriptingService final : public ScriptingService {
public:
    using Answer = std::function<ScriptRunResult()>;

    // What a run of a source without a scripted answer reports.
    static constexpr int kNoAnswerErrorNumber = -2700;

    FakeScriptingService();
    ~FakeScriptingService() override;
    FakeScriptingService(const FakeScriptingService&) = delete;
    FakeScriptingService& operator=(const FakeScriptingService&) = delete;

    // Runs of `source` answer `result`, or call `answer` on the running thread
    // (without the fake's lock held). Replaces an earlier answer or refusal.
    void answer(const QString& source, ScriptRunResult result);
    void answer(const QString& source, Answer answer);
    // No script object is made for `source` from now on.
    void refuse(const QString& source);

    // The source of every run started, in order.
    [[nodiscard]] QStringList runs() const;
    // The source of every script object made, in order.
    [[nodiscard]] QStringList madeScripts() const;
    void clearRecords();

    [[nodiscard]] std::unique_ptr<Script> makeScript(const QString& source) override;

    struct State; // shared with the scripts handed out

private:
    std::shared_ptr<State> m_state;
};

} // namespace kavro::platform
