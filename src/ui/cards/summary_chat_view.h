#pragma once

// SummaryChatView: the chat about one stored summary, in the Iris panel's
// look or the dashboard's (ChatLook). Until the summary is ready it shows
// "This summary is still processing" with a loading indicator, or, once
// embedding it failed, the sentence that its content is no longer available
// with the failure's code; then the conversation: a header with the back
// arrow and "CHAT", the message list (intro, suggested questions while the
// conversation is empty, the bubbles, the thinking bubble or the growing
// reply) and the input bar with its send button.
//
//   SummaryChatViewModel model(environment, summary, ChatLocation::dashboard);
//   auto* chat = new SummaryChatView(model, ChatLook::dashboard, parent);
//   setThemeFile(*chat, appearance.theme(summary.themeColor()));
//   connect(chat, &SummaryChatView::dismissRequested, expanded, &ExpandedSummary::closeChat);
//   model.start();
//
// The message list is one QListView painted by ChatBubbleDelegate: no widget
// per message. It follows the newest message (0.2 s after the conversation
// changes, 0.1 s after the reply grows). Return sends, Shift+Return starts a
// new line; a message's text is copied from its context menu.
//
// The view-model must outlive the view (the caller owns both; the chat's
// collaborators live in the view-model).
//
// Threads: the GUI thread.

#include "ui/cards/chat_look.h"

#include <QWidget>

class QAbstractButton;
class QLabel;
class QListView;
class QPlainTextEdit;
class QStackedLayout;
class QTimer;

namespace kavro {

class ChatBubbleDelegate;
class ChatMessageModel;
class SummaryChatViewModel;
enum class ChatDisplayState;

class SummaryChatView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SummaryChatView)

public:
    // The scrolling steps' delays after a change of the conversation and of the growing reply.
    static constexpr int kScrollAfterChatsMs = 200;
    static constexpr int kScrollAfterReplyMs = 100;
    static constexpr int kFocusDelayMs = 100;

    SummaryChatView(SummaryChatViewModel& model, ChatLook look, QWidget* parent = nullptr);
    ~SummaryChatView() override;

    [[nodiscard]] ChatLook look() const { return m_look; }
    [[nodiscard]] ChatDisplayState shownState() const;
    [[nodiscard]] QListView& messageList() const { return *m_list; }
    [[nodiscard]] ChatMessageModel& messageModel() const { return *m_messages; }
    [[nodiscard]] QPlainTextEdit& input() const { return *m_input; }
    [[nodiscard]] QAbstractButton& sendButton() const { return *m_send; }
    // The header's back button on the page shown now; null where that page has no header.
    [[nodiscard]] QAbstractButton* backButton() const;
    // Scrolls the list to its end at once.
    void scrollToBottom();

signals:
    // The back button: the caller closes the chat.
    void dismissRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    class InputBar;
    [[nodiscard]] QWidget* makeHeader(QWidget* parent);
    [[nodiscard]] QWidget* makeNoticePage(bool unavailable);
    [[nodiscard]] QWidget* makeChatPage();
    void showState();
    void syncInput();
    void fitInputHeight();
    void updateThinkingAnimation();
    void activateRow(const QModelIndex& index);
    void submit();

    SummaryChatViewModel& m_model;
    ChatLook m_look;
    QStackedLayout* m_pages;
    ChatMessageModel* m_messages;   // a child
    ChatBubbleDelegate* m_delegate; // owned by the list
    QListView* m_list = nullptr;
    QPlainTextEdit* m_input = nullptr;
    QAbstractButton* m_send = nullptr;
    QLabel* m_code = nullptr;
    QTimer* m_thinking; // a child: advances the thinking dots
    qreal m_thinkingPhase = 0;
    bool m_focusedOnce = false;
};

} // namespace kavro
