#pragma once

// The structure of a whisper.cpp ggml model file, checked before whisper.cpp
// reads it. whisper.cpp trusts what it reads: a file cut off in its header
// gives it sizes of nothing and it aborts the process, and a file cut off in
// its vocabulary, or whisper.cpp's own test model, loads as a model without
// weights ("assuming empty model for testing") that hears nonsense. A
// "whisper.bin" that is no whole model must read as one that cannot be loaded
// (and be downloaded again), never as a crash or a model.
//
//   WhisperModelFile::check(path);   // throws WhisperError (couldNotInitializeContext)
//
// The layout: the magic "ggml", eleven 32-bit sizes (vocabulary, audio
// context, width, heads and layers of the encoder, the same of the decoder,
// mel bands, weight type), the mel filters, the vocabulary, then every tensor
// (dimensions, name, type, data) to the end of the file. The check reads the
// heads and skips the data, so it costs a few reads whatever the model's size.
//
// Threads: any.

#include <QString>

namespace kavro::WhisperModelFile {

// Throws WhisperError (couldNotInitializeContext) saying what is wrong when
// the file at `path` cannot be read, is cut off or malformed anywhere, has
// sizes no whisper model has, or does not hold exactly the tensors its sizes
// call for (11 + 15 per encoder layer + 24 per decoder layer).
void check(const QString& path);

} // namespace kavro::WhisperModelFile
