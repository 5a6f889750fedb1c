#include "storage/undo_manager.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace kavro;

namespace {

// A value with undoable writes, the way the database registers them: each
// write registers the write that brings back the previous value.
struct Register {
    UndoManager undo;
    int value = 0;
    bool failNext = false;

    void set(int next) {
        if (failNext) {
            failNext = false;
            throw std::runtime_error("write failed");
        }
        const int previous = value;
        value = next;
        undo.beginUndoGrouping();
        undo.registerUndo([this, previous] { set(previous); });
        undo.endUndoGrouping();
    }
};

TEST(UndoManager, UndoAndRedoWalkTheStepsAndANewStepClearsRedo) {
    Register r;
    r.set(1);
    r.set(2);
    r.undo.undo();
    EXPECT_EQ(r.value, 1);
    r.undo.redo();
    EXPECT_EQ(r.value, 2);
    r.undo.undo();
    r.undo.undo();
    EXPECT_EQ(r.value, 0);
    EXPECT_FALSE(r.undo.canUndo());
    r.undo.undo();
    EXPECT_EQ(r.value, 0);

    r.undo.redo();
    EXPECT_EQ(r.value, 1);
    r.set(5);
    EXPECT_FALSE(r.undo.canRedo());
    r.undo.undo();
    EXPECT_EQ(r.value, 1);
}

TEST(UndoManager, ActionsInOneGroupAreOneStepUndoneLastFirst) {
    UndoManager undo;
    std::vector<int> order;
    undo.beginUndoGrouping();
    undo.registerUndo([&] { order.push_back(1); });
    undo.registerUndo([&] { order.push_back(2); });
    undo.endUndoGrouping();
    undo.undo();
    EXPECT_EQ(order, (std::vector<int>{2, 1}));
    EXPECT_FALSE(undo.canUndo());
}

TEST(UndoManager, AFailedUndoKeepsItsStep) {
    Register r;
    r.set(1);
    r.failNext = true;
    EXPECT_THROW(r.undo.undo(), std::runtime_error);
    EXPECT_EQ(r.value, 1);
    EXPECT_TRUE(r.undo.canUndo());
    EXPECT_FALSE(r.undo.canRedo());
    r.undo.undo();
    EXPECT_EQ(r.value, 0);
    EXPECT_TRUE(r.undo.canRedo());
}

} // namespace
