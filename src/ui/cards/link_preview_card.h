#pragma once

// LinkPreviewCard: the preview of a summary's web page that hangs over a
// card or below the metadata bar's source: the shell's OpenGraphView (the
// page's image, title and host, loaded when shown) on a translucent ground
// of a colour under the content-background material, clipped to a rounded
// rectangle. It is a link itself: a click opens the page. The pointer is the
// open hand over it.
//
//   auto* preview = new LinkPreviewCard(summary.url(), LinkPreviewCard::Look::card, cardWidget);
//   preview->setGeometry(...);   // height from heightForWidth()
//
// A click on the page's preview opens it as OpenGraphView does (through the
// window's LinkPreviews); a click on the margin around it opens the page
// through SourceOpener (web addresses only reach the browser). Neither goes
// further, so a card under the preview is not selected.
//
// Looks:
// - card: 50-point image, white at 0.7 under the material, corner radius 20,
//   a black hairline at 0.2 along the edge;
// - metadataBar: 70-point image, the theme's ice at 0.7, corner radius 16, no
//   hairline, 305 points wide.
//
// Threads: the GUI thread.

#include "ui/cards/summary_source.h"

#include <QUrl>
#include <QWidget>

namespace kavro {

class LinkPreviewCard final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LinkPreviewCard)

public:
    enum class Look { card, metadataBar };

    static constexpr int kMetadataBarWidth = 305;

    LinkPreviewCard(QUrl url, Look look, QWidget* parent = nullptr);
    ~LinkPreviewCard() override;

    [[nodiscard]] const QUrl& url() const { return m_url; }
    [[nodiscard]] Look look() const { return m_look; }
    [[nodiscard]] qreal cornerRadius() const;
    [[nodiscard]] int imageSize() const;

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;

    // How the page is opened; tests give one that records instead.
    void setSourceOpener(SourceOpener opener) { m_opener = std::move(opener); }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Where the page's preview lies, inside the margin.
    [[nodiscard]] QRect contentRect() const;

    QUrl m_url;
    Look m_look;
    SourceOpener m_opener;
    QWidget* m_content = nullptr; // a child: the page's preview
};

} // namespace kavro
