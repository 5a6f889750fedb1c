#pragma once

// NotificationResponderOverlay: shows a NotificationResponder's pills at the
// top centre of the content it is installed on, the newest on top.
//
//   NotificationResponderOverlay overlay(responder, dashboardContent);
//
// The overlay is a child of `content` and follows its size; it covers only
// the column of pills, so the rest of the content keeps its clicks. Each
// shown queue entry has one NotificationPill, made when the entry first
// shows (its countdown starts then) and removed when the entry leaves the
// queue.
//
// Thread contract: main thread.

#include "ui/shell/notification_responder.h"

#include <QPointer>
#include <QWidget>

#include <map>

class QVBoxLayout;

namespace kavro {

class NotificationPill;

class NotificationResponderOverlay final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NotificationResponderOverlay)

public:
    NotificationResponderOverlay(NotificationResponder& responder, QWidget* content);
    ~NotificationResponderOverlay() override;

    // The shown pills, top to bottom.
    [[nodiscard]] QList<NotificationPill*> pills() const;
    // Keeps the pills below the top `inset` points of the content: a toolbar
    // band there stays usable while pills show.
    void setTopInset(int inset);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void sync();
    void place();

    NotificationResponder& m_responder;
    QVBoxLayout* m_column; // owned by this widget
    std::map<quint64, QPointer<NotificationPill>> m_pills;
    int m_topInset = 0;
};

} // namespace kavro
