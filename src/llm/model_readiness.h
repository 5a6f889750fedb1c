#pragma once

// ModelReadiness: whether a language model can take a summary now, as the
// factory's ensureUsable() answers it, kept up to date as the settings that
// decide it change. For the views that tell a user what is missing before
// anything fails: the Today panel's notice, the settings' order.
//
//   ModelReadiness readiness(factory, defaults);
//   connect(&readiness, &ModelReadiness::changed, panel, &Panel::showModelNotice);
//   if (readiness.missing()) notice->setText(readiness.sentence());
//   readiness.refresh();   // after a key was kept, say
//
// A check runs on refresh() (the first when a view that tells first shows:
// the keyring is not read before anyone asks) and whenever a setting that
// decides the model changes ("openAIMode", "onDeviceProcessing",
// "currentModel", "openAIBaseURL"); the answer of the newest check wins.
// Until the first answer nothing is known to be missing. A check that fails
// for another reason (the keyring cannot be read) leaves the last answer.
//
// Main thread only. The defaults must outlive it.

#include "llm/llm_errors.h"

#include <QCoro/QCoroTask>

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

namespace kavro {

class LanguageModelFactory;
class UserDefaults;

class ModelReadiness final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ModelReadiness)

public:
    ModelReadiness(std::shared_ptr<const LanguageModelFactory> factory, UserDefaults& defaults,
                   QObject* parent = nullptr);
    ~ModelReadiness() override;

    // Whether a check has answered.
    [[nodiscard]] bool isKnown() const { return m_known; }
    // What keeps every model from answering; none while one can, or before the first answer.
    [[nodiscard]] std::optional<ModelUnavailableCase> missing() const { return m_missing; }
    // What is missing and where to set it; empty while nothing is known to be.
    [[nodiscard]] QString sentence() const;

    // Checks again.
    void refresh();

signals:
    // An answer differed from the last one (the first answer always does).
    void changed();

private:
    static QCoro::Task<void> check(QPointer<ModelReadiness> self, quint64 generation);
    void answer(quint64 generation, std::optional<ModelUnavailableCase> missing);

    std::shared_ptr<const LanguageModelFactory> m_factory;
    quint64 m_generation = 0;
    bool m_known = false;
    std::optional<ModelUnavailableCase> m_missing;
};

} // namespace kavro
