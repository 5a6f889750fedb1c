#include "ui/design/fade_buffers.h"

#include "foundation/detached_work.h"
#include "foundation/worker_call.h"

#include <QCoro/QCoroFuture>
#include <QThreadPool>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace kavro {

namespace {

// Rows start on a cache line, as the painting code likes best.
constexpr std::size_t kAlignment = 64;

struct FreeBytes {
    void operator()(uchar* bytes) const { std::free(bytes); }
};

struct Buffer {
    std::unique_ptr<uchar[], FreeBytes> bytes;
    qsizetype size = 0;
};

Buffer allocate(qsizetype size) {
    const auto rounded = static_cast<std::size_t>((size + kAlignment - 1) / kAlignment * kAlignment);
    auto* bytes = static_cast<uchar*>(std::aligned_alloc(kAlignment, rounded));
    if (bytes == nullptr)
        throw std::bad_alloc();
    return {std::unique_ptr<uchar[], FreeBytes>(bytes), static_cast<qsizetype>(rounded)};
}

qsizetype bytesPerLine(int width, QImage::Format format) {
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    return (static_cast<qsizetype>(width) * depth + 31) / 32 * 4;
}

// What a picture of the whole window needs, in the widest format a fade uses.
qsizetype windowBytes(const QWidget& window) {
    const qreal ratio = window.devicePixelRatioF();
    const int width = static_cast<int>(std::ceil(window.width() * ratio));
    const int height = static_cast<int>(std::ceil(window.height() * ratio));
    return bytesPerLine(width, QImage::Format_ARGB32_Premultiplied) * std::max(height, 0);
}

} // namespace

struct FadeBuffers::Pool {
    // A buffer lent to a picture: it goes back to its pool, if the pool is
    // still there, when the picture's last copy is gone.
    struct Lease {
        std::weak_ptr<Pool> pool;
        Buffer buffer;
    };

    std::vector<Buffer> waiting;
    int allocations = 0;
    qint64 bytesCopied = 0;
    // Being written on a worker thread, and the size they are written at.
    int coming = 0;
    qsizetype comingSize = 0;

    Buffer allocateNew(qsizetype size) {
        ++allocations;
        return allocate(size);
    }

    // The smallest waiting buffer of at least `size` bytes, or a new one of that size.
    Buffer take(qsizetype size) {
        auto best = waiting.end();
        for (auto it = waiting.begin(); it != waiting.end(); ++it)
            if (it->size >= size && (best == waiting.end() || it->size < best->size))
                best = it;
        if (best != waiting.end()) {
            Buffer buffer = std::move(*best);
            waiting.erase(best);
            return buffer;
        }
        return allocateNew(size);
    }

    // Keeps `buffer` for the next picture, unless enough larger ones wait.
    void giveBack(Buffer buffer) {
        if (std::ssize(waiting) < kKept) {
            waiting.push_back(std::move(buffer));
            return;
        }
        const auto smallest = std::min_element(
            waiting.begin(), waiting.end(), [](const Buffer& a, const Buffer& b) { return a.size < b.size; });
        if (smallest->size < buffer.size)
            *smallest = std::move(buffer);
    }
};

FadeBuffers::FadeBuffers(QWidget& window)
    : QObject(&window)
    , m_window(window)
    , m_pool(std::make_shared<Pool>()) {
    setObjectName(QStringLiteral("FadeBuffers"));
}

FadeBuffers::~FadeBuffers() = default;

FadeBuffers& FadeBuffers::of(QWidget& widget) {
    QWidget& window = *widget.window();
    if (auto* buffers = window.findChild<FadeBuffers*>(QString(), Qt::FindDirectChildrenOnly))
        return *buffers;
    return *new FadeBuffers(window);
}

void FadeBuffers::prepare(int count) {
    const qsizetype size = windowBytes(m_window);
    if (size <= 0)
        return;
    count = std::min(count, kKept);
    auto ready = std::count_if(m_pool->waiting.cbegin(), m_pool->waiting.cend(),
                               [size](const Buffer& buffer) { return buffer.size >= size; });
    for (; ready < count; ++ready) {
        Buffer buffer = m_pool->allocateNew(size);
        // Written once: every page is in place before a fade needs it.
        std::memset(buffer.bytes.get(), 0, static_cast<std::size_t>(buffer.size));
        m_pool->giveBack(std::move(buffer));
    }
}

void FadeBuffers::prepareInBackground(int count) {
    const qsizetype size = windowBytes(m_window);
    if (size <= 0)
        return;
    count = std::min(count, kKept);
    const auto ready = std::count_if(m_pool->waiting.cbegin(), m_pool->waiting.cend(),
                                     [size](const Buffer& buffer) { return buffer.size >= size; });
    const int coming = m_pool->comingSize >= size ? m_pool->coming : 0;
    const int wanted = count - static_cast<int>(ready) - coming;
    if (wanted <= 0)
        return;
    m_pool->coming += wanted;
    m_pool->comingSize = std::max(m_pool->comingSize, size);
    m_pool->allocations += wanted;
    startDetached(writeAhead(m_pool, size, wanted), "Could not prepare the fade buffers:");
}

QCoro::Task<void> FadeBuffers::writeAhead(std::shared_ptr<Pool> pool, qsizetype size, int count) {
    // Held by a shared pointer: a future's result is copied.
    auto writing = startOnWorker(QThreadPool::globalInstance(), [size, count] {
        auto written = std::make_shared<std::vector<Buffer>>();
        for (int i = 0; i < count; ++i) {
            Buffer buffer = allocate(size);
            // Written once: every page is in place before a fade needs it.
            std::memset(buffer.bytes.get(), 0, static_cast<std::size_t>(buffer.size));
            written->push_back(std::move(buffer));
        }
        return written;
    });
    const Outcome<std::shared_ptr<std::vector<Buffer>>> outcome = co_await writing;
    // The pool outlives its window for as long as this holds it.
    pool->coming -= count;
    if (pool->coming == 0)
        pool->comingSize = 0;
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    for (Buffer& buffer : **outcome.value)
        pool->giveBack(std::move(buffer));
}

QImage FadeBuffers::picture(const QSize& pixels, QImage::Format format) {
    if (pixels.isEmpty() || format == QImage::Format_Invalid)
        return {};
    const qsizetype stride = bytesPerLine(pixels.width(), format);
    auto* lease = new Pool::Lease{m_pool, m_pool->take(stride * pixels.height())};
    const auto giveBack = [](void* info) {
        std::unique_ptr<Pool::Lease> ended(static_cast<Pool::Lease*>(info));
        if (const std::shared_ptr<Pool> pool = ended->pool.lock())
            pool->giveBack(std::move(ended->buffer));
    };
    return QImage(lease->buffer.bytes.get(), pixels.width(), pixels.height(), stride, format,
                  static_cast<QImageCleanupFunction>(giveBack), lease);
}

QImage FadeBuffers::copyOf(const QImage& image, const QRectF& rect) {
    const qreal ratio = image.devicePixelRatio();
    const QRect pixels(QPointF(rect.topLeft() * ratio).toPoint(), QSizeF(rect.size() * ratio).toSize());
    const int depth = image.depth();
    if (pixels.isEmpty() || !image.rect().contains(pixels) || depth % 8 != 0)
        return {};
    QImage copy = picture(pixels.size(), image.format());
    const auto rowBytes = static_cast<std::size_t>(pixels.width()) * static_cast<std::size_t>(depth / 8);
    const std::size_t offset = static_cast<std::size_t>(pixels.x()) * static_cast<std::size_t>(depth / 8);
    for (int row = 0; row < pixels.height(); ++row)
        std::memcpy(copy.scanLine(row), image.constScanLine(pixels.y() + row) + offset, rowBytes);
    m_pool->bytesCopied += static_cast<qint64>(rowBytes) * pixels.height();
    copy.setDevicePixelRatio(ratio);
    return copy;
}

int FadeBuffers::allocations() const {
    return m_pool->allocations;
}

qint64 FadeBuffers::bytesCopied() const {
    return m_pool->bytesCopied;
}

int FadeBuffers::waiting() const {
    return static_cast<int>(m_pool->waiting.size());
}

} // namespace kavro
