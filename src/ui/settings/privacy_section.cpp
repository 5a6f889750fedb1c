#include "ui/settings/privacy_section.h"

#include "foundation/maker_contacts.h"
#include "platform/url_opener.h"
#include "ui/design/appearance.h"
#include "ui/design/color.h"
#include "ui/design/style_color.h"
#include "ui/settings/section_layout.h"
#include "ui/settings/settings_text.h"
#include "ui/settings/settings_texts.h"
#include "ui/symbols/symbol_view.h"

#include <QBoxLayout>
#include <QEvent>
#include <QGridLayout>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <span>

namespace kavro {
namespace {

class PrivacyCard final : public QWidget {
public:
    PrivacyCard(bool cloud, const QString& title, const QString& description,
                std::span<const char* const> items, QWidget* parent)
        : QWidget(parent) {
        // 229 high by design; at large text its texts need more, and the card
        // grows rather than cut them.
        setMinimumHeight(PrivacySection::kCardHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(24, 24, 24, 24);
        layout->setSpacing(24);

        auto* heading = new QVBoxLayout;
        heading->setSpacing(8);
        const QColor accent = cloud ? kDangerText.resolve(*this) : palette().color(QPalette::WindowText);
        auto* symbol = new SymbolView(
            cloud ? SFSymbol(SFSymbol::person_fill_xmark) : SFSymbol(SFSymbol::person_fill), this);
        symbol->setColor(accent);
        heading->addWidget(symbol, 0, Qt::AlignLeft);
        auto* titleText = new SettingsText(title, TextStyle::body, this);
        titleText->setColor(accent);
        heading->addWidget(titleText);
        auto* descriptionText = new SettingsText(description, TextStyle::caption, this);
        descriptionText->setColor(Color::primary().opacity(kMinimumTextOpacity).resolve(palette()));
        heading->addWidget(descriptionText);
        layout->addLayout(heading);

        auto* grid = new QGridLayout;
        grid->setVerticalSpacing(8);
        int index = 0;
        for (const char* item : items) {
            auto* text = new SettingsText(QString::fromUtf8(item), TextStyle::body2, this);
            text->setOpacity(0.6);
            // Wraps between words, never inside one: its column is at least its longest word wide.
            text->installEventFilter(this);
            fitLongestWord(*text);
            grid->addWidget(text, index / 2, index % 2);
            ++index;
        }
        grid->setColumnStretch(0, 1);
        grid->setColumnStretch(1, 1);
        layout->addLayout(grid);
        layout->addStretch();
    }

    // The section decides between side by side and stacked from the cards'
    // natural widths; a card never holds the section wider than it is.
    [[nodiscard]] QSize minimumSizeHint() const override { return {0, PrivacySection::kCardHeight}; }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FontChange)
            if (auto* text = qobject_cast<SettingsText*>(watched))
                fitLongestWord(*text);
        return QWidget::eventFilter(watched, event);
    }

protected:
    static void fitLongestWord(SettingsText& text) {
        int widest = 0;
        for (const QString& word : text.text().split(QLatin1Char(' '), Qt::SkipEmptyParts))
            widest = std::max(widest, text.fontMetrics().horizontalAdvance(word));
        text.setMinimumWidth(widest + 1);
    }

    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Color::slateGray.opacity(0.1).resolve(palette()));
        painter.drawRoundedRect(QRectF(rect()), 16, 16);
    }
};

QString link(const QUrl& url, const QString& label) {
    return QStringLiteral("<a href=\"%1\">%2</a>")
        .arg(url.toString(QUrl::FullyEncoded).toHtmlEscaped(), label.toHtmlEscaped());
}

} // namespace

QUrl PrivacySection::privacyPolicyURL() {
    return QUrl(QString::fromLatin1(MakerContacts::kWebsite) + QStringLiteral("/privacy"));
}

QUrl PrivacySection::supportMailURL() {
    return QUrl(QStringLiteral("mailto:") + QString::fromLatin1(MakerContacts::kSupportMailAddress));
}

PrivacySection::PrivacySection(UrlOpener& links, QWidget* parent)
    : QWidget(parent)
    , m_links(links) {
    QVBoxLayout* layout = SettingsLayout::sectionLayout(*this);
    SettingsLayout::addTitle(*layout, SettingsTexts::privacyTitle);

    m_local = new PrivacyCard(false, SettingsTexts::localCardTitle, SettingsTexts::localCardDescription,
                              SettingsTexts::localCardItems, this);
    m_cloud = new PrivacyCard(true, SettingsTexts::cloudCardTitle, SettingsTexts::cloudCardDescription,
                              SettingsTexts::cloudCardItems, this);
    m_cards = new QBoxLayout(QBoxLayout::LeftToRight);
    m_cards->setSpacing(kCardGap);
    m_cards->addWidget(m_local);
    m_cards->addWidget(m_cloud);
    layout->addLayout(m_cards);

    m_paragraph = new QLabel(this);
    m_paragraph->setWordWrap(true);
    m_paragraph->setTextFormat(Qt::RichText);
    m_paragraph->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    m_paragraph->setText(QString(SettingsTexts::privacyParagraphStart).toHtmlEscaped() +
                         link(privacyPolicyURL(), SettingsTexts::privacyPolicyLabel) +
                         QString(SettingsTexts::privacyParagraphMiddle).toHtmlEscaped() +
                         link(supportMailURL(), QString::fromLatin1(MakerContacts::kSupportMailAddress)) +
                         QString(SettingsTexts::privacyParagraphEnd));
    m_paragraph->setContentsMargins(0, 10, 0, 0);
    m_paragraph->setFont(textFont(TextStyle::body2, textSize(*this)));
    QPalette colours = m_paragraph->palette();
    QColor text = colours.color(QPalette::WindowText);
    // Half strength read 4.47:1 on a dark window.
    text.setAlphaF(static_cast<float>(kMinimumTextOpacity));
    colours.setColor(QPalette::WindowText, text);
    m_paragraph->setPalette(colours);
    connect(m_paragraph, &QLabel::linkActivated, this,
            [this](const QString& address) { (void)m_links.open(QUrl(address)); });
    layout->addWidget(m_paragraph);
}

PrivacySection::~PrivacySection() = default;

bool PrivacySection::cardsSideBySide() const {
    return m_cards->direction() == QBoxLayout::LeftToRight;
}

bool PrivacySection::event(QEvent* event) {
    if (event->type() == textSizeChangeEventType() || event->type() == QEvent::ParentChange ||
        event->type() == QEvent::Show)
        m_paragraph->setFont(textFont(TextStyle::body2, textSize(*this)));
    return QWidget::event(event);
}

void PrivacySection::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrangeCards();
}

void PrivacySection::arrangeCards() {
    const int needed = m_local->sizeHint().width() + kCardGap + m_cloud->sizeHint().width();
    const auto direction = width() >= needed ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (m_cards->direction() != direction)
        m_cards->setDirection(direction);
}

} // namespace kavro
