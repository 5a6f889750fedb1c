#pragma once

// What a request to the local llama.cpp server is made of, apart from how it is
// sent: its body (`Payload`), its verb (`HTTPMethod`) and its path with the
// record its reply decodes as (`Request<Result>`). The wire records and their
// request builders (llama_wire_format.h) need only this; sllama::Client sends it.
//
//   Request<EmbeddingResults> request{"/embedding", HTTPMethod::post(Payload::body(settings))};

#include "llm/json_codec.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace kavro::sllama {

// A request body: a JSON record, encoded when the request is prepared, or none.
class Payload final {
public:
    [[nodiscard]] static Payload empty() { return Payload(); }
    template <JsonRecord Model>
    [[nodiscard]] static Payload body(Model model) {
        Payload payload;
        payload.m_encode = [model = std::move(model)] { return encodeJson(model.toJson()); };
        return payload;
    }

    [[nodiscard]] bool isEmpty() const { return !m_encode; }
    // The body bytes; empty for `empty()`. Throws JsonRecordEncodingError.
    [[nodiscard]] QByteArray encode() const { return m_encode ? m_encode() : QByteArray(); }

private:
    std::function<QByteArray()> m_encode;
};

struct HTTPMethod {
    enum class Case { get, post, put, patch, delete_ };

    Case method = Case::get;
    Payload payload;

    [[nodiscard]] static HTTPMethod get(Payload payload = Payload::empty()) {
        return {Case::get, std::move(payload)};
    }
    [[nodiscard]] static HTTPMethod post(Payload payload) { return {Case::post, std::move(payload)}; }
    [[nodiscard]] static HTTPMethod put(Payload payload) { return {Case::put, std::move(payload)}; }
    [[nodiscard]] static HTTPMethod patch(Payload payload) { return {Case::patch, std::move(payload)}; }
    [[nodiscard]] static HTTPMethod delete_(Payload payload = Payload::empty()) {
        return {Case::delete_, std::move(payload)};
    }

    // "GET", "POST", "PUT", "PATCH" or "DELETE".
    [[nodiscard]] QByteArray wireName() const;
};

// One request whose reply decodes as `Result`.
template <JsonRecord Result>
struct Request {
    QString path; // absolute, beginning with "/"; replaces any path of the base address
    HTTPMethod method;
};

} // namespace kavro::sllama
