#pragma once

// IrisRootView: the whole content of the floating Iris panel — panelWidth ×
// panelHeight, 5 points of padding — showing the page for the current Iris
// state at its top-right corner (IrisViewModel decides which). A change to
// another page cross-fades the two over 0.2 s (quick ease-out); a new state
// of the same page is handed to the page in place when it can take it
// (IrisStateReceiver), else the page is built anew. The small pills get the
// corner glow behind them where the window is translucent (without a
// compositor the panel is opaque, and the glow would paint a grey block); a
// compositor that comes or goes rebuilds the page with or without it.
// The text size follows the appearance manager.
//
// Its direct children are exactly what is visible (the page and its glow),
// so the floating panel's shape, made from them, lets clicks elsewhere
// through.
//
//   FloatingPanel panel([&](QWidget* parent) { return new IrisRootView(environment, parent); }, ...);
//
// Main thread only.

#include "ui/iris/iris_environment.h"
#include "ui/iris/iris_page.h"
#include "ui/iris/iris_view_model.h"

#include <QPointer>
#include <QWidget>

#include <map>
#include <memory>

namespace kavro {

class AnimatedValue;
class CornerShadingView;

class IrisRootView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(IrisRootView)

public:
    static constexpr qreal kLoadingRadius = 8.0;
    static constexpr qreal kCornerShadingOffset = -35.0;

    explicit IrisRootView(IrisEnvironment environment, QWidget* parent = nullptr);
    ~IrisRootView() override;

    // Replaces the view of `page`; the current page is rebuilt when it is that page.
    void setPageFactory(IrisPage page, IrisPageFactory factory);

    [[nodiscard]] IrisViewModel& model() const { return *m_model; }
    // The view of the current page; null when it shows nothing.
    [[nodiscard]] QWidget* pageView() const { return m_current.widget; }
    [[nodiscard]] CornerShadingView* cornerShading() const;
    // Where the current page sits, in this view's coordinates.
    [[nodiscard]] QRect pageGeometry() const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Slot {
        QPointer<QWidget> widget;
        QPointer<CornerShadingView> glow;
        AnimatedValue* opacity = nullptr; // a child of this view
    };

    // Whether the window shows the desktop through its transparent parts (a compositor).
    [[nodiscard]] bool showsDesktopThrough() const;
    void showState(const IrisViewState& state, bool caseChanged);
    void rebuild(bool animated);
    void place();
    void fadeOut(Slot slot);
    // Ends the slot's page, glow and fade, deferred (Qt deletes them, children of this view).
    static void discard(const Slot& slot);
    void setSlotOpacity(const Slot& slot, qreal opacity);
    [[nodiscard]] IrisPageView build(IrisPage page, const IrisViewState& state);
    void registerDefaultPages();

    IrisViewModel* m_model; // a child
    std::map<IrisPage, IrisPageFactory> m_factories;
    IrisPage m_page = IrisPage::nothing;
    Slot m_current;
};

} // namespace kavro
