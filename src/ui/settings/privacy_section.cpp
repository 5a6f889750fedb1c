#include "ui/settings/privacy_section.h"

#include "foundation/maker_contacts.h"
#include "foundation/settings_keys.h"
#include "foundation/user_defaults.h"
#include "llm/standard_language_model_factory.h"
#include "platform/url_opener.h"
#include "ui/design/appearance.h"
#include "ui/design/color.h"
#include "ui/design/style_color.h"
#include "ui/design/wrapped_label.h"
#include "ui/settings/section_layout.h"
#include "ui/settings/settings_text.h"
#include "ui/settings/settings_texts.h"
#include "ui/symbols/symbol_view.h"

#include <QBoxLayout>
#include <QEvent>
#include <QGridLayout>
#include <QPainter>

#include <algorithm>
#include <memory>
#include <span>
#include <vector>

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

// The two cards side by side when both fit at their natural widths with the
// gap between them (sharing what is left over equally, both as high as the
// taller), else one above the other, each as wide as the section. Its height
// for a width is that of the arrangement the width gets, so whatever holds
// the section makes room for stacked cards before they stack.
class PrivacyCardsLayout final : public QLayout {
public:
    PrivacyCardsLayout() {
        setContentsMargins(0, 0, 0, 0);
        setSpacing(PrivacySection::kCardGap);
    }

    // True when the last arrangement placed the cards side by side.
    [[nodiscard]] bool sideBySide() const { return m_sideBySide; }

    void addItem(QLayoutItem* item) override { m_items.emplace_back(item); }
    [[nodiscard]] int count() const override { return static_cast<int>(m_items.size()); }
    [[nodiscard]] QLayoutItem* itemAt(int index) const override {
        return index >= 0 && index < count() ? m_items[static_cast<std::size_t>(index)].get() : nullptr;
    }
    QLayoutItem* takeAt(int index) override {
        if (index < 0 || index >= count())
            return nullptr;
        QLayoutItem* item = m_items[static_cast<std::size_t>(index)].release();
        m_items.erase(m_items.begin() + index);
        return item;
    }

    [[nodiscard]] Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override {
        const std::vector<QRect> places = arrange(QRect(0, 0, width, 0));
        int bottom = 0;
        for (const QRect& place : places)
            bottom = std::max(bottom, place.bottom() + 1);
        return bottom;
    }

    [[nodiscard]] QSize sizeHint() const override {
        QSize size(std::max(0, count() - 1) * spacing(), 0);
        for (const auto& item : m_items) {
            size.rwidth() += item->sizeHint().width();
            size.rheight() = std::max(size.height(), item->sizeHint().height());
        }
        return size;
    }
    [[nodiscard]] QSize minimumSize() const override {
        QSize size;
        for (const auto& item : m_items)
            size = size.expandedTo(item->minimumSize());
        return size;
    }

    void setGeometry(const QRect& rect) override {
        QLayout::setGeometry(rect);
        m_sideBySide = fitsSideBySide(rect.width());
        // Given less than its height for the width, it cuts the cards at its
        // bottom rather than draw them over what follows.
        const std::vector<QRect> places = arrange(rect);
        for (std::size_t i = 0; i < m_items.size(); ++i) {
            QRect place = places[i];
            place.setBottom(std::max(place.top() - 1, std::min(place.bottom(), rect.bottom())));
            m_items[i]->setGeometry(place);
        }
    }

private:
    [[nodiscard]] bool fitsSideBySide(int width) const { return width >= sizeHint().width(); }

    [[nodiscard]] int heightOf(const QLayoutItem& item, int width) const {
        const int height = item.hasHeightForWidth() ? item.heightForWidth(width) : item.sizeHint().height();
        return std::max(height, item.minimumSize().height());
    }

    // Where each card goes in `rect` (its height is not used: cards take what they need).
    [[nodiscard]] std::vector<QRect> arrange(const QRect& rect) const {
        std::vector<QRect> places;
        if (fitsSideBySide(rect.width())) {
            const int spare = rect.width() - sizeHint().width();
            const int shares = std::max(1, count());
            std::vector<int> widths;
            int height = 0;
            for (std::size_t i = 0; i < m_items.size(); ++i) {
                // The first cards take the odd points, so the last one ends at the right edge.
                const int share = spare / shares + (static_cast<int>(i) < spare % shares ? 1 : 0);
                widths.push_back(m_items[i]->sizeHint().width() + share);
                height = std::max(height, heightOf(*m_items[i], widths.back()));
            }
            int x = rect.left();
            for (const int width : widths) {
                places.emplace_back(x, rect.top(), width, height);
                x += width + spacing();
            }
            return places;
        }
        int y = rect.top();
        for (const auto& item : m_items) {
            const int height = heightOf(*item, rect.width());
            places.emplace_back(rect.left(), y, rect.width(), height);
            y += height + spacing();
        }
        return places;
    }

    std::vector<std::unique_ptr<QLayoutItem>> m_items;
    bool m_sideBySide = true;
};

// The rich-text parser colours a link from the application's palette as it
// reads the text; the colour is given with the link, so it is the one chosen.
QString link(const QUrl& url, const QString& label, const QColor& color) {
    return QStringLiteral("<a href=\"%1\" style=\"color: %3;\">%2</a>")
        .arg(url.toString(QUrl::FullyEncoded).toHtmlEscaped(), label.toHtmlEscaped(), color.name());
}

} // namespace

QUrl PrivacySection::privacyPolicyURL() {
    return QUrl(QString::fromLatin1(MakerContacts::kWebsite) + QStringLiteral("/privacy"));
}

QUrl PrivacySection::supportMailURL() {
    return QUrl(QStringLiteral("mailto:") + QString::fromLatin1(MakerContacts::kSupportMailAddress));
}

PrivacySection::PrivacySection(UrlOpener& links, bool hasAccountService, QWidget* parent)
    : QWidget(parent)
    , m_links(links) {
    QVBoxLayout* layout = SettingsLayout::sectionLayout(*this);
    SettingsLayout::addTitle(*layout, SettingsTexts::privacyTitle);

    m_local = new PrivacyCard(false, SettingsTexts::localCardTitle, SettingsTexts::localCardDescription,
                              hasAccountService
                                  ? std::span<const char* const>(SettingsTexts::localCardItems)
                                  : std::span<const char* const>(SettingsTexts::localCardItemsWithoutAccount),
                              this);
    m_cloud = hasAccountService
                  ? new PrivacyCard(true, SettingsTexts::cloudCardTitle, SettingsTexts::cloudCardDescription,
                                    SettingsTexts::cloudCardItems, this)
                  : new PrivacyCard(true, SettingsTexts::cloudCardTitle,
                                    SettingsTexts::cloudCardDescriptionWithoutAccount, {}, this);
    m_cards = new PrivacyCardsLayout;
    m_cards->addWidget(m_local);
    m_cards->addWidget(m_cloud);
    layout->addLayout(m_cards);

    m_paragraph = new WrappedLabel(this);
    m_paragraph->setWordWrap(true);
    m_paragraph->setTextFormat(Qt::RichText);
    m_paragraph->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    m_paragraph->setContentsMargins(0, 10, 0, 0);
    m_paragraph->setFont(textFont(TextStyle::body2, textSize(*this)));
    colourParagraph();
    connect(m_paragraph, &QLabel::linkActivated, this,
            [this](const QString& address) { (void)m_links.open(QUrl(address)); });
    layout->addWidget(m_paragraph);
}

PrivacySection::~PrivacySection() = default;

void PrivacySection::followProcessing(const UserDefaults& defaults, const SystemInformation& system) {
    const auto update = [this, &defaults, &system] {
        const bool onDevice = StandardLanguageModelFactory::answersOnThisComputerOnly(system, defaults);
        if (onDevice == m_onDevice)
            return;
        m_onDevice = onDevice;
        colourParagraph();
    };
    update();
    connect(&defaults, &UserDefaults::changed, this, [update](const QString& key) {
        if (key == SettingsKey::openAIMode || key == SettingsKey::onDeviceProcessing ||
            key == SettingsKey::currentModel)
            update();
    });
}

bool PrivacySection::cardsSideBySide() const {
    return static_cast<const PrivacyCardsLayout*>(m_cards)->sideBySide();
}

void PrivacySection::colourParagraph() {
    const QPalette& inherited = palette();
    QPalette colours = inherited;
    QColor text = inherited.color(QPalette::WindowText);
    // Half strength read 4.47:1 on a dark window.
    text.setAlphaF(static_cast<float>(kMinimumTextOpacity));
    colours.setColor(QPalette::WindowText, text);
    // The desktop's link colour where it reads on the window; a dark palette
    // that keeps the default blue (1.9:1) gets the nearest shade that does.
    const QColor window = inherited.color(QPalette::Window);
    const QColor linkColor = shadedInk(inherited.color(QPalette::Link), window, kTextContrast + 0.1);
    for (const QPalette::ColorRole role : {QPalette::Link, QPalette::LinkVisited})
        colours.setColor(role, linkColor);
    m_paragraph->setPalette(colours);
    const QString shown =
        QString(m_onDevice ? SettingsTexts::privacyParagraphStart
                           : SettingsTexts::privacyParagraphStartHosted)
            .toHtmlEscaped() +
        link(privacyPolicyURL(), SettingsTexts::privacyPolicyLabel, linkColor) +
        QString(SettingsTexts::privacyParagraphMiddle).toHtmlEscaped() +
        link(supportMailURL(), QString::fromLatin1(MakerContacts::kSupportMailAddress), linkColor) +
        QString(SettingsTexts::privacyParagraphEnd);
    if (m_paragraph->text() != shown)
        m_paragraph->setText(shown);
}

bool PrivacySection::event(QEvent* event) {
    if (event->type() == QEvent::PaletteChange)
        colourParagraph();
    if (event->type() == textSizeChangeEventType() || event->type() == QEvent::ParentChange ||
        event->type() == QEvent::Show)
        m_paragraph->setFont(textFont(TextStyle::body2, textSize(*this)));
    return QWidget::event(event);
}

} // namespace kavro
