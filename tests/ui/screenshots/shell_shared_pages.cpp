// The shell's shared small views: the logo at several sizes on light and
// dark ground, every asset stand-in by its catalogue name, and the video
// player with a clip (made by ffmpeg when it is installed) and without one.

#include "screenshot_pages.h"

#include "support/idle_clock.h"
#include "support/test_support.h"
#include "ui/shell/kavro_asset.h"
#include "ui/shell/kavro_logo.h"
#include "ui/shell/player_view.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

namespace kavro::screenshots {

namespace {

std::unique_ptr<QWidget> logoPage(bool dark) {
    auto page = makePage(dark ? QStringLiteral("Logo with its three shadows (dark), diameters 0, 32, 64, 96")
                              : QStringLiteral("Logo with its three shadows, diameters 0, 32, 64, 96"));
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    for (int diameter : {0, 32, 64, 96})
        row->addWidget(new KavroLogo(diameter, page.get()), 0, Qt::AlignTop);
    row->addStretch();
    pageLayout(*page)->addLayout(row);
    return page;
}

std::unique_ptr<QWidget> assetsPage() {
    auto page = makePage(QStringLiteral("Asset stand-ins under their catalogue names"));
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(4);
    int index = 0;
    for (const KavroImages& image : KavroAsset::Assets::kAllImages) {
        auto* cell = new QWidget(page.get());
        auto* column = new QVBoxLayout(cell);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(
            image.label(QSize(112, 72), ImageAccessibility::labelled(QString(image.name)), cell), 0,
            Qt::AlignHCenter);
        column->addWidget(caption(QString(image.name), cell), 0, Qt::AlignHCenter);
        grid->addWidget(cell, index / 5, index % 5);
        ++index;
    }
    auto* swatch = new QLabel(page.get());
    swatch->setFixedSize(112, 40);
    swatch->setStyleSheet(QStringLiteral("background: %1; border-radius: 8px;")
                              .arg(KavroAsset::Assets::AccentColor.color().name()));
    grid->addWidget(swatch, index / 5, index % 5, Qt::AlignCenter);
    pageLayout(*page)->addLayout(grid);
    pageLayout(*page)->addWidget(caption(QStringLiteral("AccentColor (last cell)"), page.get()));
    return page;
}

// A bordered frame around a video view, so an empty one still shows its area.
QWidget* framed(QWidget* content, QWidget* parent) {
    auto* frame = new QWidget(parent);
    frame->setObjectName(QStringLiteral("videoFrame"));
    frame->setStyleSheet(QStringLiteral("#videoFrame { border: 1px dashed #9aa3b5; }"));
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(1, 1, 1, 1);
    content->setParent(frame);
    content->setFixedSize(240, 120);
    layout->addWidget(content);
    return frame;
}

std::unique_ptr<QWidget> videoPage() {
    auto page = makePage(QStringLiteral("Video player: a clip covering its frame, and a missing clip"));
    auto folder = std::make_shared<QTemporaryDir>();
    VideoLibrary library;
    library.folders << folder->path();
    bool haveClip = false;
    if (!QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty()) {
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                      "testsrc=size=160x120:rate=10:duration=2", "-c:v", "mpeg4", "-pix_fmt", "yuv420p",
                      folder->filePath("pattern.mp4")});
        haveClip = kavro::test::waitForFinished(ffmpeg) && ffmpeg.exitCode() == 0;
    }
    auto* row = new QHBoxLayout;
    auto* playing = new VideoPlayerView(
        QStringLiteral("pattern"), [] {}, library, nullptr);
    auto* missing = new VideoPlayerView(
        QStringLiteral("not-in-the-bundle"), [] {}, library, nullptr);
    auto* left = new QVBoxLayout;
    left->addWidget(framed(playing, page.get()));
    left->addWidget(caption(haveClip ? QStringLiteral("4:3 clip in a 2:1 frame, cropped")
                                     : QStringLiteral("(ffmpeg missing: no clip made)"),
                            page.get()));
    auto* right = new QVBoxLayout;
    right->addWidget(framed(missing, page.get()));
    right->addWidget(caption(QStringLiteral("missing clip: empty frame"), page.get()));
    row->addLayout(left);
    row->addLayout(right);
    row->addStretch();
    pageLayout(*page)->addLayout(row);
    // The folder lives as long as the page.
    QObject::connect(page.get(), &QObject::destroyed, [folder] {});
    if (haveClip) {
        run(*page, 1);
        test::IdleClock idle;
        while (!playing->player().isShowingVideo() && !playing->player().hasFailed() &&
               idle.idle() < std::chrono::seconds(20))
            run(*page, 20);
    }
    return page;
}

} // namespace

std::vector<Page> shellSharedPages() {
    return {
        {QStringLiteral("shell_logo"), [] { return logoPage(currentLook().dark); }},
        {QStringLiteral("shell_assets"), [] { return assetsPage(); }},
        {QStringLiteral("shell_video_player"), [] { return videoPage(); }},
    };
}

} // namespace kavro::screenshots
