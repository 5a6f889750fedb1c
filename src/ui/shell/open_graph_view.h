#pragma once

// OpenGraphView: the link preview of a summary's source or a search result —
// a square picture, the page's title and its host, the whole card a link that
// opens the address.
//
//   auto* preview = new OpenGraphView(summary.url, {}, {}, 70, parent);
//
// When first shown, the card asks the LinkPreviews installed above it for the
// page's metadata (the cache, or the page itself) and fills in the title and
// the picture; until then, and when the page has none, it shows the caller's
// title and the placeholder (an empty rounded square without one). A failed
// fetch is logged and changes nothing the user sees. The title is at most two
// lines, both texts plain. Text size follows the text-size scope.
//
// Thread contract: GUI thread.

#include <QImage>
#include <QPixmap>
#include <QUrl>
#include <QWidget>

namespace kavro {

class OpenGraphView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDefaultImageSize = 70;

    // `placeHolderImage` null: none.
    OpenGraphView(QUrl url, QString title, QPixmap placeHolderImage = {}, int imageSize = kDefaultImageSize,
                  QWidget* parent = nullptr);

    [[nodiscard]] const QUrl& url() const { return m_url; }
    [[nodiscard]] const QString& title() const { return m_title; }
    [[nodiscard]] bool hasPicture() const { return !m_picture.isNull(); }
    // The host (percent-encoded), or the last path component of an address without one.
    [[nodiscard]] static QString subtitle(const QUrl& url);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;

signals:
    // The title or picture changed after loading.
    void loaded();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    void startLoading();
    void applyMetadata(const QString& title, const QString& image);
    [[nodiscard]] int textHeight(int textWidth) const;
    void activate();

    QUrl m_url;
    QString m_title;
    QPixmap m_placeHolder;
    int m_imageSize;
    QImage m_picture;
    bool m_loadingStarted = false;
};

} // namespace kavro
