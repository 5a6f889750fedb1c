#pragma once

// A loopback server that plays the hosted chat-completion service for tests:
// POST "<base>/chat/completions" streams a scripted chat as "data: " lines of
// chat.completion.chunk records ending with "data: [DONE]", in the shapes
// recorded from real servers (the hosted service and llama.cpp's server under
// "/v1"): a leading role chunk with empty or null content, or none; a last
// chunk with an empty delta and the finish reason, with usage and timings in
// it (llama.cpp) or in a chunk of its own with no choice (the hosted
// service); errors inside a 200 stream as an "error: " line followed by
// "data: [DONE]" (llama.cpp), as "data: {"error": ...}" (the hosted service)
// or as a bare "data: {"code", "message"}" object. POST
// "<base>/embeddings" answers one data item per input, [request number,
// characters of the input]. It checks the bearer key like the service does
// (401 with the service's error record) and can answer with an error status,
// leave a stream unfinished, pause, or return no data for a chosen request.
//
//   HostedAPITestServer server;
//   server.chat.pieces = {"Hel", "lo"};
//   OpenAICloud model(prompt, QString::fromStdString(server.baseURL()), key, 200ms);

#include "support/loopback_listener.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace kavro::test {

class HostedAPITestServer final {
public:
    // The leading chunk that names the role.
    enum class RoleChunk { none, emptyContent, nullContent };
    // How an error arrives inside a stream that began with status 200.
    enum class StreamError { none, errorLine, dataErrorRecord, bareErrorObject };

    struct ChatScript {
        std::vector<std::string> pieces;
        bool firstChunkWithoutChoice = false; // a leading chunk with "choices": []
        RoleChunk roleChunk = RoleChunk::none;
        std::string finishReason = "stop"; // "length" for an answer cut at the token limit
        bool usageInFinishChunk = false;   // llama.cpp: "usage" and "timings" beside the finish reason
        bool usageChunk = false;           // the hosted service: a last chunk with "choices": [] and "usage"
        StreamError streamError = StreamError::none; // sent after `pieces`, in place of the finish
        int streamErrorCode = 400;
        int closeAfterPieces = -1; // end the connection mid-stream, without [DONE]
        int status = 200;          // any other answers with an error record
        std::string errorBody;     // the body of an error status; default: the service's record
        // While it holds, nothing is sent (checked every millisecond).
        std::function<bool()> stallWhile;
        std::chrono::milliseconds pause{5}; // between events
        // While it holds, `pieces` are sent over again after the first round,
        // one event a `pause`; the finish follows once it no longer holds.
        std::function<bool()> repeatWhile;
    };
    // How a server refuses an input too long for its model.
    enum class TooLong {
        service,     // 400, "This model's maximum context length is 8192 tokens, however you requested ..."
        localServer, // llama.cpp under "/v1": 500, "input is too large to process. increase the physical
                     // batch size"
        payloadTooLarge,     // 413 with an error record, as text-embedding servers refuse a body too large
        payloadTooLargeBare, // 413 with a page of its own, as a proxy in front of the service answers
        ollama,              // 400, "the input length exceeds the context length" in the API's record
        ollamaBare,          // 400, the same as Ollama's own API words it: {"error": "..."}
    };
    struct EmbeddingScript {
        std::set<int> emptyDataRequests; // 1-based request numbers answered with "data": []
        int failingRequest = -1;         // 1-based request number answered with `status`
        int status = 500;
        int longestInput = -1; // inputs of more characters are refused as too long; -1: none
        TooLong tooLong = TooLong::service;
    };
    struct Recorded {
        std::string path;
        std::string body;
        std::string authorization; // empty when the header was absent
    };

    HostedAPITestServer();
    ~HostedAPITestServer();
    HostedAPITestServer(const HostedAPITestServer&) = delete;
    HostedAPITestServer& operator=(const HostedAPITestServer&) = delete;

    // "http://127.0.0.1:<port>/v1"
    [[nodiscard]] std::string baseURL() const;

    // Set before the requests they script. An empty key accepts any request.
    ChatScript chat;
    // The script of a request whose last message is the key; `chat` for any other.
    std::map<std::string, ChatScript> chatForPrompt;
    EmbeddingScript embeddings;
    std::string requiredKey;

    [[nodiscard]] std::vector<Recorded> requests() const;

private:
    void handleChat(const httplib::Request& request, httplib::Response& response);
    void handleEmbeddings(const httplib::Request& request, httplib::Response& response);
    // False (and a 401 answered) when the key does not match.
    bool authorize(const httplib::Request& request, httplib::Response& response);

    std::unique_ptr<httplib::Server> m_server;
    LoopbackListener m_listener;
    int m_port = 0;
    mutable std::mutex m_mutex;
    std::vector<Recorded> m_requests;
    int m_embeddingRequests = 0;
};

} // namespace kavro::test
