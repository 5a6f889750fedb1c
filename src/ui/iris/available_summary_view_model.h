#pragma once

// AvailableSummaryViewModel: the offer pill's rules. "Create Summary" starts
// the offered summary in the summary engine; when that fails, the failure is
// logged and the panel shows it as a failed summary. The close button,
// revealed while the pointer is over the pill, withdraws the offer and sends
// "dismissedSummary" (with the offered page as "site" when there was one).
// While either runs the pill is busy and starts nothing more, so a second
// press cannot start the work twice.
//
//   AvailableSummaryViewModel model(environment);
//   model.setHovering(true);          // the close button shows, the label's trailing padding goes
//   model.create();                   // returns at once; busy() until it ends
//
// Main thread only. Work started here outlives the model safely.

#include "ui/iris/iris_environment.h"

#include <QCoro/QCoroTask>

#include <QMarginsF>
#include <QObject>
#include <QPointer>

namespace kavro {

class AvailableSummaryViewModel final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AvailableSummaryViewModel)

public:
    static constexpr qreal kHeight = 32.0;
    static constexpr qreal kSpacing = 10.0;

    explicit AvailableSummaryViewModel(IrisEnvironment environment, QObject* parent = nullptr);
    ~AvailableSummaryViewModel() override;

    [[nodiscard]] bool isHovering() const { return m_hovering; }
    void setHovering(bool hovering);
    // Whether the close button shows.
    [[nodiscard]] bool showsCloseButton() const { return m_hovering; }
    // Around the "Create Summary" label: 16 leading; 8 above and below and 16
    // trailing at rest, 4 and 0 while hovering.
    [[nodiscard]] QMarginsF labelPadding() const;

    [[nodiscard]] bool isBusy() const { return m_busy; }

    // Start the offered summary / withdraw the offer; nothing while busy.
    void create();
    void dismiss();

signals:
    void hoveringChanged(bool hovering);
    void busyChanged(bool busy);

private:
    static QCoro::Task<void> runCreate(QPointer<AvailableSummaryViewModel> self, IrisEnvironment environment);
    static QCoro::Task<void> runDismiss(QPointer<AvailableSummaryViewModel> self,
                                        IrisEnvironment environment);
    void setBusy(bool busy);

    IrisEnvironment m_environment;
    bool m_hovering = false;
    bool m_busy = false;
};

} // namespace kavro
