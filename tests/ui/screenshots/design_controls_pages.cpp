// Pages for the design system's controls: button styles, loading
// indicators, the danger button's stages, notification pills, shapes and the
// scrim scroll view. Animated controls are shown and left to run for a
// moment before the page is taken, so the pictures show them mid-motion or
// settled, as a person would see them.

#include "page_checks.h"
#include "screenshot_pages.h"

#include "ui/design/danger_button.h"
#include "ui/design/layer_effect.h"
#include "ui/design/loading_indicators.h"
#include "ui/design/notification_pill.h"
#include "ui/design/scrim_scroll_view.h"
#include "ui/design/shapes.h"
#include "ui/design/styled_button.h"
#include "ui/design/text_style.h"
#include "ui/design/theme_scope.h"

#include <QApplication>
#include <QEnterEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QVBoxLayout>

namespace kavro::screenshots {
namespace {

void press(QAbstractButton& button) {
    const QPointF at(button.width() / 2.0, button.height() / 2.0);
    QMouseEvent event(QEvent::MouseButtonPress, at, button.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&button, &event);
}

QCoro::Task<void> nothingToDo() {
    co_return;
}

void click(QAbstractButton& button) {
    button.click();
}

// A backdrop in the colours of a window behind the buttons.
class Backdrop final : public QWidget {
public:
    Backdrop(QColor top, QColor bottom, QWidget* parent)
        : QWidget(parent)
        , m_top(top)
        , m_bottom(bottom) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QLinearGradient gradient(0, 0, width(), height());
        gradient.setColorAt(0, m_top);
        gradient.setColorAt(1, m_bottom);
        painter.fillRect(rect(), gradient);
    }

private:
    QColor m_top;
    QColor m_bottom;
};

std::unique_ptr<QWidget> buttonsPage(bool dark) {
    auto page =
        makePage(dark ? QStringLiteral("Button styles (dark palette)") : QStringLiteral("Button styles"));
    // Buttons are children of the page itself, laid out by nested layouts: a
    // shadow can only reach as far as its widget's parent, so no holder
    // widget may sit between a glowing button and the room around it.
    QWidget* parent = page.get();
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(28);
    grid->setVerticalSpacing(30);
    grid->setColumnMinimumWidth(1, 320);
    int row = 0;
    const auto add = [&](const QString& name, QLayout* content) {
        grid->addWidget(caption(name, parent), row, 0, Qt::AlignLeft | Qt::AlignVCenter);
        grid->addLayout(content, row, 1);
        ++row;
    };
    const auto line = [&](std::initializer_list<QWidget*> widgets, bool stretch = true) {
        auto* layout = new QHBoxLayout;
        layout->setSpacing(18);
        for (QWidget* w : widgets)
            layout->addWidget(w);
        if (stretch)
            layout->addStretch();
        return layout;
    };

    // The close button sits on the Iris panel's busy backgrounds.
    auto* closeBackdrop = new Backdrop(QColor(90, 110, 160), QColor(170, 120, 160), parent);
    closeBackdrop->setFixedSize(180, 44);
    auto* closeWhite = new StyledButton(CloseButtonStyle(), SFSymbol(SFSymbol::xmark), closeBackdrop);
    closeWhite->move(10, 10);
    closeWhite->setLabelColor(Color::white());
    auto* closeBlack = new StyledButton(CloseButtonStyle(), SFSymbol(SFSymbol::xmark), closeBackdrop);
    closeBlack->move(60, 10);
    closeBlack->setLabelColor(Color::black());
    add(QStringLiteral("CloseButtonStyle\n24 × 24 (white, black label)"), line({closeBackdrop}));

    auto* glowing = new StyledButton(GlowingButton(), QStringLiteral("Record Audio"), parent);
    glowing->setLabelColor(Color::black());
    auto* glowingPressed = new StyledButton(GlowingButton(), QStringLiteral("Retry (pressed)"), parent);
    glowingPressed->setLabelColor(Color::black());
    auto* glowingColumn = new QVBoxLayout;
    glowingColumn->setSpacing(26);
    glowingColumn->addWidget(glowing);
    glowingColumn->addWidget(glowingPressed);
    add(QStringLiteral("GlowingButton\nfull width; pressed 1.01"), glowingColumn);

    auto* secondary =
        new StyledButton(SecondaryTextButtonStyle(), QStringLiteral("Don't Record Audio"), parent);
    auto* secondaryPressed = new StyledButton(SecondaryTextButtonStyle(), QStringLiteral("Pressed"), parent);
    add(QStringLiteral("SecondaryTextButtonStyle\nat rest, pressed"), line({secondary, secondaryPressed}));

    auto* circularA =
        new StyledButton(CircularGlowingButton(56), SFSymbol(SFSymbol::magnifyingglass), parent);
    auto* circularB = new StyledButton(CircularGlowingButton(56), SFSymbol(SFSymbol::paperplane), parent);
    for (StyledButton* b : {circularA, circularB}) {
        QFont font = b->font();
        font.setPixelSize(24);
        b->setFont(font);
    }
    add(QStringLiteral("CircularGlowingButton(56)"), line({circularA, circularB}));

    std::vector<QWidget*> icons;
    for (SFSymbolName name :
         {SFSymbol::square_and_arrow_up, SFSymbol::trash, SFSymbol::link, SFSymbol::text_bubble})
        icons.push_back(new StyledButton(SecondaryIconButtonStyle(), SFSymbol(name), parent));
    add(QStringLiteral("SecondaryIconButtonStyle\n36 × 36"), line({icons[0], icons[1], icons[2], icons[3]}));

    auto* highlightRest =
        new StyledButton(HighlightingButtonStyle(8), QStringLiteral("  A summary row at rest  "), parent);
    auto* highlightHover =
        new StyledButton(HighlightingButtonStyle(8), QStringLiteral("  The same row hovered  "), parent);
    for (StyledButton* b : {highlightRest, highlightHover}) {
        ButtonStyle style = b->buttonStyle();
        style.padding = {0, 8, 0, 8};
        b->setButtonStyle(style);
    }
    add(QStringLiteral("HighlightingButtonStyle(8)"), line({highlightRest, highlightHover}));
    auto* highlightRound =
        new StyledButton(HighlightingButtonStyle(40), QStringLiteral("  Radius 40, hovered  "), parent);
    {
        ButtonStyle style = highlightRound->buttonStyle();
        style.padding = {0, 8, 0, 8};
        highlightRound->setButtonStyle(style);
    }
    add(QStringLiteral("HighlightingButtonStyle(40)"), line({highlightRound}));

    auto* permission =
        new StyledButton(SettingsPermissionsButtonStyle(false), QStringLiteral("Export Logs"), parent);
    auto* dangerous =
        new StyledButton(SettingsPermissionsButtonStyle(true), QStringLiteral("Delete Account"), parent);
    add(QStringLiteral("SettingsPermissionsButtonStyle\nplain, danger"), line({permission, dangerous}));

    auto* signIn = new StyledButton(
        SignInButtonStyle(), {QStringLiteral("Sign in with Apple"), SFSymbol(SFSymbol::apple_logo)}, parent);
    auto* signInDisabled = new StyledButton(
        SignInButtonStyle(), {QStringLiteral("Sign in with Apple"), SFSymbol(SFSymbol::apple_logo)}, parent);
    signInDisabled->setEnabled(false);
    add(QStringLiteral("SignInButtonStyle\n200 × 64, three glows;\ndisabled"),
        line({signIn, signInDisabled}));
    pageLayout(*page)->addLayout(grid);
    pageLayout(*page)->addSpacing(80); // room for the sign-in glow

    page->resize(760, page->sizeHint().height());
    run(*page, 50);
    press(*glowingPressed);
    press(*secondaryPressed);
    hover(*highlightHover);
    hover(*highlightRound);
    run(*page, 600);
    return page;
}

// Regions of another page, enlarged pixel for pixel, to check hairlines and glows.
class Magnifier final : public QWidget {
public:
    Magnifier(QPixmap pixmap, int factor, QWidget* parent)
        : QWidget(parent)
        , m_pixmap(std::move(pixmap))
        , m_factor(factor) {
        setFixedSize(m_pixmap.deviceIndependentSize().toSize() * factor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawPixmap(rect(), m_pixmap);
    }

private:
    QPixmap m_pixmap;
    int m_factor;
};

std::unique_ptr<QWidget> magnifiedButtonsPage() {
    auto source = buttonsPage(false);
    auto page = makePage(QStringLiteral("Button styles, enlarged: close, icon tile, permissions, sign-in"));
    // The area of the page around the button with this text (or accessible name).
    const auto around = [&](const QString& name, int margin) {
        for (auto* button : source->findChildren<StyledButton*>()) {
            if (button->text() == name || button->accessibleName() == name)
                return QRect(button->mapTo(source.get(), QPoint(0, 0)), button->size())
                    .adjusted(-margin, -margin, margin, margin);
        }
        return QRect();
    };
    const auto magnified = [&](QRect area, int factor) {
        auto* enlarged = new Magnifier(source->grab(area), factor, page.get());
        markPictureOfMeasured(*enlarged); // the buttons themselves are measured on controls_buttons
        return enlarged;
    };
    auto* top = new QHBoxLayout;
    top->setSpacing(24);
    const QRect close = around(QStringLiteral("xmark"), 10);
    top->addWidget(magnified(close.adjusted(0, 0, 50, 0), 4));
    top->addWidget(magnified(around(QStringLiteral("square.and.arrow.up"), 6), 4));
    top->addStretch();
    auto* middle = new QHBoxLayout;
    middle->setSpacing(24);
    middle->addWidget(magnified(around(QStringLiteral("Export Logs"), 4), 3));
    middle->addWidget(magnified(around(QStringLiteral("Delete Account"), 4), 3));
    middle->addStretch();
    pageLayout(*page)->addLayout(top);
    pageLayout(*page)->addLayout(middle);
    // Below and beside the sign-in button, where its glow falls.
    pageLayout(*page)->addWidget(
        magnified(around(QStringLiteral("Sign in with Apple"), 44).adjusted(0, 30, 0, 0), 2));
    return page;
}

std::unique_ptr<QWidget> loadingPage(bool dark) {
    auto page = makePage(dark ? QStringLiteral("Loading indicators (dark palette, after 0.7 s)")
                              : QStringLiteral("Loading indicators (after 0.7 s)"));
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(36);
    grid->setVerticalSpacing(10);
    int column = 0;
    const auto add = [&](const QString& name, QWidget* indicator) {
        grid->addWidget(indicator, 0, column, Qt::AlignCenter);
        grid->addWidget(caption(name, page.get()), 1, column, Qt::AlignHCenter | Qt::AlignTop);
        ++column;
    };
    auto* bubbles = new BouncingBubbles(page.get());
    add(QStringLiteral("BouncingBubbles\n22 × 12"), bubbles);
    auto* bigBubbles = new BouncingBubbles(page.get());
    bigBubbles->setDotColor(Color::accentBlue);
    add(QStringLiteral("accent colour"), bigBubbles);
    for (qreal radius : {6.0, 10.0, 20.0}) {
        auto* ring = new BubbleLoading(radius, page.get());
        add(QStringLiteral("BubbleLoading(%1)\n%2 × %2").arg(radius).arg(3 * radius), ring);
    }
    auto* themed = new BubbleLoading(20, page.get());
    themed->setDotColor(StyleColor::role(ThemeRole::general));
    setThemeFile(*themed, ThemeFactory::pink());
    add(QStringLiteral("themed dots"), themed);
    pageLayout(*page)->addLayout(grid);
    run(*page, 730);
    return page;
}

std::unique_ptr<QWidget> loadingFadeInPage() {
    auto page = makePage(QStringLiteral("BubbleLoading fading in: 0.1 s, 0.35 s and 0.7 s after it appears"));
    auto* row = new QHBoxLayout;
    row->setSpacing(40);
    pageLayout(*page)->addLayout(row);
    const auto addRing = [&](const QString& name) {
        auto* column = new QVBoxLayout;
        auto* ring = new BubbleLoading(20, page.get());
        column->addWidget(ring, 0, Qt::AlignHCenter);
        column->addWidget(caption(name, page.get()), 0, Qt::AlignHCenter);
        row->insertLayout(0, column);
    };
    // Each ring starts when it is first shown; the last one added is the youngest.
    addRing(QStringLiteral("0.7 s: in"));
    run(*page, 350);
    addRing(QStringLiteral("0.35 s: fading in"));
    run(*page, 250);
    addRing(QStringLiteral("0.1 s: still waiting"));
    run(*page, 100);
    return page;
}

std::unique_ptr<QWidget> dangerPage(bool dark) {
    auto page = makePage(dark ? QStringLiteral("DangerButton (dark palette): idle, asking, done, sliding")
                              : QStringLiteral("DangerButton: idle, asking, done, sliding"));
    auto* column = new QVBoxLayout;
    column->setSpacing(16);
    std::vector<DangerButton*> buttons;
    for (const QString& title : {QStringLiteral("Sign Out"), QStringLiteral("Delete Account"),
                                 QStringLiteral("Reset"), QStringLiteral("Delete")}) {
        auto* row = new QHBoxLayout;
        row->addWidget(caption(title, page.get()));
        row->addStretch();
        auto* button = new DangerButton(
            title, [] { return nothingToDo(); }, page.get());
        row->addWidget(button);
        column->addLayout(row);
        buttons.push_back(button);
    }
    pageLayout(*page)->addLayout(column);
    page->setMinimumWidth(520);
    run(*page, 50);
    // On a clock of its own, so the states are the same on a loaded machine.
    const auto clock = holdAnimationClock(*page);
    click(buttons[1]->confirmButton());
    click(buttons[2]->confirmButton());
    click(buttons[2]->confirmButton());
    clock(530);
    click(buttons[3]->confirmButton()); // taken mid-slide
    clock(110);
    // Half way, its choices fade in on purpose; the second button shows them at rest.
    markInTransition(*buttons[3]);
    return page;
}

std::unique_ptr<QWidget> pillsPage(bool dark) {
    auto page = makePage(dark ? QStringLiteral("Notification pills (dark palette); processing hovered; the "
                                               "last one sliding in")
                              : QStringLiteral("Notification pills by state; processing hovered; the last "
                                               "one sliding in"));
    auto* column = new QVBoxLayout;
    column->setSpacing(26);
    const struct {
        NotificationPill::ViewState state;
        QString text;
    } pills[] = {
        {NotificationPill::ViewState::normal, QStringLiteral("Summary Content Copied")},
        {NotificationPill::ViewState::error, QStringLiteral("Failed to generate a response. (150-3)")},
        {NotificationPill::ViewState::processing, QStringLiteral("Summarizing 3 documents")},
        {NotificationPill::ViewState::processing, QStringLiteral("Summarizing")},
        {NotificationPill::ViewState::undo, QStringLiteral("Summary Deleted")},
        {NotificationPill::ViewState::notify,
         QStringLiteral("You're in. You'll be notified when smart tasks releases.")},
    };
    std::vector<NotificationPill*> made;
    for (const auto& p : pills) {
        auto* pill = new NotificationPill(
            p.text, p.state, [] {}, PillLifetime::untilClosed(), page.get());
        column->addWidget(pill, 0, Qt::AlignHCenter);
        made.push_back(pill);
    }
    // A long message wraps to the width its host offers.
    auto* wrapped = new NotificationPill(
        QStringLiteral("There was an error processing your file (170-2). Please try again, or choose another "
                       "file to summarise."),
        NotificationPill::ViewState::error, {}, PillLifetime::untilClosed(), page.get());
    // Placed by a row of the host's, which gives it its width, so it grows as tall as its lines.
    wrapped->setFixedWidth(360);
    auto* narrow = new QHBoxLayout;
    narrow->addStretch();
    narrow->addWidget(wrapped);
    narrow->addStretch();
    column->addLayout(narrow);
    pageLayout(*page)->addLayout(column);
    pageLayout(*page)->addSpacing(120); // the sliding pill comes down from 100 points above its place
    page->setMinimumWidth(560);
    run(*page, 50);
    hover(*made[2]->spinnerArea());
    run(*page, 540);
    auto* sliding = new NotificationPill(
        QStringLiteral("Summary Content Copied"), NotificationPill::ViewState::normal, [] {},
        PillLifetime::untilClosed(), page.get());
    markInTransition(*sliding); // the first pill is the same one at rest
    pageLayout(*page)->addWidget(sliding, 0, Qt::AlignHCenter);
    run(*page, 0);
    // Held there: the second pill is photographed mid-slide.
    const auto clock = holdAnimationClock(*page);
    clock(110);

    return page;
}

// Shapes drawn with their outline.
class ShapeSheet final : public QWidget {
public:
    ShapeSheet(bool dark, QWidget* parent)
        : QWidget(parent)
        , m_dark(dark) {
        setFixedSize(680, 250);
    }

protected:
    // A RoundedCorners path lies at (0, 0); moved to where `rect` is.
    static QPainterPath placed(const RoundedCorners& corners, const QRectF& rect) {
        return corners.path(rect).translated(rect.topLeft());
    }

    void paintEvent(QPaintEvent*) override {
        const QColor ink = m_dark ? QColor(225, 225, 230) : QColor(40, 40, 40);
        const QColor line = m_dark ? QColor(120, 220, 235) : QColor(0, 100, 120);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setFont(textFont(TextStyle::caption, TextSize::large));
        const struct {
            const char* name;
            QPainterPath path;
        } shapes[] = {
            {"tl tr bl br\n0 0 0 0", placed(RoundedCorners{0, 0, 0, 0}, {10, 10, 100, 40})},
            {"30 0 0 0\n(30 limited to 20)", placed(RoundedCorners{30, 0, 0, 0}, {140, 10, 100, 40})},
            {"30 30 30 30\n(a capsule)", placed(RoundedCorners{30, 30, 30, 30}, {270, 10, 100, 40})},
            {"0 12 24 4", placed(RoundedCorners{0, 12, 24, 4}, {400, 10, 100, 40})},
            {"-8 8 -8 8\n(negative is 0)", placed(RoundedCorners{-8, 8, -8, 8}, {530, 10, 100, 40})},
        };
        for (const auto& s : shapes) {
            painter.fillPath(s.path, QColor(0, 164, 184, 70));
            painter.setPen(QPen(line, 1));
            painter.drawPath(s.path);
            painter.setPen(ink);
            const QRectF box = s.path.boundingRect();
            painter.drawText(QRectF(box.left(), box.bottom() + 6, 125, 34), Qt::AlignLeft,
                             QString::fromLatin1(s.name));
        }
        // Circular and continuous corners of radius 30, apart and laid over each other.
        const QRectF circular(10, 110, 160, 110);
        const QRectF continuous(190, 110, 160, 110);
        const QRectF both(370, 110, 160, 110);
        const QPen pink(QColor(230, 100, 150), 2);
        const QPen teal(line, 2);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(pink);
        painter.drawPath(circularRoundedRect(circular, 30));
        painter.drawPath(circularRoundedRect(both, 30));
        painter.setPen(teal);
        painter.drawPath(continuousRoundedRect(continuous, 30));
        painter.drawPath(continuousRoundedRect(both, 30));
        painter.setPen(ink);
        painter.drawText(QRectF(10, 226, 530, 20), Qt::AlignLeft,
                         QStringLiteral("Radius 30: circular (pink), continuous (teal), both"));
    }

private:
    bool m_dark;
};

std::unique_ptr<QWidget> shapesPage(bool dark) {
    auto page = makePage(dark ? QStringLiteral("Shapes and the outline (dark palette)")
                              : QStringLiteral("Shapes and the outline"));
    pageLayout(*page)->addWidget(new ShapeSheet(dark, page.get()));

    // The outline shows along the edge where the content is translucent.
    auto* row = new QHBoxLayout;
    row->setSpacing(24);
    auto* backdrop = new Backdrop(QColor(60, 70, 110), QColor(120, 70, 110), page.get());
    backdrop->setFixedSize(560, 170);
    const struct {
        QColor fill;
        const char* name;
    } panels[] = {{QColor(255, 255, 255, 0), "clear"},
                  {QColor(20, 20, 30, 120), "translucent"},
                  {QColor(250, 250, 250), "opaque"}};
    int x = 20;
    for (const auto& p : panels) {
        auto* panel = new QWidget(backdrop);
        panel->setGeometry(x, 20, 160, 130);
        QPalette palette;
        palette.setColor(QPalette::Window, p.fill);
        panel->setPalette(palette);
        panel->setAutoFillBackground(p.fill.alpha() > 0);
        auto* label = new QLabel(QStringLiteral("outlined, %1").arg(QLatin1String(p.name)), panel);
        label->setGeometry(0, 50, 160, 30);
        label->setAlignment(Qt::AlignCenter);
        QPalette text;
        text.setColor(QPalette::WindowText, p.fill.alpha() == 255 ? Qt::black : Qt::white);
        label->setPalette(text);
        applyOutline(*panel);
        x += 180;
    }
    row->addWidget(backdrop);
    row->addStretch();
    pageLayout(*page)->addLayout(row);
    return page;
}

std::unique_ptr<QWidget> scrimPage(bool dark) {
    auto page =
        makePage(dark ? QStringLiteral("ScrimScrollView (dark palette): at rest, scrolled, at the end, "
                                       "bottom only")
                      : QStringLiteral("ScrimScrollView: at rest, scrolled, at the end, bottom only"));
    auto* row = new QHBoxLayout;
    row->setSpacing(20);
    std::vector<ScrimScrollView*> views;
    const ScrimEdges masks[] = {ScrimEdge::top | ScrimEdge::bottom, ScrimEdge::top | ScrimEdge::bottom,
                                ScrimEdge::top | ScrimEdge::bottom, ScrimEdges(ScrimEdge::bottom)};
    for (ScrimEdges edges : masks) {
        auto* backdrop = dark ? new Backdrop(QColor(40, 44, 60), QColor(70, 40, 70), page.get())
                              : new Backdrop(QColor(255, 236, 200), QColor(210, 226, 255), page.get());
        backdrop->setFixedSize(200, 300);
        auto* view = new ScrimScrollView(edges, Qt::Vertical, true, backdrop);
        view->setGeometry(0, 0, 200, 300);
        auto content = std::make_unique<QWidget>();
        auto* lines = new QVBoxLayout(content.get());
        lines->setSpacing(6);
        for (int i = 1; i <= 30; ++i) {
            auto* line = new QLabel(QStringLiteral("Line %1 of the summary").arg(i), content.get());
            QFont font = line->font();
            font.setPixelSize(14);
            line->setFont(font);
            lines->addWidget(line);
        }
        view->setContent(std::move(content));
        row->addWidget(backdrop);
        views.push_back(view);
    }
    row->addStretch();
    pageLayout(*page)->addLayout(row);
    run(*page, 50);
    views[1]->verticalScrollBar()->setValue(views[1]->verticalScrollBar()->maximum() / 2);
    views[2]->verticalScrollBar()->setValue(views[2]->verticalScrollBar()->maximum());
    views[3]->verticalScrollBar()->setValue(views[3]->verticalScrollBar()->maximum() / 2);
    run(*page, 450);
    return page;
}

// The button styles with the keyboard focus moved by Tab to the first
// button whose text or symbol is `label`.
std::unique_ptr<QWidget> focusedButtonPage(bool dark, const QString& label) {
    auto page = buttonsPage(dark);
    for (StyledButton* button : page->findChildren<StyledButton*>()) {
        if (button->text() == label || (button->symbol() && button->symbol()->rawValue() == label)) {
            (void)tabTo(*button);
            break;
        }
    }
    return page;
}

} // namespace

std::vector<Page> designControlsPages() {
    std::vector<Page> pages{
        {QStringLiteral("controls_buttons"), [] { return buttonsPage(currentLook().dark); }},
        {QStringLiteral("controls_buttons_magnified"), [] { return magnifiedButtonsPage(); }},
        {QStringLiteral("controls_loading"), [] { return loadingPage(currentLook().dark); }},
        {QStringLiteral("controls_loading_fade_in"), [] { return loadingFadeInPage(); }},
        {QStringLiteral("controls_danger_button"), [] { return dangerPage(currentLook().dark); }},
        {QStringLiteral("controls_pills"), [] { return pillsPage(currentLook().dark); }},
        {QStringLiteral("controls_shapes"), [] { return shapesPage(currentLook().dark); }},
        {QStringLiteral("controls_scrim"), [] { return scrimPage(currentLook().dark); }},
    };
    // Each style with the keyboard's focus ring, on the ground it is used on.
    for (const auto& [name, label] :
         {std::pair{"close", "xmark"}, std::pair{"glowing", "Record Audio"},
          std::pair{"secondary_text", "Don't Record Audio"}, std::pair{"circular_glowing", "magnifyingglass"},
          std::pair{"secondary_icon", "square.and.arrow.up"},
          std::pair{"highlighting", "  A summary row at rest  "},
          std::pair{"settings_permissions", "Export Logs"},
          std::pair{"settings_permissions_danger", "Delete Account"},
          std::pair{"sign_in", "Sign in with Apple"}}) {
        Page page{
            QStringLiteral("controls_focus_button_") + QLatin1String(name),
            [label = QString::fromUtf8(label)] { return focusedButtonPage(currentLook().dark, label); }};
        page.shows = focusRingShown;
        pages.push_back(std::move(page));
    }
    return pages;
}

} // namespace kavro::screenshots
