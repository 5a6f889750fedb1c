#include "platform/linux/atspi_tree.h"

#include "platform/linux/atspi_roles.h"
#include "platform/linux/atspi_util.h"

#include <atspi/atspi.h>

#include <algorithm>
#include <array>
#include <deque>
#include <utility>
#include <vector>

namespace kavro::platform::linux_desktop {

namespace {

constexpr QChar kObjectReplacement(0xFFFC);
// Deeper than any page nests its text; bounds a cyclic or runaway tree.
constexpr int kMaxDepth = 64;
// How far the search for a select's chosen option goes (its list, the
// options, a group of options).
constexpr int kMaxOptions = 500;
constexpr int kMaxOptionDepth = 3;
// A text interface that claims more than this is read this far (a whole
// book in one element would otherwise be copied for a few thousand characters).
constexpr qsizetype kMaxOwnText = 1 << 20;

constexpr std::array kBlockRoles{
    ATSPI_ROLE_PARAGRAPH,
    ATSPI_ROLE_HEADING,
    ATSPI_ROLE_SECTION,
    ATSPI_ROLE_LIST,
    ATSPI_ROLE_LIST_ITEM,
    ATSPI_ROLE_DESCRIPTION_LIST,
    ATSPI_ROLE_DESCRIPTION_TERM,
    ATSPI_ROLE_DESCRIPTION_VALUE,
    ATSPI_ROLE_TABLE,
    ATSPI_ROLE_TABLE_ROW,
    ATSPI_ROLE_TABLE_CELL,
    ATSPI_ROLE_TABLE_ROW_HEADER,
    ATSPI_ROLE_TABLE_COLUMN_HEADER,
    ATSPI_ROLE_BLOCK_QUOTE,
    ATSPI_ROLE_ARTICLE,
    ATSPI_ROLE_FORM,
    ATSPI_ROLE_LANDMARK,
    ATSPI_ROLE_DOCUMENT_WEB,
    ATSPI_ROLE_DOCUMENT_FRAME,
    ATSPI_ROLE_DOCUMENT_TEXT,
    ATSPI_ROLE_PAGE,
    ATSPI_ROLE_PANEL,
    ATSPI_ROLE_FILLER,
    ATSPI_ROLE_INTERNAL_FRAME,
    ATSPI_ROLE_SCROLL_PANE,
    ATSPI_ROLE_FRAME,
    ATSPI_ROLE_WINDOW,
    ATSPI_ROLE_DIALOG,
    ATSPI_ROLE_TOOL_BAR,
    ATSPI_ROLE_PAGE_TAB_LIST,
    ATSPI_ROLE_FOOTER,
    ATSPI_ROLE_HEADER,
    ATSPI_ROLE_CAPTION,
    ATSPI_ROLE_FOOTNOTE,
    ATSPI_ROLE_COMMENT,
    ATSPI_ROLE_MATH,
    ATSPI_ROLE_CONTENT_INSERTION,
    ATSPI_ROLE_CONTENT_DELETION,
};

bool isDocumentRole(int role) {
    return role == ATSPI_ROLE_DOCUMENT_WEB || role == ATSPI_ROLE_DOCUMENT_FRAME;
}

// Chromium exposes the runs of a text as children of their own ("static")
// that hold no place in the parent's text; every other child sits at an
// embedded-object character.
bool isTextRun(int role) {
    return role == ATSPI_ROLE_STATIC;
}

// Characters that hold on to the word after or before them: no space is put
// between them and an embedded object's text ("(link)", "link.").
bool opensText(QChar character) {
    const auto category = character.category();
    return category == QChar::Punctuation_Open || category == QChar::Punctuation_InitialQuote;
}

bool closesText(QChar character) {
    const auto category = character.category();
    return category == QChar::Punctuation_Close || category == QChar::Punctuation_FinalQuote ||
           QStringView(u".,;:!?\u2026%").contains(character);
}

class Renderer {
public:
    explicit Renderer(qsizetype limit)
        : m_limit(limit) {}

    void render(const AtspiNode& node, bool insideDocument, int depth) {
        if (full() || depth > kMaxDepth)
            return;
        const int role = node.role();
        if (isSecretRole(role))
            return;
        const bool inside = insideDocument || isDocumentRole(role);
        if (role == ATSPI_ROLE_COMBO_BOX) {
            if (const auto chosen = chosenOption(node)) {
                append(*chosen);
                return;
            }
        }
        const auto text = node.text(kMaxOwnText);
        if (!text.has_value()) {
            renderChildren(node, inside, depth);
            return;
        }
        if (!text->contains(kObjectReplacement)) {
            if (!text->isEmpty())
                append(*text);
            else if (node.childCount() == 0)
                append(node.name());
            else
                renderChildren(node, inside, depth);
            return;
        }
        const auto embedded = embeddedChildren(node, int(text->count(kObjectReplacement)));
        std::size_t next = 0;
        qsizetype runStart = 0;
        for (qsizetype i = 0; i < text->size() && !full(); ++i) {
            if (text->at(i) != kObjectReplacement)
                continue;
            append(QStringView(*text).mid(runStart, i - runStart));
            runStart = i + 1;
            if (next < embedded.size() && embedded[next] != nullptr && isReadable(*embedded[next], inside))
                renderChild(*embedded[next], inside, depth);
            ++next;
        }
        if (!full())
            append(QStringView(*text).mid(runStart));
    }

    [[nodiscard]] QString take() {
        while (m_out.endsWith(QLatin1Char('\n')) || m_out.endsWith(QLatin1Char(' ')))
            m_out.chop(1);
        return std::move(m_out);
    }

private:
    [[nodiscard]] bool full() const { return m_out.size() >= m_limit; }

    void append(QStringView text) {
        if (text.isEmpty())
            return;
        const bool separate = std::exchange(m_separate, false);
        // A line begins without the blanks that stood before the break.
        if (m_out.isEmpty() || m_out.endsWith(QLatin1Char('\n'))) {
            while (!text.isEmpty() && text.front().isSpace())
                text = text.mid(1);
        } else if (separate && !m_out.back().isSpace() && !text.front().isSpace() &&
                   !opensText(m_out.back()) && !closesText(text.front())) {
            m_out += QLatin1Char(' ');
        }
        m_out += text.left(m_limit - m_out.size());
    }

    void breakLine() {
        if (!m_out.isEmpty() && !m_out.endsWith(QLatin1Char('\n')))
            m_out += QLatin1Char('\n');
    }

    void renderChild(const AtspiNode& child, bool insideDocument, int depth) {
        if (!isBlockRole(child.role())) {
            // Embedded objects in a line (a form's labels, fields and
            // buttons; a link) are words of their own: a space sets them
            // apart from their neighbours where the text has none.
            const bool wasSeparate = m_separate;
            const qsizetype before = m_out.size();
            m_separate = true;
            render(child, insideDocument, depth + 1);
            m_separate = m_out.size() > before || wasSeparate;
            return;
        }
        breakLine();
        render(child, insideDocument, depth + 1);
        breakLine();
    }

    void renderChildren(const AtspiNode& node, bool insideDocument, int depth) {
        const int count = node.childCount();
        for (int index = 0; index < count && !full(); ++index) {
            const auto child = node.child(index);
            if (child != nullptr && isReadable(*child, insideDocument)) {
                const bool block = isBlockRole(child->role());
                if (!block && !m_out.isEmpty() && !m_out.endsWith(QLatin1Char('\n')) &&
                    !m_out.endsWith(QLatin1Char(' ')))
                    m_out += QLatin1Char(' ');
                renderChild(*child, insideDocument, depth);
            }
        }
    }

    // A select's chosen option: its list of options is hidden (Chromium) or
    // visible but not on show (Firefox), and only the chosen one counts.
    // None for a combo box without a selected option (an editable one).
    static std::optional<QString> chosenOption(const AtspiNode& comboBox) {
        std::deque<std::pair<std::unique_ptr<AtspiNode>, int>> queue;
        for (int index = 0; index < std::min(comboBox.childCount(), kMaxOptions); ++index)
            queue.emplace_back(comboBox.child(index), 1);
        int visited = 0;
        while (!queue.empty() && visited++ < kMaxOptions) {
            auto [node, depth] = std::move(queue.front());
            queue.pop_front();
            if (node == nullptr)
                continue;
            if (node->hasState(ATSPI_STATE_SELECTED)) {
                const auto text = node->text(kMaxOwnText);
                if (text.has_value() && !text->isEmpty() && !text->contains(kObjectReplacement))
                    return *text;
                return node->name();
            }
            if (depth >= kMaxOptionDepth)
                continue;
            for (int index = 0; index < std::min(node->childCount(), kMaxOptions); ++index)
                queue.emplace_back(node->child(index), depth + 1);
        }
        return std::nullopt;
    }

    // The children that stand at the embedded-object characters, in order.
    static std::vector<std::unique_ptr<AtspiNode>> embeddedChildren(const AtspiNode& node, int expected) {
        std::vector<std::unique_ptr<AtspiNode>> all;
        const int count = node.childCount();
        all.reserve(std::size_t(std::max(count, 0)));
        for (int index = 0; index < count; ++index)
            all.push_back(node.child(index));
        std::vector<std::unique_ptr<AtspiNode>> embedded;
        for (auto& child : all) {
            if (child != nullptr && !isTextRun(child->role()))
                embedded.push_back(std::move(child));
        }
        if (int(embedded.size()) == expected || int(all.size()) != expected)
            return embedded;
        // The runs did count after all: every child has its place.
        std::vector<std::unique_ptr<AtspiNode>> children;
        for (int index = 0; index < count; ++index)
            children.push_back(node.child(index));
        return children;
    }

    qsizetype m_limit;
    QString m_out;
    // The next text follows an embedded object in its line.
    bool m_separate = false;
};

} // namespace

LiveAtspiNode::LiveAtspiNode(AtspiAccessible* accessible, RequestCount& requests)
    : m_accessible(static_cast<AtspiAccessible*>(g_object_ref(accessible)))
    , m_requests(requests) {}

LiveAtspiNode::~LiveAtspiNode() {
    g_object_unref(m_accessible);
}

int LiveAtspiNode::role() const {
    if (!m_role.has_value()) {
        m_requests.add();
        GError* error = nullptr;
        m_role = int(atspi_accessible_get_role(m_accessible, &error));
        g_clear_error(&error);
    }
    return *m_role;
}

QString LiveAtspiNode::name() const {
    m_requests.add();
    GError* error = nullptr;
    QString name = takeString(atspi_accessible_get_name(m_accessible, &error));
    g_clear_error(&error);
    return name;
}

bool LiveAtspiNode::hasState(int state) const {
    m_requests.add();
    AtspiStateSet* states = atspi_accessible_get_state_set(m_accessible);
    if (states == nullptr)
        return false;
    const bool present = atspi_state_set_contains(states, AtspiStateType(state));
    g_object_unref(states);
    return present;
}

std::optional<QString> LiveAtspiNode::text(qsizetype limit) const {
    AtspiText* text = atspi_accessible_get_text_iface(m_accessible);
    if (text == nullptr)
        return std::nullopt;
    std::optional<QString> result;
    GError* error = nullptr;
    m_requests.add();
    const gint count = atspi_text_get_character_count(text, &error);
    if (error == nullptr) {
        m_requests.add();
        const gint end = gint(std::min<qsizetype>(count, limit));
        gchar* characters = atspi_text_get_text(text, 0, end, &error);
        if (error == nullptr)
            result = takeString(characters);
        else
            g_free(characters);
    }
    g_clear_error(&error);
    g_object_unref(text);
    return result;
}

QString LiveAtspiNode::documentAttribute(const char* name) const {
    AtspiDocument* document = atspi_accessible_get_document_iface(m_accessible);
    if (document == nullptr)
        return {};
    m_requests.add();
    GError* error = nullptr;
    QString value =
        takeString(atspi_document_get_document_attribute_value(document, const_cast<gchar*>(name), &error));
    g_clear_error(&error);
    g_object_unref(document);
    return value;
}

QString LiveAtspiNode::objectAttribute(const char* name) const {
    // One request brings them all.
    if (!m_attributes.has_value()) {
        m_attributes.emplace();
        m_requests.add();
        GError* error = nullptr;
        GHashTable* attributes = atspi_accessible_get_attributes(m_accessible, &error);
        g_clear_error(&error);
        if (attributes != nullptr) {
            GHashTableIter iterator;
            gpointer key = nullptr;
            gpointer value = nullptr;
            g_hash_table_iter_init(&iterator, attributes);
            while (g_hash_table_iter_next(&iterator, &key, &value))
                m_attributes->insert(QByteArray(static_cast<const char*>(key)),
                                     QString::fromUtf8(static_cast<const char*>(value)));
            g_hash_table_unref(attributes);
        }
    }
    return m_attributes->value(QByteArray(name));
}

int LiveAtspiNode::childCount() const {
    m_requests.add();
    GError* error = nullptr;
    const gint count = atspi_accessible_get_child_count(m_accessible, &error);
    g_clear_error(&error);
    return std::max(count, 0);
}

std::unique_ptr<AtspiNode> LiveAtspiNode::child(int index) const {
    m_requests.add();
    GError* error = nullptr;
    AtspiAccessible* child = atspi_accessible_get_child_at_index(m_accessible, index, &error);
    g_clear_error(&error);
    if (child == nullptr)
        return nullptr;
    auto node = std::make_unique<LiveAtspiNode>(child, m_requests);
    g_object_unref(child);
    return node;
}

QString documentAddress(const AtspiNode& node) {
    for (const char* name : {"DocURL", "URI"}) {
        if (QString address = node.documentAttribute(name); !address.isEmpty())
            return address;
    }
    return {};
}

bool isBlockRole(int role) {
    return std::find(kBlockRoles.begin(), kBlockRoles.end(), role) != kBlockRoles.end();
}

bool isReadable(const AtspiNode& child, bool insideDocument) {
    if (child.hasState(ATSPI_STATE_SHOWING))
        return true;
    return insideDocument && child.hasState(ATSPI_STATE_VISIBLE);
}

QString renderedText(const AtspiNode& node, qsizetype limit, bool insideDocument) {
    Renderer renderer(limit);
    renderer.render(node, insideDocument, 0);
    return renderer.take();
}

} // namespace kavro::platform::linux_desktop
