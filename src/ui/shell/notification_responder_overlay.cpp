#include "ui/shell/notification_responder_overlay.h"

#include "ui/design/notification_pill.h"

#include <QEvent>
#include <QVBoxLayout>

#include <set>

namespace kavro {

namespace {

const QMargins kShadowRoom(32, 0, 32, 40);

} // namespace

NotificationResponderOverlay::NotificationResponderOverlay(NotificationResponder& responder, QWidget* content)
    : QWidget(content)
    , m_responder(responder)
    , m_column(new QVBoxLayout(this)) {
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    // Room for the pills' shadows, which a child cannot paint beyond its parent.
    m_column->setContentsMargins(kShadowRoom.left(), responder.padding(), kShadowRoom.right(),
                                 kShadowRoom.bottom());
    m_column->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    content->installEventFilter(this);
    connect(&responder, &NotificationResponder::queueChanged, this, &NotificationResponderOverlay::sync);
    sync();
}

NotificationResponderOverlay::~NotificationResponderOverlay() = default;

QList<NotificationPill*> NotificationResponderOverlay::pills() const {
    QList<NotificationPill*> shown;
    for (int i = 0; i < m_column->count(); ++i) {
        if (auto* pill = qobject_cast<NotificationPill*>(m_column->itemAt(i)->widget()))
            shown.append(pill);
    }
    return shown;
}

void NotificationResponderOverlay::sync() {
    const QList<NotificationResponder::Entry> visible = m_responder.visibleEntries();
    std::set<quint64> keys;
    for (const auto& entry : visible)
        keys.insert(entry.key);
    for (auto it = m_pills.begin(); it != m_pills.end();) {
        if (keys.count(it->first) == 0) {
            if (it->second) {
                m_column->removeWidget(it->second);
                it->second->deleteLater();
            }
            it = m_pills.erase(it);
        } else {
            ++it;
        }
    }
    int row = 0;
    for (const auto& entry : visible) {
        QPointer<NotificationPill>& pill = m_pills[entry.key];
        if (!pill) {
            const NotificationConfig& config = entry.config;
            std::function<void()> action = config.action ? config.action : std::function<void()>([] {});
            pill = new NotificationPill(config.message, pillViewState(config.state), std::move(action),
                                        pillLifetime(config.lifetime), this, m_responder.makeTimer());
            const quint64 key = entry.key;
            connect(pill, &NotificationPill::dismissed, &m_responder,
                    [this, key] { m_responder.dismiss(key); });
        }
        m_column->removeWidget(pill);
        m_column->insertWidget(row++, pill, 0, Qt::AlignHCenter);
        pill->show();
    }
    setVisible(!visible.isEmpty());
    place();
}

void NotificationResponderOverlay::place() {
    QWidget* content = parentWidget();
    if (content == nullptr)
        return;
    m_column->activate();
    const QSize wanted = m_column->sizeHint();
    const int width = std::min(content->width(), wanted.width());
    const int height =
        std::min(std::max(0, content->height() - m_topInset),
                 m_column->heightForWidth(width) > 0 ? m_column->heightForWidth(width) : wanted.height());
    setGeometry((content->width() - width) / 2, m_topInset, width, height);
    raise();
}

void NotificationResponderOverlay::setTopInset(int inset) {
    m_topInset = std::max(0, inset);
    place();
}

bool NotificationResponderOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::ChildAdded))
        place();
    return QWidget::eventFilter(watched, event);
}

} // namespace kavro
