#include "summarization/html_text_extractor.h"

#include "summarization/content_cleaning.h"
#include "summarization/libxml_setup.h"

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kavro {

namespace {

constexpr int kExtractorParseOptions =
    HTML_PARSE_RECOVER | HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_COMPACT;

// Elements shown inline, or kept on their line by the serialiser, beyond the
// ones the parser itself marks inline.
constexpr const char* kNotBlocks[] = {"title",   "p",  "h1", "h2", "h3",     "h4",    "h5",  "h6",  "pre",
                                      "address", "li", "th", "td", "script", "style", "ins", "del", "s"};

// Elements a browser lays out as blocks (lines of their own): their text
// never runs into the text before or after them.
constexpr const char* kBreakingElements[] = {
    "address", "article", "aside", "blockquote", "caption", "center",   "dd",         "details",
    "dialog",  "dir",     "div",   "dl",         "dt",      "fieldset", "figcaption", "figure",
    "footer",  "form",    "h1",    "h2",         "h3",      "h4",       "h5",         "h6",
    "header",  "hgroup",  "hr",    "legend",     "li",      "listing",  "main",       "menu",
    "nav",     "ol",      "p",     "pre",        "section", "summary",  "table",      "tbody",
    "td",      "tfoot",   "th",    "thead",      "title",   "tr",       "ul",         "xmp"};

// Form controls and replaced elements (pictures, media, frames): a browser
// draws each as a box of its own, so its words never run into the words
// beside it, though it flows inline and no whitespace stands between them.
constexpr const char* kSeparateBoxes[] = {"audio",  "button",   "canvas", "embed",  "iframe",   "img",
                                          "input",  "label",    "meter",  "object", "optgroup", "option",
                                          "output", "progress", "select", "svg",    "textarea", "video"};

// Elements whose text a reader never sees: navigation and scripts, the
// fallback shown only where scripts are off, inert templates, the
// suggestions of an input (shown only while typing), and what media,
// canvases, frames and objects show only where they cannot play or load
// ("Your browser does not support the video tag.").
constexpr const char* kUnread[] = {"nav",   "script", "noscript", "template", "datalist",
                                   "audio", "canvas", "iframe",   "object",   "video"};

bool isNamed(const xmlNode* node, const char* name) {
    return node->name != nullptr && std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

bool isElement(const xmlNode* node) {
    return node->type == XML_ELEMENT_NODE;
}

bool isWhitespace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

// The value of an element's attribute, or nothing when it has none.
std::optional<std::string> attribute(const xmlNode* element, const char* name) {
    for (const xmlAttr* attr = element->properties; attr != nullptr; attr = attr->next) {
        if (attr->name == nullptr || std::strcmp(reinterpret_cast<const char*>(attr->name), name) != 0)
            continue;
        std::string value;
        for (const xmlNode* child = attr->children; child != nullptr; child = child->next) {
            if (child->content != nullptr)
                value += reinterpret_cast<const char*>(child->content);
        }
        return value;
    }
    return std::nullopt;
}

std::string lowerTrimmed(std::string_view text) {
    while (!text.empty() && isWhitespace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isWhitespace(text.back()))
        text.remove_suffix(1);
    std::string lower(text);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// What an element's inline style says of whether it is shown: "display:
// none" removes it and all in it; "visibility: hidden" (or "collapse")
// hides its text but not that of descendants made visible again. The last
// declaration of each property wins, "!important" or not.
struct InlineVisibility {
    bool displayNone = false;
    std::optional<bool> visible;

    static InlineVisibility of(const xmlNode* element) {
        InlineVisibility result;
        const std::optional<std::string> style = attribute(element, "style");
        if (!style)
            return result;
        std::string_view rest(*style);
        while (!rest.empty()) {
            const std::size_t end = std::min(rest.find(';'), rest.size());
            const std::string_view declaration = rest.substr(0, end);
            rest.remove_prefix(std::min(end + 1, rest.size()));
            const std::size_t colon = declaration.find(':');
            if (colon == std::string_view::npos)
                continue;
            const std::string property = lowerTrimmed(declaration.substr(0, colon));
            std::string value = lowerTrimmed(declaration.substr(colon + 1));
            if (const std::size_t bang = value.find('!'); bang != std::string::npos)
                value = lowerTrimmed(value.substr(0, bang));
            if (property == "display")
                result.displayNone = value == "none";
            else if (property == "visibility")
                result.visible = value != "hidden" && value != "collapse";
        }
        return result;
    }
};

// Whether `element` lies in an inline SVG picture.
bool isInPicture(const xmlNode* element) {
    for (const xmlNode* ancestor = element->parent; ancestor != nullptr && isElement(ancestor);
         ancestor = ancestor->parent) {
        if (isNamed(ancestor, "svg"))
            return true;
    }
    return false;
}

// Whether a browser leaves `node` (with all in it) out of the page: an
// element with the "hidden" attribute or an inline "display: none", a
// dialog that is not open, what a closed details element holds besides its
// summary, and the title, description and metadata of an SVG picture (they
// name it for assistive technology; none is drawn). The document's own html
// and body elements are exempt: a page hidden that way waits for its
// scripts to show it.
bool isLeftOut(const xmlNode* node) {
    const xmlNode* parent = node->parent;
    if (parent != nullptr && isElement(parent) && isNamed(parent, "details") && !attribute(parent, "open")) {
        // Only the first summary of a closed details element is shown.
        const xmlNode* summary = parent->children;
        while (summary != nullptr && !(isElement(summary) && isNamed(summary, "summary")))
            summary = summary->next;
        if (node != summary)
            return true;
    }
    if (!isElement(node) || isNamed(node, "html") || isNamed(node, "body"))
        return false;
    if (isNamed(node, "dialog") && !attribute(node, "open"))
        return true;
    if ((isNamed(node, "title") || isNamed(node, "desc") || isNamed(node, "metadata")) && isInPicture(node))
        return true;
    return attribute(node, "hidden").has_value() || InlineVisibility::of(node).displayNone;
}

bool preservesWhitespace(const xmlNode* element) {
    return isNamed(element, "pre") || isNamed(element, "textarea");
}

// Whether the serialiser puts an element's first text on a new line. Element
// names come from the parser's dictionary, so a name's pointer identifies it.
class BlockFormatting final {
public:
    bool isBlock(const xmlNode* element) {
        const auto found = m_cache.find(element->name);
        if (found != m_cache.end())
            return found->second;
        const bool block = computeIsBlock(element->name);
        m_cache.emplace(element->name, block);
        return block;
    }

private:
    static bool computeIsBlock(const xmlChar* name) {
        for (const char* notBlock : kNotBlocks) {
            if (std::strcmp(reinterpret_cast<const char*>(name), notBlock) == 0)
                return false;
        }
        // Elements the parser does not know count as blocks.
        const htmlElemDesc* description = htmlTagLookup(name);
        return description == nullptr || description->isinline == 0;
    }

    std::unordered_map<const xmlChar*, bool> m_cache;
};

// Membership of an element in a list of names, cached by name pointer as above.
class ElementSet final {
public:
    template <std::size_t N>
    explicit ElementSet(const char* const (&names)[N])
        : m_names(names, names + N) {}

    bool contains(const xmlNode* element) {
        const auto found = m_cache.find(element->name);
        if (found != m_cache.end())
            return found->second;
        bool member = false;
        for (const char* name : m_names) {
            if (std::strcmp(reinterpret_cast<const char*>(element->name), name) == 0) {
                member = true;
                break;
            }
        }
        m_cache.emplace(element->name, member);
        return member;
    }

private:
    std::vector<const char*> m_names;
    std::unordered_map<const xmlChar*, bool> m_cache;
};

// The text being built. A line break owed to the end (or the start) of a
// block is written only when more text follows, and only where no line break
// already stands, so blocks never run together yet the serialiser's own line
// feeds stay as they are. A space owed to the edge of a separate box is
// written likewise, only between two words.
class TextOutput final {
public:
    // What settle() wrote before the text that follows.
    enum class Separator { none, lineBreak, space };

    std::string& text() { return m_text; }

    void oweLineBreak() { m_owesLineBreak = !m_text.empty(); }
    void oweSpace() { m_owesSpace = !m_text.empty(); }

    // Before more text: pays a line break owed, unless that text starts with
    // one itself (a space just before it gives way to it), else a space owed,
    // unless whitespace stands there already.
    Separator settle(bool startsWithLineFeed) {
        const bool lineBreak = m_owesLineBreak;
        const bool space = m_owesSpace;
        m_owesLineBreak = false;
        m_owesSpace = false;
        if (startsWithLineFeed || m_text.empty() || m_text.back() == '\n')
            return Separator::none;
        if (lineBreak) {
            if (m_text.back() == ' ')
                m_text.back() = '\n';
            else
                m_text += '\n';
            return Separator::lineBreak;
        }
        if (space && m_text.back() != ' ') {
            m_text += ' ';
            return Separator::space;
        }
        return Separator::none;
    }

private:
    std::string m_text;
    bool m_owesLineBreak = false;
    bool m_owesSpace = false;
};

// Visits `root` and its descendants in document order. `enter` says whether to
// visit a node's children; `leave` is called after the children of a node
// that was entered and had some. Iterative, so deep pages cannot exhaust the stack.
template <typename Enter, typename Leave>
void walk(xmlNode* root, Enter&& enter, Leave&& leave) {
    if (!enter(root) || root->children == nullptr)
        return;
    xmlNode* node = root->children;
    while (true) {
        if (enter(node) && node->children != nullptr) {
            node = node->children;
            continue;
        }
        while (node->next == nullptr) {
            node = node->parent;
            leave(node);
            if (node == root)
                return;
        }
        node = node->next;
    }
}

bool hasChildrenToVisit(const xmlNode* node) {
    // Text lives in elements; the document type and its declarations hold none.
    return node->type == XML_ELEMENT_NODE || node->type == XML_HTML_DOCUMENT_NODE ||
           node->type == XML_DOCUMENT_NODE;
}

// Whether a text node shows a reader something, so its element gives words:
// whitespace, zero-width characters or an icon font's glyphs alone do not.
bool holdsWords(const xmlNode* node) {
    const char* text = reinterpret_cast<const char*>(node->content);
    return text != nullptr && ContentCleaning::showsTextUtf8(QByteArrayView(text));
}

// The landmarks a page's text may come from, each one a reader is shown.
class Landmarks final {
public:
    xmlNode* title = nullptr;

    // The first "content" element that gives words, else the first such
    // "article" that is no teaser beside the story, else none (the whole
    // document). A landmark that gives no words (an ad slot a script fills,
    // a list's placeholder, one holding only a picture or hidden parts) is
    // never the page. An article in an "aside" or a "header" (related
    // stories, a teaser) is not the page's while a "main" element gives words.
    [[nodiscard]] xmlNode* root() const {
        for (const Landmark& landmark : m_found) {
            if (landmark.kind == Kind::content && landmark.givesWords)
                return landmark.node;
        }
        const bool mainGivesWords = std::any_of(m_found.begin(), m_found.end(), [](const Landmark& landmark) {
            return landmark.kind == Kind::main && landmark.givesWords;
        });
        for (const Landmark& landmark : m_found) {
            if (landmark.kind == Kind::article && landmark.givesWords && !(landmark.aside && mainGivesWords))
                return landmark.node;
        }
        return nullptr;
    }

    // A shown element, `aside` when it lies in an "aside" or "header"
    // element. Returns whether it is a landmark, to be opened while its
    // children are visited.
    bool consider(xmlNode* element, bool aside) {
        Kind kind;
        if (isNamed(element, "content"))
            kind = Kind::content;
        else if (isNamed(element, "article"))
            kind = Kind::article;
        else if (isNamed(element, "main"))
            kind = Kind::main;
        else
            return false;
        m_found.push_back(Landmark{element, kind, aside, false});
        return true;
    }
    void open() { m_open.push_back(m_found.size() - 1); }
    void close() { m_open.pop_back(); }

    // Whether a shown text node would tell the open landmarks anything.
    [[nodiscard]] bool wantsWords() const { return !m_open.empty() && !m_found[m_open.back()].givesWords; }
    // The open landmarks give words. Those already marked are the outermost
    // ones (all open ones are marked at once), so marking stops at the first.
    void wordsSeen() {
        for (auto open = m_open.rbegin(); open != m_open.rend() && !m_found[*open].givesWords; ++open)
            m_found[*open].givesWords = true;
    }

private:
    enum class Kind { content, article, main };
    struct Landmark {
        xmlNode* node;
        Kind kind;
        bool aside;
        bool givesWords;
    };

    std::vector<Landmark> m_found;   // in document order
    std::vector<std::size_t> m_open; // indices into m_found, innermost last
};

// The first title element and the landmarks a reader is shown: a landmark
// inside what the text leaves out (a template, text shown only without
// scripts, navigation, a hidden element, a closed dialog or details
// element), hidden itself, or under an inline "visibility: hidden" is passed
// over, so a related story's card kept in a template never takes the place
// of the page it sits on.
Landmarks findLandmarks(xmlDoc* document) {
    Landmarks found;
    ElementSet unread(kUnread);
    // For each element being visited that has children, innermost last:
    // whether it is shown, whether its own text is visible, whether it lies
    // in an "aside" or "header" element, and whether it is a landmark.
    struct Open {
        bool shown;
        bool visible;
        bool aside;
        bool landmark;
    };
    std::vector<Open> open{{true, true, false, false}};
    walk(
        reinterpret_cast<xmlNode*>(document),
        [&](xmlNode* node) {
            if (!isElement(node)) {
                if (node->type == XML_TEXT_NODE && found.wantsWords() && open.back().shown &&
                    open.back().visible && !isLeftOut(node) && holdsWords(node))
                    found.wordsSeen();
                return hasChildrenToVisit(node);
            }
            if (found.title == nullptr && isNamed(node, "title"))
                found.title = node;
            const bool root = isNamed(node, "html") || isNamed(node, "body");
            const bool nodeShown = open.back().shown && !isLeftOut(node) && !unread.contains(node);
            const bool nodeVisible =
                (root ? std::nullopt : InlineVisibility::of(node).visible).value_or(open.back().visible);
            const bool landmark = nodeShown && nodeVisible && found.consider(node, open.back().aside);
            if (node->children == nullptr)
                return false;
            if (landmark)
                found.open();
            open.push_back(Open{nodeShown, nodeVisible,
                                open.back().aside || isNamed(node, "aside") || isNamed(node, "header"),
                                landmark});
            return true;
        },
        [&](xmlNode* node) {
            if (!isElement(node))
                return;
            if (open.back().landmark)
                found.close();
            open.pop_back();
        });
    return found;
}

// A text node's serialised form, as a pretty-printing serialiser writes it alone.
void appendTextNode(const xmlNode* node, bool preserveWhitespace, BlockFormatting& formatting,
                    TextOutput& output) {
    std::string& out = output.text();
    const char* text = reinterpret_cast<const char*>(node->content);
    if (text == nullptr)
        return;
    const std::size_t length = std::strlen(text);
    bool blank = true;
    for (std::size_t i = 0; i < length && blank; ++i)
        blank = isWhitespace(text[i]);

    if (blank && !preserveWhitespace) {
        // Whitespace separates the words on either side of it, however deep in
        // inline elements it sits ("<a>more</a> <a>here</a>",
        // "<b>more<i> </i></b>here"), as a browser shows them; it is owed, so
        // it is written only between two words and gives way to a line break.
        output.oweSpace();
        return;
    }

    const xmlNode* parent = node->parent;
    const bool onNewLine = !blank && node->prev == nullptr && parent != nullptr && isElement(parent) &&
                           formatting.isBlock(parent);
    const bool separated = output.settle(onNewLine) != TextOutput::Separator::none;
    const std::size_t start = out.size();
    if (onNewLine)
        out += '\n';
    // Whitespace right after a separator we wrote is only layout.
    bool lastWasWhitespace = separated && !preserveWhitespace;
    for (std::size_t i = 0; i < length; ++i) {
        const char c = text[i];
        if (!preserveWhitespace && isWhitespace(c)) {
            if (!lastWasWhitespace)
                out += ' ';
            lastWasWhitespace = true;
            continue;
        }
        lastWasWhitespace = false;
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '\xC2':
            if (i + 1 < length && text[i + 1] == '\xA0') { // U+00A0 in UTF-8
                out += "&nbsp;";
                ++i;
                break;
            }
            out += c;
            break;
        default:
            out += c;
        }
    }
    if (out.size() == start + 1 && out[start] == ' ')
        out.resize(start);
}

std::string textOf(xmlNode* root) {
    TextOutput output;
    BlockFormatting formatting;
    ElementSet lines(kBreakingElements);
    ElementSet boxes(kSeparateBoxes);
    ElementSet unread(kUnread);
    int preservingAncestors = 0;
    // Whether the text of each element being visited is visible, innermost
    // last (inline "visibility" is inherited, and a descendant may set it back).
    std::vector<bool> visible{true};
    walk(
        root,
        [&](xmlNode* node) {
            if (node != root && isLeftOut(node))
                return false;
            if (isElement(node)) {
                if (unread.contains(node)) {
                    // Media and frames still take their place between the words.
                    if (boxes.contains(node))
                        output.oweSpace();
                    return false;
                }
                if (lines.contains(node))
                    output.oweLineBreak();
                else if (boxes.contains(node))
                    output.oweSpace();
                if (isNamed(node, "p")) {
                    output.settle(true);
                    output.text() += "\n\n";
                } else if (isNamed(node, "br")) {
                    output.settle(true);
                    output.text() += '\n';
                }
                if (node->children != nullptr) {
                    if (preservesWhitespace(node))
                        ++preservingAncestors;
                    const std::optional<bool> own = isNamed(node, "html") || isNamed(node, "body")
                                                        ? std::nullopt
                                                        : InlineVisibility::of(node).visible;
                    visible.push_back(own.value_or(visible.back()));
                }
                return true;
            }
            if (node->type == XML_TEXT_NODE && visible.back())
                appendTextNode(node, preservingAncestors > 0, formatting, output);
            return hasChildrenToVisit(node);
        },
        [&](xmlNode* node) {
            if (!isElement(node))
                return;
            visible.pop_back();
            if (preservesWhitespace(node))
                --preservingAncestors;
            if (lines.contains(node))
                output.oweLineBreak();
            else if (boxes.contains(node))
                output.oweSpace();
        });
    return std::move(output.text());
}

QString titleOf(const xmlNode* title) {
    if (title == nullptr)
        return {};
    xmlChar* content = xmlNodeGetContent(title);
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(content)).simplified();
    xmlFree(content);
    return text;
}

} // namespace

HTMLTextExtractor::Page HTMLTextExtractor::extract(const QByteArray& html, const QByteArray& encoding) {
    if (html.trimmed().isEmpty())
        return {};
    if (html.size() > INT_MAX)
        throw HTMLParseError(QStringLiteral("The page is too large to parse."));
    initializeLibxml2();

    const char* declared = encoding.isEmpty() ? nullptr : encoding.constData();
    XmlDocument document(htmlReadMemory(html.constData(), static_cast<int>(html.size()), "", declared,
                                        kExtractorParseOptions));
    if (!document && declared != nullptr) // an encoding the converter does not know: let the page say
        document.reset(htmlReadMemory(html.constData(), static_cast<int>(html.size()), "", nullptr,
                                      kExtractorParseOptions));
    if (!document)
        throw HTMLParseError(QStringLiteral("The page could not be parsed as HTML."));

    const Landmarks landmarks = findLandmarks(document.get());
    xmlNode* root = landmarks.root();
    if (root == nullptr)
        root = reinterpret_cast<xmlNode*>(document.get());
    QString text = QString::fromUtf8(textOf(root));
    text.replace(QLatin1String("&nbsp;"), QLatin1String(" "));

    Page page;
    page.title = titleOf(landmarks.title);
    page.text = ContentCleaning::trimSpacesAndTabs(text);
    return page;
}

} // namespace kavro
