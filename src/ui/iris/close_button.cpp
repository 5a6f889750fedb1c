#include "ui/iris/close_button.h"

#include "ui/iris/iris_texts.h"

#include <QCoreApplication>

namespace kavro {

CloseButton::CloseButton(std::function<void()> callback, QWidget* parent)
    : StyledButton(CloseButtonStyle(), ButtonLabel(SFSymbol(SFSymbol::xmark)), parent) {
    setAccessibleName(QCoreApplication::translate("IrisPanel", IrisTexts::close));
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::clicked, this, [callback = std::move(callback)] {
        if (callback)
            callback();
    });
}

CloseButton::~CloseButton() = default;

} // namespace kavro
