#include "ui/dashboard/today_model_notice.h"

#include "ui/dashboard/dashboard_texts.h"
#include "ui/design/appearance.h"
#include "ui/design/button_style.h"
#include "ui/design/color.h"
#include "ui/design/styled_button.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace kavro {
namespace {

constexpr int kPadding = 20;
constexpr qreal kCornerRadius = 16;

QLabel* makeText(QWidget* parent, double opacity) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter);
    setTextOpacity(*label, opacity);
    return label;
}

} // namespace

TodayModelNotice::TodayModelNotice(QWidget* parent)
    : QWidget(parent)
    , m_title(makeText(this, 1.0))
    , m_sentence(makeText(this, kMinimumTextOpacity))
    , m_open(new StyledButton(SettingsPermissionsButtonStyle(false),
                              ButtonLabel(QString(DashboardTexts::openModelSettings)), this)) {
    m_title->setText(DashboardTexts::modelNoticeTitle);
    m_open->setCursor(Qt::PointingHandCursor);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    column->setSpacing(8);
    column->addWidget(m_title);
    column->addWidget(m_sentence);
    column->addSpacing(4);
    column->addWidget(m_open, 0, Qt::AlignHCenter);
    connect(m_open, &QAbstractButton::clicked, this, &TodayModelNotice::openSettingsRequested);
    setTextSize(TextSize::medium);
}

TodayModelNotice::~TodayModelNotice() = default;

void TodayModelNotice::setSentence(const QString& sentence) {
    // The notice itself has no name: its title and sentence are read as
    // they show, and a name holding them too had them read twice.
    m_sentence->setText(sentence);
    updateGeometry();
}

QString TodayModelNotice::sentence() const {
    return m_sentence->text();
}

void TodayModelNotice::setTextSize(TextSize size) {
    QFont title = textFont(TextStyle::body, size);
    title.setWeight(QFont::Medium);
    m_title->setFont(title);
    QFont sentence = textFont(TextStyle::body2, size);
    sentence.setWeight(QFont::Medium);
    m_sentence->setFont(sentence);
    ButtonStyle button = SettingsPermissionsButtonStyle(false);
    button.font =
        ButtonFont{.textFace = true, .pixelSize = pointSize(size, TextStyle::body2), .weight = QFont::Medium};
    m_open->setButtonStyle(button);
    updateGeometry();
}

int TodayModelNotice::heightForWidth(int width) const {
    return layout()->totalHeightForWidth(width);
}

void TodayModelNotice::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Color::slateGray.opacity(0.1).resolve(palette()));
    painter.drawRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
}

} // namespace kavro
