#pragma once

// What the page reader and the rendered-text read look at in an
// accessibility tree, and the two searches they make over it.
//
// AtspiNode is a read-only view of one accessible: its AT-SPI role, name,
// states, the text of its text interface (embedded objects stay U+FFFC), its
// document attributes, its object attributes and its children. LiveAtspiNode reads a live object on
// the session thread; tests give the same searches recorded trees of real
// browsers (tests/platform_linux/fixtures).
//
// Rendered text: the text a reader sees of a subtree, read through the text
// interface in bulk instead of element by element. Each embedded object
// (U+FFFC) is replaced by the rendered text of the child it stands for; a
// block (paragraph, heading, list item, section, ...) stands on lines of its
// own, anything else (a link, a button, a label) in the line, set apart from
// its neighbours by a space where the text has none (not before a closing
// mark: "the report."). Hidden objects
// are left out: outside a web document an object must be showing; inside one
// it must be visible (so a long page's text below the fold is read, and a
// background tab, a preloaded page or a hidden control is not). Password
// fields give nothing; a select gives its chosen option.
//
// Threads: LiveAtspiNode on the session thread only; the searches run on
// whatever thread their nodes may be read from.

#include <QByteArray>
#include <QHash>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

using AtspiAccessible = struct _AtspiAccessible;

namespace kavro::platform::linux_desktop {

class AtspiNode {
public:
    virtual ~AtspiNode() = default;

    // An AtspiRole.
    [[nodiscard]] virtual int role() const = 0;
    [[nodiscard]] virtual QString name() const = 0;
    // `state`: an AtspiStateType.
    [[nodiscard]] virtual bool hasState(int state) const = 0;
    // The first `limit` characters of the text interface; none without one.
    [[nodiscard]] virtual std::optional<QString> text(qsizetype limit) const = 0;
    // A document attribute ("DocURL", "URI"); empty when absent.
    [[nodiscard]] virtual QString documentAttribute(const char* name) const = 0;
    // An object attribute ("id", "class"); empty when absent.
    [[nodiscard]] virtual QString objectAttribute(const char* name) const = 0;
    [[nodiscard]] virtual int childCount() const = 0;
    // Null when the child went away meanwhile.
    [[nodiscard]] virtual std::unique_ptr<AtspiNode> child(int index) const = 0;
};

// How many requests a reader made of other applications (each call of the
// client library that asks one, about one per read): what reading costs,
// counted apart from what the machine's load makes each request cost.
class RequestCount {
public:
    void add(std::uint64_t requests = 1) { m_requests.fetch_add(requests, std::memory_order_relaxed); }
    [[nodiscard]] std::uint64_t value() const { return m_requests.load(std::memory_order_relaxed); }

private:
    std::atomic<std::uint64_t> m_requests{0};
};

class LiveAtspiNode final : public AtspiNode {
public:
    // Keeps a reference of its own to `accessible` (not null); each request
    // it and the nodes it leads to make counts in `requests`.
    LiveAtspiNode(AtspiAccessible* accessible, RequestCount& requests);
    ~LiveAtspiNode() override;
    LiveAtspiNode(const LiveAtspiNode&) = delete;
    LiveAtspiNode& operator=(const LiveAtspiNode&) = delete;

    [[nodiscard]] AtspiAccessible* accessible() const { return m_accessible; }

    [[nodiscard]] int role() const override;
    [[nodiscard]] QString name() const override;
    [[nodiscard]] bool hasState(int state) const override;
    [[nodiscard]] std::optional<QString> text(qsizetype limit) const override;
    [[nodiscard]] QString documentAttribute(const char* name) const override;
    [[nodiscard]] QString objectAttribute(const char* name) const override;
    [[nodiscard]] int childCount() const override;
    [[nodiscard]] std::unique_ptr<AtspiNode> child(int index) const override;

private:
    AtspiAccessible* m_accessible;
    RequestCount& m_requests;
    mutable std::optional<int> m_role;
    mutable std::optional<QHash<QByteArray, QString>> m_attributes;
};

// The address a document gives of itself ("DocURL", else "URI"); empty when none.
[[nodiscard]] QString documentAddress(const AtspiNode& node);

// Whether the node stands on lines of its own in rendered text.
[[nodiscard]] bool isBlockRole(int role);

// The rendered text of `node`'s subtree (see the file comment), at most
// `limit` characters; reading stops as soon as the limit is reached.
// `insideDocument`: whether `node` lies within a web document (its
// descendants then need only be visible).
[[nodiscard]] QString renderedText(const AtspiNode& node, qsizetype limit, bool insideDocument);

// Whether a child is read by a walk of its parent: showing, or, inside a web
// document, visible.
[[nodiscard]] bool isReadable(const AtspiNode& child, bool insideDocument);

} // namespace kavro::platform::linux_desktop
