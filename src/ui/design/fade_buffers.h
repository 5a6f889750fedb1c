#pragma once

// FadeBuffers: the memory a window's cross-fades draw their pictures in, kept
// from one transition to the next. A fade's first frame copies a picture of
// the old look and one of the new; into memory just allocated, each page of
// it costs the system a fault on first touch (on some virtual machines far
// more than the copy itself). Memory that an earlier picture already wrote
// costs only the copy.
//
//   FadeBuffers& buffers = FadeBuffers::of(*area.window());
//   QImage picture = buffers.picture(pixelSize, QImage::Format_RGB32);
//   // ... draw in it or copy into it; the buffer comes back when the last
//   // copy of `picture` is gone.
//
// One per window, a child of it (made on first use), ended with it; a picture
// that outlives the window keeps its memory until it goes. prepare() writes
// the buffers a fade needs once, ahead of the first transition (the views do
// it when they prepare what may come next, standby.h). At most a few wait
// between transitions, none larger than the largest picture asked for (at
// most the window's size in pixels).
//
// Threads: the GUI thread (prepareInBackground() writes on a worker thread
// and hands the buffers back to this one).

#include <QCoro/QCoroTask>
#include <QImage>
#include <QObject>
#include <QRect>
#include <QSize>

#include <memory>

class QWidget;

namespace kavro {

class FadeBuffers final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FadeBuffers)

public:
    // How many buffers prepare() makes ready: the old look and the new of one fade.
    static constexpr int kPrepared = 2;
    // How many wait at most between transitions: also what one fade interrupting another holds.
    static constexpr int kKept = 4;

    // The buffers of `window` (a window, or any widget in one), made now when it has none.
    [[nodiscard]] static FadeBuffers& of(QWidget& widget);
    ~FadeBuffers() override;

    // Makes sure `count` buffers the size of the window wait, written once, so
    // the next fades copy into memory already in place.
    void prepare(int count = kPrepared);
    // The same, with the memory allocated and written on a worker thread (a
    // window's worth of pages costs tens of milliseconds of faults): the
    // buffers wait from when that is done. For work done ahead, which no
    // click or frame should wait for.
    void prepareInBackground(int count = kPrepared);

    // A picture of `pixels` (device pixels) in `format` drawn in the smallest
    // buffer that waits and is large enough, or in a new one of its size; its
    // contents are undefined until drawn or copied. Null for an empty size.
    [[nodiscard]] QImage picture(const QSize& pixels, QImage::Format format);
    // A picture holding `rect` (logical, in the image's own coordinates) of
    // `image`, at the image's pixel ratio, copied into a buffer; null when the
    // image does not hold all of it.
    [[nodiscard]] QImage copyOf(const QImage& image, const QRectF& rect);

    // How many buffers were allocated since the window got its buffers.
    [[nodiscard]] int allocations() const;
    // How many bytes of pictures were copied into buffers since then.
    [[nodiscard]] qint64 bytesCopied() const;
    // How many buffers wait now.
    [[nodiscard]] int waiting() const;

private:
    explicit FadeBuffers(QWidget& window);

    struct Pool;
    // Writes `count` buffers of `size` bytes on a worker thread, then gives them to `pool`.
    static QCoro::Task<void> writeAhead(std::shared_ptr<Pool> pool, qsizetype size, int count);

    QWidget& m_window;
    // Shared with the pictures handed out, which may outlive the window.
    std::shared_ptr<Pool> m_pool;
};

} // namespace kavro
