// Cross-fades over a small window on a coloured ground: the change is live at
// once, only its look catches up, a second change turns back from what is on
// screen, and nothing of a fade outlives a hidden, resized or deleted area.
// The pictures are copies of the changing rectangle only, in memory the
// window keeps from one fade to the next.

#include "support/window_waits.h"
#include "ui/design/cross_fade.h"
#include "ui/design/fade_buffers.h"

#include "support/test_support.h"
#include "ui_test_support.h"

#include <QLabel>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace kavro {
namespace {

using namespace std::chrono_literals;

// A plain block (orange unless told otherwise) that counts the presses it
// receives and the times it is painted (no hover look of its own).
class Target final : public QWidget {
public:
    explicit Target(QWidget* parent)
        : QWidget(parent) {}
    int presses = 0;
    int paints = 0;
    QColor colour{240, 150, 40};

protected:
    void paintEvent(QPaintEvent*) override {
        ++paints;
        QPainter painter(this);
        painter.fillRect(rect(), colour);
    }
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

// A window painted teal, holding a transparent area with two labels side by
// side, the second hidden, and a target: everything the fades work on.
class Scene final : public QWidget {
public:
    Scene() {
        setFixedSize(320, 200);
        area = new QWidget(this);
        area->setGeometry(20, 20, 280, 160);
        first = new QLabel(QStringLiteral("First"), area);
        first->setGeometry(10, 10, 120, 40);
        second = new QLabel(QStringLiteral("Second"), area);
        second->setGeometry(150, 10, 120, 40);
        second->hide();
        button = new Target(area);
        button->setGeometry(10, 100, 120, 40);
        button->hide();
    }

    // Swaps which label shows and shows the button; `forward` false swaps back.
    void swap(bool forward) const {
        first->setVisible(!forward);
        second->setVisible(forward);
        button->setVisible(forward);
    }

    QWidget* area;
    QLabel* first;
    QLabel* second;
    Target* button;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0, 128, 128));
    }
};

class CrossFadeTest : public ::testing::Test {
protected:
    void SetUp() override { show(scene); }

    static void show(Scene& window) {
        window.show();
        ASSERT_TRUE(kavro::test::waitForExposed(&window));
    }

    // The look of a scene swapped at once, to hold the faded one against.
    static QImage instantLook(bool forward) {
        Scene twin;
        twin.swap(forward);
        twin.show();
        EXPECT_TRUE(kavro::test::waitForExposed(&twin));
        return test::frameOf(twin);
    }

    test::ManualAnimationDriver driver;
    Scene scene;
};

TEST_F(CrossFadeTest, TheChangeIsLiveAtOnceAndOnlyItsLookCatchesUp) {
    const QImage before = test::frameOf(scene);

    crossFade(*scene.area, Animation::standardSpring(), [&] { scene.swap(true); });
    // The destination from the first frame: visibility, and clicks through the picture.
    EXPECT_FALSE(scene.first->isVisible());
    EXPECT_TRUE(scene.second->isVisible());
    EXPECT_TRUE(scene.button->isVisible());
    ASSERT_EQ(CrossFadeLayer::over(*scene.area).size(), 1);
    EXPECT_EQ(test::frameOf(scene), before) << "the first frame is the last one before the change";
    QTest::mouseClick(scene.windowHandle(), Qt::LeftButton, {}, scene.button->mapTo(&scene, QPoint(20, 20)));
    EXPECT_EQ(scene.button->presses, 1) << "the picture takes no clicks";

    driver.play(150);
    const qreal midway = CrossFadeLayer::over(*scene.area).value(0)->opacity();
    EXPECT_GT(midway, 0.0);
    EXPECT_LT(midway, 1.0);
    const QImage between = test::frameOf(scene);
    EXPECT_NE(between, before);
    EXPECT_NE(between, instantLook(true));

    driver.play(1500);
    EXPECT_TRUE(CrossFadeLayer::over(*scene.area).isEmpty());
    EXPECT_EQ(test::runningAnimations(scene), 0) << "nothing ticks once the fade is done";
    EXPECT_EQ(test::frameOf(scene), instantLook(true));
}

TEST_F(CrossFadeTest, ASecondChangeTurnsBackFromWhatIsOnScreen) {
    const QImage start = test::frameOf(scene);
    crossFade(*scene.area, Animation::standardSpring(), [&] { scene.swap(true); });
    driver.play(120);
    const QImage turning = test::frameOf(scene);
    crossFade(*scene.area, Animation::standardSpring(), [&] { scene.swap(false); });
    EXPECT_EQ(test::frameOf(scene), turning) << "no jump where it turns";
    EXPECT_EQ(CrossFadeLayer::over(*scene.area).size(), 1)
        << "the first fade is part of the second's picture";
    EXPECT_TRUE(scene.first->isVisible());
    EXPECT_FALSE(scene.button->isVisible());

    driver.play(1500);
    EXPECT_TRUE(CrossFadeLayer::over(*scene.area).isEmpty());
    EXPECT_EQ(test::frameOf(scene), start);
    EXPECT_EQ(test::runningAnimations(scene), 0);
}

// The first frame paints the new look once; the frames after it blend two
// pictures and paint nothing under them, until something there asks to be
// repainted: then one frame shows it, and the blending goes on from there.
TEST_F(CrossFadeTest, AfterItsFirstFrameOnlyARepaintRequestPaintsTheLiveWidgetsAgain) {
    scene.button->show();
    QCoreApplication::processEvents();
    scene.button->paints = 0;

    crossFade(*scene.area, Animation::standardSpring(), [&] { scene.swap(true); });
    EXPECT_EQ(scene.button->paints, 0) << "the old look is copied from the window, not painted anew";
    QCoreApplication::processEvents();
    EXPECT_EQ(scene.button->paints, 1) << "the first frame";
    driver.play(160);
    ASSERT_EQ(CrossFadeLayer::over(*scene.area).size(), 1);
    const CrossFadeLayer& layer = *CrossFadeLayer::over(*scene.area).value(0);
    EXPECT_TRUE(layer.blendsPictures());
    EXPECT_EQ(layer.liveFrames(), 1);
    EXPECT_EQ(scene.button->paints, 1) << "ten frames blended, nothing under them painted";

    const QPoint centre = scene.button->geometry().center() + scene.area->pos();
    const auto pixelAtCentre = [&] {
        const QImage frame = test::frameOf(scene);
        return frame.pixel((QPointF(centre) * frame.devicePixelRatio()).toPoint());
    };
    const QRgb shown = pixelAtCentre();
    scene.button->colour = Qt::blue;
    scene.button->update();
    driver.play(16);
    EXPECT_EQ(scene.button->paints, 2) << "one live frame";
    EXPECT_NE(pixelAtCentre(), shown) << "the change shows while the fade runs";
    const int paints = scene.button->paints;
    driver.play(96);
    EXPECT_TRUE(layer.blendsPictures());
    EXPECT_LE(scene.button->paints, paints + 2) << "blending again";
    driver.play(1500);
    EXPECT_TRUE(CrossFadeLayer::over(*scene.area).isEmpty());
}

TEST_F(CrossFadeTest, NothingOfAFadeOutlivesAHiddenOrResizedArea) {
    struct Interruption {
        const char* name;
        std::function<void(Scene&)> interrupt;
        std::function<void(Scene&)> resume;
    };
    const std::vector<Interruption> interruptions{
        {"the window hidden", [](Scene& window) { window.hide(); }, [](Scene& window) { show(window); }},
        {"the area hidden", [](Scene& window) { window.area->hide(); },
         [](Scene& window) { window.area->show(); }},
        {"the area resized", [](Scene& window) { window.area->resize(279, 160); },
         [](Scene& window) { window.area->resize(280, 160); }},
    };
    const QImage destination = instantLook(true);
    for (const Interruption& interruption : interruptions) {
        Scene window;
        show(window);
        crossFade(*window.area, Animation::standardSpring(), [&] { window.swap(true); });
        driver.play(100);
        interruption.interrupt(window);
        EXPECT_TRUE(CrossFadeLayer::over(*window.area).isEmpty()) << interruption.name;
        interruption.resume(window);
        EXPECT_EQ(test::frameOf(window), destination) << interruption.name;
        EXPECT_EQ(test::runningAnimations(window), 0) << interruption.name;
    }
}

TEST_F(CrossFadeTest, AnAreaDeletedMidwayTakesItsFadeAlong) {
    auto area = std::make_unique<QWidget>(&scene);
    area->setGeometry(0, 0, 100, 100);
    area->show();
    crossFade(*area, Animation::standardSpring(), [&] { area->setAutoFillBackground(true); });
    driver.play(50);
    area.reset();
    driver.play(1000); // the fade's clock ticks on without it
    EXPECT_EQ(test::runningAnimations(scene), 0);
}

TEST_F(CrossFadeTest, WithoutAnAnimationOrOffScreenItIsOnlyTheChange) {
    crossFade(*scene.area, std::nullopt, [&] { scene.swap(true); });
    EXPECT_TRUE(scene.second->isVisible());
    EXPECT_TRUE(CrossFadeLayer::over(*scene.area).isEmpty());

    Scene hidden;
    crossFade(*hidden.area, Animation::standardSpring(), [&] { hidden.swap(true); });
    EXPECT_TRUE(hidden.second->isVisibleTo(&hidden));
    EXPECT_TRUE(CrossFadeLayer::over(*hidden.area).isEmpty());
    EXPECT_EQ(test::runningAnimations(hidden), 0);
}

TEST_F(CrossFadeTest, AWidgetFadesInAndOutOverItsOwnRectangleAndItsReach) {
    const QMargins reach(4, 4, 4, 4);
    fadeVisibility(*scene.button, true, Animation::quickEaseOut(), reach);
    EXPECT_TRUE(scene.button->isVisible());
    ASSERT_EQ(CrossFadeLayer::over(*scene.area).size(), 1);
    EXPECT_EQ(CrossFadeLayer::over(*scene.area).value(0)->region(),
              scene.button->geometry().marginsAdded(reach));
    driver.play(300);
    EXPECT_TRUE(CrossFadeLayer::over(*scene.area).isEmpty()) << "the ease-out lasts 0.2 s";

    fadeVisibility(*scene.button, false, Animation::quickEaseOut(), reach);
    EXPECT_FALSE(scene.button->isVisible());
    EXPECT_EQ(CrossFadeLayer::over(*scene.area).size(), 1);
    fadeVisibility(*scene.button, false, Animation::quickEaseOut(), reach);
    EXPECT_EQ(CrossFadeLayer::over(*scene.area).size(), 1) << "no change, no second fade";
}

// A fade copies two pictures of its rectangle from the window (the old look
// when it starts, the new one as its first frame paints) and nothing of the
// window around it; the copies go into the window's buffers, which the next
// fade uses again, so once prepared no fade allocates picture memory.
TEST_F(CrossFadeTest, AFadeCopiesOnlyItsRectangleIntoBuffersTheWindowKeeps) {
    FadeBuffers& buffers = FadeBuffers::of(scene);
    EXPECT_EQ(&FadeBuffers::of(*scene.button), &buffers) << "one for the window and all it holds";
    buffers.prepare();
    EXPECT_EQ(buffers.waiting(), FadeBuffers::kPrepared);
    const int prepared = buffers.allocations();

    struct Case {
        const char* name;
        std::function<void()> fade;
        QRect rectangle; // in the area's coordinates
    };
    const QMargins reach(4, 4, 4, 4);
    const std::vector<Case> cases{
        {"the whole area",
         [&] { crossFade(*scene.area, Animation::standardSpring(), [&] { scene.swap(true); }); },
         scene.area->rect()},
        {"a part of it",
         [&] {
             crossFade(
                 *scene.area, Animation::standardSpring(), [&] { scene.swap(false); }, QRect(5, 5, 150, 60));
         },
         QRect(5, 5, 150, 60)},
        {"a widget and its reach",
         [&] { fadeVisibility(*scene.button, true, Animation::quickEaseOut(), reach); },
         scene.button->geometry().marginsAdded(reach)},
        {"a widget fading out",
         [&] { fadeVisibility(*scene.button, false, Animation::quickEaseOut(), reach); },
         scene.button->geometry().marginsAdded(reach)},
    };
    const qreal ratio = scene.devicePixelRatioF();
    for (const Case& fade : cases) {
        const qint64 copiedBefore = buffers.bytesCopied();
        fade.fade();
        QCoreApplication::processEvents(); // the first frame pictures the new look
        const QSize pixels = (QSizeF(fade.rectangle.size()) * ratio).toSize();
        EXPECT_EQ(buffers.bytesCopied() - copiedBefore, 2 * 4 * qint64(pixels.width()) * pixels.height())
            << fade.name << ": the old look and the new, of the rectangle alone";
        driver.play(1500);
        EXPECT_TRUE(CrossFadeLayer::over(*scene.area).isEmpty()) << fade.name;
        EXPECT_EQ(buffers.allocations(), prepared) << fade.name << ": no new picture memory";
    }
    EXPECT_EQ(test::frameOf(scene), instantLook(false)) << "the pictures never show through once done";
}

// Fades that turn back one after the other, each interrupting the last,
// hold a few buffers at once at most and give every one back.
TEST_F(CrossFadeTest, FadesInterruptingEachOtherGiveTheirBuffersBack) {
    FadeBuffers& buffers = FadeBuffers::of(scene);
    for (int turn = 0; turn < 12; ++turn) {
        crossFade(*scene.area, Animation::standardSpring(), [&, turn] { scene.swap(turn % 2 == 0); });
        driver.play(48);
    }
    driver.play(1500);
    EXPECT_LE(buffers.allocations(), 3) << "the old look, the new and the next fade's old look";
    EXPECT_EQ(buffers.waiting(), buffers.allocations()) << "none held once every fade is done";
}

// A picture may outlive its window (a fade ended by the window's own end):
// its memory goes with the picture.
TEST(FadeBuffersTest, APictureOutlivesItsWindowsBuffers) {
    QImage picture;
    {
        QWidget window;
        window.resize(64, 32);
        FadeBuffers& buffers = FadeBuffers::of(window);
        picture = buffers.picture(QSize(64, 32), QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::red);
        EXPECT_EQ(buffers.waiting(), 0);
        picture = QImage();
        picture = buffers.picture(QSize(16, 16), QImage::Format_ARGB32_Premultiplied);
        EXPECT_EQ(buffers.waiting(), 0);
        EXPECT_EQ(buffers.allocations(), 1) << "the second picture took the first one's buffer";
    }
    picture.fill(Qt::blue);
    EXPECT_EQ(picture.pixelColor(15, 15), QColor(Qt::blue));
    EXPECT_TRUE(
        FadeBuffers::of(*std::make_unique<QWidget>()).picture(QSize(), QImage::Format_RGB32).isNull());
}

} // namespace
} // namespace kavro
