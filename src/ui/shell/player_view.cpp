#include "ui/shell/player_view.h"

#include "foundation/log.h"
#include "ui/shell/shell_texts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QPainter>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <QUrl>
#include <QVBoxLayout>
#include <QVideoFrame>
#include <QVideoSink>

namespace kavro {

VideoLibrary VideoLibrary::standard() {
    VideoLibrary library;
    library.folders << QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("videos"));
    for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::AppDataLocation))
        library.folders << QDir(data).filePath(QStringLiteral("videos"));
    return library;
}

std::optional<QString> VideoLibrary::find(const QString& name) const {
    // A clip's name is a file name, never a path.
    if (name.isEmpty() || name.contains(u'/') || name.contains(u'\\') || name.startsWith(u'.'))
        return std::nullopt;
    const QString file = name + QStringLiteral(".mp4");
    for (const QString& folder : folders) {
        const QFileInfo info(QDir(folder).filePath(file));
        if (info.isFile() && info.isReadable())
            return info.absoluteFilePath();
    }
    return std::nullopt;
}

PlayerView::PlayerView(QString videoName, std::function<void()> doneLoading, VideoLibrary library,
                       QWidget* parent)
    : QWidget(parent)
    , m_videoName(std::move(videoName))
    , m_doneLoading(std::move(doneLoading)) {
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    const std::optional<QString> path = library.find(m_videoName);
    if (!path) {
        KLOG(LogLevel::kRecoverable, ShellTexts::noVideoClip, m_videoName);
        return;
    }
    m_player = std::make_unique<QMediaPlayer>();
    m_sink = std::make_unique<QVideoSink>();
    m_player->setVideoSink(m_sink.get());
    connect(m_sink.get(), &QVideoSink::videoFrameChanged, this, &PlayerView::onFrame);
    connect(m_player.get(), &QMediaPlayer::mediaStatusChanged, this, &PlayerView::onStatus);
    connect(m_player.get(), &QMediaPlayer::errorOccurred, this,
            [this](QMediaPlayer::Error, const QString& reason) { fail(reason); });
    m_player->setSource(QUrl::fromLocalFile(*path));
    m_player->play();
}

PlayerView::~PlayerView() {
    if (m_player) {
        // No frame or status may reach a half-destroyed view.
        m_player->disconnect(this);
        m_sink->disconnect(this);
        m_player->stop();
        // The player lets go of the sink before either goes.
        m_player->setVideoOutput(nullptr);
        m_player.reset();
        m_sink.reset();
    }
}

void PlayerView::onFrame(const QVideoFrame& frame) {
    if (!frame.isValid())
        return;
    QImage image = frame.toImage();
    if (image.isNull())
        return;
    m_frame = std::move(image);
    update();
    if (!m_doneCalled) {
        m_doneCalled = true;
        if (m_doneLoading)
            m_doneLoading();
    }
}

void PlayerView::onStatus() {
    switch (m_player->mediaStatus()) {
    case QMediaPlayer::EndOfMedia:
        // Starts over from the beginning: the clip loops while the view lives.
        m_player->setPosition(0);
        m_player->play();
        ++m_loops;
        emit looped();
        break;
    case QMediaPlayer::InvalidMedia:
        fail(m_player->errorString());
        break;
    default:
        break;
    }
}

void PlayerView::fail(const QString& reason) {
    if (m_failed)
        return;
    m_failed = true;
    KLOG(LogLevel::kRecoverable, ShellTexts::videoClipUnplayable, m_videoName, reason);
    emit failed();
}

QString PlayerView::stillPath(const QString& videoName) {
    return QStringLiteral(":/images/still_%1.svg").arg(videoName);
}

bool PlayerView::isShowingStill() const {
    return (m_frame.isNull() || m_failed) && QFile::exists(stillPath(m_videoName));
}

void PlayerView::paintEvent(QPaintEvent* /*event*/) {
    const bool frame = !m_frame.isNull() && !m_failed;
    if (!frame && !isShowingStill())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    QSvgRenderer still;
    if (!frame)
        still.load(stillPath(m_videoName));
    const QSizeF natural = frame ? QSizeF(m_frame.size()) : QSizeF(still.defaultSize());
    // Covers the view; what overflows is cropped, centred.
    const QSizeF covered = natural.scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
    const QRectF target(QPointF((width() - covered.width()) / 2.0, (height() - covered.height()) / 2.0),
                        covered);
    painter.setClipRect(rect());
    if (frame)
        painter.drawImage(target, m_frame);
    else
        still.render(&painter, target);
}

VideoPlayerView::VideoPlayerView(QString videoName, std::function<void()> doneLoading, QWidget* parent)
    : VideoPlayerView(std::move(videoName), std::move(doneLoading), VideoLibrary::standard(), parent) {}

VideoPlayerView::VideoPlayerView(QString videoName, std::function<void()> doneLoading, VideoLibrary library,
                                 QWidget* parent)
    : QWidget(parent)
    , m_player(new PlayerView(std::move(videoName), std::move(doneLoading), std::move(library), this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_player);
}

VideoPlayerView::~VideoPlayerView() = default;

} // namespace kavro
