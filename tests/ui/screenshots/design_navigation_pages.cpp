// Pages for the design system's navigation pieces: the three switchers,
// checkboxes, the floating menu, the pinnable scroll view, key caps and key
// hints. Pages are shown and left to run for a moment (bubbles slide, menus
// fade in) before they are taken.

#include "page_checks.h"
#include "screenshot_pages.h"

#include "foundation/interval_timer.h"
#include "ui/design/checkboxes.h"
#include "ui/design/floating_menu.h"
#include "ui/design/key_hint.h"
#include "ui/design/keyboard_key_view.h"
#include "ui/design/pinnable_scroll_view.h"
#include "ui/design/scrim_scroll_view.h"
#include "ui/design/shapes.h"
#include "ui/design/styled_button.h"
#include "ui/design/switchers.h"
#include "ui/design/text_style.h"
#include "ui/design/theme_scope.h"

#include <QApplication>
#include <QEnterEvent>
#include <QEventLoop>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace kavro::screenshots {
namespace {

ViewList textOptions(const QStringList& texts, int firstTag = 0) {
    ViewList options;
    int tag = firstTag;
    for (const QString& text : texts) {
        auto label = std::make_unique<QLabel>(text);
        label->setTextFormat(Qt::PlainText);
        applyTextStyle(*label, TextStyle::body2, TextSize::medium);
        switcherTag(*label, tag++);
        options.append(std::move(label));
    }
    return options;
}

// The ground a summary card lays its page switch on: its theme's palest
// colour, in either palette.
class CardGround final : public QWidget {
public:
    CardGround(const ThemeFile& theme, QWidget* parent)
        : QWidget(parent) {
        setThemeFile(*this, theme);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(12, 8, 12, 8);
    }

    template <class Content>
    Content* hold(Content* content) {
        content->setParent(this);
        layout()->addWidget(content);
        return content;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(continuousRoundedRect(QRectF(rect()), 12),
                         themeFile(*this).ice().resolve(palette()));
    }
};

std::unique_ptr<QWidget> switchersPage(bool dark) {
    auto page = makePage(dark ? QStringLiteral("Switchers (dark palette)")
                              : QStringLiteral("Switchers: plain, bubble, rounded"));
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(28);
    grid->setVerticalSpacing(22);
    int row = 0;
    const auto add = [&](const QString& name, QWidget* switcher) {
        grid->addWidget(caption(name, page.get()), row, 0, Qt::AlignLeft | Qt::AlignVCenter);
        grid->addWidget(switcher, row, 1, Qt::AlignLeft | Qt::AlignVCenter);
        ++row;
    };
    const QStringList panels{QStringLiteral("Today"), QStringLiteral("Summaries"),
                             QStringLiteral("Smart Tasks")};
    auto* plain = new Switcher(QVariant(1), textOptions(panels), page.get());
    add(QStringLiteral("Switcher\nSummaries bold, Today hovered"), plain);
    auto* plainNone = new Switcher(QVariant(9), textOptions(panels), page.get());
    add(QStringLiteral("Switcher, nothing selected"), plainNone);

    // The page switch of a summary card, on the card's ground as it always is.
    const QStringList pages{QStringLiteral("Summary"), QStringLiteral("Transcript")};
    const auto onCard = [&](const ThemeFile& theme, int selected) {
        auto* ground = new CardGround(theme, page.get());
        return std::pair{ground, ground->hold(new BubbleSwitcher(QVariant(selected), textOptions(pages)))};
    };
    add(QStringLiteral("BubbleSwitcher (Blue)"), onCard(ThemeFactory::blue(), 0).first);
    add(QStringLiteral("BubbleSwitcher (Pink)\nTranscript"), onCard(ThemeFactory::pink(), 1).first);
    auto [greenCard, bubbleMoving] = onCard(ThemeFactory::green(), 0);
    add(QStringLiteral("BubbleSwitcher (Green)\nsliding to Transcript"), greenCard);

    const QStringList sizes{QStringLiteral("Small"), QStringLiteral("Medium"), QStringLiteral("Large")};
    auto* rounded = new RoundedSwitcher(QVariant(1), textOptions(sizes), page.get());
    add(QStringLiteral("RoundedSwitcher\nMedium"), rounded);
    auto* roundedNone = new RoundedSwitcher(QVariant(7), textOptions(sizes), page.get());
    add(QStringLiteral("RoundedSwitcher\nnothing selected"), roundedNone);
    pageLayout(*page)->addLayout(grid);
    page->setMinimumWidth(560);

    run(*page, 100);
    hover(plain->button(0));
    // Held there: the green switcher is photographed mid-slide.
    const auto clock = holdAnimationClock(*page);
    bubbleMoving->setSelection(QVariant(1));
    clock(140);
    return page;
}

// `area` of `page`, enlarged pixel for pixel, added below it.
void addEnlarged(QWidget& page, const QRect& area, int factor) {
    auto* enlarged = new QLabel(&page);
    const QPixmap pixmap = page.grab(area);
    enlarged->setPixmap(pixmap.scaled(pixmap.size() * factor, Qt::KeepAspectRatio, Qt::FastTransformation));
    markPictureOfMeasured(*enlarged); // the boxes themselves are measured above it
    pageLayout(page)->addWidget(enlarged);
}

std::unique_ptr<QWidget> checkboxesPage(bool dark) {
    auto page = makePage(dark ? QStringLiteral("Checkboxes (dark palette); the boxes enlarged below")
                              : QStringLiteral("Checkboxes; the boxes enlarged below"));
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(26);
    grid->setVerticalSpacing(14);
    const QStringList columns{QStringLiteral("unchecked"), QStringLiteral("unchecked, hovered"),
                              QStringLiteral("checked"), QStringLiteral("checked, hovered")};
    for (int c = 0; c < columns.size(); ++c)
        grid->addWidget(caption(columns[c], page.get()), 0, c + 1, Qt::AlignCenter);
    int row = 1;
    for (const auto& [name, theme] :
         {std::pair{QStringLiteral("AdvancedCheckbox (Blue)"), ThemeFactory::blue()},
          std::pair{QStringLiteral("AdvancedCheckbox (Orange)"), ThemeFactory::orange()}}) {
        grid->addWidget(caption(name, page.get()), row, 0);
        for (int c = 0; c < 4; ++c) {
            auto* box = new AdvancedCheckbox({}, page.get());
            setThemeFile(*box, theme);
            box->setSelected(c >= 2);
            box->setHovering(c % 2 == 1);
            grid->addWidget(box, row, c + 1, Qt::AlignCenter);
        }
        ++row;
    }
    for (const auto& [name, theme] :
         {std::pair{QStringLiteral("SimpleCheckbox (Blue)"), ThemeFactory::blue()},
          std::pair{QStringLiteral("SimpleCheckbox (Purple)"), ThemeFactory::purple()}}) {
        grid->addWidget(caption(name, page.get()), row, 0);
        for (int c : {0, 2}) {
            auto* box = new SimpleCheckbox(theme, {}, page.get());
            box->setSelected(c == 2);
            grid->addWidget(box, row, c + 1, Qt::AlignCenter);
        }
        ++row;
    }
    grid->addWidget(caption(QStringLiteral("CircularCheckbox"), page.get()), row, 0);
    for (int c : {0, 2}) {
        auto* box = new CircularCheckbox({}, page.get());
        box->setSelected(c == 2);
        grid->addWidget(box, row, c + 1, Qt::AlignCenter);
    }
    pageLayout(*page)->addLayout(grid);
    run(*page, 450);
    QRect area;
    for (auto* box : page->findChildren<CheckboxBase*>())
        area |= box->geometry();
    addEnlarged(*page, area.adjusted(-4, -4, 4, 4), 3);
    run(*page, 50);
    return page;
}

// The filter menu stays open after a row is clicked; a menu without rows is its padding alone.
std::unique_ptr<QWidget> filterMenuPage() {
    auto page = makePage(QStringLiteral("FloatingMenu: filter open after a click on a row; an empty menu"));
    auto* row = new QHBoxLayout;
    row->setSpacing(140);
    row->addSpacing(60);
    ViewList filters;
    StyledButton* meetings = nullptr;
    for (const QString& item :
         {QStringLiteral("Web pages"), QStringLiteral("Meetings"), QStringLiteral("Files")}) {
        auto button = std::make_unique<StyledButton>(PlainButtonStyle(), item);
        if (item == QStringLiteral("Meetings"))
            meetings = button.get();
        filters.append(std::move(button));
    }
    auto filterLabel = std::make_unique<QLabel>(QStringLiteral("Filter"));
    applyTextStyle(*filterLabel, TextStyle::body2, TextSize::medium);
    auto* filter = new FloatingMenu(false, std::move(filters), std::move(filterLabel), page.get());
    filter->button().setButtonStyle(FloatingMenuStyle(false));
    row->addWidget(filter, 0, Qt::AlignTop);
    auto emptyLabel = std::make_unique<QLabel>(QStringLiteral("Empty"));
    applyTextStyle(*emptyLabel, TextStyle::body2, TextSize::medium);
    auto* empty = new FloatingMenu(true, ViewList(), std::move(emptyLabel), page.get());
    empty->button().setButtonStyle(FloatingMenuStyle(true));
    row->addWidget(empty, 0, Qt::AlignTop);
    row->addStretch();
    pageLayout(*page)->addLayout(row);
    pageLayout(*page)->addSpacing(200);
    page->setMinimumWidth(520);
    run(*page, 80);
    filter->button().click();
    empty->button().click();
    run(*page, 500);
    // A real click on a row: pressed and released inside the panel.
    const QPointF at(meetings->width() / 2.0, meetings->height() / 2.0);
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, at, meetings->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(meetings, &event);
    }
    hover(*meetings);
    run(*page, 500);
    return page;
}

std::unique_ptr<QWidget> floatingMenuPage(bool dark) {
    auto page =
        makePage(dark ? QStringLiteral("FloatingMenu (dark palette): filled, open")
                      : QStringLiteral("FloatingMenu: outlined and filled; sorting open, a row hovered"));
    auto* row = new QHBoxLayout;
    row->setSpacing(90);
    // The panel is centred on its button and wider than it; its shadow reaches further.
    row->addSpacing(60);
    const auto makeMenu = [&](bool closeAfterClick, const QString& title, const QStringList& items,
                              bool filled) {
        ViewList rows;
        for (const QString& item : items)
            rows.append(std::make_unique<StyledButton>(PlainButtonStyle(), item));
        auto label = std::make_unique<QLabel>(title);
        applyTextStyle(*label, TextStyle::body2, TextSize::medium);
        auto* menu = new FloatingMenu(closeAfterClick, std::move(rows), std::move(label), page.get());
        menu->button().setButtonStyle(FloatingMenuStyle(filled));
        row->addWidget(menu, 0, Qt::AlignTop);
        return menu;
    };
    const QStringList sorts{QStringLiteral("Most Recent"), QStringLiteral("Least Recent"),
                            QStringLiteral("A - Z"), QStringLiteral("Z - A")};
    FloatingMenu* sort = makeMenu(true, QStringLiteral("Sort"), sorts, dark);
    makeMenu(false, QStringLiteral("Filter"), {QStringLiteral("Web pages"), QStringLiteral("Meetings")},
             !dark);
    row->addStretch();
    pageLayout(*page)->addLayout(row);
    pageLayout(*page)->addSpacing(250); // room for the open panel and its shadow
    page->setMinimumWidth(460);
    run(*page, 80);
    sort->button().click();
    run(*page, 50);
    if (!dark)
        hover(*sort->panel().findChildren<StyledButton*>().at(2));
    run(*page, 700);
    return page;
}

// A label on a tinted band, so the rows scrolling under a pinned header stay hidden.
class Tinted final : public QLabel {
public:
    Tinted(const QString& text, QColor tint)
        : QLabel(text)
        , m_tint(tint) {}

protected:
    void paintEvent(QPaintEvent* event) override {
        {
            QPainter painter(this);
            painter.fillRect(rect(), m_tint);
        }
        QLabel::paintEvent(event);
    }

private:
    QColor m_tint;
};

std::unique_ptr<QWidget> pinnablePage(bool dark) {
    auto page = makePage(
        dark
            ? QStringLiteral("PinnableScrollView (dark palette): at rest; pinned (bottom scrim, no scrim)")
            : QStringLiteral("PinnableScrollView: at rest; scrolled with the header pinned (bottom scrim, no "
                             "scrim)"));
    auto* row = new QHBoxLayout;
    row->setSpacing(24);
    std::vector<PinnableScrollView*> views;
    const ScrimEdges masks[] = {ScrimEdge::bottom, ScrimEdge::bottom, ScrimEdges()};
    for (ScrimEdges edges : masks) {
        ViewList content;
        auto intro = std::make_unique<QLabel>(QStringLiteral("Good morning.\nHere is what you read today."));
        intro->setFixedHeight(70);
        content.append(std::move(intro));
        auto header = std::make_unique<Tinted>(QStringLiteral("  Summaries (pinnable header)"),
                                               dark ? QColor(50, 62, 96) : QColor(214, 226, 250));
        header->setFixedHeight(36);
        pinnable(*header, QStringLiteral("header"));
        content.append(std::move(header));
        for (int i = 1; i <= 14; ++i) {
            auto line = std::make_unique<QLabel>(QStringLiteral("  Summary %1").arg(i));
            line->setFixedHeight(34);
            content.append(std::move(line));
        }
        auto* view = new PinnableScrollView(edges, true, std::move(content), page.get());
        view->setFixedSize(230, 320);
        row->addWidget(view);
        views.push_back(view);
    }
    row->addStretch();
    pageLayout(*page)->addLayout(row);
    run(*page, 60);
    views[1]->scrollView().verticalScrollBar()->setValue(230);
    views[2]->scrollView().verticalScrollBar()->setValue(230);
    run(*page, 450);
    return page;
}

// The hint's delay, ended at once for the picture.
class ImmediateTimer final : public IntervalTimer {
public:
    void start(std::chrono::milliseconds interval, std::function<void()> onTick) override {
        m_interval = interval;
        m_active = true;
        QTimer::singleShot(0, [tick = std::move(onTick)] { tick(); });
    }
    void stop() override { m_active = false; }
    [[nodiscard]] bool isActive() const override { return m_active; }
    [[nodiscard]] std::chrono::milliseconds interval() const override { return m_interval; }

private:
    bool m_active = false;
    std::chrono::milliseconds m_interval{0};
};

std::unique_ptr<QWidget> keysPage(bool dark) {
    auto page = makePage(dark ? QStringLiteral("Key caps and key hints (dark palette; Ctrl and D held)")
                              : QStringLiteral("Key caps (at rest; Ctrl and D held) and key hints"));
    auto* caps = new QHBoxLayout;
    caps->setSpacing(8);
    std::vector<KeyboardKeyView*> capViews;
    for (KeyCode key : {Key::escape, Key::command, Key::shift, Key::option, Key::d, Key::t, Key::returnKey,
                        Key::upArrow, Key::space, Key::f17}) {
        auto* cap = new KeyboardKeyView(key, page.get());
        caps->addWidget(cap);
        capViews.push_back(cap);
    }
    caps->addStretch();
    pageLayout(*page)->addLayout(caps);
    auto* themed = new QHBoxLayout;
    themed->setSpacing(8);
    for (const ThemeFile& theme :
         {ThemeFactory::pink(), ThemeFactory::green(), ThemeFactory::orange(), ThemeFactory::hud()}) {
        auto* cap = new KeyboardKeyView(Key::g, page.get());
        setThemeFile(*cap, theme);
        themed->addWidget(cap);
    }
    themed->addWidget(caption(QStringLiteral("Pink, Green, Orange, Hud"), page.get()));
    themed->addStretch();
    pageLayout(*page)->addLayout(themed);

    auto* controls = new QHBoxLayout;
    auto* copy = new StyledButton(SecondaryTextButtonStyle(), QStringLiteral("Copy"), page.get());
    copy->setFixedWidth(120);
    auto* bare = new StyledButton(SecondaryTextButtonStyle(), QStringLiteral("No keys"), page.get());
    bare->setFixedWidth(120);
    auto* close = new StyledButton(SecondaryTextButtonStyle(), QStringLiteral("Close"), page.get());
    close->setFixedWidth(120);
    controls->addWidget(copy);
    controls->addSpacing(40);
    controls->addWidget(bare);
    controls->addStretch();
    controls->addWidget(close);
    pageLayout(*page)->addLayout(controls);
    pageLayout(*page)->addSpacing(40);
    keyHint(*copy, {Key::command, Key::shift, Key::c}, std::make_unique<ImmediateTimer>());
    keyHint(*bare, {}, std::make_unique<ImmediateTimer>());
    keyHint(*close, {Key::escape}, std::make_unique<ImmediateTimer>());
    page->setMinimumWidth(560);
    run(*page, 60);
    page->activateWindow();
    hover(*copy);
    hover(*bare);
    hover(*close);
    for (auto [key, modifiers] :
         {std::pair{Qt::Key_Control, Qt::NoModifier}, std::pair{Qt::Key_D, Qt::ControlModifier}}) {
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(page.get(), &press);
    }
    run(*page, 500);

    // The caps enlarged, to see the resting tilt and the pressed ones (Ctrl is ⌘, then D).
    QRect capsArea;
    for (KeyboardKeyView* cap : capViews)
        capsArea = capsArea.united(cap->geometry());
    capsArea.adjust(-2, -2, 2, 2);
    auto* enlarged = new QLabel(page.get());
    const QPixmap capsPixmap = page->grab(capsArea);
    enlarged->setPixmap(
        capsPixmap.scaled(capsPixmap.size() * 4, Qt::KeepAspectRatio, Qt::FastTransformation));
    pageLayout(*page)->addWidget(enlarged);
    run(*page, 50);
    return page;
}

// A switcher of each kind, the keyboard's focus moved by Tab to the second
// option of the one of `kind` (0 plain, 1 bubble, 2 rounded).
std::unique_ptr<QWidget> focusedSwitcherPage(int kind) {
    auto page = makePage(QStringLiteral("Switchers, the focus moved to an option by Tab"));
    auto* column = new QVBoxLayout;
    column->setSpacing(18);
    auto* plain = new Switcher(
        QVariant(0),
        textOptions({QStringLiteral("Today"), QStringLiteral("Summaries"), QStringLiteral("Smart Tasks")}),
        page.get());
    column->addWidget(plain, 0, Qt::AlignLeft);
    auto* card = new CardGround(ThemeFactory::blue(), page.get());
    auto* bubble = card->hold(new BubbleSwitcher(
        QVariant(0), textOptions({QStringLiteral("Summary"), QStringLiteral("Transcript")})));
    column->addWidget(card, 0, Qt::AlignLeft);
    auto* rounded = new RoundedSwitcher(
        QVariant(1),
        textOptions({QStringLiteral("Small"), QStringLiteral("Medium"), QStringLiteral("Large")}),
        page.get());
    column->addWidget(rounded, 0, Qt::AlignLeft);
    pageLayout(*page)->addLayout(column);
    page->setMinimumWidth(420);
    run(*page, 100);
    const SegmentedSwitcher* switchers[] = {plain, bubble, rounded};
    (void)tabTo(switchers[kind]->button(1));
    return page;
}

// The checkboxes, the keyboard's focus moved by Tab to an unchecked one of
// `kind` (0 advanced, 1 simple on a tutorial card's ground, 2 circular).
std::unique_ptr<QWidget> focusedCheckboxPage(int kind) {
    auto page = makePage(QStringLiteral("Checkboxes, the focus moved to one by Tab"));
    auto* row = new QHBoxLayout;
    row->setSpacing(26);
    auto* advanced = new AdvancedCheckbox({}, page.get());
    auto* advancedChecked = new AdvancedCheckbox({}, page.get());
    advancedChecked->setSelected(true);
    auto* card = new CardGround(ThemeFactory::purple(), page.get());
    auto* simple = card->hold(new SimpleCheckbox(ThemeFactory::purple()));
    auto* circular = new CircularCheckbox({}, page.get());
    auto* circularChecked = new CircularCheckbox({}, page.get());
    circularChecked->setSelected(true);
    for (QWidget* widget :
         std::initializer_list<QWidget*>{advanced, advancedChecked, card, circular, circularChecked})
        row->addWidget(widget, 0, Qt::AlignVCenter);
    row->addStretch();
    pageLayout(*page)->addLayout(row);
    page->setMinimumWidth(420);
    run(*page, 450);
    QWidget* boxes[] = {advanced, simple, circular};
    (void)tabTo(*boxes[kind]);
    return page;
}

// The sorting menu open, the keyboard's focus moved by Tab to one of its rows.
std::unique_ptr<QWidget> focusedMenuRowPage(bool dark) {
    auto page = floatingMenuPage(dark);
    for (StyledButton* row : page->findChildren<StyledButton*>())
        if (row->text() == QStringLiteral("Least Recent"))
            (void)tabTo(*row);
    return page;
}

} // namespace

std::vector<Page> designNavigationPages() {
    std::vector<Page> pages{
        {QStringLiteral("navigation_switchers"), [] { return switchersPage(currentLook().dark); }},
        {QStringLiteral("navigation_checkboxes"), [] { return checkboxesPage(currentLook().dark); }},
        {QStringLiteral("navigation_floating_menu"), [] { return floatingMenuPage(currentLook().dark); }},
        {QStringLiteral("navigation_floating_menu_filter"), [] { return filterMenuPage(); }},
        {QStringLiteral("navigation_pinnable"), [] { return pinnablePage(currentLook().dark); }},
        {QStringLiteral("navigation_keys"), [] { return keysPage(currentLook().dark); }},
        {QStringLiteral("navigation_focus_switcher_option_plain"), [] { return focusedSwitcherPage(0); }},
        {QStringLiteral("navigation_focus_switcher_option_bubble"), [] { return focusedSwitcherPage(1); }},
        {QStringLiteral("navigation_focus_switcher_option_rounded"), [] { return focusedSwitcherPage(2); }},
        {QStringLiteral("navigation_focus_checkbox_advanced"), [] { return focusedCheckboxPage(0); }},
        {QStringLiteral("navigation_focus_checkbox_simple"), [] { return focusedCheckboxPage(1); }},
        {QStringLiteral("navigation_focus_checkbox_circular"), [] { return focusedCheckboxPage(2); }},
        {QStringLiteral("navigation_focus_menu_row"), [] { return focusedMenuRowPage(currentLook().dark); }},
    };
    for (Page& page : pages)
        if (page.name.startsWith(QLatin1String("navigation_focus_")))
            page.shows = focusRingShown;
    return pages;
}

} // namespace kavro::screenshots
