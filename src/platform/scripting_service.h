#pragma once

// The scripting facility: running a script text that drives another
// application (asks a browser for its address, has it open a page), and
// reading what the script answered.
//
// One implementation per host. Linux has no system-wide scripting service:
// there UnavailableScriptingService makes script objects whose every run
// fails with error information saying so. Tests use FakeScriptingService.
//
// Threads: every member may be called from any thread, also concurrently. A
// run blocks the calling thread until the script (and every application it
// addresses) has answered; there is no time limit, so callers keep runs off
// the UI thread.

#include <QString>

#include <memory>
#include <optional>
#include <variant>

namespace kavro::platform {

// Why a run failed, as the host reports it: its error number and its
// explanation (a compile error, an application that is not installed, a
// refused automation permission).
struct ScriptErrorInfo {
    int number = 0;
    QString message;

    // "message (number)", for logs and error details.
    [[nodiscard]] QString description() const;

    friend bool operator==(const ScriptErrorInfo&, const ScriptErrorInfo&) = default;
};

// What a successful run answered: nothing (a script without a result), a
// boolean or a text.
class ScriptDescriptor final {
public:
    // The empty result.
    ScriptDescriptor() = default;
    [[nodiscard]] static ScriptDescriptor boolean(bool value);
    [[nodiscard]] static ScriptDescriptor text(QString value);

    [[nodiscard]] bool isEmpty() const { return std::holds_alternative<std::monostate>(m_value); }
    // The boolean answered; a result without a boolean reads as false.
    [[nodiscard]] bool booleanValue() const;
    // The text answered; none when the result holds no text.
    [[nodiscard]] std::optional<QString> stringValue() const;

    friend bool operator==(const ScriptDescriptor&, const ScriptDescriptor&) = default;

private:
    std::variant<std::monostate, bool, QString> m_value;
};

// One run: its result, or the error information when it failed.
struct ScriptRunResult {
    ScriptDescriptor descriptor; // meaningful only without error
    std::optional<ScriptErrorInfo> error;

    [[nodiscard]] static ScriptRunResult success(ScriptDescriptor descriptor);
    [[nodiscard]] static ScriptRunResult failure(ScriptErrorInfo error);

    friend bool operator==(const ScriptRunResult&, const ScriptRunResult&) = default;
};

// A script made from a source text. Making it does not compile it: a syntax
// error shows only when it is run. It may be run more than once.
class Script {
public:
    virtual ~Script() = default;

    // Compiles the script if needed and runs it synchronously.
    [[nodiscard]] virtual ScriptRunResult run() = 0;
};

class ScriptingService {
public:
    virtual ~ScriptingService() = default;

    // A script object for `source`; none when the host refuses to make one.
    [[nodiscard]] virtual std::unique_ptr<Script> makeScript(const QString& source) = 0;
};

} // namespace kavro::platform
