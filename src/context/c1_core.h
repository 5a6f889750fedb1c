#pragma once

// The classifier service: loads the window-text model once and turns a text
// into a Classification.
//
// A model file is read when it is first needed (the first prediction, or
// model()), on the thread that needs it: the service is made as the
// application starts, and the first window does not wait for a model that
// only screen scans use (the application reads it once that window is out). A model that does not load leaves
// the service without one, silently; every prediction is then `none`. A label outside the eleven classes is
// logged at level 2 ("Invalid Classification:" and the label) and becomes `none`.
//
// Thread-safe: the model is loaded once and read-only then, so
// predictContext() may be called from any thread.
//
//   C1Core core;                              // the model shipped with Kavro
//   core.predictContext(windowText);          // Classification::reading, ...

#include "context/c1.h"
#include "mediator/classification.h"

#include <QLatin1String>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>

namespace kavro {

class C1Core final {
public:
    // Where the shipped model is compiled in.
    static constexpr QLatin1String kDefaultModelPath{":/classifier/c1.model"};

    // The shipped model.
    C1Core();
    // The model file at `modelPath`.
    explicit C1Core(const QString& modelPath);
    // Takes an already loaded model; none: no model.
    explicit C1Core(std::unique_ptr<const PredictionModel> model);

    // The model, loaded now if it was not; none when it does not load.
    [[nodiscard]] const std::optional<C1>& model() const;

    // The class of `text`; `none` at once, without asking anything, when no
    // model is loaded. Throws what the model's prediction throws.
    [[nodiscard]] Classification predictContext(const QString& text) const;

private:
    QString m_modelPath; // the file read at first need; empty when the model was handed in
    mutable std::once_flag m_loaded;
    mutable std::optional<C1> m_model;
};

// The case name of a class ("onlineMeeting"), as log lines show it.
[[nodiscard]] QLatin1String classificationCaseName(Classification classification);

} // namespace kavro
