#pragma once

// The fixed texts of search and chat: the prompt template of the summary
// chatter, the labels of the conversation lines, the keys of the chat-history
// file and the log lines. Behaviour and stored files depend on every one of
// them, so they are kept here exactly.

namespace kavro::ChatTexts {

// The system prompt of a question about summaries: five lines joined by
// single line feeds, 343 characters, no line feed at the end.
inline constexpr char kSummaryChatTemplate[] =
    "As a professional assistant, respond to the user's questions using the provided document context and "
    "previous chat context. Please respond concisely in one to two sentences. The context of the document "
    "will "
    "be provided first under a header Context:. The previous chats will be provided under the header Chats:\n"
    "Context:\n"
    "{CONTEXT}\n"
    "Chats:\n"
    "{CHATS}";
inline constexpr char kContextPlaceholder[] = "{CONTEXT}";
inline constexpr char kChatsPlaceholder[] = "{CHATS}";

// The passages of one source are joined by this, nothing around them.
inline constexpr char kPassageSeparator[] = ".";
// One conversation line: a label, then ": ", then the message.
inline constexpr char kUserLabel[] = "User";
inline constexpr char kAssistantLabel[] = "You";
inline constexpr char kLabelSeparator[] = ": ";

// The members of one message in the chat-history file.
inline constexpr char kIdKey[] = "id";
inline constexpr char kIsAIKey[] = "isAI";
inline constexpr char kContentKey[] = "content";
inline constexpr char kCreationDateKey[] = "creationDate";
// An undecodable history file is kept under its name with this added.
inline constexpr char kBackupExtension[] = ".bak";

// Log lines, each followed by the error; level 1.
inline constexpr char kFailedToRespondToUser[] = "Failed to respond to user:";
inline constexpr char kFailedToSaveChats[] = "Failed to save chats:";
// Level 2, followed by the file: a history that did not decode, kept aside.
inline constexpr char kMovedUndecodableHistory[] = "Moved an undecodable chat history aside to";

} // namespace kavro::ChatTexts
