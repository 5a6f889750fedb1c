#pragma once

// The onboarding's own texts: page texts shown as they stand (never
// translated), analytics event names and properties, video names, the sample
// addresses the tutorial cards open, and the log lines the steps write.
//
// UTF-8 views, since several texts carry typographic quotes and apostrophes:
//   label->setText(OnboardingTexts::signInTagline.toString());

#include "chat/chat_texts.h"

#include <QUtf8StringView>

#include <iterator>

namespace kavro::OnboardingTexts {

// --- Analytics ---
inline constexpr QUtf8StringView finishedOnboardingStageEvent{"finishedOnboardingStage"};
inline constexpr QUtf8StringView stageProperty{"stage"};
inline constexpr QUtf8StringView cardImpressionEvent{"onboardingCardImpression"};
inline constexpr QUtf8StringView cardIndexProperty{"cardIndex"};
inline constexpr QUtf8StringView skippedOnboardingEvent{"skippedOnboarding"};
inline constexpr QUtf8StringView cardActionEvent{"onboardingCardAction"};
inline constexpr QUtf8StringView cardActionProperty{"cardAction"};

// --- The window ---
inline constexpr QUtf8StringView introVideo{"intro"};
// Level 2, + the reason: the intro clip was given up on and the page shown.
inline constexpr QUtf8StringView introVideoGivenUp{"Onboarding intro video did not play, showing the page:"};
inline constexpr QUtf8StringView introNeverReady{"not ready in time"};
inline constexpr QUtf8StringView introFailed{"unplayable"};

// --- Product feature page ---
inline constexpr QUtf8StringView welcomeTo{"Welcome to"};
inline constexpr QUtf8StringView productName{"Kavro"};
inline constexpr QUtf8StringView summariseTitle{"Summarize & Chat"};
inline constexpr QUtf8StringView summariseSubtitle{
    "Summarize videos and articles in seconds and ask any question"};
inline constexpr QUtf8StringView smartTasksTitle{"Smart Tasks"};
inline constexpr QUtf8StringView smartTasksSubtitle{"Get AI summaries of videos and articles in seconds"};
inline constexpr QUtf8StringView privacyTitle{"Privacy Focussed"};
inline constexpr QUtf8StringView privacySubtitle{
    "Kavro stores all of your data on-device to ensure your data is safe"};

// --- Sign-in step ---
inline constexpr QUtf8StringView signInTagline{"No more prompting, only doing."};
inline constexpr QUtf8StringView signInWithGoogle{"Sign In With Google"};
inline constexpr QUtf8StringView signInWithApple{"Sign In With Apple"};
// Under the buttons from the press on, while the sign-in waits for the browser.
inline constexpr QUtf8StringView waitingForBrowser{"Waiting for you to sign in in your browser…"};
inline constexpr QUtf8StringView openByHand{"If no browser opened, open this address in your browser:"};
// The same place, once no web browser could be opened for the sign-in.
inline constexpr QUtf8StringView browserNotOpened{
    "Kavro couldn’t open a web browser. To sign in, open this address in your browser:"};
inline constexpr QUtf8StringView copyAddress{"Copy Address"};
inline constexpr QUtf8StringView cancelSignIn{"Cancel"};
// Under the buttons after a sign-in ended without the user (the pill names its code).
inline constexpr QUtf8StringView browserClosedEnd{
    "The browser was closed before the sign-in finished. You can try again."};
inline constexpr QUtf8StringView timedOutEnd{
    "No answer came back from the browser, so the sign-in stopped. You can try again."};
inline constexpr QUtf8StringView failedEnd{"The sign-in didn’t finish. You can try again."};
// Level 3: the user cancelled a sign-in from the page.
inline constexpr QUtf8StringView signInCancelled{"The user cancelled the sign-in"};
// The step in a copy of Kavro without an account service (the first line is
// the backend's own sentence, with a full stop).
inline constexpr QUtf8StringView noAccountDetail{
    "You can use Kavro without an account: your summaries, search and chat stay on this computer. Cloud "
    "sources, the Smart Tasks waiting list and sending bug reports need an account and stay off."};
inline constexpr QUtf8StringView continueWithoutAccount{"Continue Without an Account"};
// Level 1, + the error.
inline constexpr QUtf8StringView googleSignInFailed{"Failed to create or login to Supabase using Google"};
inline constexpr QUtf8StringView appleSignInFailed{"Failed to create or login to Supabase using Apple"};

// --- Permissions step ---
inline constexpr QUtf8StringView permissionsTagline{"Seamless Integration"};
inline constexpr QUtf8StringView permissionsHeader{"Get started by allowing permissions"};
inline constexpr QUtf8StringView gettingStarted{"Getting Started"};
inline constexpr QUtf8StringView continueButton{"Continue"};
inline constexpr QUtf8StringView notNow{"Not Now"};
inline constexpr QUtf8StringView grantAccess{"Grant Access"};
inline constexpr QUtf8StringView allowPrefix{"Allow "};
inline constexpr QUtf8StringView accessibilityName{"Accessibility Access"};
inline constexpr QUtf8StringView screenName{"Screen Recording"};
inline constexpr QUtf8StringView microphoneName{"Microphone Access"};
// A row's note where the desktop cannot give the permission at all: once
// nothing else is left to grant (and "Continue" shows) ...
inline constexpr QUtf8StringView noSoundServerNote{"No sound server (PulseAudio or PipeWire) is running. You "
                                                   "can continue: meetings stay off until one runs."};
inline constexpr QUtf8StringView noMicrophoneNote{
    "No microphone is connected. You can continue: meetings stay off until one is."};
// ... and while another permission still waits to be granted.
inline constexpr QUtf8StringView noSoundServerWhileOthersWaitNote{
    "No sound server (PulseAudio or PipeWire) is running: meetings stay off until one runs."};
inline constexpr QUtf8StringView noMicrophoneWhileOthersWaitNote{
    "No microphone is connected: meetings stay off until one is."};
// The accessibility row's note once it is granted, + the names of the
// Chromium-family browsers that started while it was off ("Chromium and Brave").
inline constexpr QUtf8StringView restartBrowserNote{"Restart %1 so Kavro can read its pages."};
inline constexpr QUtf8StringView restartBrowsersNote{"Restart %1 so Kavro can read their pages."};
inline constexpr QUtf8StringView yourBrowser{"your browser"};
// The instruction cards: video, title, and where a Linux desktop keeps the setting.
inline constexpr QUtf8StringView accessibilityVideo{"Accessibility"};
inline constexpr QUtf8StringView accessibilityCardTitle{"Allow accessibility"};
inline constexpr QUtf8StringView accessibilityCardMessage{
    "Press “Grant Access” to switch on the desktop’s accessibility support, or navigate to “Settings” > "
    "“Accessibility” and turn it on, so Kavro can read the text of your windows"};
inline constexpr QUtf8StringView screenVideo{"ScreenRecording"};
inline constexpr QUtf8StringView screenCardTitle{"Allow Screen Recording"};
inline constexpr QUtf8StringView screenCardMessage{"Navigate to “Settings” > “Sound” and choose an output "
                                                   "device, so Kavro can capture what your computer plays"};
inline constexpr QUtf8StringView microphoneVideo{"Microphone"};
inline constexpr QUtf8StringView microphoneCardTitle{"Enable Microphone Access"};
inline constexpr QUtf8StringView microphoneCardMessage{
    "Navigate to “Settings” > “Sound” > “Input” and choose your microphone, so Kavro can record your "
    "meetings."};

// --- Tutorial cards ---
inline constexpr QUtf8StringView welcomePrefix{"Welcome, "};
inline constexpr QUtf8StringView welcomeSubtitle{"Let’s get you started with Kavro"};
inline constexpr QUtf8StringView summariesTitle{"Summaries"};
inline constexpr QUtf8StringView summariesSubtitle{
    "Summarize videos, articles, and more within seconds in the browser"};
inline constexpr QUtf8StringView privateTutorTitle{"Private Tutor"};
inline constexpr QUtf8StringView privateTutorSubtitle{
    "A free, private tutor for anything you summarize in the browser"};
inline constexpr QUtf8StringView connectedTitle{"Connected Documents"};
inline constexpr QUtf8StringView connectedSubtitle{
    "Do more with integrations. Connect external documents and easily search across all your files"};
inline constexpr QUtf8StringView searchTitle{"Search"};
inline constexpr QUtf8StringView searchSubtitle{
    "A global search for all the details in your summaries and smart tasks"};
inline constexpr QUtf8StringView uploadTitle{"Upload"};
inline constexpr QUtf8StringView uploadSubtitle{"Upload files and paste links for a generated summary"};
inline constexpr QUtf8StringView meetingTitle{"Meeting Notes"};
inline constexpr QUtf8StringView meetingSubtitle{"Take notes on any meeting anywhere. No bots needed."};
inline constexpr QUtf8StringView allDoneTitle{"All Done!"};
inline constexpr QUtf8StringView allDoneSubtitle{
    "You can access these steps at any time from the bottom-right of your dashboard"};
inline constexpr QUtf8StringView tryItOut{"TRY IT OUT"};
inline constexpr QUtf8StringView nextButton{"NEXT"};
inline constexpr QUtf8StringView doneButton{"DONE"};
inline constexpr QUtf8StringView onboardingLabel{"ONBOARDING"};
inline constexpr QUtf8StringView counterOf{" OF "};
inline constexpr QUtf8StringView skipOnboarding{"Skip Onboarding"};
inline constexpr QUtf8StringView videoSummaryVideo{"VideoSummary"};
inline constexpr QUtf8StringView privateTutorVideo{"PrivateTutor"};
inline constexpr QUtf8StringView connectedVideo{"Connected"};
inline constexpr QUtf8StringView searchVideo{"Search"};
inline constexpr QUtf8StringView documentsVideo{"Documents"};
inline constexpr QUtf8StringView meetingVideo{"Meeting"};
// What the "TRY IT OUT" buttons open: an https news article, an https video
// watch page, and the retrieval service's page for connecting cloud sources.
inline constexpr QUtf8StringView sampleArticle{
    "https://www.theverge.com/2024/5/14/24156755/google-search-ai-overviews"};
inline constexpr QUtf8StringView sampleVideo{"https://www.youtube.com/watch?v=aircAruvnKk"};
// By pointer and length: GCC cannot search another header's array for its
// end in a constant expression when the sanitizers instrument the search.
inline constexpr QUtf8StringView connectPage{ChatTexts::kConnectPage, std::size(ChatTexts::kConnectPage) - 1};
inline constexpr QUtf8StringView tokenQueryItem{ChatTexts::kConnectPageTokenItem,
                                                std::size(ChatTexts::kConnectPageTokenItem) - 1};
// Level 2, + the address: the default handler could not open a tutorial card's page.
inline constexpr QUtf8StringView cardPageNotOpened{"Onboarding card could not open"};

// Icon buttons, as announced to assistive technology: the product page's
// forward arrow and the tutorial cards' arrows.
inline constexpr QUtf8StringView nextPageName{"Continue"};
inline constexpr QUtf8StringView previousCardName{"Previous Card"};
inline constexpr QUtf8StringView nextCardName{"Next Card"};
// A tutorial card's checkbox, which marks its step done.
inline constexpr QUtf8StringView stepDoneName{"Step Done"};

} // namespace kavro::OnboardingTexts
