// The owner of a top-level window that may also end itself when closed.

#include "app/window_owner.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include <gtest/gtest.h>

namespace kavro {
namespace {

// Counts the windows alive, so a double end or a leak shows.
class CountedWindow final : public QWidget {
public:
    explicit CountedWindow(int& alive)
        : m_alive(alive) {
        ++m_alive;
        setAttribute(Qt::WA_DeleteOnClose);
    }
    ~CountedWindow() override { --m_alive; }
    CountedWindow(const CountedWindow&) = delete;
    CountedWindow& operator=(const CountedWindow&) = delete;

private:
    int& m_alive;
};

TEST(WindowOwner, EndsEachWindowOnceWhetherItClosesItselfOrItsOwnerGoes) {
    int alive = 0;
    {
        WindowOwner<CountedWindow> owner;
        owner.reset(new CountedWindow(alive));
        owner->show();
        // Closed by the user: the window ends itself, and the owner lets it go.
        owner->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(alive, 0);
        EXPECT_FALSE(owner);

        // A window still open ends with its owner.
        owner.reset(new CountedWindow(alive));
        owner->show();
        EXPECT_EQ(alive, 1);

        // Replaced while open: the one before ends at once.
        owner.reset(new CountedWindow(alive));
        EXPECT_EQ(alive, 1);
    }
    EXPECT_EQ(alive, 0);
}

} // namespace
} // namespace kavro
