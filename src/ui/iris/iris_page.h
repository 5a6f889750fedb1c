#pragma once

// How the Iris panel's root view gets the view of a page: one factory per
// IrisPage. The root view registers every page this library draws (offer,
// loading, partial summary, error, finished summary, meeting prompt,
// recording notice), built from the root's IrisEnvironment; the meeting
// pages need its meetings engine and show nothing without one. A caller may
// replace a page's view (IrisRootView::setPageFactory), as tests do.
//
//   root->setPageFactory(IrisPage::recordingNotice, [](const IrisViewState&, IrisViewModel& model) {
//       return IrisPageView{std::make_unique<QLabel>(QStringLiteral("Recording")), true};
//   });
//
// A page whose view implements IrisStateReceiver is handed later states of the
// same page in place (the partial summary growing); any other view is built
// anew for them.

#include <functional>
#include <memory>

class QWidget;

namespace kavro {

class IrisViewModel;
class IrisViewState;

struct IrisPageView {
    std::unique_ptr<QWidget> widget; // null: the page shows nothing
    // Whether the corner glow lies behind the view (the panel's small pills).
    bool cornerShading = false;
};

using IrisPageFactory = std::function<IrisPageView(const IrisViewState& state, IrisViewModel& model)>;

class IrisStateReceiver {
public:
    virtual ~IrisStateReceiver() = default;
    // A new state of the page the view shows.
    virtual void receiveState(const IrisViewState& state) = 0;

protected:
    IrisStateReceiver() = default;
    IrisStateReceiver(const IrisStateReceiver&) = default;
    IrisStateReceiver& operator=(const IrisStateReceiver&) = default;
};

} // namespace kavro
