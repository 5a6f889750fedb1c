#include "ui/onboarding/top_band.h"

#include "ui/feedback/bug_reporter_view.h"
#include "ui/onboarding/onboarding_look.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace kavro {

TopBand::TopBand(QWidget* parent)
    : QWidget(parent) {
    setFixedHeight(kHeight + 1);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 0, 16, 1);
    layout->addStretch(1);
    m_title = onboardingSecondaryLabel({}, onboardingFont(14), 0.4, this);
    layout->addWidget(m_title, 0, Qt::AlignCenter);
    layout->addStretch(1);
    m_bugReport = new BugReportButton(this);
    layout->addWidget(m_bugReport, 0, Qt::AlignVCenter);
    connect(m_bugReport, &BugReportButton::openWindowRequested, this, &TopBand::openWindowRequested);
}

TopBand::~TopBand() = default;

void TopBand::setTitle(const QString& title) {
    m_title->setText(title);
}

void TopBand::setToolbarVisible(bool visible) {
    m_toolbarVisible = visible;
    m_title->setVisible(visible);
    m_bugReport->setVisible(visible);
}

void TopBand::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(QRect(0, 0, width(), kHeight), palette().color(QPalette::Window));
    painter.fillRect(QRect(0, kHeight, width(), 1), withOpacity(Qt::black, 0.25));
}

} // namespace kavro
