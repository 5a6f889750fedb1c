#pragma once

// The intro clip that plays once per installation over the onboarding
// window: covered in pale grey until it is ready, then shown for a few
// seconds, then faded out for good ("shownOnboardingVideo" becomes true).
//
//   IntroVideoModel intro(defaults, {.readyTimeout = 10s, .hold = 4s});
//   intro.begin();           // the page is shown: the clock for readiness starts
//   intro.videoReady();      // the player's first frame: the cover goes, the hold starts
//   // hold elapsed -> stage gone
//
// black (covered; the window's toolbar hidden) → video → gone (toolbar back).
// A clip that is missing, fails, or is not ready within `readyTimeout` ends
// the intro at once (logged), so the cover never stays over the page. A
// model made after the intro has played starts gone.
//
// Main thread only.

#include <QObject>
#include <QTimer>

#include <chrono>

namespace kavro {

class UserDefaults;

enum class IntroVideoStage { black = 0, video = 1, gone = 2 };

class IntroVideoModel final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(IntroVideoModel)

public:
    struct Timing {
        std::chrono::milliseconds readyTimeout{std::chrono::seconds(10)};
        // From the clip's being ready until the intro ends: the cover's fade and the 4-second showing.
        std::chrono::milliseconds hold{std::chrono::milliseconds(4350)};
    };

    IntroVideoModel(UserDefaults& defaults, Timing timing, QObject* parent = nullptr);
    ~IntroVideoModel() override;

    [[nodiscard]] IntroVideoStage stage() const { return m_stage; }
    // Whether the intro layer is part of the page at all (it had not played when the model was made).
    [[nodiscard]] bool showsIntro() const { return m_showsIntro; }

    // The layer is on screen: waits for the clip, at most readyTimeout.
    void begin();
    void videoReady();
    // The clip cannot play (missing or broken): the intro ends now.
    void videoFailed();

signals:
    void stageChanged(kavro::IntroVideoStage stage);

private:
    void end(const char* reason);
    void setStage(IntroVideoStage stage);

    UserDefaults& m_defaults;
    Timing m_timing;
    IntroVideoStage m_stage;
    bool m_showsIntro;
    QTimer m_readyTimer;
    QTimer m_holdTimer;
};

} // namespace kavro
