#pragma once

// PermissionButton: one row of the permissions step. A rounded box with a
// status square, the permission's sentence and, only while the row is the
// one being asked for (neither collapsed nor completed), a full-width
// "Grant Access" button underneath.
//
//   auto* row = new PermissionButton({.collapsed = false, .completed = false,
//       .text = "Allow Microphone Access", .actionText = "Grant Access"}, action, column);
//   row->setState(/*collapsed=*/true, /*completed=*/true);   // granted
//
// | collapsed | completed | square                     | text   | fill            | button |
// | false     | false     | outlined                   | opaque | muted grey 10 % | shown  |
// | true      | false     | outlined                   | opaque | clear           | hidden |
// | any       | true      | muted grey 50 %, white tick| 50 %   | clear           | hidden |
//
// The row holds no state of its own beyond what it is told; each press of the
// button starts the action anew (AsyncButton). At most 435 wide.
//
// Main thread only.

#include "ui/design/async_button.h"

#include <QString>
#include <QWidget>

class QLabel;

namespace kavro {

class PermissionButton final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PermissionButton)

public:
    static constexpr int kMaximumWidth = 435;

    struct Content {
        bool collapsed = true;
        bool completed = false;
        QString text;
        QString actionText;
    };

    PermissionButton(Content content, AsyncAction action, QWidget* parent = nullptr);
    ~PermissionButton() override;

    void setState(bool collapsed, bool completed);
    [[nodiscard]] bool isCollapsed() const { return m_content.collapsed; }
    [[nodiscard]] bool isCompleted() const { return m_content.completed; }
    // Whether the "Grant Access" button is offered.
    [[nodiscard]] bool offersAction() const { return !m_content.collapsed && !m_content.completed; }
    [[nodiscard]] AsyncButton* actionButton() const { return m_action; }
    [[nodiscard]] QLabel* textLabel() const { return m_text; }

    // As wide as it may be; a narrower slot shrinks it.
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    class StatusSquare;
    void apply();

    Content m_content;
    StatusSquare* m_square;
    QLabel* m_text;
    AsyncButton* m_action;
};

} // namespace kavro
