#include "ui/settings/appearance_section.h"

#include "ui/design/color.h"
#include "ui/design/switchers.h"
#include "ui/design/view_list.h"
#include "ui/settings/section_layout.h"
#include "ui/settings/settings_cell.h"
#include "ui/settings/settings_text.h"
#include "ui/settings/settings_texts.h"
#include "ui/shell/appearance_manager.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace kavro {
namespace {

// The preview's backdrop: a faint rounded panel the card sits centred on,
// which keeps the card at its designed ratio within the room it has.
class PreviewPanel final : public QWidget {
public:
    explicit PreviewPanel(QWidget* parent)
        : QWidget(parent) {
        setFixedHeight(AppearanceSection::kPreviewHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    void setCard(QWidget* card) {
        m_card = card;
        placeCard();
    }

protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Color::slateGray.opacity(0.1).resolve(palette()));
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
    }

    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        placeCard();
    }

private:
    void placeCard() {
        if (m_card == nullptr)
            return;
        QSize size = AppearanceSection::kCardSize;
        size.scale(size.boundedTo(this->size()), Qt::KeepAspectRatio);
        m_card->setGeometry(
            QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size));
    }

    QWidget* m_card = nullptr;
};

} // namespace

AppearanceSection::AppearanceSection(AppearanceManager& appearance, PreviewFactory previewCard,
                                     QWidget* parent)
    : QWidget(parent)
    , m_appearance(appearance) {
    QVBoxLayout* layout = SettingsLayout::sectionLayout(*this);
    layout->setContentsMargins(0, 48, 0, 0);
    SettingsLayout::addTitle(*layout, SettingsTexts::appearanceTitle);
    auto* cell = new SettingsCell(this);
    layout->addWidget(cell);
    auto* stack = new QVBoxLayout;
    cell->contentLayout()->addLayout(stack);

    auto* row = new QHBoxLayout;
    m_caption =
        SettingsLayout::captionBlock(SettingsTexts::textSizeTitle, SettingsTexts::textSizeDescription, cell);
    row->addWidget(m_caption);
    stack->addLayout(row);
    m_row = row;
    buildSwitcher();

    auto* preview = new PreviewPanel(cell);
    if (previewCard) {
        m_cardFrame = new QWidget(preview);
        auto* frameLayout = new QVBoxLayout(m_cardFrame);
        frameLayout->setContentsMargins(0, 0, 0, 0);
        std::unique_ptr<QWidget> card = previewCard();
        frameLayout->addWidget(card.release());
        // The card is a picture of the choice, not something to click or reach with Tab.
        m_cardFrame->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_cardFrame->setFocusPolicy(Qt::NoFocus);
        for (QWidget* part : m_cardFrame->findChildren<QWidget*>())
            part->setFocusPolicy(Qt::NoFocus);
        preview->setCard(m_cardFrame);
    }
    auto* label = new SettingsText(SettingsTexts::previewLabel, TextStyle::caption, preview);
    label->setWeight(QFont::Medium);
    label->setOpacity(0.4);
    label->setUpperCase(true);
    label->setWordWrap(false);
    label->setKeepsNaturalSize(true);
    label->move(14, 14);
    label->raise();
    stack->addWidget(preview);

    showSize(chosenSize());
    connect(&m_appearance, &AppearanceManager::textSizeChanged, this,
            [this](TextSize size) { m_switcher->setSelection(QVariant::fromValue(size)); });
}

AppearanceSection::~AppearanceSection() = default;

TextSize AppearanceSection::chosenSize() const {
    // The size in force, stored or not: the windows' default is the
    // appearance manager's, and the section shows no other.
    return m_appearance.textSize();
}

void AppearanceSection::buildSwitcher() {
    const TextSize size = textSize(*this);
    if (m_switcherSize == size)
        return;
    m_switcherSize = size;
    auto* cell = m_row->parentWidget();
    RoundedSwitcher* old = m_switcher;
    ViewList options;
    for (TextSize option : kAllTextSizes) {
        auto label = std::make_unique<SettingsText>(displayName(option), TextStyle::body2);
        label->setWordWrap(false);
        setTextSize(*label, size);
        switcherTag(*label, option);
        options.append(std::move(label));
    }
    m_switcher = new RoundedSwitcher(QVariant::fromValue(chosenSize()), std::move(options), cell);
    for (int i = 0; i < m_switcher->optionCount(); ++i) {
        const TextSize option = kAllTextSizes.at(static_cast<std::size_t>(i));
        // A click stores the size even when it is already the selected one.
        connect(&m_switcher->button(i), &QAbstractButton::clicked, this,
                [this, option] { m_appearance.setTextSize(option); });
    }
    connect(m_switcher, &SegmentedSwitcher::selectionChanged, this, [this](const QVariant& value) {
        const auto chosen = value.value<TextSize>();
        if (chosen != m_appearance.textSize() || !m_appearance.hasStoredTextSize())
            m_appearance.setTextSize(chosen);
        showSize(chosen);
    });
    m_row->addWidget(m_switcher);
    // Shown with the section at once, not a turn of the event loop later: the
    // options are never missing from the sheet, nor from Tab's walk.
    m_switcher->show();
    SettingsLayout::labelBy(*m_caption, *m_switcher);
    if (old == nullptr)
        return;
    // The new options take the old ones' place in Tab's walk (a widget made
    // now would come last in it, after every later section).
    QWidget* previous = old->optionCount() > 0 ? &old->button(old->optionCount() - 1) : nullptr;
    for (int i = 0; previous != nullptr && i < m_switcher->optionCount(); ++i) {
        QWidget::setTabOrder(previous, &m_switcher->button(i));
        previous = &m_switcher->button(i);
    }
    // The option that has the keyboard focus hands it on to its new self
    // before it goes: a size chosen from the keyboard rebuilds the options,
    // and the focus must not fall out of the sheet with the old ones.
    for (int i = 0; i < old->optionCount() && i < m_switcher->optionCount(); ++i) {
        if (old->button(i).hasFocus())
            m_switcher->button(i).setFocus(Qt::OtherFocusReason);
    }
    old->hide();
    old->deleteLater();
}

bool AppearanceSection::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    if (m_row != nullptr && (event->type() == textSizeChangeEventType() ||
                             event->type() == QEvent::ParentChange || event->type() == QEvent::Show))
        buildSwitcher();
    return handled;
}

void AppearanceSection::showSize(TextSize size) {
    if (m_cardFrame != nullptr)
        setTextSize(*m_cardFrame, size);
}

} // namespace kavro
