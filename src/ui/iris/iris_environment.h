#pragma once

// What the Iris panel's view-models work with, handed down from the
// composition root: the Iris state, the summary engine, the appearance, the
// application-wide notifications and the product analytics.
//
//   IrisEnvironment environment{irisManager, summaryEngine, appearance, notifications,
//                               constants, [&](auto event, auto props) { analytics.capture(event, props); }};
//   auto* root = new IrisRootView(environment, parent);
//
// The objects must outlive every view built with them (they live for the
// whole run at the composition root). Main thread only.
//
// The finished summary, the meeting prompt and the recording notice need more
// than the panel's core: the summary database (the chat's copy of the
// summary), the chat's collaborators and the meetings engine. Each is
// optional; where one is missing that part of the panel stays empty (the chat
// pane shows nothing; the meeting pages are not shown).

#include "ui/shell/layout_constants.h"

#include <QString>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <memory>

namespace kavro {

class AppNotifications;
class AppearanceManager;
class Database;
class EmbeddingEngine;
class IntervalTimer;
class IrisManager;
class LanguageModelFactory;
class MeetingsEngine;
class ModelReadiness;
class SummaryEngine;
class SummaryStartMemory;
class VectorDB;

// Sends one product-analytics event with its properties; may be empty (nothing is sent).
using IrisAnalytics = std::function<void(const QString& event, const QVariantMap& properties)>;

// What the chat about the finished summary talks to; all three or no chat.
struct IrisChatServices {
    VectorDB* vectorDB = nullptr;
    EmbeddingEngine* embeddingEngine = nullptr;
    // The model that answers the questions.
    std::shared_ptr<const LanguageModelFactory> languageModelFactory;
    // The chat's readiness check interval; zero: the chat's own (5 s). Tests shorten it.
    std::chrono::milliseconds checkInterval{0};

    [[nodiscard]] bool isComplete() const {
        return vectorDB != nullptr && embeddingEngine != nullptr && languageModelFactory != nullptr;
    }
};

struct IrisEnvironment {
    IrisManager& irisManager;
    SummaryEngine& summaryEngine;
    AppearanceManager& appearance;
    AppNotifications& notifications;
    LayoutConstants constants;
    IrisAnalytics analytics;
    // Shared by the offer and the error view; made by the root view when absent.
    std::shared_ptr<SummaryStartMemory> startMemory;
    // The summary database: the finished summary's chat reads its stored copy there.
    Database* database = nullptr;
    // The finished summary's chat.
    IrisChatServices chat{};
    // The meetings engine: the meeting prompt's answers and the recording notice's confirmation.
    MeetingsEngine* meetingsEngine = nullptr;
    // Makes the recording notice's confirmation timer; none: a Qt timer. Tests fire it by hand.
    std::function<std::unique_ptr<IntervalTimer>()> makeTimer{};
    // Makes the timers that hold back the panel shadow's invalidation after a
    // change of case; none: Qt timers. Tests fire them by hand.
    std::function<std::unique_ptr<IntervalTimer>()> makeShadowTimer{};
    // Opens the settings at "Language Model" (the error view's way to mend a
    // failure there); none: not offered.
    std::function<void()> openModelSettings{};
    // Whether a language model can answer: a summary that failed for want of
    // one is offered again once one can. None: not offered again.
    ModelReadiness* modelReadiness = nullptr;

    void capture(const QString& event, const QVariantMap& properties = {}) const {
        if (analytics)
            analytics(event, properties);
    }
};

} // namespace kavro
