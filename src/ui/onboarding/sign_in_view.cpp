#include "ui/onboarding/sign_in_view.h"

#include "backend/backend_texts.h"
#include "ui/design/async_button.h"
#include "ui/design/button_style.h"
#include "ui/design/field_label.h"
#include "ui/design/loading_indicators.h"
#include "ui/design/styled_button.h"
#include "ui/design/text_style.h"
#include "ui/onboarding/onboarding_button_styles.h"
#include "ui/onboarding/onboarding_look.h"
#include "ui/onboarding/onboarding_stage.h"
#include "ui/onboarding/onboarding_texts.h"
#include "ui/shell/kavro_asset.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <algorithm>

namespace kavro {

namespace {
constexpr qreal kMarkSide = 14;
constexpr qreal kBusyRadius = 5;
constexpr int kNoteTextSize = 14;
constexpr int kNoteTitleSize = 20;
constexpr double kNoteOpacity = 0.6;
constexpr qreal kNoAccountButtonSidePadding = 24;
constexpr int kBrandToButtons = 64;
constexpr int kEndMessageSpacing = 24;
// Where the sign-in buttons' glow still tints a pixel beyond their edge: it
// falls down, so little above them and most below.
constexpr QMargins kButtonGlowRoom(38, 23, 38, 67);
static_assert(kButtonGlowRoom.top() <= kBrandToButtons,
              "the glow above the buttons falls short of the tagline");

// A wrapped label in a layout is not given the height of its lines: it gets
// `width` and the height its text needs there outright (again after each change of text).
// A label without text yet has no height for a width to give (-1): it takes none.
void fitWrapped(QLabel& label, int width) {
    label.setFixedWidth(width);
    label.setFixedHeight(std::max(label.heightForWidth(width), 0));
}
} // namespace

SignInView::SignInView(SignInViewModel* model, OnboardingStageModel* stages, QWidget* parent)
    : OnboardingStep(parent)
    , m_model(model)
    , m_stages(stages) {
    m_model->setParent(this);
    auto* outer = new QVBoxLayout(this);
    outer->addStretch(1);
    auto* stack = new QVBoxLayout;
    stack->setSpacing(kBrandToButtons);
    auto* brand = new QVBoxLayout;
    brand->setSpacing(12);
    brand->addWidget(KavroAsset::Assets::kavro.label(QSize(64, 64), ImageAccessibility::plain(), this), 0,
                     Qt::AlignHCenter);
    m_tagline =
        onboardingLabel(OnboardingTexts::signInTagline.toString(), onboardingFont(64), Qt::black, this);
    m_tagline->setWordWrap(true);
    m_tagline->setAlignment(Qt::AlignCenter);
    // A wrapped label in an aligned layout slot is not given the height of its
    // lines, so it gets its width and that height outright.
    m_tagline->setFixedWidth(kTaglineMaximumWidth);
    m_tagline->setFixedHeight(m_tagline->heightForWidth(kTaglineMaximumWidth));
    brand->addWidget(m_tagline, 0, Qt::AlignHCenter);
    stack->addLayout(brand);

    // The buttons lie on the step itself: a widget's glow is drawn no further
    // than its parent's edge, and a row as tall as the buttons cut it flat.
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(24);
    buttons->addStretch(1);
    const QPointer<SignInView> self(this);
    // The marks are 14 by 14 points, whatever the label's font would make them.
    ButtonStyle marked = SignInButtonStyle();
    marked.symbolSize = kMarkSide;
    m_google = new AsyncButton(
        marked,
        ButtonLabel(OnboardingTexts::signInWithGoogle.toString(), SFSymbol::custom(QStringLiteral("Google"))),
        [self] { return press(self, SignInViewModel::Provider::google); }, this);
    m_apple = new AsyncButton(
        marked, ButtonLabel(OnboardingTexts::signInWithApple.toString(), SFSymbol::apple_logo),
        [self] { return press(self, SignInViewModel::Provider::apple); }, this);
    buttons->addWidget(m_google);
    buttons->addWidget(m_apple);
    buttons->addStretch(1);
    stack->addLayout(buttons);
    outer->addLayout(stack);

    if (m_model->hasAccountService()) {
        outer->addWidget(makeWaitingPanel(), 0, Qt::AlignHCenter);
    } else {
        m_google->hide();
        m_apple->hide();
        stack->addWidget(makeNoAccountNote(), 0, Qt::AlignHCenter);
    }
    m_endMessage = onboardingSecondaryLabel(QString(), onboardingFont(kNoteTextSize), kNoteOpacity, this);
    m_endMessage->setWordWrap(true);
    m_endMessage->setAlignment(Qt::AlignCenter);
    fitWrapped(*m_endMessage, kTaglineMaximumWidth);
    m_endMessage->hide();
    outer->addSpacing(kEndMessageSpacing);
    outer->addWidget(m_endMessage, 0, Qt::AlignHCenter);
    // The lower stretch keeps the glow's room under the buttons, where a short
    // window leaves the step no taller than it must be.
    m_glowRoom = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::MinimumExpanding);
    outer->addItem(m_glowRoom);
    outer->setStretch(outer->count() - 1, 1);

    connect(m_model, &SignInViewModel::signingInChanged, this, &SignInView::refresh);
    connect(m_model, &SignInViewModel::addressChanged, this, &SignInView::refresh);
    connect(m_model, &SignInViewModel::browserFailedChanged, this, &SignInView::refresh);
    connect(m_model, &SignInViewModel::endMessageChanged, this, &SignInView::refresh);
    refresh();
}

QWidget* SignInView::makeWaitingPanel() {
    m_waiting = new QWidget(this);
    m_waiting->setFixedWidth(kTaglineMaximumWidth);
    auto* panel = new QVBoxLayout(m_waiting);
    panel->setContentsMargins(0, 32, 0, 0);
    panel->setSpacing(8);

    auto* waitingRow = new QHBoxLayout;
    waitingRow->setSpacing(10);
    waitingRow->addStretch(1);
    waitingRow->addWidget(new BubbleLoading(kBusyRadius, m_waiting));
    m_waitingText = onboardingLabel(OnboardingTexts::waitingForBrowser.toString(),
                                    onboardingFont(kNoteTextSize), Qt::black, m_waiting);
    waitingRow->addWidget(m_waitingText);
    waitingRow->addStretch(1);
    panel->addLayout(waitingRow);

    m_addressNote =
        onboardingSecondaryLabel(OnboardingTexts::openByHand.toString(),
                                 onboardingFont(kNoteTextSize, QFont::Normal), kNoteOpacity, m_waiting);
    m_addressNote->setWordWrap(true);
    m_addressNote->setContentsMargins(0, 8, 0, 0);
    fitWrapped(*m_addressNote, kTaglineMaximumWidth);
    panel->addWidget(m_addressNote);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    m_address = new QLineEdit(m_waiting);
    m_address->setReadOnly(true);
    m_address->setFont(onboardingFont(kNoteTextSize, QFont::Normal));
    labelField(*m_addressNote, *m_address);
    row->addWidget(m_address, 1);
    m_copyAddress = new StyledButton(SecondaryTextButtonStyle(),
                                     ButtonLabel(OnboardingTexts::copyAddress.toString()), m_waiting);
    connect(m_copyAddress, &QAbstractButton::clicked, this, [this] {
        QGuiApplication::clipboard()->setText(m_model->address().toString(QUrl::FullyEncoded));
    });
    row->addWidget(m_copyAddress);
    panel->addLayout(row);
    m_cancel = new StyledButton(SecondaryTextButtonStyle(),
                                ButtonLabel(OnboardingTexts::cancelSignIn.toString()), m_waiting);
    connect(m_cancel, &QAbstractButton::clicked, m_model, &SignInViewModel::cancel);
    panel->addWidget(m_cancel, 0, Qt::AlignHCenter);
    return m_waiting;
}

QWidget* SignInView::makeNoAccountNote() {
    m_noAccount = new QWidget(this);
    m_noAccount->setFixedWidth(kTaglineMaximumWidth);
    auto* note = new QVBoxLayout(m_noAccount);
    note->setContentsMargins(0, 0, 0, 0);
    note->setSpacing(12);
    QLabel* title = onboardingLabel(QString(BackendTexts::noAccountService) + QLatin1Char('.'),
                                    onboardingFont(kNoteTitleSize), Qt::black, m_noAccount);
    title->setWordWrap(true);
    title->setAlignment(Qt::AlignCenter);
    fitWrapped(*title, kTaglineMaximumWidth);
    note->addWidget(title);
    QLabel* detail =
        onboardingSecondaryLabel(OnboardingTexts::noAccountDetail.toString(),
                                 onboardingFont(kNoteTextSize, QFont::Normal), kNoteOpacity, m_noAccount);
    detail->setWordWrap(true);
    detail->setAlignment(Qt::AlignCenter);
    fitWrapped(*detail, kTaglineMaximumWidth);
    note->addWidget(detail);
    // The continue style fits a short label into its minimum width; this longer
    // one needs room at its sides so it does not run into the outline.
    ButtonStyle continueStyle = CarbonContinueButtonStyle(textSize(*this));
    continueStyle.padding.setLeft(kNoAccountButtonSidePadding);
    continueStyle.padding.setRight(kNoAccountButtonSidePadding);
    m_continue = new StyledButton(
        continueStyle, ButtonLabel(OnboardingTexts::continueWithoutAccount.toString()), m_noAccount);
    m_continue->setMinimumWidth(200);
    connect(m_continue, &QAbstractButton::clicked, this, &SignInView::continueWithoutAccount);
    note->addSpacing(12);
    note->addWidget(m_continue, 0, Qt::AlignHCenter);
    return m_noAccount;
}

void SignInView::continueWithoutAccount() {
    if (m_goingToNextStage)
        return;
    m_goingToNextStage = true;
    refresh();
    if (m_stages)
        m_stages->advance();
}

SignInView::~SignInView() = default;

void SignInView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_model->setWindow(window());
}

void SignInView::refresh() {
    const bool signingIn = m_model->isSigningIn();
    const bool enabled = !m_goingToNextStage && !signingIn;
    m_google->setEnabled(enabled);
    m_apple->setEnabled(enabled);
    if (m_continue != nullptr)
        m_continue->setEnabled(!m_goingToNextStage);
    bool waiting = false;
    if (m_waiting != nullptr) {
        const QUrl& address = m_model->address();
        m_addressNote->setText(m_model->browserFailed() ? OnboardingTexts::browserNotOpened.toString()
                                                        : OnboardingTexts::openByHand.toString());
        fitWrapped(*m_addressNote, kTaglineMaximumWidth);
        labelField(*m_addressNote, *m_address);
        if (m_address->text() != address.toString(QUrl::FullyEncoded)) {
            m_address->setText(address.toString(QUrl::FullyEncoded));
            m_address->setCursorPosition(0);
        }
        waiting = signingIn && !address.isEmpty();
        m_waiting->setVisible(waiting);
    }
    m_endMessage->setText(m_model->endMessage());
    fitWrapped(*m_endMessage, kTaglineMaximumWidth);
    m_endMessage->setVisible(!signingIn && !m_model->endMessage().isEmpty());
    // The glow falls on the waiting panel when it shows; else on the room kept
    // for it, beyond the end message's spacing and the step's margin.
    const int glowRoom = m_continue == nullptr && !waiting
                             ? std::max(0, kButtonGlowRoom.bottom() - kEndMessageSpacing -
                                               layout()->contentsMargins().bottom())
                             : 0;
    if (m_glowRoom->sizeHint().height() != glowRoom) {
        m_glowRoom->changeSize(0, glowRoom, QSizePolicy::Minimum, QSizePolicy::MinimumExpanding);
        layout()->invalidate();
    }
    if (m_continue != nullptr)
        setNextControl(m_continue);
    else
        // The buttons share a row: bringing the first into view brings both.
        setNextControl(waiting ? m_waiting : m_google);
}

QCoro::Task<void> SignInView::press(QPointer<SignInView> view, SignInViewModel::Provider provider) {
    if (!view)
        co_return;
    const bool signedIn =
        co_await SignInViewModel::signIn(QPointer<SignInViewModel>(view->m_model), provider);
    if (!view)
        co_return;
    view->m_goingToNextStage = signedIn;
    view->refresh();
    if (signedIn && view->m_stages)
        view->m_stages->advance();
}

} // namespace kavro
