#pragma once

// Collects the text of a video's timed-text (caption) XML.
//
//   const QString captions = TimedTextParser::parse(xmlBytes);   // "Hello world\nit's\n"
//
// Every piece of character data, from any element and in document order, has
// its entities decoded and is appended with one space after it; whitespace
// alone is no piece. A piece is the text between two element boundaries: the
// parser's own calls (it splits at entity references and non-ASCII
// characters) are joined first, so no space lands inside a word. Every cue
// (a "text" or "p" element) ends with a line feed, so cues never run into one
// another. parse() then decodes entities once more over the whole text and
// joins a spaced contraction to its word ("& #39;" becomes "'", "don 't"
// becomes "don't"; a quote such as "rock 'n' roll" keeps its space).
//
// The XML parser (libxml2, event-driven) expands only XML's five predefined
// entities: it declares no entities of the document, loads no DTD and opens no
// network or file, so an entity bomb or an external entity fails the parse
// instead of growing or leaking. Pure; safe on any thread.

#include <QByteArray>
#include <QString>
#include <QStringView>

namespace kavro {

class TimedTextParser final {
public:
    // The text collected so far.
    [[nodiscard]] const QString& constructedText() const { return m_constructedText; }

    // One piece of character data.
    void foundCharacters(QStringView characters);
    // The end of a cue: the text so far ends with a line feed.
    void endCue();

    // The caption text of a whole document. Throws YSError::unableToParseXML
    // when the bytes are not well-formed XML.
    [[nodiscard]] static QString parse(const QByteArray& xml);

    // "&amp;", "&apos;", "&gt;", "&lt;", "&quot;", "&#39;", each replaced over
    // the result of the one before, so "&amp;lt;" gives "<".
    [[nodiscard]] static QString decodeEntities(QString text);

private:
    QString m_constructedText;
};

} // namespace kavro
