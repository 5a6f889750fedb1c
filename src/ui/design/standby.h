#pragma once

// StandbyWidget: keeps the next instance of a view built, laid out and
// painted once, hidden, while nothing else happens, so that showing it costs
// one frame and not the building of it. For views made anew at every opening
// whose content is known before the user asks for them (the search popup, the
// settings sheet): the first paint of a new view pays for its layout, for
// fonts and shadows met for the first time; here that work is done ahead.
//
//   StandbyWidget next([this] { return new SearchPopup(environment, content); }, this);
//   next.prepareAfter(std::chrono::seconds(1));  // once the window shows, and after each closing
//   ...
//   auto* popup = next.take<SearchPopup>();      // built now when none is ready
//   popup->show();
//
// Preparation waits while a transition runs anywhere (its frames must not
// wait for it). A preparation its delay starts runs in steps (building,
// showing ahead, painting ahead), one per turn of the event loop, in the
// line of the window's other work done ahead (WorkAhead), so nothing else
// waits for all of it at once. A widget on standby is hidden and takes no input; it is built with its
// final parent and geometry (the build function's job) and deleted with the
// standby or its parent. take() hands it over, and the next one is built only
// when prepareAfter() asks again.
//
// Threads: the GUI thread.

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>

namespace kavro {

class WorkAhead;

// How long after the moment that asks for it (a window shown, a view closed)
// the next view is prepared: past the burst of work around that moment.
inline constexpr std::chrono::milliseconds kStandbyDelay{1000};

class StandbyWidget final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StandbyWidget)

public:
    // `build` makes the widget, hidden, under its parent, at its geometry.
    using Build = std::function<QWidget*()>;

    explicit StandbyWidget(Build build, QObject* parent = nullptr);
    ~StandbyWidget() override;

    // The widget built ahead, or one built now when none is ready; hidden, and now the caller's.
    [[nodiscard]] QWidget* take();
    template <typename View>
    [[nodiscard]] View* take() {
        return qobject_cast<View*>(take());
    }
    // Builds the next one once `delay` has passed without another call, in
    // steps; nothing when one is ready.
    void prepareAfter(std::chrono::milliseconds delay);
    // Builds the next one now, at once, unless one is ready (one under way in
    // steps is finished now).
    void prepareNow();
    // Deletes the widget ready, if any, and stops a wait to build one: what it would show is no longer
    // wanted.
    void discard();
    // The widget ready to be taken; null when none is.
    [[nodiscard]] QWidget* ready() const { return m_ready.data(); }
    // Whether one is to be built: a wait for the delay asked, or for a
    // transition to end, runs, or its steps have not all run.
    [[nodiscard]] bool isDue() const { return m_timer.isActive() || m_preparing; }

    // Also shows each widget once (its updates off, so nothing reaches the
    // screen) and hides it again before it waits: Qt lays a widget tree out
    // anew the first time it shows, which for a long column of wrapped texts
    // is most of the work. Its show and hide events come then as well.
    void setShownAhead(bool shown) { m_shownAhead = shown; }

private:
    // Prepares in steps, unless a transition is running: then a little later.
    void prepareWhenStill();
    // The steps, each in a turn of the window's work done ahead.
    void buildStep();
    void showStep();
    void paintStep();
    // Where the steps queue; none when this has no widget for a parent, or,
    // unless `make`, when nothing was queued there yet.
    [[nodiscard]] WorkAhead* workAhead(bool make) const;

    Build m_build;
    QPointer<QWidget> m_ready;
    QPointer<QWidget> m_preparing; // built by a step, not yet painted ahead
    QTimer m_timer;
    bool m_shownAhead = false;
    int m_waits = 0; // for transitions to end, since the wait began
};

// Whether anything on screen moves from one state to another: a cross-fade or
// any animated value of a widget (hover highlights among them).
[[nodiscard]] bool isTransitionRunning();

// Shows a hidden `widget` once, its updates off so nothing reaches the screen,
// and hides it again: Qt lays a widget tree out anew the first time it
// shows, and this does that ahead. Its show and hide events come now; the
// keyboard focus stays where it was.
void showAhead(QWidget& widget);

// Paints `widget` once into a scratch picture at its size, hidden or not: its
// layout is activated and what its first paint needs (fonts, glyphs, cached
// pictures) is made, so that its first paint on screen costs no more than any other.
void paintAhead(QWidget& widget);

} // namespace kavro
