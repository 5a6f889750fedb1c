#pragma once

// CloseButton: the small round close button of the Iris panel's pills, a
// bold cross in a 24-point translucent white disc (CloseButtonStyle). It
// knows nothing of what closing means: a press calls the caller's callback.
// The cross takes the colour of its surroundings (the palette's button text)
// unless one is set.
//
//   auto* close = new CloseButton([model] { model->dismiss(); }, pill);
//
// Main thread only.

#include "ui/design/styled_button.h"

#include <functional>

namespace kavro {

class CloseButton final : public StyledButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CloseButton)

public:
    explicit CloseButton(std::function<void()> callback, QWidget* parent = nullptr);
    ~CloseButton() override;
};

} // namespace kavro
