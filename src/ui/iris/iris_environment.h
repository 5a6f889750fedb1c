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

#include "ui/shell/layout_constants.h"

#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace kavro {

class AppNotifications;
class AppearanceManager;
class IrisManager;
class SummaryEngine;
class SummaryStartMemory;

// Sends one product-analytics event with its properties; may be empty (nothing is sent).
using IrisAnalytics = std::function<void(const QString& event, const QVariantMap& properties)>;

struct IrisEnvironment {
    IrisManager& irisManager;
    SummaryEngine& summaryEngine;
    AppearanceManager& appearance;
    AppNotifications& notifications;
    LayoutConstants constants;
    IrisAnalytics analytics;
    // Shared by the offer and the error view; made by the root view when absent.
    std::shared_ptr<SummaryStartMemory> startMemory;

    void capture(const QString& event, const QVariantMap& properties = {}) const {
        if (analytics)
            analytics(event, properties);
    }
};

} // namespace kavro
