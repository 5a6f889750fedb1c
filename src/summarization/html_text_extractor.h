#pragma once

// The title and the readable text of a web page, for the summary prompt.
//
//   const HTMLTextExtractor::Page page = HTMLTextExtractor::extract(bytes, "iso-8859-1");
//
// The text comes from the first "content" element of the page, else its first
// "article" element, else the whole document (first in document order), of
// those a reader is shown and that give words: one the text would leave out
// (below), or inside what it leaves out, is passed over, and so is one that
// shows a reader no words (an empty ad slot a script fills, a placeholder,
// a picture, hidden parts, only whitespace, zero-width characters or an icon
// font's glyphs: ContentCleaning::showsText). An "article" in an "aside" or a
// "header" (a teaser, related stories) is passed over too while a "main"
// element gives words. Each text node contributes its
// serialised HTML form: runs of whitespace collapse to one space (not inside
// "pre" and "textarea"), "&", "<" and ">" stay escaped as "&amp;", "&lt;" and
// "&gt;", and a text node that opens a block element starts on a new line.
// "nav", "script", "noscript" and "template" elements contribute nothing, and
// neither does what a browser does not show: an element with the "hidden"
// attribute or an inline "display: none", text under an inline "visibility:
// hidden" (unless made visible again), a closed "details" element but its
// "summary", a "dialog" that is not open, the options of a "datalist", the
// fallback text of "video", "audio", "canvas", "iframe" and "object", and
// the "title", "desc" and "metadata" of an inline "svg" picture.
// Hiding the "html" or "body" element itself is a page waiting for its
// scripts and is ignored. A "p" element starts with two line feeds and a "br"
// with one. Block elements (paragraphs, headings, list items, cells...) end on
// a line of their own, and form controls and pictures ("label", "input",
// "button", "select", "option", "textarea", "img"...) keep a space between
// their words and their neighbours', as a browser's boxes do; spans with
// nothing between them stay one word. Whitespace alone is one space between
// the words on either side of it, however deep in inline elements it sits (so
// linked words stay apart), and nothing where a line break already separates
// them or no word follows; inside "pre" and "textarea" it is kept.
// Non-breaking spaces become plain spaces; spaces and tabs are trimmed at both
// ends.
//
// The parser is libxml2's HTML parser with the network off; the bytes are
// decoded by `encoding` when given, otherwise by the page's own declaration
// (UTF-8 when it has none). Pure; safe on any thread.

#include "foundation/kavro_error.h"

#include <QByteArray>
#include <QString>

namespace kavro {

// The HTML parser could not make a document of the bytes.
class HTMLParseError final : public Error {
public:
    using Error::Error;
    [[nodiscard]] QString domain() const override { return QStringLiteral("HTMLParser"); }
};

class HTMLTextExtractor final {
public:
    struct Page {
        QString title; // the first title element's text, whitespace collapsed and trimmed
        QString text;
    };

    // Throws HTMLParseError when no document results (an empty body gives an empty page).
    [[nodiscard]] static Page extract(const QByteArray& html, const QByteArray& encoding = {});
};

} // namespace kavro
