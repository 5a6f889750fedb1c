#include "ui/onboarding/sign_in_view.h"

#include "ui/design/async_button.h"
#include "ui/design/button_style.h"
#include "ui/design/styled_button.h"
#include "ui/onboarding/onboarding_look.h"
#include "ui/onboarding/onboarding_stage.h"
#include "ui/onboarding/onboarding_texts.h"
#include "ui/shell/kavro_asset.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace kavro {

namespace {
constexpr qreal kMarkSide = 14;
} // namespace

SignInView::SignInView(SignInViewModel* model, OnboardingStageModel* stages, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_stages(stages) {
    m_model->setParent(this);
    auto* outer = new QVBoxLayout(this);
    outer->addStretch(1);
    auto* stack = new QVBoxLayout;
    stack->setSpacing(64);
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

    // The sign-in page to open by hand, when no browser opened.
    m_manualNote = new QWidget(this);
    m_manualNote->setFixedWidth(kTaglineMaximumWidth);
    auto* note = new QVBoxLayout(m_manualNote);
    note->setContentsMargins(0, 24, 0, 0);
    note->setSpacing(8);
    QLabel* why = onboardingLabel(OnboardingTexts::browserNotOpened.toString(), onboardingFont(14), Qt::black,
                                  m_manualNote);
    why->setWordWrap(true);
    note->addWidget(why);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    m_manualAddress = new QLineEdit(m_manualNote);
    m_manualAddress->setReadOnly(true);
    m_manualAddress->setFont(onboardingFont(14, QFont::Normal));
    m_manualAddress->setAccessibleName(OnboardingTexts::browserNotOpened.toString());
    row->addWidget(m_manualAddress, 1);
    m_copyAddress = new StyledButton(SecondaryTextButtonStyle(),
                                     ButtonLabel(OnboardingTexts::copyAddress.toString()), m_manualNote);
    connect(m_copyAddress, &QAbstractButton::clicked, this, [this] {
        QGuiApplication::clipboard()->setText(m_model->manualAddress().toString(QUrl::FullyEncoded));
    });
    row->addWidget(m_copyAddress);
    note->addLayout(row);
    m_manualNote->hide();
    outer->addWidget(m_manualNote, 0, Qt::AlignHCenter);
    outer->addStretch(1);
    connect(m_model, &SignInViewModel::signingInChanged, this, &SignInView::refresh);
    connect(m_model, &SignInViewModel::manualAddressChanged, this, &SignInView::showManualAddress);
    refresh();
}

void SignInView::showManualAddress() {
    const QUrl& address = m_model->manualAddress();
    m_manualAddress->setText(address.toString(QUrl::FullyEncoded));
    m_manualAddress->setCursorPosition(0);
    m_manualNote->setVisible(!address.isEmpty());
}

SignInView::~SignInView() = default;

void SignInView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_model->setWindow(window());
}

void SignInView::refresh() {
    const bool enabled = !m_goingToNextStage && !m_model->isSigningIn();
    m_google->setEnabled(enabled);
    m_apple->setEnabled(enabled);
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
