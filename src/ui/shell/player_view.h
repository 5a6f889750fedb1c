#pragma once

// A looping video clip of the application's own: the onboarding cards, the
// permissions step and the dashboard show one.
//
//   auto* clip = new VideoPlayerView(QStringLiteral("onboarding-intro"), [this] { showCaption(); }, parent);
//
// The clip "<videoName>.mp4" is looked up in the application's video folders
// (VideoLibrary). It covers the view, cropped to keep its aspect ratio, and
// starts over from the beginning each time it ends, for as long as the view
// lives. `doneLoading` runs once, when the first frame is on screen. A clip
// that is missing or cannot be played never calls `doneLoading` and is logged
// once. Until a frame shows, and in place of a clip that is missing or cannot
// be played, the view shows the clip's still, the picture
// ":/images/still_<videoName>.svg" (drawn by scripts/generate_assets.py),
// covering it as a frame would; a clip without a still leaves the view empty.
//
// Threads: UI thread only.

#include <QImage>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QMediaPlayer;
class QVideoFrame;
class QVideoSink;

namespace kavro {

// Where the application's clips are.
struct VideoLibrary {
    QStringList folders; // searched in order

    // "videos" beside the program, then under each application data folder.
    [[nodiscard]] static VideoLibrary standard();
    // The file of the clip `name` ("<name>.mp4"); none when absent or when
    // the name is not a plain file name.
    [[nodiscard]] std::optional<QString> find(const QString& name) const;
};

class PlayerView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PlayerView)

public:
    PlayerView(QString videoName, std::function<void()> doneLoading,
               VideoLibrary library = VideoLibrary::standard(), QWidget* parent = nullptr);
    ~PlayerView() override;

    [[nodiscard]] const QString& videoName() const { return m_videoName; }
    // Whether a clip was found and a player made for it.
    [[nodiscard]] bool hasPlayer() const { return m_player != nullptr; }
    // Whether a frame has been shown.
    [[nodiscard]] bool isShowingVideo() const { return !m_frame.isNull(); }
    // Whether the clip turned out unplayable.
    [[nodiscard]] bool hasFailed() const { return m_failed; }
    // Whether the clip's still is shown in place of a frame.
    [[nodiscard]] bool isShowingStill() const;
    // The resource of the still of the clip `videoName`.
    [[nodiscard]] static QString stillPath(const QString& videoName);
    // How often the clip has started over.
    [[nodiscard]] int loops() const { return m_loops; }

signals:
    void looped();
    void failed();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void onFrame(const QVideoFrame& frame);
    void onStatus();
    void fail(const QString& reason);

    QString m_videoName;
    std::function<void()> m_doneLoading;
    std::unique_ptr<QMediaPlayer> m_player;
    std::unique_ptr<QVideoSink> m_sink;
    QImage m_frame;
    bool m_doneCalled = false;
    bool m_failed = false;
    int m_loops = 0;
};

// The view the other views place: a PlayerView filling it.
class VideoPlayerView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VideoPlayerView)

public:
    VideoPlayerView(QString videoName, std::function<void()> doneLoading, QWidget* parent = nullptr);
    VideoPlayerView(QString videoName, std::function<void()> doneLoading, VideoLibrary library,
                    QWidget* parent);
    ~VideoPlayerView() override;

    [[nodiscard]] PlayerView& player() const { return *m_player; }

private:
    PlayerView* m_player;
};

} // namespace kavro
