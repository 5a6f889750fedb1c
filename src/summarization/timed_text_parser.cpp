#include "summarization/timed_text_parser.h"

#include "summarization/libxml_setup.h"
#include "summarization/summarization_errors.h"

#include <libxml/parser.h>

#include <QRegularExpression>

#include <climits>
#include <cstring>
#include <memory>

namespace kavro {

namespace {

struct ContextDeleter {
    void operator()(xmlParserCtxt* context) const {
        // Entity declarations of an event-driven parse are kept in a stand-in document.
        if (context->myDoc != nullptr)
            xmlFreeDoc(context->myDoc);
        xmlFreeParserCtxt(context);
    }
};
using ParserContext = std::unique_ptr<xmlParserCtxt, ContextDeleter>;

// libxml2 reports one run of text in several calls (at every entity
// reference and before every non-ASCII character); the text between two
// element boundaries is handed over as one piece, so no space falls inside a word.
struct ParseState {
    TimedTextParser delegate;
    QByteArray pending;

    void flush() {
        if (pending.isEmpty())
            return;
        delegate.foundCharacters(QString::fromUtf8(pending));
        pending.clear();
    }
};

// The elements that hold one cue each: "text" (the older format) and "p"
// (the newer one, whose words are "s" elements inside it).
bool isCue(const xmlChar* name) {
    return std::strcmp(reinterpret_cast<const char*>(name), "text") == 0 ||
           std::strcmp(reinterpret_cast<const char*>(name), "p") == 0;
}

void charactersEvent(void* state, const xmlChar* characters, int length) {
    static_cast<ParseState*>(state)->pending.append(reinterpret_cast<const char*>(characters), length);
}

void startElementEvent(void* state, const xmlChar*, const xmlChar*, const xmlChar*, int, const xmlChar**, int,
                       int, const xmlChar**) {
    static_cast<ParseState*>(state)->flush();
}

void endElementEvent(void* state, const xmlChar* name, const xmlChar*, const xmlChar*) {
    auto* parse = static_cast<ParseState*>(state);
    parse->flush();
    if (isCue(name))
        parse->delegate.endCue();
}

// Only XML's own five entities: a document's declared ones stay undefined, so
// their references fail the parse rather than expand.
xmlEntityPtr entityEvent(void*, const xmlChar* name) {
    return xmlGetPredefinedEntity(name);
}

} // namespace

void TimedTextParser::foundCharacters(QStringView characters) {
    // Whitespace alone (the layout between elements) carries no words.
    if (characters.trimmed().isEmpty())
        return;
    m_constructedText += decodeEntities(characters.toString());
    m_constructedText += u' ';
}

void TimedTextParser::endCue() {
    if (m_constructedText.isEmpty() || m_constructedText.back() == u'\n')
        return;
    if (m_constructedText.back() == u' ')
        m_constructedText.back() = u'\n';
    else
        m_constructedText += u'\n';
}

QString TimedTextParser::decodeEntities(QString text) {
    text.replace(QLatin1String("&amp;"), QLatin1String("&"));
    text.replace(QLatin1String("&apos;"), QLatin1String("'"));
    text.replace(QLatin1String("&gt;"), QLatin1String(">"));
    text.replace(QLatin1String("&lt;"), QLatin1String("<"));
    text.replace(QLatin1String("&quot;"), QLatin1String("\""));
    text.replace(QLatin1String("&#39;"), QLatin1String("'"));
    return text;
}

QString TimedTextParser::parse(const QByteArray& xml) {
    if (xml.size() > INT_MAX)
        throw YSError(YSErrorCase::unableToParseXML, QStringLiteral("The caption document is too large."));
    initializeLibxml2();

    xmlSAXHandler events;
    std::memset(&events, 0, sizeof events);
    events.initialized = XML_SAX2_MAGIC;
    events.characters = charactersEvent;
    events.startElementNs = startElementEvent;
    events.endElementNs = endElementEvent;
    events.getEntity = entityEvent;

    ParseState state;
    const ParserContext context(xmlCreatePushParserCtxt(&events, &state, nullptr, 0, nullptr));
    if (!context)
        throw YSError(YSErrorCase::unableToParseXML, QStringLiteral("No XML parser could be made."));
    // No XML_PARSE_NOENT, XML_PARSE_DTDLOAD or XML_PARSE_DTDATTR: nothing is expanded or loaded.
    xmlCtxtUseOptions(context.get(), XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    const int result = xmlParseChunk(context.get(), xml.constData(), static_cast<int>(xml.size()), 1);
    if (result != 0 || context->wellFormed == 0)
        throw YSError(YSErrorCase::unableToParseXML,
                      QStringLiteral("The caption document is not well-formed XML (error %1).").arg(result));

    state.flush();
    QString text = decodeEntities(state.delegate.constructedText());
    text.replace(QLatin1String("& #39;"), QLatin1String("'"));
    // Captions that write "don 't" get their contractions back; a quote
    // ("she said 'no'", "rock 'n' roll") keeps its space.
    static const QRegularExpression spacedContraction(
        QStringLiteral(" '(?=(?:s|t|d|m|re|ve|ll)(?![\\p{L}\\p{N}]))"),
        QRegularExpression::UseUnicodePropertiesOption | QRegularExpression::CaseInsensitiveOption);
    text.replace(spacedContraction, QStringLiteral("'"));
    return text;
}

} // namespace kavro
