#include "ui/onboarding/onboarding_card_view.h"

#include "foundation/app_notifications.h"
#include "ui/design/appearance.h"
#include "ui/design/checkboxes.h"
#include "ui/design/layer_effect.h"
#include "ui/design/shapes.h"
#include "ui/design/styled_button.h"
#include "ui/design/theme_scope.h"
#include "ui/onboarding/onboarding_look.h"
#include "ui/onboarding/onboarding_texts.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace kavro {

namespace {

constexpr qreal kCardRadius = 24.0;
constexpr QSize kVideoSize{400, 250}; // 1.6 : 1
constexpr int kTextColumnWidthBesideVideo = 250;

// The capsule under a card's texts: dried text on dried at 10 %.
ButtonStyle cardButtonStyle() {
    ButtonStyle style;
    style.font = ButtonFont{true, 10, QFont::Medium};
    style.foreground = StyleColor::role(ThemeRole::dried);
    style.padding = {20, 12, 20, 12};
    style.background = StyleColor::role(ThemeRole::dried, 0.1);
    style.cornerRadius = 100.0;
    style.symbolSize = 16.0;
    style.labelSpacing = 4.0;
    style.pressedLabelOpacity = 0.7;
    return style;
}

// The theme's dark colour at `opacity`, raised where the card's light ground
// would leave it too faint to read (the footer's 40 %, the subtitle's 60 %),
// with room to spare for a card in the stack that shows over the next one's
// ground.
QColor dried(const ThemeFile& theme, qreal opacity = 1.0) {
    return legibleInk(withOpacity(theme.dried().resolve(QPalette()), opacity),
                      theme.milk().resolve(QPalette()), kTextContrast + 0.5);
}

} // namespace

OnboardingStepCardView::OnboardingStepCardView(std::shared_ptr<OnboardingStepCardModel> model, int totalCards,
                                               std::function<void(bool)> cardCompletionHandler,
                                               Services services, QWidget* parent)
    : QWidget(parent)
    , m_model(std::move(model))
    , m_completion(std::move(cardCompletionHandler))
    , m_services(std::move(services)) {
    Q_ASSERT(m_services.actions != nullptr);
    const OnboardingStepCardModel::Content& content = m_model->content();
    const ThemeFile& theme = m_model->themeFile();
    setThemeFile(*this, theme);
    layerEffect(*this).setShadows({{StyleColor::role(ThemeRole::juice, 0.1), 7.5, {0.0, 0.0}}});

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    auto* top = new QHBoxLayout;
    top->setSpacing(20);
    const bool hasVideo = content.video.has_value();
    if (hasVideo) {
        auto* video = new VideoPlayerView(
            *content.video, [] {}, m_services.videos, this);
        video->setFixedSize(kVideoSize);
        LayerEffect& clip = layerEffect(*video);
        clip.setClipRadius(16.0);
        clip.setShadows({{Color::black().opacity(0.33), 5.0, {0.0, 0.0}}});
        top->addWidget(video, 0, Qt::AlignVCenter);
    }
    auto* texts = new QVBoxLayout;
    texts->setSpacing(6);
    texts->addStretch(1);
    const Qt::Alignment alignment = hasVideo ? Qt::AlignLeft : Qt::AlignHCenter;
    m_title = onboardingLabel(content.title, onboardingTitleFont(32), dried(theme), this);
    m_title->setAlignment(alignment);
    // A long title ("Connected Documents") at a large text size takes two lines rather than lose its end.
    m_title->setWordWrap(true);
    auto* subtitle = onboardingLabel(content.subtitle, onboardingFont(16), dried(theme, 0.6), this);
    subtitle->setWordWrap(true);
    subtitle->setAlignment(alignment);
    texts->addWidget(m_title);
    texts->addWidget(subtitle);
    texts->addStretch(1);
    if (content.buttonText) {
        m_button = new StyledButton(
            cardButtonStyle(),
            ButtonLabel(*content.buttonText, content.showButtonIcon
                                                 ? std::optional<SFSymbol>(SFSymbol::arrow_up_right)
                                                 : std::nullopt),
            this);
        texts->addSpacing(10);
        texts->addWidget(m_button, 0, alignment);
        texts->addSpacing(10);
        connect(m_button, &QAbstractButton::clicked, this, &OnboardingStepCardView::performAction);
    }
    auto* textColumn = new QWidget(this);
    textColumn->setLayout(texts);
    if (hasVideo)
        textColumn->setMaximumWidth(kTextColumnWidthBesideVideo);
    top->addWidget(textColumn, 1);
    layout->addLayout(top, 1);

    // The footer: the label, the counter centred over the row, the checkbox.
    auto* footer = new QGridLayout;
    footer->addWidget(onboardingLabel(OnboardingTexts::onboardingLabel.toString(), onboardingFont(10),
                                      dried(theme, 0.4), this),
                      0, 0, Qt::AlignLeft | Qt::AlignVCenter);
    m_counter = onboardingLabel(QString::number(content.index + 1) + OnboardingTexts::counterOf.toString() +
                                    QString::number(totalCards),
                                onboardingFont(10), dried(theme), this);
    footer->addWidget(m_counter, 0, 1, Qt::AlignCenter);
    if (!content.shouldHideCheckbox) {
        m_checkbox = new SimpleCheckbox(theme, {}, this);
        m_checkbox->setAccessibleName(OnboardingTexts::stepDoneName.toString());
        m_checkbox->setSelected(m_model->isComplete());
        // The checkbox has toggled itself; the card follows it and moves on.
        connect(m_checkbox, &SimpleCheckbox::selectedChanged, m_model.get(),
                &OnboardingStepCardModel::setComplete);
        m_checkbox->setAction([this] { completeCard(false, true); });
        connect(m_model.get(), &OnboardingStepCardModel::completeChanged, m_checkbox,
                &SimpleCheckbox::setSelected);
        footer->addWidget(m_checkbox, 0, 2, Qt::AlignRight | Qt::AlignVCenter);
    }
    footer->setColumnStretch(0, 1);
    footer->setColumnStretch(2, 1);
    layout->addLayout(footer);

    if (m_services.notifications != nullptr) {
        const auto tickIf = [this](OnboardingCardActions action) {
            return [this, action](const QVariant&) {
                if (m_model->content().actionType == action)
                    m_model->setComplete(true);
            };
        };
        m_services.notifications->observe(QString::fromLatin1(AppNotificationName::summaryCreated), this,
                                          tickIf(OnboardingCardActions::createSummary));
        m_services.notifications->observe(QString::fromLatin1(AppNotificationName::privateTutorInit), this,
                                          tickIf(OnboardingCardActions::privateTutor));
    }
}

OnboardingStepCardView::~OnboardingStepCardView() = default;

void OnboardingStepCardView::setInFront(bool inFront) {
    for (QWidget* control : {static_cast<QWidget*>(m_button), static_cast<QWidget*>(m_checkbox)})
        if (control != nullptr)
            control->setFocusPolicy(inFront ? Qt::TabFocus : Qt::NoFocus);
}

QWidget* OnboardingStepCardView::firstControl() const {
    if (m_button != nullptr)
        return m_button;
    return m_checkbox;
}

void OnboardingStepCardView::performAction() {
    m_services.actions->perform(*m_model, [this](bool isDone) { completeCard(isDone, false); });
}

void OnboardingStepCardView::completeCard(bool isDone, bool fromCheckbox) {
    if (!fromCheckbox)
        m_model->setComplete(true);
    const std::chrono::milliseconds delay = fromCheckbox ? kCheckboxDelay : kButtonDelay;
    QTimer::singleShot(delay, this, [this, isDone] {
        if (m_completion)
            m_completion(isDone);
    });
}

void OnboardingStepCardView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(continuousRoundedRect(QRectF(rect()), kCardRadius),
                     m_model->themeFile().milk().resolve(palette()));
}

void OnboardingStepCardView::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

} // namespace kavro
