#include "ui/settings/settings_sheet.h"

#include "foundation/interval_timer.h"
#include "foundation/system_specs.h"
#include "llm/model_readiness.h"
#include "ui/design/appearance.h"
#include "ui/design/button_style.h"
#include "ui/design/color.h"
#include "ui/design/focus_scope.h"
#include "ui/design/scrim_scroll_view.h"
#include "ui/design/style_color.h"
#include "ui/design/styled_button.h"
#include "ui/settings/appearance_section.h"
#include "ui/settings/danger_section.h"
#include "ui/settings/developer_settings.h"
#include "ui/settings/model_section.h"
#include "ui/settings/model_setup_section.h"
#include "ui/settings/options_section.h"
#include "ui/settings/permissions_section.h"
#include "ui/settings/privacy_section.h"
#include "ui/settings/settings_text.h"
#include "ui/settings/settings_texts.h"
#include "ui/settings/transcription_section.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>

namespace kavro {
namespace {

constexpr int kSectionGap = 48;
constexpr qreal kShadowRadius = 50.0;
// The least memory, in GiB, on which the model section is offered.
constexpr double kModelSectionMemory = 10.0;

// The sheet itself: white, rounded, and the end of every click that lands on
// it, so that only clicks on the backdrop reach the container.
class SheetPanel final : public QWidget {
public:
    explicit SheetPanel(QWidget* parent)
        : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // White by design; a dark palette's texts need its own window colour beneath them.
        painter.setBrush(StyleColor::byAppearance(Color::white(), Color::windowBackground()).resolve(*this));
        painter.drawRoundedRect(QRectF(rect()), SettingsContainer::kCornerRadius,
                                SettingsContainer::kCornerRadius);
    }
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
};

// The thin line under the header.
class Divider final : public QWidget {
public:
    explicit Divider(QWidget* parent)
        : QWidget(parent) {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter painter(this);
        painter.fillRect(rect(), Color::mutedGray.resolve(palette()));
    }
};

} // namespace

std::vector<SettingsEntry> settingsEntries(bool developerMode, double physicalMemoryGiB,
                                           bool languageModelFirst) {
    std::vector<SettingsEntry> entries{SettingsEntry::title, SettingsEntry::options,
                                       SettingsEntry::permissions, SettingsEntry::appearance,
                                       SettingsEntry::privacy};
    entries.insert(languageModelFirst ? entries.begin() + 1 : entries.end(), SettingsEntry::languageModel);
    entries.push_back(SettingsEntry::transcription);
    if (developerMode) {
        if (physicalMemoryGiB >= kModelSectionMemory)
            entries.push_back(SettingsEntry::models);
        entries.push_back(SettingsEntry::developer);
    }
    entries.push_back(SettingsEntry::danger);
    entries.push_back(SettingsEntry::footer);
    return entries;
}

SettingsContainer::SettingsContainer(SettingsEnvironment environment, QWidget* parent)
    : QWidget(parent)
    , m_environment(std::move(environment))
    , m_sheet(new SheetPanel(this)) {
    // It holds the keyboard focus while it shows: it takes it itself (no Tab
    // stop of its own), Tab goes round its controls, and closing it gives
    // the focus back where it was.
    setFocusPolicy(Qt::ClickFocus);
    setAccessibleName(QString(SettingsTexts::title));
    new FocusTrap(*this);
    auto* sheetLayout = new QVBoxLayout(m_sheet);
    sheetLayout->setContentsMargins(0, 0, 0, 0);
    sheetLayout->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 10, 16, 10);
    ButtonStyle closeStyle = HighlightingButtonStyle(8);
    closeStyle.symbolWeight = SymbolWeight::bold;
    m_close = new StyledButton(closeStyle, ButtonLabel(SFSymbol(SFSymbol::xmark)), m_sheet);
    m_close->setAccessibleName(SettingsTexts::closeButtonName);
    m_close->setMinimumSize(25, 25);
    connect(m_close, &QAbstractButton::clicked, this, &SettingsContainer::dismiss);
    header->addWidget(m_close);
    header->addStretch();
    sheetLayout->addLayout(header);
    sheetLayout->addWidget(new Divider(m_sheet));

    auto* scroll = new ScrimScrollView(ScrimEdge::bottom, Qt::Vertical, true, m_sheet);
    // The column is longer than the sheet: its bar says so before anyone scrolls.
    scroll->setIndicatorsShownWhileScrollable(true);
    m_scroll = scroll;
    auto content = std::make_unique<QWidget>();
    m_content = content.get();
    m_column = new QVBoxLayout(m_content);
    m_column->setContentsMargins(32, 24, 32, 32);
    m_column->setSpacing(0);
    buildColumn();
    m_column->addStretch();
    scroll->setContent(std::move(content));
    sheetLayout->addWidget(scroll, 1);

    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &SettingsContainer::dismiss);
    auto* developer = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I), this);
    developer->setContext(Qt::WindowShortcut);
    connect(developer, &QShortcut::activated, this, &SettingsContainer::toggleDeveloperMode);

    if (parent != nullptr) {
        parent->installEventFilter(this);
        setGeometry(parent->rect());
    }
    if (ModelReadiness* readiness = m_environment.modelReadiness) {
        connect(readiness, &ModelReadiness::changed, this, &SettingsContainer::placeLanguageModel);
        if (auto* setup = qobject_cast<ModelSetupSection*>(section(SettingsEntry::languageModel)))
            connect(setup, &ModelSetupSection::saved, readiness, &ModelReadiness::refresh);
    }
    placeLanguageModel();
    refreshColumn();
    placeSheet();
}

SettingsContainer::~SettingsContainer() = default;

void SettingsContainer::buildColumn() {
    const SettingsEnvironment& env = m_environment;

    auto* title = new SettingsText(SettingsTexts::title, TextStyle::header);
    title->setWeight(QFont::Medium);
    title->setContentsMargins(8, 0, 0, 0);
    addSlot(SettingsEntry::title, title, 0);

    addSlot(SettingsEntry::options, new OptionsSection(*env.defaults, *env.notifications), kSectionGap);
    addSlot(SettingsEntry::permissions,
            env.permissions != nullptr
                ? new PermissionsSection(*env.permissions, *env.defaults, std::make_unique<QtIntervalTimer>())
                : nullptr,
            kSectionGap);
    addSlot(SettingsEntry::appearance, new AppearanceSection(*env.appearance, env.previewCard), kSectionGap);
    auto* privacy = new PrivacySection(*env.urlOpener, DangerActions(env.danger).hasAccountService());
    if (env.defaults != nullptr && env.system != nullptr)
        privacy->followProcessing(*env.defaults, *env.system);
    addSlot(SettingsEntry::privacy, privacy, kSectionGap);
    addSlot(SettingsEntry::languageModel,
            env.system != nullptr ? new ModelSetupSection({.defaults = *env.defaults,
                                                           .system = *env.system,
                                                           .hostedKey = env.hostedModelKey,
                                                           .languageModels = env.languageModels,
                                                           .localServer = env.localServer})
                                  : nullptr,
            kSectionGap);
    addSlot(SettingsEntry::transcription,
            env.transcriptionModels != nullptr
                ? new TranscriptionSection({.transcriptionModels = *env.transcriptionModels})
                : nullptr,
            kSectionGap);
    // Built when developer mode first shows them.
    addSlot(SettingsEntry::models, nullptr, kSectionGap);
    addSlot(SettingsEntry::developer, nullptr, 0);
    m_danger = new DangerSection(DangerActions(env.danger));
    addSlot(SettingsEntry::danger, m_danger, kSectionGap);

    auto* footer = new QWidget;
    auto* footerLayout = new QVBoxLayout(footer);
    footerLayout->setContentsMargins(0, 0, 0, 0);
    footerLayout->setSpacing(8);
    for (const char* line : {SettingsTexts::footerLine1, SettingsTexts::footerLine2}) {
        auto* text = new SettingsText(QString::fromUtf8(line), TextStyle::body2, footer);
        text->setWeight(QFont::Medium);
        text->setColor(Color::primary().opacity(kMinimumTextOpacity).resolve(palette()));
        text->setAlignment(Qt::AlignHCenter);
        footerLayout->addWidget(text);
    }
    addSlot(SettingsEntry::footer, footer, kSectionGap);
}

void SettingsContainer::addSlot(SettingsEntry entry, QWidget* section, int topPadding) {
    auto* wrapper = new QWidget(m_content);
    auto* layout = new QVBoxLayout(wrapper);
    layout->setContentsMargins(0, topPadding, 0, 0);
    if (section != nullptr)
        layout->addWidget(section);
    m_column->addWidget(wrapper);
    m_slots.push_back({entry, wrapper, section});
}

void SettingsContainer::placeLanguageModel() {
    // A sheet on show keeps its order: nothing moves under the user.
    if (isVisible())
        return;
    const ModelReadiness* readiness = m_environment.modelReadiness;
    const bool first = readiness != nullptr && readiness->missing().has_value();
    if (first == m_languageModelFirst)
        return;
    m_languageModelFirst = first;
    const auto model = std::find_if(m_slots.begin(), m_slots.end(), [](const Slot& slot) {
        return slot.entry == SettingsEntry::languageModel;
    });
    if (model == m_slots.end())
        return;
    const Slot moved = *model;
    m_slots.erase(model);
    const std::vector<SettingsEntry> order = settingsEntries(true, kModelSectionMemory, first);
    const auto place = std::find(order.begin(), order.end(), SettingsEntry::languageModel);
    // Before the slot of the entry that follows it in the order.
    const SettingsEntry next = *std::next(place);
    const auto before =
        std::find_if(m_slots.begin(), m_slots.end(), [next](const Slot& slot) { return slot.entry == next; });
    const int index = static_cast<int>(before - m_slots.begin());
    m_slots.insert(before, moved);
    m_column->removeWidget(moved.wrapper);
    m_column->insertWidget(index, moved.wrapper);
    followColumnWithTab();
}

void SettingsContainer::showSection(SettingsEntry entry) {
    const auto found = std::find_if(m_slots.begin(), m_slots.end(),
                                    [entry](const Slot& slot) { return slot.entry == entry; });
    if (found == m_slots.end() || found->section == nullptr)
        return;
    m_content->layout()->activate();
    // The section's own top, under the gap that separates it from the one
    // above; the first section keeps the sheet's title above it.
    const int top = found->wrapper->y() + found->wrapper->layout()->contentsMargins().top();
    const bool first = std::find_if(m_slots.begin(), found, [](const Slot& slot) {
                           return slot.entry != SettingsEntry::title && !slot.wrapper->isHidden();
                       }) == found;
    m_scroll->verticalScrollBar()->setValue(first ? 0 : top - m_column->contentsMargins().top());
    if (auto* setup = qobject_cast<ModelSetupSection*>(found->section))
        setup->focusFirstToFill();
}

void SettingsContainer::followColumnWithTab() {
    // Tab goes down the column as it is laid out, whatever order its sections
    // were made or moved in: each control is put after the one before it.
    QWidget* window = this->window();
    QList<QWidget*> controls;
    for (QWidget* walk = window->nextInFocusChain(); walk != nullptr && walk != window;
         walk = walk->nextInFocusChain())
        if (m_content->isAncestorOf(walk) && walk->focusProxy() == nullptr &&
            (walk->focusPolicy() & Qt::TabFocus) == Qt::TabFocus)
            controls.append(walk);
    QWidget* previous = m_close;
    for (const Slot& slot : m_slots) {
        for (QWidget* control : std::as_const(controls)) {
            if (!slot.wrapper->isAncestorOf(control))
                continue;
            QWidget::setTabOrder(previous, control);
            previous = control;
        }
    }
}

void SettingsContainer::ensureDeveloperSections() {
    for (Slot& slot : m_slots) {
        if (slot.section != nullptr)
            continue;
        if (slot.entry == SettingsEntry::models && m_environment.languageModels != nullptr)
            slot.section = new ModelSection(*m_environment.languageModels, *m_environment.defaults);
        else if (slot.entry == SettingsEntry::developer)
            slot.section = new DeveloperSettings(m_environment.logFile, *m_environment.urlOpener);
        if (slot.section != nullptr)
            slot.wrapper->layout()->addWidget(slot.section);
    }
    followColumnWithTab();
}

void SettingsContainer::setDeveloperMode(bool on) {
    if (m_developerMode == on)
        return;
    m_developerMode = on;
    refreshColumn();
    emit developerModeChanged(on);
}

std::vector<SettingsEntry> SettingsContainer::shownEntries() const {
    std::vector<SettingsEntry> entries;
    for (const Slot& slot : m_slots) {
        if (!slot.wrapper->isHidden() && slot.section != nullptr)
            entries.push_back(slot.entry);
    }
    return entries;
}

QWidget* SettingsContainer::section(SettingsEntry entry) const {
    for (const Slot& slot : m_slots) {
        if (slot.entry == entry)
            return slot.section;
    }
    return nullptr;
}

void SettingsContainer::refreshColumn() {
    // The memory is read afresh each time the column is laid out.
    const double memory = m_environment.system != nullptr ? m_environment.system->physicalMemory() : 0.0;
    std::vector<SettingsEntry> wanted = settingsEntries(m_developerMode, memory, m_languageModelFirst);
    if (m_developerMode)
        ensureDeveloperSections();
    for (Slot& slot : m_slots) {
        const bool show =
            std::find(wanted.begin(), wanted.end(), slot.entry) != wanted.end() && slot.section != nullptr;
        slot.wrapper->setVisible(show);
    }
    m_danger->setDeveloperMode(m_developerMode);
}

void SettingsContainer::dismiss() {
    emit dismissRequested();
}

QRect SettingsContainer::sheetRect() const {
    const QSize size = kMaximumSheetSize.boundedTo(this->size());
    return {QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size};
}

void SettingsContainer::placeSheet() {
    m_sheet->setGeometry(sheetRect());
}

bool SettingsContainer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void SettingsContainer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeSheet();
}

void SettingsContainer::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    // The platform's standard grey at 20 %, over the whole window.
    painter.fillRect(rect(), QColor::fromRgbF(0.5F, 0.5F, 0.5F, 0.2F));
    // A soft ice-blue glow around the sheet, fading out over the shadow's
    // radius; drawn once per sheet size, since a fade repaints it every frame.
    const QRectF sheet = sheetRect();
    const QColor colour = Color::iceBlue.resolve(palette());
    const qreal ratio = devicePixelRatioF();
    if (m_glowFor != sheet.size() || m_glowColour != colour || m_glow.devicePixelRatio() != ratio) {
        const QSizeF size =
            sheet.size().grownBy(QMarginsF(kShadowRadius, kShadowRadius, kShadowRadius, kShadowRadius));
        m_glow = QImage((size * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        m_glow.setDevicePixelRatio(ratio);
        m_glow.fill(Qt::transparent);
        QPainter glowPainter(&m_glow);
        glowPainter.setRenderHint(QPainter::Antialiasing);
        glowPainter.setPen(Qt::NoPen);
        const QRectF local(QPointF(kShadowRadius, kShadowRadius), sheet.size());
        QColor glow = colour;
        constexpr int kSteps = 25;
        for (int i = kSteps; i >= 1; --i) {
            const qreal spread = kShadowRadius * i / kSteps;
            glow.setAlphaF(static_cast<float>(0.06 * (1.0 - static_cast<double>(i) / (kSteps + 1))));
            glowPainter.setBrush(glow);
            glowPainter.drawRoundedRect(local.adjusted(-spread, -spread, spread, spread),
                                        kCornerRadius + spread, kCornerRadius + spread);
        }
        m_glowFor = sheet.size();
        m_glowColour = colour;
    }
    painter.drawImage(sheet.topLeft() - QPointF(kShadowRadius, kShadowRadius), m_glow);
}

void SettingsContainer::mousePressEvent(QMouseEvent* event) {
    // Only clicks outside the sheet arrive here.
    if (!sheetRect().contains(event->position().toPoint())) {
        event->accept();
        dismiss();
        return;
    }
    QWidget::mousePressEvent(event);
}

} // namespace kavro
