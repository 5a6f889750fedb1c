#include "storage/undo_manager.h"

#include <utility>

namespace kavro {

void UndoManager::beginUndoGrouping() {
    ++m_depth;
}

void UndoManager::endUndoGrouping() {
    if (m_depth == 0 || --m_depth > 0)
        return;
    Step step = std::exchange(m_openStep, {});
    if (step.empty())
        return;
    switch (m_state) {
    case State::normal:
        m_redoSteps.clear();
        m_undoSteps.push_back(std::move(step));
        break;
    case State::undoing:
        m_redoSteps.push_back(std::move(step));
        break;
    case State::redoing:
        m_undoSteps.push_back(std::move(step));
        break;
    }
}

void UndoManager::registerUndo(Action action) {
    beginUndoGrouping();
    m_openStep.push_back(std::move(action));
    endUndoGrouping();
}

void UndoManager::removeAllActions() {
    m_undoSteps.clear();
    m_redoSteps.clear();
    m_openStep.clear();
}

void UndoManager::undo() {
    run(m_undoSteps, State::undoing);
}

void UndoManager::redo() {
    run(m_redoSteps, State::redoing);
}

void UndoManager::run(std::vector<Step>& from, State state) {
    if (from.empty() || m_state != State::normal || m_depth != 0)
        return;
    Step step = std::move(from.back());
    from.pop_back();
    m_state = state;
    beginUndoGrouping();
    try {
        for (auto action = step.rbegin(); action != step.rend(); ++action)
            (*action)();
    } catch (...) {
        m_openStep.clear();
        m_depth = 0;
        m_state = State::normal;
        from.push_back(std::move(step));
        throw;
    }
    endUndoGrouping();
    m_state = State::normal;
}

} // namespace kavro
