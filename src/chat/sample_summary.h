#pragma once

// A fixed example summary for previews: the settings' text-size preview and
// the Iris panel's placeholder show it as a card. Made once, on first use;
// every reader gets the same value (id and dates included).
//
//   SummaryCard card(sampleSummary());

namespace kavro {

class Summary;

[[nodiscard]] const Summary& sampleSummary();

} // namespace kavro
