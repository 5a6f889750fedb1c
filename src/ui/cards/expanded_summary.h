#pragma once

// ExpandedSummary: one stored summary opened in full over the dashboard. A
// grey scrim covers the window; in its middle a rounded card in the
// summary's theme shows the title, the metadata bar and the content pages in
// a scroll area, between a column of icon buttons on each side (close; theme,
// copy, chat; delete — and expand on the right). The chat about the summary
// opens in a 300-point panel at the card's right edge.
//
// An entry kept without a summary shows, on its summary page, that its
// summary could not be made and a Retry (UnsummarizedNoticeView); its copy
// and chat buttons are disabled until a summary replaces it, which the view
// then shows.
//
//   auto* expanded = new ExpandedSummary(environment, ThemeFactory::defaultTheme(), summary,
//                                        /*isExpanded=*/false, dashboardContent);
//   setCustomDismiss(*expanded, [expanded] { expanded->deleteLater(); });
//   setTextSize(*expanded, appearance.textSize());
//   expanded->show();
//
// It covers its parent and follows the parent's size. It closes itself only
// through the custom dismiss its caller sets (custom_dismiss.h): the close
// button, Escape, a click on the scrim, and a finished deletion.
//
// Collapsed, the card is at most 7/8 × 9/10 of the window at 775 : 758
// (the window's own proportions once the window is narrower than 800);
// expanded, it fills the window but for 20 points. Every button has a
// shortcut (Ctrl stands for Command) and a key hint: Escape close, Ctrl+T
// theme, Ctrl+Shift+C copy, Ctrl+G chat, Ctrl+D delete, Ctrl+E expand.
//
// Expanding and collapsing move the card, its shadow and the scrim with the
// standard spring; the chat panel opens and closes with the default
// animation, the card expanding along with it. A change asked for while one
// runs turns back from where the card is; hidden, the view shows its
// destination at once.
//
// The logic lives in ExpandedSummaryModel (expanded_summary_model.h); the
// collaborators must outlive the view (see ExpandedSummaryEnvironment).
//
// Threads: the GUI thread.

#include "foundation/key_code.h"
#include "ui/cards/expanded_summary_model.h"
#include "ui/design/motion.h"
#include "ui/symbols/sf_symbol.h"

#include <QFont>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QAbstractButton;
class QKeySequence;
class QLabel;
class QScrollArea;
class QTimer;

namespace kavro {

class AnimatedValue;
class DeleteConfirmation;
class StillPicture;
class StyledButton;
class SummaryChatView;
class SummaryChatViewModel;
class SummaryContentView;
class SummaryMetaDataBar;
class ThemePicker;
class UnsummarizedNoticeView;

class ExpandedSummary final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ExpandedSummary)

public:
    static constexpr qreal kCardAspect = 775.0 / 758.0;
    static constexpr int kExpandedMargin = 20;
    static constexpr int kCardRadius = 24;
    static constexpr int kChatWidth = 300;
    static constexpr int kContentMaxWidth = 750;

    ExpandedSummary(ExpandedSummaryEnvironment environment, ThemeFile themeFile, Summary summary,
                    bool isExpanded, QWidget* parent = nullptr);
    ~ExpandedSummary() override;

    [[nodiscard]] ExpandedSummaryModel& model() const { return *m_model; }

    // The card's frame for a window of `available` size.
    [[nodiscard]] static QRect cardGeometry(const QSize& available, bool isExpanded, bool tinyMode);
    // The faces the title may be fitted at, each as large as the column
    // allows: a window holds them (HeldFaces) so that a summary opened after
    // it sat idle finds its title's face loaded.
    [[nodiscard]] static std::vector<QFont> titleFaces();
    // The card's frame in the state the view is in (where a running change ends).
    [[nodiscard]] QRect cardRect() const;
    // The card's frame as drawn now, part of the way while it expands or collapses.
    [[nodiscard]] QRect shownCardRect() const;
    // The chat panel's width as drawn now (0 closed, kChatWidth + 1 open).
    [[nodiscard]] int shownChatWidth() const;
    // Whether the card or the chat panel is on its way.
    [[nodiscard]] bool isMoving() const;
    // What lies under the view, as it looks now at the view's size: its next
    // paint draws this under the scrim instead of having it painted anew (as
    // the first frame of an opening would), and lets it go after. Nothing
    // when the picture does not fit or the card is on its way.
    void paintOverOnce(QImage behind);
    // Whether the next paint draws a picture of what lies under the view.
    [[nodiscard]] bool paintsOverPicture() const { return m_behindOnce; }

    [[nodiscard]] StyledButton& closeButton() const { return *m_close; }
    [[nodiscard]] StyledButton& themeButton() const { return *m_theme; }
    [[nodiscard]] StyledButton& chatButton() const { return *m_chat; }
    [[nodiscard]] StyledButton& deleteButton() const { return *m_delete; }
    [[nodiscard]] StyledButton& expandButton() const { return *m_expand; }
    [[nodiscard]] ThemePicker& themePicker() const { return *m_picker; }
    [[nodiscard]] DeleteConfirmation& deleteConfirmation() const { return *m_confirmation; }
    [[nodiscard]] QLabel& titleLabel() const { return *m_title; }
    [[nodiscard]] SummaryContentView& contentView() const { return *m_content; }
    // What an entry without a summary shows on its summary page (hidden otherwise).
    [[nodiscard]] UnsummarizedNoticeView& noticeView() const { return *m_notice; }
    [[nodiscard]] StyledButton& copyButton() const { return *m_copy; }
    // The chat panel while it is open; null otherwise.
    [[nodiscard]] SummaryChatView* chatView() const { return m_chatView.get(); }
    // The chat built ahead for the summary shown, hidden, which the next
    // opening shows; null until the view has been still for kStandbyDelay
    // (standby.h) after it showed or its chat closed.
    [[nodiscard]] SummaryChatView* chatReady() const { return m_nextChatView.get(); }
    // Whether one is to be built ahead: the view waits to be still for it.
    [[nodiscard]] bool chatReadyDue() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    class CardGround;
    class TitleLabel;

    [[nodiscard]] StyledButton* makeButton(const SFSymbol& symbol, QWidget* parent);
    void addShortcut(StyledButton& button, const QKeySequence& sequence, std::vector<KeyCode> hint);
    // Asks the model for a change the card then makes with `animation`.
    void change(const Animation& animation, void (ExpandedSummaryModel::*action)());
    void sync();
    void applyTheme();
    void layoutCard();
    void placeChat();
    void openChat();
    void closeChat();
    // Builds the next chat once nothing has moved for a while (standby.h).
    void prepareChatLater();
    void prepareChatWhenStill();
    // Whether the chat built ahead was built for the summary as it is now.
    [[nodiscard]] bool chatReadyFits() const;
    void settle();
    void requestDismiss();
    // Gives the content pages the summary's text as it stands now.
    void setContent();
    // Shows what an entry without a summary says, on its summary page only.
    void updateNotice();
    // A summary replaced the entry without one: its date, its pages.
    void showReplacedSummary();

    std::unique_ptr<ExpandedSummaryModel> m_model;
    CardGround* m_ground;
    QWidget* m_card;
    StyledButton* m_close;
    StyledButton* m_theme;
    StyledButton* m_copy;
    StyledButton* m_chat;
    StyledButton* m_delete;
    StyledButton* m_expand;
    QScrollArea* m_scroll;
    QLabel* m_title;
    SummaryMetaDataBar* m_metadata;
    SummaryContentView* m_content;
    UnsummarizedNoticeView* m_notice;
    QWidget* m_chatPanel;
    QWidget* m_chatDivider;
    // The chat view, in the chat panel, goes before the model it binds to.
    std::unique_ptr<SummaryChatViewModel> m_chatModel;
    std::unique_ptr<SummaryChatView> m_chatView;
    // The next chat, built and painted ahead while hidden: its building, the
    // layout of its list and input and the shaping of their texts are no part
    // of the frame that opens it. The view goes before its model.
    std::unique_ptr<SummaryChatViewModel> m_nextChatModel;
    std::unique_ptr<SummaryChatView> m_nextChatView;
    // The chat as it looked when it closed, shown while its panel narrows.
    std::unique_ptr<StillPicture> m_chatPicture;
    // 0 collapsed, 1 expanded; 0 chat closed, 1 open. Children of this view.
    AnimatedValue* m_expansion;
    AnimatedValue* m_chatOpening;
    // Its next chat's wait for stillness; a child of this view.
    QTimer* m_chatStandby;
    int m_chatStandbyWaits = 0; // for transitions to end, since the wait began
    // The curve of the change the view asked the model for; none: at once.
    std::optional<Animation> m_changeAnimation;
    // What lies under the view while the card moves: drawn, not repainted, each frame.
    QImage m_behind;
    // Whether m_behind stands for what lies under the view for its next paint only.
    bool m_behindOnce = false;
    // Whether the content pages hold the text yet: not before the view first shows.
    bool m_contentSet = false;
    ThemePicker* m_picker;
    DeleteConfirmation* m_confirmation;
};

} // namespace kavro
