#include "ui/shell/open_graph_view.h"

#include "foundation/log.h"
#include "summarization/open_graph_cache.h"
#include "summarization/summarization_texts.h"
#include "ui/design/appearance.h"
#include "ui/design/shapes.h"
#include "ui/design/text_style.h"
#include "ui/shell/link_previews.h"

#include <QCoro/QCoroTask>

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTextLayout>

#include <algorithm>

namespace kavro {

namespace {

constexpr int kSpacing = 16;
constexpr int kTextSpacing = 8;
constexpr qreal kCornerRadius = 8;
constexpr int kPlaceholderPadding = 7;
constexpr int kTitleLines = 2;
constexpr int kPreferredTextWidth = 260;

QFont titleFontFor(TextSize size) {
    QFont font = textFont(TextStyle::body, size);
    font.setWeight(QFont::Medium);
    return font;
}

// The title broken into at most two lines of `width`, the last elided.
QStringList titleLines(const QString& title, const QFont& font, int width) {
    QStringList lines;
    if (title.isEmpty() || width <= 0)
        return lines;
    QTextLayout layout(title, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        if (lines.size() == kTitleLines - 1) {
            const QString rest = title.mid(line.textStart()).simplified();
            lines.append(QFontMetrics(font).elidedText(rest, Qt::ElideRight, width));
            break;
        }
        lines.append(title.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

QCoro::Task<> load(QPointer<OpenGraphView> view, QPointer<LinkPreviews> previews, QUrl url,
                   std::function<void(OpenGraphView&, const QString&, const QString&)> apply) {
    try {
        OpenGraphMetadata metadata;
        if (std::optional<OpenGraphMetadata> cached = previews->cache().lookup(url)) {
            metadata = std::move(*cached);
        } else {
            metadata = co_await previews->fetch(url);
            // A card that went away wanted nothing: the next one shown fetches again.
            if (!view || !previews)
                throw OpenGraphError(QStringLiteral("The link preview went away before its page arrived."));
            previews->cache().store(url, metadata);
        }
        apply(*view, metadata.value(QStringLiteral("title")), metadata.value(QStringLiteral("image")));
    } catch (const std::exception& error) {
        KLOG(LogLevel::kFailure, SummarizationTexts::kFailedToLoadOpenGraph, error.what());
    }
}

QCoro::Task<> loadPicture(QPointer<OpenGraphView> view, QPointer<LinkPreviews> previews, QUrl url,
                          std::function<void(OpenGraphView&, QImage)> apply) {
    try {
        QImage image = co_await previews->picture(url);
        if (view)
            apply(*view, std::move(image));
    } catch (const std::exception& error) {
        // The placeholder stays; a broken picture is not worth more than a trace.
        KLOG(LogLevel::kDetail, "Link preview picture not loaded:", url.toString(), error.what());
    }
}

} // namespace

OpenGraphView::OpenGraphView(QUrl url, QString title, QPixmap placeHolderImage, int imageSize,
                             QWidget* parent)
    : QWidget(parent)
    , m_url(std::move(url))
    , m_title(std::move(title))
    , m_placeHolder(std::move(placeHolderImage))
    , m_imageSize(std::max(1, imageSize)) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName(m_title.isEmpty() ? m_url.toString() : m_title);
}

QString OpenGraphView::subtitle(const QUrl& url) {
    const QString host = url.host(QUrl::FullyEncoded);
    return host.isEmpty() ? url.fileName() : host;
}

int OpenGraphView::textHeight(int textWidth) const {
    const TextSize size = textSize(*this);
    const QFontMetrics title(titleFontFor(size));
    const QFontMetrics sub(textFont(TextStyle::body2, size));
    const auto lines = static_cast<int>(titleLines(m_title, titleFontFor(size), textWidth).size());
    return lines * title.lineSpacing() + (lines > 0 ? kTextSpacing : 0) + sub.height();
}

int OpenGraphView::heightForWidth(int width) const {
    return std::max(m_imageSize, textHeight(std::max(1, width - m_imageSize - kSpacing)));
}

QSize OpenGraphView::sizeHint() const {
    const int width = m_imageSize + kSpacing + kPreferredTextWidth;
    return {width, heightForWidth(width)};
}

QSize OpenGraphView::minimumSizeHint() const {
    return {m_imageSize + kSpacing + 40, m_imageSize};
}

void OpenGraphView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_loadingStarted)
        startLoading();
}

void OpenGraphView::startLoading() {
    LinkPreviews* previews = LinkPreviews::of(*this);
    if (previews == nullptr || !m_url.isValid())
        return;
    m_loadingStarted = true;
    load(this, previews, m_url, [](OpenGraphView& view, const QString& title, const QString& image) {
        view.applyMetadata(title, image);
    });
}

void OpenGraphView::applyMetadata(const QString& title, const QString& image) {
    if (!title.isEmpty()) {
        m_title = title;
        setAccessibleName(m_title);
        updateGeometry();
        update();
        emit loaded();
    }
    const QUrl pictureURL(image, QUrl::StrictMode);
    LinkPreviews* previews = LinkPreviews::of(*this);
    if (image.isEmpty() || !pictureURL.isValid() || previews == nullptr)
        return;
    loadPicture(this, previews, pictureURL, [](OpenGraphView& view, QImage picture) {
        view.m_picture = std::move(picture);
        view.update();
        emit view.loaded();
    });
}

void OpenGraphView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QColor text = palette().color(QPalette::WindowText);

    const QRectF square(0, (height() - m_imageSize) / 2.0, m_imageSize, m_imageSize);
    const QPainterPath rounded = continuousRoundedRect(square, kCornerRadius);
    if (!m_picture.isNull()) {
        painter.save();
        painter.setClipPath(rounded);
        // Fill the square, cropping the longer side, as a resizable picture clipped to the corners.
        const QSizeF scaled = QSizeF(m_picture.size()).scaled(square.size(), Qt::KeepAspectRatioByExpanding);
        const QRectF target(square.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled);
        painter.drawImage(target, m_picture);
        painter.restore();
    } else if (!m_placeHolder.isNull()) {
        const QRectF inner = square.adjusted(kPlaceholderPadding, kPlaceholderPadding, -kPlaceholderPadding,
                                             -kPlaceholderPadding);
        const QSizeF fitted = QSizeF(m_placeHolder.size()).scaled(inner.size(), Qt::KeepAspectRatio);
        painter.drawPixmap(QRectF(inner.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted),
                           m_placeHolder, QRectF(m_placeHolder.rect()));
    } else {
        painter.fillPath(rounded, text);
    }

    const TextSize size = textSize(*this);
    const int textX = m_imageSize + kSpacing;
    const int textWidth = std::max(1, width() - textX);
    const QFont titleFont = titleFontFor(size);
    const QFont subFont = textFont(TextStyle::body2, size);
    const QStringList lines = titleLines(m_title, titleFont, textWidth);
    const int total = textHeight(textWidth);
    int y = (height() - total) / 2;

    painter.setPen(text);
    painter.setFont(titleFont);
    const QFontMetrics titleMetrics(titleFont);
    for (const QString& line : lines) {
        painter.drawText(QPoint(textX, y + titleMetrics.ascent()), line);
        y += titleMetrics.lineSpacing();
    }
    if (!lines.isEmpty())
        y += kTextSpacing;
    painter.setFont(subFont);
    // The address is the text at 0.7, or as much more as keeps it readable
    // on the ground it lies on (the palette's window).
    QColor faded = text;
    faded.setAlphaF(0.7F * faded.alphaF());
    painter.setPen(legibleInk(faded, palette().color(QPalette::Window), kTextContrast + 0.1));
    const QFontMetrics subMetrics(subFont);
    painter.drawText(QPoint(textX, y + subMetrics.ascent()),
                     subMetrics.elidedText(subtitle(m_url), Qt::ElideMiddle, textWidth));
}

void OpenGraphView::activate() {
    if (LinkPreviews* previews = LinkPreviews::of(*this))
        previews->open(m_url);
    else
        LinkPreviews::openInBrowser(m_url);
}

void OpenGraphView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        activate();
    QWidget::mouseReleaseEvent(event);
}

void OpenGraphView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        activate();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool OpenGraphView::event(QEvent* event) {
    if (event->type() == textSizeChangeEventType())
        updateGeometry();
    return QWidget::event(event);
}

} // namespace kavro
