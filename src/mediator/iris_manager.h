#pragma once

// Holds the Iris view state that the floating panel shows and publishes every
// change of it on the main thread.
//
// Any thread may set a state; a state equal to the last one accepted is dropped.
// States are shown in the order they were accepted: when updates from several
// threads race, the last state accepted is the one left showing, never an
// earlier one that reached the main thread later.
//
//   co_await irisManager.updateState(IrisViewState::summaryAvailable());
//   connect(&irisManager, &IrisManager::irisViewStateChanged, view, &IrisView::show);

#include "mediator/iris_view_state.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <mutex>

namespace kavro {

class IrisManager final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(IrisManager)
    Q_PROPERTY(kavro::IrisViewState irisViewState READ irisViewState NOTIFY irisViewStateChanged)

public:
    // Must be created on the main thread; starts with the empty panel.
    explicit IrisManager(QObject* parent = nullptr);
    ~IrisManager() override;

    // The state shown. Main thread only.
    [[nodiscard]] const IrisViewState& irisViewState() const { return m_irisViewState; }

    // Any thread. Drops a state equal to the last one accepted; otherwise publishes
    // it on the main thread (at once when called there) and returns once that is
    // done, or once a later state has been shown in its place.
    [[nodiscard]] QCoro::Task<void> updateState(IrisViewState state);
    // updateState() with the empty panel.
    [[nodiscard]] QCoro::Task<void> resetState();

signals:
    void irisViewStateChanged(const kavro::IrisViewState& state);

private:
    class MainThreadPublication;

    // Main thread. Shows `state` unless a later accepted state is already shown.
    void publish(IrisViewState state, quint64 sequence);

    std::mutex m_mutex; // guards the two members below
    IrisViewState m_syncIrisViewState;
    quint64 m_lastAccepted = 0;

    // Main thread only.
    IrisViewState m_irisViewState;
    quint64 m_lastPublished = 0;
};

} // namespace kavro
