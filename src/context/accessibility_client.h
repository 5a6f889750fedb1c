#pragma once

// The accessibility client: reads the visible text of the frontmost
// application's windows and hands it, as one text, to its receiver (the
// classification engine).
//
// Scans are asked for by a timer every 5 seconds (not while the displays
// sleep), by value changes in the frontmost application (an observer follows
// activation), by the activation of an application and by another window of
// the application in front coming forward; all only while the user has
// granted accessibility ("hasGrantedAccessibility"). The application in front
// when the client starts counts as activated. A scan starts at most once a second: a request
// in the quiet second after a scan is not dropped but scanned when that
// second ends (many such requests, once); only a timer tick is left out then,
// the scan that just started having read the screen, and a tick or change
// that would find no more than that scan left (nothing, or a live page's
// changes waiting for their period): a live page's two events a second
// made a look of their own a second after each reading otherwise. Value changes ask for at
// most one scan per timer period, read by the timer's scans, while the first
// change after a quiet period is read at once; changes inside a web page that
// changes all the time (a clock, a ticker) are read every other period
// (kLivePageInterval), and then only that page. A change of an element read
// one by one inside a timer period is read at once only when the page changed
// (the window's name, the address shown: a tab switch), else by the next
// tick. A change that comes while a
// scan runs is left to the next scan that reads what changed: a scan never
// makes another one just for having been slow. Scans run on the client's own
// serial thread, never the UI thread: a scan skips this application and the
// login window, walks each window depth-first within a time budget, and takes
// from each element the first readable of value, title, description, help,
// placeholder and text. Password fields are never read.
//
// What is read: only the window in front (the active one; the last of two
// while a new window is activated before the old one lets go; else the
// first), and in it only the elements on show (the visible children, where
// the platform tells them apart); a web document's text in bulk, when the
// platform offers it, instead of element by element, and before the rest of
// its window (a viewer's pages before its page numbers). Of a browser's
// window only its web documents are read: its tabs, address bar, menus and
// buttons are no part of the page, and a window without a document on show
// yet (a new one still being built, a tab whose page has not come) gives
// the empty text, never its controls. Nothing at all is read of an
// application whose window in front is private, told by the window's name
// or, for a browser whose reader names private marks, by its controls (a
// window without controls yet cannot be told from a private one, and is
// looked at again a second later); while no window says it is active, any
// private window counts as in front. The receiver then gets the empty text.
//
// Another window coming to the front (an application activated or announced
// by the workspace, or another window of the one in front) empties the
// receiver's text at once, before any scan: a busy browser building a new window takes
// seconds to answer one, and the window may be private. Nothing a scan began
// reading before that change is delivered, and while the tree still shows
// the window read before the change as the active one (its states follow
// the window manager's late), that window is not read again: the tree is
// looked at again every kFrontLagInterval, up to kMaxFrontLagRetries times,
// before what it shows counts. Such a look lists the windows and no more,
// and is not held to the one scan a second (a browser's tree that lags for
// two looks would otherwise hold the new window's page back two seconds).
//
// Texts are joined by a line break where
// a block (a group, a heading, a list, a document) begins or ends and by a
// space otherwise; an element whose only child gives the same text (a bar
// and its label) counts once. The text ends at kMaxTextLength, the length
// the classifier reads: the walk stops there, and an unchanged window gives
// the same text on every scan.
//
// An incomplete scan is not taken for the screen: one whose walk ran out of
// time, or one of a browser whose window shows an address but no web
// document with content yet (a tab shown for the first time builds its page
// after the switch, and says nothing when it is there), or only documents
// that say they are another page (the tab switched from, still on show for a
// moment). It delivers nothing and the screen is read again a second later,
// up to kMaxIncompleteRetries times for the same page; a walk cut short goes
// on, on the same page, where it stopped (what it listed and read is kept),
// instead of starting again from the window: in a busy browser every walk is
// cut, and one started again each time reads its first part again and
// again. Walks cut short count
// in a row whatever the page (a busy browser cuts them all, and the user may
// switch tabs faster than the retries run). After that what there is counts,
// and a window still without its page is read again on every timer tick
// until the page comes. A browser's toolbars are walked after the rest of
// its window (walked, not read: a change there tells a tab switch), and a
// web document that says it is the page the address bar shows is given as
// soon as it is read, before the walk of the browser's controls ends (a
// second or more in a busy browser) or is cut short; the window's text, the
// same page, is then not given again. A browser's window without its page
// is not walked again at once: where the last page's document was, and any
// empty document, are looked at every kPageProbeInterval (a few requests,
// no walk, not held to the one scan a second), and a web document that
// comes there is read alone and put in the scan's text; only when
// kPageProbes looks found nothing is the window read again. The receiver
// gets a text only when it differs from the last one it got from the same
// application, and, of a window led by its page (a viewer's), only when the
// page differs: the same page with other controls (the page given before
// its window was read whole, a walk cut in the controls) is not given again.
//
// A timer scan is skipped when nothing changed since the last scan: the same
// application with the same window in front and window name, the same page
// on show where a page reader tells it (two tabs of one title differ by address), and
// no value change, activation or request in between. The page is then still
// what the receiver last got. When the only changes came from inside the web
// documents read in bulk (a live page), only those documents are read again
// and put in their places in the last text.
//
// Threads: create and use the client on the main thread. updateContextEngine()
// may be called from any thread. The receiver is called on the scan thread,
// and, with the empty text that clears it when another window comes to the
// front, on the main thread; never two calls at once.

#include "context/accessibility_navigator.h"
#include "context/element.h"
#include "foundation/clock.h"
#include "foundation/interval_timer.h"
#include "foundation/kavro_error.h"
#include "platform/accessibility.h"
#include "platform/workspace.h"

#include <QLatin1String>
#include <QList>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace kavro {

namespace platform {
class PageReader;
struct PrivateWindowMarks;
} // namespace platform

class AccessibilityReceiver;
class UserDefaults;

class AccessibilityClient final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AccessibilityClient)

public:
    enum class ACErrorCase { observerError, noCurrentApp, underScanInterval, observerCreated };

    // The client's own failures; none leaves it (they are logged or dropped).
    class ACError final : public CaseError<ACErrorCase> {
    public:
        explicit ACError(ACErrorCase errorCase,
                         std::optional<platform::AccessibilityResult> error = std::nullopt);
        // The platform's result, for observerError.
        [[nodiscard]] std::optional<platform::AccessibilityResult> error() const { return m_error; }

    private:
        std::optional<platform::AccessibilityResult> m_error;
    };

    // This application, which the client never scans.
    struct OwnApplication {
        std::optional<QString> bundleIdentifier;
        platform::ProcessIdentifier processIdentifier = 0;

        // Kavro's identifier and this process.
        [[nodiscard]] static OwnApplication current();
    };

    struct Environment {
        platform::Accessibility& accessibility;
        platform::Workspace& workspace;
        UserDefaults& defaults;
        const Clock& clock;
        std::unique_ptr<IntervalTimer> scanTimer; // none: a QTimer
        // Runs a scan asked for in the quiet second after another, once started
        // (it is stopped when it fires). None: a QTimer.
        std::unique_ptr<IntervalTimer> deferredScanTimer = nullptr;
        // Looks, while a browser's new document is still empty, whether its
        // page has come. None: a QTimer.
        std::unique_ptr<IntervalTimer> pageProbeTimer = nullptr;
        OwnApplication ownApplication = OwnApplication::current();
        // The readers that tell private windows of the applications they read.
        std::vector<std::shared_ptr<const platform::PageReader>> pageReaders = {};
        // Told, when set, what each scan saw and did (one line each, from any
        // thread): to find out on a real desktop why a page came late.
        std::function<void(const QString&)> trace = nullptr;
        // False: nothing is followed or read until start() (the application
        // starts it once it knows it goes on launching).
        bool startAtOnce = true;
    };

    static constexpr std::chrono::milliseconds kScanTimerInterval{5000};
    static constexpr std::chrono::milliseconds kMinimumScanInterval{1000};
    // How often a page that changes all the time (a clock, a ticker) is read
    // again: every other timer period. Each reading asks the browser for
    // the page anew; a live page is read for what it is, not for its seconds.
    static constexpr std::chrono::milliseconds kLivePageInterval{2 * kScanTimerInterval};
    // How often an incomplete scan is read again before it counts as the screen.
    static constexpr int kMaxIncompleteRetries = 3;
    // How soon, and how often, the tree is looked at again while it still
    // shows the window read before another came to the front: it follows the
    // window manager within a second or two, and the new window's page is
    // read as soon as it has. Bounded: a window the tree never shows costs
    // these looks (a few requests each) and no more.
    static constexpr std::chrono::milliseconds kFrontLagInterval{250};
    static constexpr int kMaxFrontLagRetries = 8;
    // How often, and how many times, an empty document of a browser showing
    // an address is looked at for its page: the page is read as soon as it
    // has children, not at the next retry (a full scan, a second later).
    static constexpr std::chrono::milliseconds kPageProbeInterval{300};
    static constexpr int kPageProbes = 7;
    // The most elements a probe looks at under a place whose children changed.
    static constexpr int kPageProbeSearch = 32;
    // The walk of one window; its text is read within the same time again.
    static constexpr std::chrono::milliseconds kCollectElementsTimeout{1000};
    static constexpr QLatin1String kLoginWindowBundleIdentifier{"com.apple.loginwindow"};
    static constexpr QLatin1String kScanQueueName{"com.kavro.accessibility_client_queue"};
    // The most the receiver gets: as much as the classifier reads.
    static constexpr qsizetype kMaxTextLength = 4000;

    // Starts (unless the environment says not yet) following the running
    // applications, the workspace's notifications and the scan timer. The
    // application in front is activated (observer and scan) from the event
    // loop, once the caller had the chance to set the receiver.
    explicit AccessibilityClient(Environment environment, QObject* parent = nullptr);
    // Stops the timer, drops queued scans and waits for a running one.
    ~AccessibilityClient() override;

    // Starts what the constructor did not; only the first call does anything.
    void start();

    // Whether this process may read other applications (asks the user nothing).
    [[nodiscard]] bool isTrusted() const;

    // Not owned. Setting it waits for a delivery in progress, so that a
    // receiver that was replaced (or cleared before it is destroyed) is not
    // called again; do not set it from inside processScreenContent(). A new
    // receiver has seen nothing: the next timer scan reads the screen.
    [[nodiscard]] AccessibilityReceiver* accessibilityReceiver() const;
    void setAccessibilityReceiver(AccessibilityReceiver* receiver);

    // Asks for one scan and returns at once; only logs while the user has not
    // granted accessibility. The scan reads the screen even when nothing
    // seems to have changed.
    void updateContextEngine();
    // The receiver could not take what it was given last (an engine held the
    // user's attention): the screen is read and given again, the same page too.
    void deliverAgain();

    void systemSleep();
    void systemWake();
    [[nodiscard]] bool isSleeping() const { return m_isSleeping; }

    // The workspace's notifications.
    void didActivateApp(const platform::OptionalApplication& application);
    void didDeactivateApp(const platform::OptionalApplication& application);
    // Another window of the application in front came forward: read at once.
    void didChangeFrontWindow();
    // A window of another application came forward, not named yet: what
    // the receiver holds is no longer on show (unless it is this
    // application's window); the activation that follows reads the screen.
    void didAnnounceFrontApplication(platform::ProcessIdentifier pid);
    // A value-changed notification of the observed application (`element`
    // changed): asks for a scan, at once when no scan read the screen for a
    // timer period (inside a web document: kLivePageInterval), else from a
    // later timer tick.
    void respondToNotification(const platform::ElementRef& element, const QString& name);

    // The processes that have an observer now.
    [[nodiscard]] QList<platform::ProcessIdentifier> observedProcesses() const;
    // Waits until no scan is queued or running; false when `timeout` passed first.
    bool waitForIdle(std::chrono::milliseconds timeout);

private:
    // A piece of a scan's text, kept so that a web document's text can be
    // read again alone and put back in its place.
    struct Piece {
        QString text;
        bool block = false;
        bool startsWindow = false;
        std::optional<std::size_t> document; // its element in m_lastDocuments
    };
    // What changed since the last scan, in increasing order: inside a web
    // document read in bulk; an element read one by one, within a timer
    // period of the last reading (a tab switch shows in the address bar, or
    // a field being typed in: read at once only when the page changed, else
    // by the next tick); anything.
    enum class Change { nothing, documents, element, screen };
    // Who asks for a scan, in increasing order of what it may do: a timer
    // tick and a change read only what changed, and a tick is dropped in the
    // quiet second after a scan (the others wait for its end); an explicit
    // request reads the whole screen.
    enum class Request { timer, change, explicitScan };

    // One element found by a walk, and what its text needs.
    struct Collected {
        Element element;
        std::optional<std::optional<ElementRole>> role; // once read
        std::optional<QString> bulkText;                // a web document's whole text
        std::optional<std::size_t> parent;              // its place in the walk's list; none: the window
        std::size_t childCount = 0;                     // once listed
        std::optional<QString> address;                 // a web document's own, where it says
        std::optional<std::optional<QString>> text;     // its own text, once read (none: it has none)
    };
    // The walk of one window, depth-first: an element's children come
    // first, then the subtree of each child in turn. Kept when its time runs
    // out, so that the next scan of the same page goes on where it stopped
    // (a busy browser cuts every walk, and one started again each time reads
    // the same first part again and again).
    struct Walk {
        struct Level {
            Element element;
            std::size_t first = 0; // its children in `elements`
            std::size_t count = 0;
            std::size_t next = 0;
            std::vector<std::size_t> order; // of its children's subtrees; empty: in turn
        };
        Element window;
        std::vector<Collected> elements;
        std::vector<Level> path; // the levels still open
        bool opened = false;     // the window's children listed
        // Where the page's document was in a window of the same application
        // (see PagePlace): walked first where no element read before tells.
        std::vector<std::size_t> pagePlace = {};
        [[nodiscard]] bool done() const { return opened && path.empty(); }
    };
    // A walk cut short, and the page it was walking.
    struct CutWalk {
        platform::ProcessIdentifier process = 0;
        QString pageIdentity;
        QString title;
        std::uint64_t frontChanges = 0;
        Walk walk;
    };
    // A window as a scan saw it.
    struct SeenWindow {
        Element window;
        QString title;     // read of the windows that may be in front only
        bool main = false; // active: in front
    };
    // Whether a window is private, in increasing order of caution: one that
    // has just opened cannot be told from a private one yet.
    enum class Privacy { normal, unknown, privateWindow };
    struct FrontWindow {
        std::optional<std::size_t> window; // none: no window
        Privacy privacy = Privacy::normal; // of it, or of any window while none is active
        bool guessed = false;              // no window said it is active: the first
    };

    void requestScan(Request request);
    // Hands the line `describe` makes to the environment's trace, if any.
    template <typename Describe>
    void trace(const Describe& describe) const {
        if (m_trace)
            m_trace(describe());
    }
    // Whether the user let us read windows ("hasGrantedAccessibility"); says
    // so in the log when that changes, never once per request.
    [[nodiscard]] bool mayReadWindows();
    // Any thread: records that `change` happened (a greater one stays).
    void markChanged(Change change);
    void timerFired();
    // An application came to the front: observed and read at once. Announced
    // by the workspace, or, at start-up, found in front.
    void activate(const platform::OptionalApplication& application, bool announced);
    void activateStartUpApplication();
    // Main thread: scans when `wait` has passed, unless a deferred scan is due
    // by then already (it then does what the stronger of the two requests asks).
    void deferScan(std::chrono::milliseconds wait, Request request);
    // Whether a change of this kind is read now rather than by a later tick.
    [[nodiscard]] bool dueFor(Change change) const;
    void runningApplicationsChanged();
    void observeFrontmostApplicationInstead();
    void createObserver(platform::ProcessIdentifier pid);
    void removeObserver(platform::ProcessIdentifier pid);
    [[nodiscard]] bool isOwnApplication(const platform::RunningApplication& application) const;
    [[nodiscard]] static bool isLoginWindow(const platform::RunningApplication& application);

    // On the scan thread.
    void scanAndDeliver(Request request);
    // A text for the receiver, with what judges it at delivery.
    struct Delivery {
        platform::ProcessIdentifier process = 0;
        QString text;
        // How many of its first characters are the page (the web documents
        // that lead a browser's or a viewer's window); 0: no page.
        qsizetype pageLength = 0;
        // The workspace's front changes when the scan that read it began.
        std::uint64_t frontChanges = 0;
        // The window read; none: none was.
        std::optional<Element> window;
    };
    // What a scan found: no text when it was skipped (nothing changed) or
    // was incomplete and is read again; `read` whether it read the screen.
    struct ScanResult {
        std::optional<Delivery> delivery;
        bool read = false;
        bool looked = false; // compared the window and page in front with the last scan's
    };
    [[nodiscard]] ScanResult collectScreenText(Request request);
    // Scan thread: whether the empty document an incomplete scan left has its
    // page now; then reads that page alone, puts it in its window's place in
    // that scan's text and delivers it.
    void probePendingPage();
    void startPageProbe();
    void stopPageProbe();
    // Scan thread: hands the text to the receiver unless another window came
    // to the front since its scan began, or the receiver's last text from the
    // same application is the same text or holds the same page (a viewer's
    // controls alone differ: a walk cut in them).
    void deliver(Delivery delivery);
    // Whether the receiver's last text, from `process`, holds `page` as its page.
    [[nodiscard]] bool deliveredBefore(platform::ProcessIdentifier process, const QString& page) const;
    // Main thread: another window or application came to the front (of the
    // process `front`): what the receiver holds is no longer on show.
    void frontChanged(platform::ProcessIdentifier front);
    // After an incomplete scan: whether it is read again (the retry is asked
    // for), counted in `retries`.
    [[nodiscard]] bool retryIncomplete(int& retries);
    // The last text with its web documents read again; none when that cannot
    // stand for a whole scan.
    [[nodiscard]] std::optional<QString> rereadDocuments();
    // Any thread: since the last scan that read the screen started (the
    // longest duration when none did).
    [[nodiscard]] std::chrono::steady_clock::duration sinceLastReading() const;
    // How long until a scan passes the throttle.
    [[nodiscard]] std::chrono::milliseconds untilNextScan() const;
    // Walks on from where `walk` stopped (a new walk: from its window) until
    // it ends or the budget counted from `started` runs out (`cut` set; the
    // walk can go on later), or another window comes to the front than when
    // the workspace counted `frontChanges` (`abandoned` set: what is walked
    // is no longer on show). `controlsLast`: the window's toolbars are
    // walked after its other children (a browser's page comes before its
    // tab strip). `documentRead`, when set, is told of each web document
    // read in bulk.
    void collectAllElements(Walk& walk, std::chrono::steady_clock::time_point started, bool& cut,
                            std::uint64_t frontChanges, bool& abandoned, bool controlsLast,
                            const std::function<void(const Collected&)>& documentRead = {}) const;
    // The pieces' texts joined, up to kMaxTextLength (a window begins on a line of its own).
    [[nodiscard]] static QString joinPieces(const std::vector<Piece>& pieces);
    // How many characters of their join the page is: the documents that lead.
    [[nodiscard]] static qsizetype pageLength(const std::vector<Piece>& pieces);
    // The child of `element` on the way from the window to where the last
    // page's document was; none when `element` is not on such a way.
    [[nodiscard]] std::optional<Element> nextTowardsLastPage(const Element& element) const;
    // The place (see PagePlace) of the walk's element at `index`.
    [[nodiscard]] static std::vector<std::size_t> placeOf(const std::vector<Collected>& elements,
                                                          std::size_t index);
    // Appends the elements' texts to the pieces and to `text` (their join),
    // reading those not read yet (kept in the elements); with `pageOnly`
    // (a browser's window), only those of web documents, and nothing of the
    // elements outside them. False when the budget ran out, or the window
    // in front changed (`abandoned`, as above), before every text was read.
    bool appendTexts(std::vector<Collected>& elements, std::vector<Piece>& pieces, QString& text,
                     std::vector<Element>& documents, bool pageOnly, std::uint64_t frontChanges,
                     bool& abandoned) const;
    // Scan thread: which window is in front, and whether it is private (by
    // its name, or, for a reader with private marks, its controls).
    [[nodiscard]] FrontWindow frontWindow(const std::vector<SeenWindow>& windows,
                                          const platform::PageReader* reader,
                                          const QString& bundleIdentifier);
    [[nodiscard]] Privacy windowPrivacy(const SeenWindow& window, const platform::PageReader& reader,
                                        const platform::PrivateWindowMarks& marks);
    [[nodiscard]] const platform::PageReader*
    readerFor(const platform::RunningApplication& application) const;

    platform::Accessibility& m_accessibility;
    platform::Workspace& m_workspace;
    UserDefaults& m_defaults;
    const Clock& m_clock;
    AccessibilityNavigator m_navigator;
    OwnApplication m_ownApplication;
    std::unique_ptr<IntervalTimer> m_timer;
    std::unique_ptr<IntervalTimer> m_deferredScanTimer;  // main thread
    std::unique_ptr<IntervalTimer> m_pageProbeTimer;     // main thread
    Request m_deferredRequest = Request::change;         // main thread
    std::chrono::steady_clock::time_point m_deferredDue; // main thread: when it fires
    std::vector<std::shared_ptr<const platform::PageReader>> m_pageReaders;
    std::function<void(const QString&)> m_trace;
    // Requests are refused for want of accessibility (logged once, when it began).
    std::atomic<bool> m_refusingRequests{false};
    // Set by everything that may change the screen; taken by each scan.
    std::atomic<Change> m_change{Change::screen};
    // A scan runs, and a value change came meanwhile (that scan may not
    // have seen it).
    std::atomic<bool> m_scanning{false};
    std::atomic<bool> m_changedWhileScanning{false};

    // When the last scan that read the screen started (steady clock ticks);
    // written on the scan thread, read by value changes.
    static constexpr std::chrono::steady_clock::rep kNeverRead =
        std::numeric_limits<std::chrono::steady_clock::rep>::min();
    std::atomic<std::chrono::steady_clock::rep> m_lastReading{kNeverRead};

    // Main thread.
    std::map<platform::ProcessIdentifier, std::unique_ptr<platform::AccessibilityObserver>> m_observers;
    // Activated at start-up, until the workspace announces anything.
    std::optional<platform::ProcessIdentifier> m_startUpActivation;
    bool m_started = false;
    QList<platform::RunningApplication> m_lastRunningApplications;
    bool m_isSleeping = false;

    // Scan thread.
    std::optional<std::chrono::steady_clock::time_point> m_lastScan;
    bool m_lastScanRead = true;    // whether the last scan read the screen
    bool m_lastScanLooked = false; // whether it compared the window and page in front
    std::optional<platform::ProcessIdentifier> m_lastScannedProcess;
    std::optional<SeenWindow> m_lastFront; // the window read last
    // What the private marks told of each window of the last scanned
    // application that has controls.
    std::vector<std::pair<Element, Privacy>> m_windowPrivacy;
    QString m_lastPageIdentity;
    std::vector<Piece> m_lastPieces;
    std::vector<Element> m_lastDocuments; // the web documents read in bulk
    bool m_lastReachedLimit = false;
    bool m_lastPrivateInFront = false;
    // Scans in a row that found the tree still showing, after another window
    // came to the front, the window whose text the receiver got before.
    int m_frontLagRetries = 0;
    // Scans in a row that were incomplete with the same page on show, and
    // walks in a row that ran out of time (whatever the page).
    int m_incompleteRetries = 0;
    int m_cutRetries = 0;
    // The last scan found a browser window showing an address without its page.
    bool m_awaitingDocument = false;
    // What an incomplete scan read of a browser whose new document was still
    // empty: its text but for that page, which the probe reads when it comes.
    struct PendingPage {
        platform::ProcessIdentifier process = 0;
        std::vector<Piece> pieces;
        std::vector<Element> documents;                              // as m_lastDocuments
        std::vector<std::pair<Element, std::size_t>> emptyDocuments; // with its window's first piece
        // Where they sit: a browser may put the page in a new document
        // beside the empty one rather than fill that one.
        struct Place {
            Element parent;
            std::vector<Element> children; // as last seen
            std::size_t windowStart = 0;
        };
        std::vector<Place> places;
        // Of the empty documents, those that had children but no text yet
        // (a page still loading): their text is looked for, not children.
        std::vector<Element> loadingDocuments;
        int probesLeft = kPageProbes;
        std::uint64_t frontChanges = 0; // when its scan began
        std::optional<Element> window;
    };
    std::optional<PendingPage> m_pendingPage;
    // The walk the last scan cut short and reads again.
    std::optional<CutWalk> m_cutWalk;
    // The ancestors (parent first, window last) of each web document the
    // last reading of a browser read: a new tab's page comes where the last
    // one was, so a probe looks there.
    std::vector<std::vector<Element>> m_lastDocumentAncestors;
    // Where the page's document was in the window of an application read
    // last: the place of each of its ancestors among its parent's children,
    // from the window's child down to the document. A browser builds its
    // windows alike, so a window it shows for the first time (a new one, or
    // the other of two) has its page there too; a busy browser answering each
    // request slowly cut the walk in its panels before the page otherwise.
    struct PagePlace {
        platform::ProcessIdentifier process = 0;
        std::vector<std::size_t> indices;
    };
    std::optional<PagePlace> m_lastPagePlace;

    // The elements the last scan read one by one (not those inside its web
    // documents): a value change of one of them is no change of a document.
    mutable std::mutex m_walkedMutex;
    std::vector<Element> m_walkedElements;

    mutable std::mutex m_receiverMutex;
    AccessibilityReceiver* m_receiver = nullptr;
    // What the receiver last got, from which process, and its page.
    struct Delivered {
        platform::ProcessIdentifier process = 0;
        QString text;
        QString page;
    };
    std::optional<Delivered> m_lastDelivered;
    // The window whose text the receiver got last, and the workspace's front
    // changes when its scan began.
    struct ShownWindow {
        Element window;
        platform::ProcessIdentifier process = 0;
        std::uint64_t frontChanges = 0;
    };
    std::optional<ShownWindow> m_shownWindow;

    QThreadPool m_scanQueue; // one thread: scans run one at a time, in order
};

} // namespace kavro
