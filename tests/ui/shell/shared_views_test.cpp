// The shell's shared small views on an offscreen window: the asset
// stand-ins, the logo and its shadows, the dismiss operation handed down the
// widget tree, and the looping video player on real clips that ffmpeg makes.

#include "ui/shell/custom_dismiss.h"
#include "ui/shell/kavro_asset.h"
#include "ui/shell/kavro_logo.h"
#include "ui/shell/player_view.h"
#include "ui/shell/shell_texts.h"
#include "ui/symbols/sf_symbol.h"
#include "ui/symbols/symbol_painter.h"

#include "foundation/log.h"
#include "support/test_support.h"

#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QPixmapCache>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kavro {
namespace {

using test::waitUntil;

TEST(KavroAssetTest, EveryCatalogueNameHasAStandIn) {
    const QStringList catalogue{"Google",
                                "arrow",
                                "confluence",
                                "drive",
                                "dropbox",
                                "notion",
                                "onedrive",
                                "sharepoint",
                                "logout",
                                "Authentication",
                                "Privacy",
                                "Smart Tasks",
                                "Summaries",
                                "onboarding_accessibility",
                                "onboarding_cloud_messages",
                                "onboarding_full_disk_access",
                                "onboarding_screen_recording",
                                "C1",
                                "C1BG",
                                "SmartTask",
                                "Summary",
                                "SmartTaskDashboard",
                                "drop",
                                "kavro-menubar",
                                "kavro"};
    QStringList names;
    for (const KavroImages& image : KavroAsset::Assets::kAllImages) {
        names << QString(image.name);
        const QPixmap pixmap = image.pixmap(QSize(40, 40));
        ASSERT_FALSE(pixmap.isNull()) << QString(image.name).toStdString();
        // Something is drawn, not just an empty canvas.
        const QImage drawn = pixmap.toImage();
        EXPECT_GT(qAlpha(drawn.pixel(20, 20)) + qAlpha(drawn.pixel(10, 20)), 0)
            << QString(image.name).toStdString();
        // Custom symbols of the same name find the same picture.
        EXPECT_TRUE(hasSymbolImage(SFSymbol::custom(QString(image.name))))
            << QString(image.name).toStdString();
    }
    EXPECT_EQ(names, catalogue);
    EXPECT_EQ(KavroAsset::Assets::AccentColor.color(), QColor(0x6b, 0x95, 0xff));
    EXPECT_EQ(KavroColors::named(QStringLiteral("AccentColor")), QColor(0x6b, 0x95, 0xff));
}

// The sign-out mark is a template, drawn in the colour asked for like the
// label beside it; the product's logo keeps its own colours.
TEST(KavroAssetTest, TheSignOutMarkTakesTheColourItIsDrawnIn) {
    const SFSymbol logout = SFSymbol::custom(QStringLiteral("logout"));
    ASSERT_TRUE(hasSymbolImage(logout));
    QImage drawn(40, 40, QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    {
        QPainter painter(&drawn);
        paintSymbol(painter, QRectF(drawn.rect()), logout, Qt::red);
    }
    int red = 0;
    int other = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x) {
            const QColor pixel = QColor::fromRgba(drawn.pixel(x, y)).toRgb();
            if (pixel.alpha() < 200)
                continue;
            (pixel.red() > 200 && pixel.green() < 60 && pixel.blue() < 60 ? red : other) += 1;
        }
    EXPECT_GT(red, 10);
    EXPECT_LT(other * 10, red) << "a few blended edge pixels at most";
}

TEST(KavroAssetTest, AMissingAssetIsLoggedAndComesBackEmpty) {
    LogCapture logs;
    EXPECT_TRUE(KavroImages{QLatin1StringView("no-such-picture")}.pixmap(QSize(16, 16)).isNull());
    EXPECT_FALSE(KavroColors(QLatin1StringView("NoSuchColor")).color().isValid());
    EXPECT_EQ(KavroColors::named(QStringLiteral("NoSuchColor")), std::nullopt);
    EXPECT_TRUE(logs.contains(QStringLiteral("Unable to load image asset named no-such-picture."),
                              LogLevel::kMissing));
    EXPECT_TRUE(
        logs.contains(QStringLiteral("Unable to load color asset named NoSuchColor."), LogLevel::kMissing));
}

TEST(KavroAssetTest, ImageLabelsShowThemselvesToAccessibilityAsAsked) {
    QWidget parent;
    QLabel* labelled =
        KavroAsset::Assets::Google.label(QSize(18, 18), ImageAccessibility::labelled("Google"), &parent);
    QLabel* plain = KavroAsset::Assets::drive.label(QSize(18, 18), ImageAccessibility::plain(), &parent);
    QLabel* decorative =
        KavroAsset::Assets::drop.label(QSize(18, 18), ImageAccessibility::decorativeOnly(), &parent);
    EXPECT_EQ(labelled->accessibleName(), "Google");
    EXPECT_EQ(plain->accessibleName(), "drive");
    EXPECT_TRUE(decorative->accessibleName().isEmpty());
    EXPECT_EQ(decorative->size(), QSize(18, 18));
    EXPECT_FALSE(decorative->pixmap().isNull());
}

TEST(KavroLogoTest, TheLogoSitsInItsSquareWithShadowsBelow) {
    KavroLogo logo(64);
    const QMargins margins = logo.shadowMargins();
    EXPECT_EQ(logo.sizeHint(),
              QSize(64 + margins.left() + margins.right(), 64 + margins.top() + margins.bottom()));
    EXPECT_EQ(logo.contentsRect().size(), QSize(64, 64)) << "the contents rect is the square";
    // The shadows fall mostly downwards.
    EXPECT_GT(margins.bottom(), margins.top());
    EXPECT_EQ(margins.left(), margins.right());

    const QImage image = logo.render(1.0);
    ASSERT_EQ(image.size(), logo.sizeHint());
    const QPoint centre(margins.left() + 32, margins.top() + 32);
    EXPECT_EQ(qAlpha(image.pixel(centre)), 255) << "the mark itself is opaque";
    // Below the square a soft shadow shows, lighter than the mark.
    const int below = qAlpha(image.pixel(centre.x(), margins.top() + 64 + 20));
    EXPECT_GT(below, 0);
    EXPECT_LT(below, 255);
    // Far above and beside it nothing is drawn.
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
}

TEST(KavroLogoTest, AFloorFadesTheGlowOutAboveItInsteadOfCuttingIt) {
    KavroLogo logo(56);
    const QMargins margins = logo.shadowMargins();
    const int squareBottom = margins.top() + 56;
    const int floor = squareBottom + 30; // the panel ends 30 points below the logo
    const int x = margins.left() + 28;
    const QImage whole = logo.shown(1.0);
    ASSERT_GT(qAlpha(whole.pixel(x, floor - 1)), 8) << "the glow reaches the floor";

    logo.setShadowFloor(floor);
    const QImage faded = logo.shown(1.0);
    EXPECT_LE(qAlpha(faded.pixel(x, floor - 1)), 2) << "the glow stops hard at the panel's edge";
    EXPECT_EQ(faded.pixel(x, squareBottom - 2), whole.pixel(x, squareBottom - 2)) << "the mark never fades";
    EXPECT_EQ(faded.pixel(x, floor - KavroLogo::kFloorFade - 1),
              whole.pixel(x, floor - KavroLogo::kFloorFade - 1));
    const int halfway = floor - KavroLogo::kFloorFade / 2;
    EXPECT_LT(qAlpha(faded.pixel(x, halfway)), qAlpha(whole.pixel(x, halfway)));
    EXPECT_GT(qAlpha(faded.pixel(x, halfway)), 0);
}

TEST(KavroLogoTest, ItsShadowsAreBlurredOnceThoughTheSharedCacheLetsThemGo) {
    QPixmapCache::clear();
    KavroLogo logo(56);
    const QImage whole = logo.shown(1.0);
    EXPECT_EQ(logo.shadowsMade(), 1);
    KavroLogo twin(56);
    EXPECT_EQ(twin.shown(1.0), whole) << "a logo of the same size takes the shadows made";
    EXPECT_EQ(twin.shadowsMade(), 0);

    // Larger pictures pushed the logo out of the shared cache; then the Today
    // panel's layout changes and gives the logo a new floor.
    QPixmapCache::clear();
    const int floor = logo.shadowMargins().top() + 56 + 30;
    logo.setShadowFloor(floor);
    const QImage faded = logo.shown(1.0);
    EXPECT_EQ(logo.shadowsMade(), 1) << "the floor fades the shadows made before";
    EXPECT_NE(faded, whole);
    KavroLogo next(56);
    EXPECT_EQ(next.shown(1.0), whole);
    EXPECT_EQ(next.shadowsMade(), 0) << "a logo shown later still finds them in the shared cache";
    logo.setShadowFloor(std::nullopt);
    EXPECT_EQ(logo.shown(1.0), whole) << "the kept shadows are the unfaded ones";

    // On a screen of another ratio they are made anew, at that ratio.
    EXPECT_EQ(logo.shown(2.0).size(), logo.sizeHint() * 2);
    EXPECT_EQ(logo.shadowsMade(), 2);
}

TEST(KavroLogoTest, ADiameterOfZeroIsAnEmptyFrame) {
    KavroLogo logo(0);
    EXPECT_EQ(logo.sizeHint(), QSize(0, 0));
    EXPECT_TRUE(logo.render(2.0).isNull());
    logo.show();
    QCoreApplication::processEvents(); // paints nothing, does not crash
}

TEST(CustomDismissTest, TheNearestOperationUpTheTreeRuns) {
    QWidget presenter;
    auto* sheet = new QWidget(&presenter);
    auto* button = new QWidget(sheet);
    auto* nested = new QWidget(button);
    auto* nestedButton = new QWidget(nested);

    // Nobody set one: calling it does nothing.
    customDismiss (*nestedButton)();

    QStringList closed;
    setCustomDismiss(*sheet, [&] { closed << "sheet"; });
    setCustomDismiss(*nested, [&] { closed << "nested"; });
    customDismiss (*button)();
    customDismiss (*nestedButton)();
    customDismiss (*sheet)();
    customDismiss(presenter)(); // above every operation: nothing
    EXPECT_EQ(closed, (QStringList{"sheet", "nested", "sheet"}));

    // Replaced, then removed: the outer one answers again.
    setCustomDismiss(*nested, [&] { closed << "nested again"; });
    customDismiss (*nestedButton)();
    setCustomDismiss(*nested, {});
    customDismiss (*nestedButton)();
    EXPECT_EQ(closed, (QStringList{"sheet", "nested", "sheet", "nested again", "sheet"}));
}

// No clip ships yet: a view whose clip is absent shows the clip's still
// rather than a hole, and one without a still (the intro) stays empty.
TEST(PlayerViewStillTest, AnAbsentClipShowsItsStillCoveringTheView) {
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    const VideoLibrary library{{empty.path()}};
    VideoPlayerView view(
        QStringLiteral("Meeting"), [] {}, library, nullptr);
    view.resize(300, 120);
    ASSERT_FALSE(view.player().hasPlayer());
    EXPECT_TRUE(view.player().isShowingStill());
    QImage shown(view.size(), QImage::Format_ARGB32_Premultiplied);
    shown.fill(Qt::transparent);
    view.render(&shown);
    for (const QPoint corner : {QPoint(1, 1), QPoint(298, 1), QPoint(1, 118), QPoint(298, 118)})
        EXPECT_EQ(qAlpha(shown.pixel(corner)), 255) << corner.x() << "," << corner.y();

    PlayerView intro(
        QStringLiteral("intro"), [] {}, library);
    EXPECT_FALSE(intro.isShowingStill());
}

// Clips of the tests' own, made by ffmpeg from its test pattern.
class PlayerViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
            GTEST_SKIP() << "ffmpeg is not installed (scripts/deps.sh installs it)";
        ASSERT_TRUE(folder.isValid());
        library.folders << folder.path();
    }

    // A silent clip of `seconds` at 64 x 32.
    void makeClip(const QString& name, double seconds) {
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                      QStringLiteral("testsrc=size=64x32:rate=10:duration=%1").arg(seconds), "-c:v", "mpeg4",
                      "-pix_fmt", "yuv420p", folder.filePath(name + ".mp4")});
        ASSERT_TRUE(kavro::test::waitForFinished(ffmpeg));
        ASSERT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().toStdString();
    }

    QTemporaryDir folder;
    VideoLibrary library;
};

TEST_F(PlayerViewTest, AClipCoversTheViewAndLoopsWithOneDoneLoading) {
    makeClip("intro", 0.4);
    int doneLoading = 0;
    VideoPlayerView view(
        QStringLiteral("intro"), [&] { ++doneLoading; }, library, nullptr);
    view.resize(200, 60);
    view.show();
    PlayerView& player = view.player();
    ASSERT_TRUE(player.hasPlayer());

    waitUntil([&] { return player.loops() >= 2 || player.hasFailed(); }, std::chrono::seconds(30));
    ASSERT_FALSE(player.hasFailed());
    EXPECT_EQ(doneLoading, 1);
    EXPECT_TRUE(player.isShowingVideo());
    // The frame covers the whole view (cropped, not letterboxed).
    const QImage shown = player.grab().toImage();
    for (const QPoint corner : {QPoint(1, 1), QPoint(198, 1), QPoint(1, 58), QPoint(198, 58)})
        EXPECT_NE(shown.pixelColor(corner), player.palette().window().color())
            << corner.x() << "," << corner.y();
}

TEST_F(PlayerViewTest, MissingOrUnplayableClipsStayEmptyAndCallNothing) {
    QFile garbage(folder.filePath("broken.mp4"));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write(QByteArray(4096, 'x'));
    garbage.close();
    makeClip("outside", 0.2);

    LogCapture logs;
    int doneLoading = 0;
    for (const QString& name : {QStringLiteral("absent"), QStringLiteral("../outside"), QString()}) {
        PlayerView missing(
            name, [&] { ++doneLoading; }, library);
        EXPECT_FALSE(missing.hasPlayer()) << name.toStdString();
    }
    EXPECT_EQ(logs.countStartingWith(ShellTexts::noVideoClip), 3);

    PlayerView broken(
        QStringLiteral("broken"), [&] { ++doneLoading; }, library);
    ASSERT_TRUE(broken.hasPlayer());
    waitUntil([&] { return broken.hasFailed(); }, std::chrono::seconds(30));
    EXPECT_FALSE(broken.isShowingVideo());
    EXPECT_EQ(doneLoading, 0);
    EXPECT_EQ(logs.countStartingWith(ShellTexts::videoClipUnplayable), 1);
}

} // namespace
} // namespace kavro
