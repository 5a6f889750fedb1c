#pragma once

// NotificationPill: the transient in-app notification. A capsule holding a
// short message and, by state, a close mark, a spinner (with a cancel mark
// while the pointer is over it) or "Undo". It slides down 100 points into
// place and fades in when first shown, counts its lifetime down once a
// second, then slides back up, fades out and tells its host.
//
//   auto* pill = new NotificationPill(tr("Summary Deleted"), NotificationPill::ViewState::undo,
//                                     [=] { restore(summaryID); }, 5.0, host);
//   connect(pill, &NotificationPill::exitFinished, pill, &QObject::deleteLater);
//
// Its life (countdown, single dismissal) is a NotificationPillModel
// (notification_pill_model.h). dismissed() comes once, when the pill starts
// to hide; exitFinished() when the hide animation has ended, which is when
// the host removes it. The pill ignores the theme: its colours are fixed. It
// sets no width of its own: a long message wraps to the width its host gives.

#include "ui/design/animated_value.h"
#include "ui/design/notification_pill_model.h"
#include "ui/design/shadow.h"
#include "ui/design/style_color.h"

#include <QFont>
#include <QMarginsF>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;

namespace kavro {

class BubbleLoading;
class StyledButton;

struct NotificationPillStyle {
    StyleColor background = Color::white();
    StyleColor errorBackground = Color::blushWhite;
    // The designed slateGrayPill left its white message at 2.1:1.
    StyleColor notifyBackground = Color::slateGrayPillDeep;
    StyleColor message = Color::black();
    StyleColor notifyMessage = Color::white();
    StyleColor mark = Color::black();
    StyleColor errorMark = Color::dangerPink;
    StyleColor notifyMark = Color::white();
    // The designed accent blue reads 3:1 on the white pill; its deep shade keeps 6:1.
    StyleColor undo = Color::deepBlue;
    int messagePixelSize = 12;
    QFont::Weight messageWeight = QFont::Medium;
    int undoPixelSize = 14;
    QFont::Weight undoWeight = QFont::Medium;
    qreal markSize = 10.0;
    qreal spinnerRadius = 6.0;
    int processingSpacing = 10; // between the spinner and the cancel mark
    int spacing = 8;            // between the message and its control
    QMarginsF padding{20, 14, 20, 14};
    qreal cornerRadius = 50.0; // limited to half the height: round ends
    ShadowLayer shadow{Color::mutedGray.opacity(0.5), 16.0, {0.0, 9.0}};
    qreal hiddenOffset = -100.0; // where the pill sits while hidden, points above its place
};

class NotificationPill final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NotificationPill)

public:
    using ViewState = NotificationPillViewState;

    // `action` runs from "Undo" and from the processing state's cancel mark, before the pill hides.
    NotificationPill(const QString& text, ViewState state, std::function<void()> action,
                     PillLifetime lifetime, QWidget* parent = nullptr,
                     std::unique_ptr<IntervalTimer> timer = {}, const NotificationPillStyle& style = {});
    ~NotificationPill() override;

    [[nodiscard]] const NotificationPillModel& model() const { return *m_model; }
    [[nodiscard]] ViewState state() const { return m_state; }
    [[nodiscard]] QString text() const;

    // The state's controls; null where the state has none.
    [[nodiscard]] StyledButton* closeButton() const { return m_close; }
    [[nodiscard]] StyledButton* undoButton() const { return m_undo; }
    [[nodiscard]] BubbleLoading* spinner() const { return m_spinner; }
    // The processing state's area whose hovering shows the cancel mark.
    [[nodiscard]] QWidget* spinnerArea() const { return m_spinnerArea; }
    [[nodiscard]] bool isHoveringSpinner() const { return m_hoveringSpinner; }

    // How far the pill is shown: 0 hidden above its place, 1 in place.
    [[nodiscard]] qreal visibility() const { return m_visibility.value(); }

signals:
    void dismissed();
    void exitFinished();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    [[nodiscard]] StyledButton* makeMark(const StyleColor& color);
    void setHoveringSpinner(bool hovering);
    void present(qreal visibility);
    void announceExitWhenHidden();

    NotificationPillStyle m_style;
    ViewState m_state;
    NotificationPillModel* m_model; // a child
    QLabel* m_message;              // a child
    StyledButton* m_close = nullptr;
    StyledButton* m_undo = nullptr;
    BubbleLoading* m_spinner = nullptr;
    QWidget* m_spinnerArea = nullptr;
    bool m_hoveringSpinner = false;
    AnimatedValue m_visibility;
    AnimatedValue m_markOpacity;
    bool m_exitAnnounced = false;
};

} // namespace kavro
