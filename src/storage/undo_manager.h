#pragma once

// Undo and redo in groups, after the desktop's familiar undo manager: actions
// registered while a group is open form one step; actions registered while a
// step is being undone form the step that redoes it, and the other way round.
// A new step registered outside undo and redo clears the redo steps.
//
// Not thread-safe: one owner thread drives it.

#include <functional>
#include <vector>

namespace kavro {

class UndoManager final {
public:
    using Action = std::function<void()>;

    void beginUndoGrouping();
    void endUndoGrouping();
    // Outside a group the action forms a step of its own.
    void registerUndo(Action action);

    [[nodiscard]] bool canUndo() const { return !m_undoSteps.empty(); }
    [[nodiscard]] bool canRedo() const { return !m_redoSteps.empty(); }

    // Runs the latest step's actions, the last registered first. Nothing to do
    // is no error. When an action throws, the step stays where it was, nothing
    // is recorded for the other direction, and the error is passed on.
    void undo();
    void redo();
    // Forgets every step in both directions, so nothing removed comes back.
    void removeAllActions();

private:
    enum class State { normal, undoing, redoing };
    using Step = std::vector<Action>;

    void run(std::vector<Step>& from, State state);

    std::vector<Step> m_undoSteps;
    std::vector<Step> m_redoSteps;
    Step m_openStep;
    int m_depth = 0;
    State m_state = State::normal;
};

} // namespace kavro
