#include "ui/onboarding/card_onboarding_view.h"

#include "ui/design/animated_value.h"
#include "ui/design/appearance.h"
#include "ui/design/layer_effect.h"
#include "ui/design/pressable.h"
#include "ui/onboarding/card_onboarding_model.h"
#include "ui/onboarding/onboarding_look.h"
#include "ui/onboarding/onboarding_texts.h"
#include "ui/onboarding/top_band.h"
#include "ui/onboarding/vertical_page_control.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace kavro {

namespace {

constexpr int kFadeHeight = 100;
// The fade goes from clear to white over its upper 55 points; its foot below
// them is opaque white and hides whatever lies under it.
constexpr int kFadeToWhite = 55;
constexpr int kFadeFoot = kFadeHeight - kFadeToWhite;
constexpr int kTopPadding = 60;
constexpr int kBottomPadding = 100;
constexpr qreal kFrontScale = 1.02;

// Where the cards' room begins: 60 under the band.
int cardsTop(const TopBand& band) {
    return band.minimumHeight() + kTopPadding;
}

// The white fade at the bottom of the page; clicks go through it.
class WhiteGradientView final : public QWidget {
public:
    explicit WhiteGradientView(QWidget* parent)
        : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QLinearGradient fade(0, 0, 0, height());
        fade.setColorAt(0.0, QColor(255, 255, 255, 0));
        fade.setColorAt(static_cast<qreal>(kFadeToWhite) / kFadeHeight, QColor(255, 255, 255, 255));
        fade.setColorAt(1.0, QColor(255, 255, 255, 255));
        painter.fillRect(rect(), fade);
    }
};

// "Skip Onboarding": a text that acts as a button, for the pointer, the
// keyboard and screen readers alike.
class SkipLabel final : public QLabel {
public:
    SkipLabel(std::function<void()> onClick, QWidget* parent)
        : QLabel(OnboardingTexts::skipOnboarding.toString(), parent)
        , m_onClick(std::move(onClick)) {
        setTextFormat(Qt::PlainText);
        setFont(onboardingFont(14));
        setTextOpacity(*this, 0.4);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(text());
        makePressable(*this, [this] { skip(); });
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        QLabel::mouseReleaseEvent(event);
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            skip();
    }

private:
    // Skipping ends the stage, and the page holding this label goes with it:
    // the action runs once Qt has finished delivering the click or the key.
    void skip() {
        if (m_onClick)
            QTimer::singleShot(0, this, m_onClick);
    }

private:
    std::function<void()> m_onClick;
};

} // namespace

ScrollPhase scrollPhaseOf(Qt::ScrollPhase phase) {
    switch (phase) {
    case Qt::ScrollBegin:
        return ScrollPhase::began;
    case Qt::ScrollUpdate:
        return ScrollPhase::changed;
    case Qt::ScrollEnd:
        return ScrollPhase::ended;
    case Qt::ScrollMomentum:
    case Qt::NoScrollPhase:
        break;
    }
    return ScrollPhase::none;
}

// The area the cards are laid out in, by hand.
class CardOnboardingView::CardStack final : public QWidget {
public:
    using QWidget::QWidget;
    std::function<void()> onResize;

protected:
    void resizeEvent(QResizeEvent*) override {
        if (onResize)
            onResize();
    }
};

CardOnboardingView::CardOnboardingView(CardOnboardingModel* model, OnboardingStepCardView::Services services,
                                       QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_position(new AnimatedValue(model->selectedIndex(), this)) {
    m_model->setParent(this);
    setAutoFillBackground(false);
    m_band = new TopBand(this);
    connect(m_band, &TopBand::openWindowRequested, this, &CardOnboardingView::openWindowRequested);

    // The main row fills the page, under the band (placed over it by hand):
    // the stack reaches up under the band, so cards fanned out above go under
    // it, and down under the white fade, so cards fanned out below fade out;
    // neither ends at an edge of its own. The cards and the page control are
    // centred between the row's padding, 60 under the band and 100 above the
    // page's foot.
    const int topPadding = cardsTop(*m_band);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 18, 0);
    row->setSpacing(68);
    row->addSpacing(16);
    m_stack = new CardStack(this);
    m_stack->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_stack->setMinimumSize(kCardSize.width() / 2, topPadding + kCardSize.height());
    m_stack->onResize = [this] { placeCards(); };
    row->addWidget(m_stack, 1);
    m_pageControl = new VerticalPageControlView(static_cast<int>(m_model->models().size()), this);
    m_pageControl->setCurrentIndex(m_model->selectedIndex());
    auto* controlColumn = new QVBoxLayout;
    controlColumn->setContentsMargins(0, topPadding, 0, kBottomPadding);
    controlColumn->addWidget(m_pageControl, 0, Qt::AlignVCenter);
    row->addLayout(controlColumn);

    const int total = m_model->totalCards();
    for (std::size_t i = 0; i < m_model->models().size(); ++i) {
        const QPointer<CardOnboardingModel> guarded(m_model);
        auto* card = new OnboardingStepCardView(
            m_model->models()[i], total,
            [guarded](bool isDone) {
                if (!guarded)
                    return;
                if (isDone)
                    guarded->finishOnboarding(true);
                else
                    guarded->showNextCard();
            },
            services, m_stack);
        card->resize(kCardSize);
        connect(card, &OnboardingStepCardView::clicked, this, [this, index = static_cast<int>(i)] {
            if (index != m_model->selectedIndex())
                m_model->select(index);
        });
        m_cards.push_back(card);
    }

    m_fade = new WhiteGradientView(this);
    m_skip = new SkipLabel(
        [guarded = QPointer<CardOnboardingModel>(m_model)] {
            if (guarded)
                guarded->finishOnboarding(false);
        },
        this);

    connect(m_pageControl, &VerticalPageControlView::topArrowTapped, m_model,
            [this] { m_model->showPreviousCard(); });
    connect(m_pageControl, &VerticalPageControlView::bottomArrowTapped, m_model,
            [this] { m_model->showNextCard(); });
    connect(m_pageControl, &VerticalPageControlView::dotClicked, m_model, &CardOnboardingModel::select);
    connect(m_model, &CardOnboardingModel::selectedIndexChanged, this, [this](int index, bool isScroll) {
        m_pageControl->setCurrentIndex(index);
        m_position->animateTo(index, isScroll ? Animation::easeInOut(std::chrono::milliseconds(1000))
                                              : Animation::standardSpring());
        placeCards();
        followFront();
    });
    connect(m_position, &AnimatedValue::valueChanged, this, &CardOnboardingView::placeCards);
    followFront();
    connect(m_model, &CardOnboardingModel::finished, this, [this] {
        clearCards();
        m_pageControl->setTotalPages(0);
        emit stageCompleted();
    });
    placeCards();
}

CardOnboardingView::~CardOnboardingView() {
    setMonitoring(false);
}

void CardOnboardingView::setMonitoring(bool monitoring) {
    if (monitoring == m_monitoring)
        return;
    m_monitoring = monitoring;
    if (monitoring)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

void CardOnboardingView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    setMonitoring(true);
}

void CardOnboardingView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    setMonitoring(false);
}

bool CardOnboardingView::eventFilter(QObject* watched, QEvent* event) {
    // Each scroll event the application receives goes on to its view as
    // usual; it is counted once, where it enters the application (its window).
    if (event->type() == QEvent::Wheel && watched->isWindowType()) {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        const double deltaY =
            wheel->pixelDelta().isNull() ? wheel->angleDelta().y() / 8.0 : wheel->pixelDelta().y();
        m_model->handleScroll(scrollPhaseOf(wheel->phase()), deltaY);
    }
    return QWidget::eventFilter(watched, event);
}

void CardOnboardingView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_fade->setGeometry(0, height() - kFadeHeight, width(), kFadeHeight);
    m_fade->raise();
    const QSize skip = m_skip->sizeHint();
    m_skip->setGeometry(width() - skip.width() - 16, height() - skip.height() - 16, skip.width(),
                        skip.height());
    m_skip->raise();
    m_band->setGeometry(0, 0, width(), m_band->minimumHeight());
    m_band->raise();
}

void CardOnboardingView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
}

void CardOnboardingView::placeCards() {
    if (m_cards.empty())
        return;
    const int count = static_cast<int>(m_cards.size());
    const int selected = m_model->selectedIndex();
    const qreal position = m_position->value();
    const QSize size(std::min(kCardSize.width(), m_stack->width()), kCardSize.height());
    const QPoint centre = m_stack->rect().adjusted(0, cardsTop(*m_band), 0, -kBottomPadding).center();
    for (int i = 0; i < count; ++i) {
        OnboardingStepCardView* card = m_cards[static_cast<std::size_t>(i)];
        const qreal offset = kCardSpacing * (i - position);
        card->resize(size);
        card->move(centre.x() - size.width() / 2, qRound(centre.y() - size.height() / 2.0 + offset));
        layerEffect(*card).setScale(i == selected ? kFrontScale : 1.0);
    }
    // Back to front: the farther from the front card, the further back.
    std::vector<int> order(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        order[static_cast<std::size_t>(i)] = i;
    const auto zIndex = [&](int i) {
        const int d = selected - i;
        return d == 0 ? count : d > 0 ? i : count - i;
    };
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return zIndex(a) < zIndex(b); });
    for (const int i : order)
        m_cards[static_cast<std::size_t>(i)]->raise();
    // A card wholly behind those in front of it, past the stack's edge, or
    // under the band or the fade's opaque foot (a short window) is left out
    // rather than painted unseen: a card shows only where it can be seen, and
    // none shows a text cut at the page's edge.
    QRegion covered(QRect(m_stack->mapFrom(this, QPoint()), QSize(width(), TopBand::kHeight)));
    covered += QRect(m_stack->mapFrom(this, QPoint(0, height() - kFadeFoot)), QSize(width(), kFadeFoot));
    for (auto front = order.rbegin(); front != order.rend(); ++front) {
        OnboardingStepCardView* card = m_cards[static_cast<std::size_t>(*front)];
        const QRect shown = card->geometry() & m_stack->rect();
        card->setVisible(!(QRegion(shown) - covered).isEmpty());
        covered += shown;
    }
}

void CardOnboardingView::followFront() {
    const int selected = m_model->selectedIndex();
    QWidget* focused = QApplication::focusWidget();
    bool focusLeftFront = false;
    for (std::size_t i = 0; i < m_cards.size(); ++i) {
        OnboardingStepCardView* card = m_cards[i];
        const bool inFront = static_cast<int>(i) == selected;
        card->setInFront(inFront);
        focusLeftFront = focusLeftFront || (!inFront && card->isAncestorOf(focused));
    }
    if (focusLeftFront && selected >= 0 && static_cast<std::size_t>(selected) < m_cards.size())
        if (QWidget* control = m_cards[static_cast<std::size_t>(selected)]->firstControl())
            control->setFocus(Qt::OtherFocusReason);
}

void CardOnboardingView::clearCards() {
    for (OnboardingStepCardView* card : m_cards)
        card->deleteLater();
    m_cards.clear();
}

} // namespace kavro
