#include "ui/iris/iris_root_view.h"

#include "mediator/iris_view_state.h"
#include "mediator/viewable_summary.h"
#include "ui/design/animated_value.h"
#include "ui/design/color.h"
#include "ui/design/motion.h"
#include "ui/iris/available_summary_view.h"
#include "ui/iris/available_summary_view_model.h"
#include "ui/iris/corner_shading_view.h"
#include "ui/iris/error_view.h"
#include "ui/iris/error_view_model.h"
#include "ui/iris/loading_view.h"
#include "ui/iris/loading_view_model.h"
#include "ui/iris/meeting_notes_available.h"
#include "ui/iris/meeting_notes_available_view_model.h"
#include "ui/iris/partial_summary_view.h"
#include "ui/iris/recording_meeting_view.h"
#include "ui/iris/recording_meeting_view_model.h"
#include "ui/iris/summarization_view.h"
#include "ui/iris/summarization_view_model.h"
#include "ui/shell/appearance_manager.h"
#include "ui/shell/floating_panel.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QPainter>

#include <algorithm>

namespace kavro {

IrisRootView::IrisRootView(IrisEnvironment environment, QWidget* parent)
    : QWidget(parent)
    , m_model(new IrisViewModel(std::move(environment), this)) {
    const LayoutConstants& constants = m_model->environment().constants;
    setFixedSize(static_cast<int>(constants.panelWidth), static_cast<int>(constants.panelHeight));
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    // The panel's pages sit on dark translucent material or on the desktop's glow: light text.
    QPalette light = palette();
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        light.setColor(role, QColor(255, 255, 255));
    setPalette(light);
    kavro::setTextSize(*this, m_model->textSize());
    registerDefaultPages();
    connect(m_model, &IrisViewModel::stateChanged, this, &IrisRootView::showState);
    connect(m_model, &IrisViewModel::textSizeChanged, this,
            [this](TextSize size) { kavro::setTextSize(*this, size); });
    m_page = m_model->page();
    // In the floating panel the glow follows a compositor that comes or goes.
    if (auto* panel = qobject_cast<FloatingPanel*>(window()))
        connect(panel, &FloatingPanel::translucencyChanged, this, [this] { rebuild(false); });
    rebuild(false);
}

bool IrisRootView::showsDesktopThrough() const {
    if (const auto* panel = qobject_cast<const FloatingPanel*>(window()))
        return panel->isTranslucent();
    return window()->testAttribute(Qt::WA_TranslucentBackground);
}

IrisRootView::~IrisRootView() = default;

void IrisRootView::registerDefaultPages() {
    m_factories[IrisPage::offer] = [](const IrisViewState&, IrisViewModel& model) {
        auto* offerModel = new AvailableSummaryViewModel(model.environment());
        auto view = std::make_unique<AvailableSummaryView>(*offerModel);
        offerModel->setParent(view.get()); // the model lives with its view
        return IrisPageView{std::move(view), true};
    };
    // The summary being prepared closes the same way before and after its first piece.
    const auto closeModel = [](IrisViewModel& model) {
        return new LoadingViewModel(true, [model = QPointer(&model)]() -> QCoro::Task<void> {
            if (model)
                co_await model->cancelSummary();
        });
    };
    m_factories[IrisPage::loading] = [closeModel](const IrisViewState&, IrisViewModel& model) {
        auto* loadingModel = closeModel(model);
        auto view = std::make_unique<LoadingView>(kLoadingRadius, *loadingModel);
        loadingModel->setParent(view.get());
        return IrisPageView{std::move(view), true};
    };
    m_factories[IrisPage::partialSummary] = [closeModel](const IrisViewState& state, IrisViewModel& model) {
        auto* cancelModel = closeModel(model);
        auto view = std::make_unique<PartialSummaryView>(model.environment().constants.panelContentMaxHeight,
                                                         cancelModel);
        cancelModel->setParent(view.get());
        view->receiveState(state);
        return IrisPageView{std::move(view), false};
    };
    m_factories[IrisPage::error] = [](const IrisViewState& state, IrisViewModel& model) {
        const ViewAppropriateError* error = state.viewAppropriateError();
        if (error == nullptr)
            return IrisPageView{};
        auto* errorModel = new ErrorViewModel(model.environment(), *error);
        auto view = std::make_unique<ErrorView>(*errorModel);
        errorModel->setParent(view.get());
        return IrisPageView{std::move(view), false};
    };
    m_factories[IrisPage::finishedSummary] = [](const IrisViewState& state, IrisViewModel& model) {
        const auto* stored = dynamic_cast<const ViewableStoredSummary*>(state.summary().get());
        if (stored == nullptr)
            return IrisPageView{};
        auto* summaryModel = new SummarizationViewModel(model.environment(), stored->summary());
        auto view = std::make_unique<SummarizationView>(*summaryModel);
        summaryModel->setParent(view.get());
        return IrisPageView{std::move(view), false};
    };
    // Without a meetings engine nobody could answer: the meeting pages show nothing.
    m_factories[IrisPage::meetingPrompt] = [](const IrisViewState&, IrisViewModel& model) {
        MeetingsEngine* engine = model.environment().meetingsEngine;
        if (engine == nullptr)
            return IrisPageView{};
        auto* promptModel = new MeetingNotesAvailableViewModel(*engine);
        auto view = std::make_unique<MeetingNotesAvailable>(*promptModel);
        promptModel->setParent(view.get());
        return IrisPageView{std::move(view), false};
    };
    m_factories[IrisPage::recordingNotice] = [](const IrisViewState&, IrisViewModel& model) {
        MeetingsEngine* engine = model.environment().meetingsEngine;
        if (engine == nullptr)
            return IrisPageView{};
        auto* noticeModel = new RecordingMeetingViewModel(model.environment(), *engine);
        auto view = std::make_unique<RecordingMeetingView>(*noticeModel);
        noticeModel->setParent(view.get());
        return IrisPageView{std::move(view), true};
    };
}

void IrisRootView::setPageFactory(IrisPage page, IrisPageFactory factory) {
    m_factories[page] = std::move(factory);
    if (page == m_page)
        rebuild(false);
}

IrisPageView IrisRootView::build(IrisPage page, const IrisViewState& state) {
    const auto factory = m_factories.find(page);
    if (page == IrisPage::nothing || factory == m_factories.end() || !factory->second)
        return {};
    return factory->second(state, *m_model);
}

void IrisRootView::showState(const IrisViewState& state, bool caseChanged) {
    const IrisPage page = IrisViewModel::pageFor(state);
    if (page == m_page && !caseChanged) {
        if (auto* receiver = dynamic_cast<IrisStateReceiver*>(m_current.widget.data())) {
            receiver->receiveState(state);
            place();
            return;
        }
    }
    m_page = page;
    rebuild(true);
}

void IrisRootView::rebuild(bool animated) {
    if (m_current.widget || m_current.glow) {
        if (animated)
            fadeOut(m_current);
        else {
            delete m_current.widget.data();
            delete m_current.glow.data();
            delete m_current.opacity;
        }
    }
    m_current = {};
    IrisPageView view = build(m_page, m_model->state());
    if (!view.widget) {
        update();
        return;
    }
    m_current.widget = view.widget.release();
    m_current.widget->setParent(this);
    // The glow tints the desktop around the pill; a window that cannot show the
    // desktop through it would show a grey block instead.
    if (view.cornerShading && showsDesktopThrough()) {
        m_current.glow = new CornerShadingView(kCornerShadingOffset, &m_model->environment().appearance,
                                               std::nullopt, this);
    }
    place();
    if (animated) {
        m_current.opacity = new AnimatedValue(0.0, this);
        const Slot slot = m_current;
        connect(m_current.opacity, &AnimatedValue::valueChanged, this,
                [this, slot](qreal value) { setSlotOpacity(slot, value); });
        connect(m_current.opacity, &AnimatedValue::finished, this, [slot] {
            // Fully shown: drawn directly again, without the effect's extra pass.
            for (QWidget* widget :
                 {static_cast<QWidget*>(slot.widget.data()), static_cast<QWidget*>(slot.glow.data())})
                if (widget)
                    widget->setGraphicsEffect(nullptr);
        });
        setSlotOpacity(m_current, 0.0);
        m_current.opacity->animateTo(1.0, Animation::quickEaseOut());
    }
    if (m_current.glow) {
        m_current.glow->show();
        m_current.glow->lower();
    }
    m_current.widget->show();
    m_current.widget->raise();
}

void IrisRootView::setSlotOpacity(const Slot& slot, qreal opacity) {
    for (QWidget* widget :
         {static_cast<QWidget*>(slot.widget.data()), static_cast<QWidget*>(slot.glow.data())}) {
        if (widget == nullptr)
            continue;
        // Fully shown, a page is drawn without the effect: Qt draws an opaque
        // effect's source with the window's own painter, and a page holding an
        // effect of its own (a glowing button) would then start a second
        // painter on the same device, which fails and draws that part blank.
        if (opacity >= 1.0) {
            if (qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect()) != nullptr)
                widget->setGraphicsEffect(nullptr);
            continue;
        }
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
        if (effect == nullptr) {
            effect = new QGraphicsOpacityEffect(widget);
            widget->setGraphicsEffect(effect);
        }
        effect->setOpacity(opacity);
    }
}

void IrisRootView::fadeOut(Slot slot) {
    // A page still fading in turns back from where it is.
    const qreal from = slot.opacity ? slot.opacity->value() : 1.0;
    if (slot.opacity) {
        slot.opacity->disconnect();
        slot.opacity->deleteLater();
    }
    const auto remove = [slot] {
        for (QWidget* widget :
             {static_cast<QWidget*>(slot.widget.data()), static_cast<QWidget*>(slot.glow.data())}) {
            if (widget) {
                widget->hide();
                widget->deleteLater();
            }
        }
    };
    if (from <= 0.0) {
        // Not shown at all yet: nothing to fade.
        remove();
        return;
    }
    slot.opacity = new AnimatedValue(from, this);
    connect(slot.opacity, &AnimatedValue::valueChanged, this,
            [this, slot](qreal value) { setSlotOpacity(slot, value); });
    connect(slot.opacity, &AnimatedValue::finished, this, [slot, remove] {
        remove();
        slot.opacity->deleteLater();
    });
    // What goes takes no more clicks.
    for (QWidget* widget :
         {static_cast<QWidget*>(slot.widget.data()), static_cast<QWidget*>(slot.glow.data())})
        if (widget)
            widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    setSlotOpacity(slot, from);
    slot.opacity->animateTo(0.0, Animation::quickEaseOut());
}

CornerShadingView* IrisRootView::cornerShading() const {
    return m_current.glow.data();
}

QRect IrisRootView::pageGeometry() const {
    if (!m_current.widget)
        return {};
    return m_current.widget->geometry();
}

void IrisRootView::place() {
    if (!m_current.widget)
        return;
    const int padding = static_cast<int>(m_model->environment().constants.panelPadding);
    const QRect area = rect().adjusted(padding, padding, -padding, -padding);
    QWidget& page = *m_current.widget;
    QSize size = page.sizeHint();
    if (!size.isValid())
        size = page.size();
    size.setWidth(std::clamp(size.width(), page.minimumWidth(), page.maximumWidth()));
    if (page.hasHeightForWidth())
        size.setHeight(page.heightForWidth(size.width()));
    size.setHeight(std::clamp(size.height(), page.minimumHeight(), page.maximumHeight()));
    size = size.boundedTo(area.size());
    const QRect geometry(QPoint(area.right() + 1 - size.width(), area.top()), size);
    if (m_current.widget->geometry() != geometry)
        m_current.widget->setGeometry(geometry);
    if (m_current.glow)
        m_current.glow->setGeometry(m_current.glow->geometryFor(QRectF(geometry)));
}

bool IrisRootView::event(QEvent* event) {
    if (event->type() == QEvent::LayoutRequest)
        place();
    return QWidget::event(event);
}

void IrisRootView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void IrisRootView::paintEvent(QPaintEvent*) {
    // A near-invisible mark at the top-right corner, there in every state.
    QPainter painter(this);
    const qreal padding = m_model->environment().constants.panelPadding;
    QColor mark = palette().color(QPalette::WindowText);
    mark.setAlphaF(0.01);
    painter.fillRect(QRectF(width() - padding - 0.5, padding, 0.5, 0.5), mark);
}

} // namespace kavro
