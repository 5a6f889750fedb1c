#include "ui/onboarding/vertical_page_control.h"

#include "ui/design/appearance.h"
#include "ui/design/color.h"
#include "ui/design/styled_button.h"
#include "ui/onboarding/onboarding_texts.h"

#include <QAbstractButton>
#include <QPainter>
#include <QShortcut>
#include <QVBoxLayout>

namespace kavro {

namespace {

constexpr int kDotFrame = 8;
constexpr qreal kSmallDot = 5.0;

ButtonStyle arrowStyle() {
    ButtonStyle style = PlainButtonStyle();
    style.foreground = Color::black();
    style.sizing = ButtonSizing::fixed;
    style.fixedSize = {16, 16};
    style.symbolSize = 16.0;
    style.padding = {};
    return style;
}

} // namespace

// One page's dot; its whole frame takes clicks.
class VerticalPageControlView::Dot final : public QAbstractButton {
public:
    Dot(int page, QWidget* parent)
        : QAbstractButton(parent)
        , m_page(page) {
        setFixedSize(kDotFrame, kDotFrame);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(QString::number(page + 1));
    }
    void setCurrent(bool current) {
        m_current = current;
        update();
    }
    [[nodiscard]] bool isCurrent() const { return m_current; }
    [[nodiscard]] int page() const { return m_page; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const qreal side = m_current ? qreal(kDotFrame) : kSmallDot;
        // The other pages' dots are buttons too: slate grey as designed, in
        // the nearest shade that stands out from the ground as a control must.
        const QColor other = shadedInk(Color::slateGray.resolve(palette()), palette().color(QPalette::Window),
                                       kLargeTextContrast);
        painter.setBrush(m_current ? QColor(Qt::black) : other);
        painter.drawEllipse(QRectF(QPointF(width() - side, height() - side) / 2.0, QSizeF(side, side)));
    }

private:
    int m_page;
    bool m_current = false;
};

VerticalPageControlView::VerticalPageControlView(int totalPages, QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(24);
    layout->setAlignment(Qt::AlignCenter);
    m_up = new StyledButton(arrowStyle(), ButtonLabel(SFSymbol::chevron_up), this);
    m_down = new StyledButton(arrowStyle(), ButtonLabel(SFSymbol::chevron_down), this);
    m_up->setAccessibleName(OnboardingTexts::previousCardName.toString());
    m_down->setAccessibleName(OnboardingTexts::nextCardName.toString());
    layout->addWidget(m_up, 0, Qt::AlignHCenter);
    layout->addWidget(m_down, 0, Qt::AlignHCenter);
    connect(m_up, &QAbstractButton::clicked, this, &VerticalPageControlView::topArrowTapped);
    connect(m_down, &QAbstractButton::clicked, this, &VerticalPageControlView::bottomArrowTapped);
    // The arrow keys without modifiers, anywhere in the window.
    auto* up = new QShortcut(QKeySequence(Qt::Key_Up), this);
    auto* down = new QShortcut(QKeySequence(Qt::Key_Down), this);
    connect(up, &QShortcut::activated, this, &VerticalPageControlView::topArrowTapped);
    connect(down, &QShortcut::activated, this, &VerticalPageControlView::bottomArrowTapped);
    setTotalPages(totalPages);
}

VerticalPageControlView::~VerticalPageControlView() = default;

void VerticalPageControlView::setTotalPages(int totalPages) {
    totalPages = std::max(totalPages, 0);
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    while (m_dots.size() > static_cast<std::size_t>(totalPages))
        m_dots.pop_back();
    while (m_dots.size() < static_cast<std::size_t>(totalPages)) {
        auto* dot = m_dots.emplace_back(std::make_unique<Dot>(static_cast<int>(m_dots.size()), this)).get();
        connect(dot, &QAbstractButton::clicked, this, [this, page = dot->page()] {
            setCurrentIndex(page);
            emit dotClicked(page);
        });
        layout->insertWidget(static_cast<int>(m_dots.size()), dot, 0, Qt::AlignHCenter);
    }
    setCurrentIndex(m_currentIndex);
}

void VerticalPageControlView::setCurrentIndex(int index) {
    m_currentIndex = index;
    for (const std::unique_ptr<Dot>& dot : m_dots)
        dot->setCurrent(dot->page() == index);
}

QWidget* VerticalPageControlView::dot(int page) const {
    return page >= 0 && static_cast<std::size_t>(page) < m_dots.size() ? m_dots[page].get() : nullptr;
}

} // namespace kavro
