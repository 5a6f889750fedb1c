#pragma once

// Frame reading: a widget's frame (origin and size) in a chosen coordinate
// space, reported to a callback once when the widget appears and again after
// every layout pass that changes it.
//
//   readFrame(*cancel, FrameSpace::global(), [this](const QRectF& frame) { m_cancelWidth = frame.width(); });
//
// Reports come from the event loop after the moves and resizes of one pass
// have happened (a move and a resize together give one report, with the new
// frame), never from inside a layout. A pass that leaves the frame as it was
// reports nothing; hiding the widget and showing it again reports again.
// Moves of ancestors count where they move the frame in the chosen space
// (every ancestor up to the window for the global space; those below the
// reference widget for a space relative to one).

#include <QObject>
#include <QPointer>
#include <QRectF>

#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace kavro {

class FrameSpace final {
public:
    // Screen coordinates.
    [[nodiscard]] static FrameSpace global() { return FrameSpace(Kind::global, nullptr); }
    // The widget's own coordinates: its origin is (0, 0).
    [[nodiscard]] static FrameSpace local() { return FrameSpace(Kind::local, nullptr); }
    // The coordinates of `reference`, an ancestor of the watched widget (a
    // container that measures its children against itself, as a named space).
    [[nodiscard]] static FrameSpace relativeTo(const QWidget& reference);

    // The frame of `widget` in this space; a widget outside the reference's
    // subtree is measured through global coordinates.
    [[nodiscard]] QRectF frameOf(const QWidget& widget) const;
    // The widget whose moves no longer move frames in this space; none for the global space.
    [[nodiscard]] const QWidget* reference() const;
    [[nodiscard]] bool isLocal() const { return m_kind == Kind::local; }

private:
    enum class Kind { global, local, relative };
    FrameSpace(Kind kind, const QWidget* reference);

    Kind m_kind;
    QPointer<const QWidget> m_reference;
};

class FrameWatcher final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FrameWatcher)

public:
    // Watches `widget`, which owns the watcher.
    FrameWatcher(QWidget& widget, FrameSpace space, std::function<void(const QRectF&)> onChange);
    ~FrameWatcher() override;

    // The last frame reported; none before the first report.
    [[nodiscard]] std::optional<QRectF> frame() const { return m_reported; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchAncestors();
    void scheduleCheck();
    void check();

    QWidget* m_widget;
    FrameSpace m_space;
    std::function<void(const QRectF&)> m_onChange;
    std::vector<QPointer<QWidget>> m_ancestors;
    std::optional<QRectF> m_reported;
    bool m_checkScheduled = false;
    bool m_appearing = false; // the next check reports even an unchanged frame
};

// Starts reporting `widget`'s frame in `space` to `onChange`; the watcher lives as long as the widget.
FrameWatcher& readFrame(QWidget& widget, FrameSpace space, std::function<void(const QRectF&)> onChange);

} // namespace kavro
