#pragma once

// Ends a view that may be the one Qt is delivering an event to right now (its
// own back button's click, a key press in its field): it leaves the screen at
// once and is deleted once that delivery has returned, and the view model it
// binds to lives until the view is gone.
//
//   // closing the chat from its own back button
//   retireLater(std::move(m_chatView), std::move(m_chatModel));
//
// Main thread.

#include <QObject>
#include <QWidget>

#include <memory>

namespace kavro {

template <typename View, typename Model>
void retireLater(std::unique_ptr<View> view, std::unique_ptr<Model> model) {
    if (!view)
        return;
    // Qt's deferred deletion owns the view from here.
    View* const leaving = view.release();
    leaving->hide();
    QObject::connect(leaving, &QObject::destroyed, [kept = std::shared_ptr<Model>(std::move(model))] {});
    leaving->deleteLater();
}

} // namespace kavro
