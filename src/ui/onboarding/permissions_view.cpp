#include "ui/onboarding/permissions_view.h"

#include "ui/design/color.h"
#include "ui/design/layer_effect.h"
#include "ui/design/styled_button.h"
#include "ui/design/text_style.h"
#include "ui/onboarding/onboarding_button_styles.h"
#include "ui/onboarding/onboarding_look.h"
#include "ui/onboarding/onboarding_texts.h"
#include "ui/onboarding/permission_row.h"
#include "ui/onboarding/permissions_step_model.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace kavro {

namespace {

constexpr int kCardContentWidth = 569;
constexpr int kVideoHeight = 346;
constexpr qreal kCardRadius = 16.0;
constexpr int kCardLeadingPadding = 15;
// Where the card's shadows still tint a pixel beyond its edge: they fall
// down, so none above it. A widget's graphics effect draws no further than
// its parent's edge, so the step keeps this room clear around the card.
constexpr QMargins kCardShadowRoom(22, 0, 22, 48);

// The card's six stacked shadows of a dark teal at 6 %.
ShadowLayers cardShadows() {
    const Color teal = Color(0.18, 0.47, 0.54).opacity(0.06);
    ShadowLayers layers;
    for (const auto& [radius, y] :
         {std::pair{0.0, 0.0}, {0.5, 1.0}, {1.5, 3.0}, {3.0, 6.0}, {6.0, 12.0}, {12.0, 24.0}})
        layers.push_back({teal, radius, {0.0, y}});
    return layers;
}

// A white panel; the layer effect clips it and casts the shadows.
class WhitePanel final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
    }
};

} // namespace

PermissionInstructions instructionsFor(std::optional<Permission> permission) {
    if (permission == Permission::accessibility)
        return {OnboardingTexts::accessibilityVideo.toString(),
                OnboardingTexts::accessibilityCardTitle.toString(),
                OnboardingTexts::accessibilityCardMessage.toString()};
    if (permission == Permission::screen)
        return {OnboardingTexts::screenVideo.toString(), OnboardingTexts::screenCardTitle.toString(),
                OnboardingTexts::screenCardMessage.toString()};
    return {OnboardingTexts::microphoneVideo.toString(), OnboardingTexts::microphoneCardTitle.toString(),
            OnboardingTexts::microphoneCardMessage.toString()};
}

QString permissionRowText(Permission permission) {
    QUtf8StringView name = OnboardingTexts::microphoneName;
    if (permission == Permission::accessibility)
        name = OnboardingTexts::accessibilityName;
    else if (permission == Permission::screen)
        name = OnboardingTexts::screenName;
    return OnboardingTexts::allowPrefix.toString() + name.toString();
}

QString permissionRowNote(PermissionObstacle obstacle, bool canContinue) {
    switch (obstacle) {
    case PermissionObstacle::noSoundServer:
        return (canContinue ? OnboardingTexts::noSoundServerNote
                            : OnboardingTexts::noSoundServerWhileOthersWaitNote)
            .toString();
    case PermissionObstacle::noMicrophone:
        return (canContinue ? OnboardingTexts::noMicrophoneNote
                            : OnboardingTexts::noMicrophoneWhileOthersWaitNote)
            .toString();
    case PermissionObstacle::none:
        break;
    }
    return {};
}

QString restartBrowsersNote(const QStringList& browsers) {
    if (browsers.isEmpty())
        return {};
    const QUtf8StringView sentence =
        browsers.size() == 1 ? OnboardingTexts::restartBrowserNote : OnboardingTexts::restartBrowsersNote;
    return sentence.toString().arg(QLocale(QLocale::English).createSeparatedList(browsers));
}

PermissionsView::PermissionsView(PermissionsStepModel* model, Texts texts, VideoLibrary videos,
                                 QWidget* parent)
    : OnboardingStep(parent)
    , m_model(model)
    , m_videos(std::move(videos)) {
    m_model->setParent(this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);

    // The instruction card, a child of the step itself: its shadows fall on
    // the room kept around it and, at its trailing side, on the column's
    // padding. The room above matches the room below, so the card stays
    // centred on the column.
    auto* cardBox = new QVBoxLayout;
    cardBox->setContentsMargins(std::max(kCardLeadingPadding, kCardShadowRoom.left()),
                                kCardShadowRoom.bottom(), 0, kCardShadowRoom.bottom());
    auto* card = new WhitePanel(this);
    m_card = card;
    LayerEffect& cardLayer = layerEffect(*card);
    cardLayer.setClipRadius(kCardRadius);
    cardLayer.setShadows(cardShadows());
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(12, 12, 12, 12);
    cardLayout->setSpacing(12);
    m_videoFrame = new QWidget(card);
    m_videoFrame->setFixedSize(kCardContentWidth, kVideoHeight);
    layerEffect(*m_videoFrame).setClipRadius(kCardRadius);
    auto* videoLayout = new QVBoxLayout(m_videoFrame);
    videoLayout->setContentsMargins(0, 0, 0, 0);
    cardLayout->addWidget(m_videoFrame);
    auto* captionBox = new QWidget(card);
    captionBox->setFixedWidth(kCardContentWidth);
    auto* captionLayout = new QVBoxLayout(captionBox);
    captionLayout->setContentsMargins(0, 0, 0, 0);
    m_cardTitle = onboardingLabel({}, onboardingFont(24, QFont::Normal), Qt::black, captionBox);
    m_cardMessage = onboardingSecondaryLabel({}, onboardingFont(16, QFont::Medium), 0.3, captionBox);
    m_cardMessage->setWordWrap(true);
    captionLayout->addWidget(m_cardTitle);
    captionLayout->addWidget(m_cardMessage);
    cardLayout->addWidget(captionBox);
    cardBox->addWidget(card, 0, Qt::AlignVCenter);
    row->addStretch(1);
    row->addLayout(cardBox);

    // The column.
    auto* column = new QWidget(this);
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(32, 12, 32, 48);
    columnLayout->setSpacing(32);
    auto* heading = new QVBoxLayout;
    heading->setSpacing(6);
    heading->addWidget(onboardingSecondaryLabel(texts.tagline, onboardingFont(24), 0.3, column));
    auto* header = onboardingLabel(texts.header, onboardingFont(40), Qt::black, column);
    header->setWordWrap(true);
    heading->addWidget(header);
    columnLayout->addLayout(heading);
    auto* rows = new QVBoxLayout;
    rows->setSpacing(8);
    const QPointer<PermissionsStepModel> guarded(m_model);
    for (const Permission permission : m_model->permissions()) {
        auto* permissionRow = new PermissionButton(
            {.collapsed = true,
             .completed = false,
             .text = permissionRowText(permission),
             .actionText = OnboardingTexts::grantAccess.toString()},
            [guarded, permission] { return PermissionsStepModel::grant(guarded, permission); }, column);
        permissionRow->setObjectName(QString::number(rawValue(permission)));
        m_rows.emplace(permission, permissionRow);
        rows->addWidget(permissionRow, 0, Qt::AlignHCenter);
    }
    columnLayout->addLayout(rows);
    m_continue = new StyledButton(OnboardingContinueButtonStyle(textSize(*this)),
                                  ButtonLabel(OnboardingTexts::continueButton.toString()), column);
    m_notNow = new StyledButton(PlainButtonStyle(), ButtonLabel(OnboardingTexts::notNow.toString()), column);
    m_notNow->setFont(onboardingFont(14));
    m_notNow->setLabelColor(Color::shadowBlack);
    connect(m_continue, &QAbstractButton::clicked, m_model, &PermissionsStepModel::leave);
    connect(m_notNow, &QAbstractButton::clicked, m_model, &PermissionsStepModel::leave);
    columnLayout->addWidget(m_continue, 0, Qt::AlignLeft);
    columnLayout->addWidget(m_notNow, 0, Qt::AlignLeft);
    row->addWidget(column, 0, Qt::AlignVCenter);
    row->addStretch(1);

    connect(m_model, &PermissionsStepModel::changed, this, &PermissionsView::refresh);
    refresh();
}

PermissionsView::~PermissionsView() = default;

PermissionButton* PermissionsView::row(Permission permission) const {
    const auto found = m_rows.find(permission);
    return found == m_rows.end() ? nullptr : found->second;
}

void PermissionsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_model->start();
}

void PermissionsView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    m_model->stop();
}

void PermissionsView::refresh() {
    const std::optional<Permission> current = m_model->currentPermission();
    for (const auto& [permission, permissionRow] : m_rows) {
        permissionRow->setState(current != permission, m_model->isAllowed(permission));
        QString note = permissionRowNote(m_model->obstacle(permission), m_model->isComplete());
        if (note.isEmpty() && permission == Permission::accessibility)
            note = restartBrowsersNote(m_model->browsersToRestart());
        permissionRow->setNote(note);
    }
    showCard(instructionsFor(current));
    m_continue->setVisible(m_model->isComplete());
    m_notNow->setVisible(m_model->offersNotNow());
    m_continue->setEnabled(!m_model->goingToNextStage());
    m_notNow->setEnabled(!m_model->goingToNextStage());

    QWidget* next = nullptr;
    if (m_model->isComplete())
        next = m_continue;
    else if (PermissionButton* asked = current ? row(*current) : nullptr;
             asked != nullptr && asked->offersAction())
        next = asked->actionButton();
    setNextControl(next);
}

void PermissionsView::showCard(const PermissionInstructions& instructions) {
    m_cardTitle->setText(instructions.title);
    m_cardMessage->setText(instructions.message);
    if (m_video != nullptr && m_cardVideoName == instructions.video)
        return;
    m_cardVideoName = instructions.video;
    m_video = std::make_unique<VideoPlayerView>(
        instructions.video, [] {}, m_videos, m_videoFrame);
    m_videoFrame->layout()->addWidget(m_video.get());
}

} // namespace kavro
