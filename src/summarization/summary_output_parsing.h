#pragma once

// Turns what a language model writes in answer to the summary prompt into
// summary pieces (a header and a few "- " bullet lines), accepting the common
// variations of the prompt's layout:
//
//   Header: Solar power
//   Summary:
//   - Cheap
//   • Clean
//   Growing
//
// gives one piece, "Solar power" with "- Cheap\n- Clean\n- Growing". An
// answer with several "Header:" lines gives one piece per section; an answer
// without "Header:" is headed "Section <n>" by its position (from 1); an
// answer without "Summary:" gives nothing.
//
// Pure functions: no state, no logging, no failures; callable from any thread.

#include "llm/llm.h"
#include "storage/summary.h"

#include <QList>
#include <QString>

namespace kavro::SummaryOutputParsing {

// Tidies a header (`asBullets` false) or a bullet text (true): "<0x0A>"
// becomes a line feed (as does a carriage return before a line feed), the
// text is trimmed, "Bullet points:" is removed and empty lines dropped; as
// bullets, each line loses every bullet marker and gets "- " in front.
[[nodiscard]] QString cleanModelText(const QString& text, bool asBullets);

// The pieces of every answer, in answer order and section order within an answer.
[[nodiscard]] QList<SummaryContentPiece> parseResponses(const QList<LLM::ResponsePacket>& packets);

// The same, kept per answer: element i holds the pieces of packets[i] (empty
// when that answer held no summary), numbered exactly as parseResponses numbers them.
[[nodiscard]] QList<QList<SummaryContentPiece>>
parseResponsesPerPacket(const QList<LLM::ResponsePacket>& packets);

} // namespace kavro::SummaryOutputParsing
