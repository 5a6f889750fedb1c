#pragma once

// Labelled window texts on disk, as the classifier's trainer and tests read
// them: a folder with one file per label, "<label>.txt", one window text per
// line. Lines starting with "#" are comments, blank lines are skipped, the
// line "(empty)" stands for an empty window, and within a text "\n" stands for
// a line break and "\\" for a backslash.
//
//   const auto examples = readClassifierCorpus("resources/classifier/held_out");

#include "context/text_classifier_model.h"

#include <QString>

#include <vector>

namespace kavro {

// Files in name order, texts in file order. Throws ClassifierModelError when
// a file cannot be read or the folder holds no text.
[[nodiscard]] std::vector<TextClassifierModel::Example> readClassifierCorpus(const QString& folder);

// One corpus line as the text it stands for (escapes undone, "(empty)" → "").
[[nodiscard]] QString classifierCorpusText(const QString& line);

} // namespace kavro
