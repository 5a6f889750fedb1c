#!/usr/bin/env python3
"""Writes a whisper.cpp model of ggml-base.en's exact shape with random weights.

    shaped_whisper_model.py <for-tests-ggml-base.en.bin> <output> [seed] [--speaking]

The published ggml-base.en.bin cannot be downloaded where the tests run, and
its weights are no part of what they check: what costs CPU and memory is the
shape (6 encoder and 6 decoder layers of width 512, 1,500 audio positions, the
51,864-token vocabulary, half-precision matrices). whisper.cpp's own
for-tests-ggml-base.en.bin holds base.en's header, mel filters and vocabulary
and no tensors; this copies those and appends every tensor base.en has, under
its name, in the file layout and types of whisper.cpp's converter (matrices in
float16; biases, norms, conv biases and positional embeddings in float32).
Its tensors hold exactly what the published file's do, 147,365,888 bytes
(whisper.cpp logs "model size = 147.37 MB" for either), which the script
checks; the file as a whole is 601 bytes longer than the published
147,964,211, since the test model's copy of the vocabulary is written a little
differently.

Random weights make no sense of speech, so a recogniser run on this model must
be told what to decode (the whisper backend's scripted decoding), or it could
decode to the window's token limit on every pass.

With --speaking the model itself says what a meeting's window holds, so that a
program that cannot be told (the application, in bench/meetings/app_meeting_times.sh)
decodes as much as it would with the published model: every window decodes
to the same three segments of 16 to 19 tokens, 58 tokens with the timestamps
(SCRIPT), whatever the audio. Its decoder is a table from each token of the
script to the one after it: the first decoder block's feed-forward layer
holds one row per token, which fires for that token's embedding alone and
writes the next token's into the residual stream; every other block writes
nothing (its output projections are zero), positions add nothing, and the
final norm has no bias, so greedy decoding picks the next token with a
probability near 1 and no temperature fallback runs. What follows a token
depends on that token alone, so the script is said wherever a window's
decoding starts in the decoder's context (whisper.cpp puts a run's earlier
windows' text before a later one's); no token comes twice in a window for
the same reason. Every tensor keeps its shape and type, so the work per token
and per window is the published model's.
"""
import os
import random
import struct
import sys

MAGIC = 0x67676D6C
# n_vocab, n_audio_ctx, n_audio_state, n_audio_head, n_audio_layer,
# n_text_ctx, n_text_state, n_text_head, n_text_layer, n_mels, ftype (1: f16)
BASE_EN = [51864, 1500, 512, 8, 6, 448, 512, 8, 6, 80, 1]
# The bytes of the published ggml-base.en.bin's tensors.
PUBLISHED_TENSOR_BYTES = 147_365_888

F32, F16 = 0, 1

# What a --speaking model's every window decodes to: three segments, as
# (start, end) in hundredths of a second and words; no token twice.
SCRIPT = [
    ((0, 900), "So the first item on our list is budget planning for next quarter, and whether we can move"),
    ((950, 1850), "some travel money into design work that was pushed back in March."),
    ((1900, 2700), "I think it works if all numbers reach finance before Friday!"),
]
# base.en's special tokens (whisper.cpp's English-only vocabulary).
TOKEN_EOT, TOKEN_BEG = 50256, 50363


def fail(message):
    sys.exit("shaped_whisper_model.py: " + message)


def header_mel_and_vocabulary(data):
    """The bytes before the tensors, checked to be base.en's with no tensors
    after, and the vocabulary (each token's bytes, by id)."""
    if struct.unpack_from("<I", data, 0)[0] != MAGIC:
        fail("not a ggml model")
    hparams = list(struct.unpack_from("<11i", data, 4))
    if hparams != BASE_EN:
        fail("not base.en's hyperparameters: %s" % hparams)
    offset = 4 + 11 * 4
    n_mel, n_fft = struct.unpack_from("<2i", data, offset)
    offset += 8 + n_mel * n_fft * 4
    (n_vocab,) = struct.unpack_from("<i", data, offset)
    offset += 4
    vocabulary = []
    for _ in range(n_vocab):
        (length,) = struct.unpack_from("<I", data, offset)
        vocabulary.append(data[offset + 4:offset + 4 + length])
        offset += 4 + length
    if offset != len(data):
        fail("the model already holds tensors")
    return data, vocabulary


def script_tokens(vocabulary):
    """The tokens of one window of SCRIPT, timestamps and the end included:
    each word (after a space) and each mark a token of the vocabulary."""
    ids = {}
    for token, text in enumerate(vocabulary):
        ids.setdefault(text, token)
    timestamp = lambda centiseconds: TOKEN_BEG + centiseconds // 2  # a timestamp token is 20 ms
    sequence = []
    for (start, end), sentence in SCRIPT:
        sequence.append(timestamp(start))
        for word in sentence.split(" "):
            mark = word[-1] if word[-1] in ",.!?" else ""
            for text in (" " + word[:len(word) - len(mark)], mark):
                if not text:
                    continue
                if text.encode() not in ids:
                    fail("%r is no token of the vocabulary" % text)
                sequence.append(ids[text.encode()])
        sequence.append(timestamp(end))
    sequence.append(TOKEN_EOT)
    if len(set(sequence)) != len(sequence):
        fail("a token comes twice in the script")
    return sequence


def tensors():
    """(name, dims in ggml order, type) of every tensor of base.en."""
    vocab, audio_ctx, state, _, audio_layers, text_ctx, _, _, text_layers, mels, _ = BASE_EN
    wide = 4 * state
    yield "encoder.positional_embedding", [state, audio_ctx], F32
    yield "encoder.conv1.weight", [3, mels, state], F16
    yield "encoder.conv1.bias", [1, state], F32
    yield "encoder.conv2.weight", [3, state, state], F16
    yield "encoder.conv2.bias", [1, state], F32

    def attention(prefix):
        yield prefix + ".query.weight", [state, state], F16
        yield prefix + ".query.bias", [state], F32
        yield prefix + ".key.weight", [state, state], F16
        yield prefix + ".value.weight", [state, state], F16
        yield prefix + ".value.bias", [state], F32
        yield prefix + ".out.weight", [state, state], F16
        yield prefix + ".out.bias", [state], F32

    def norm(name):
        yield name + ".weight", [state], F32
        yield name + ".bias", [state], F32

    def mlp(prefix):
        yield prefix + ".mlp.0.weight", [state, wide], F16
        yield prefix + ".mlp.0.bias", [wide], F32
        yield prefix + ".mlp.2.weight", [wide, state], F16
        yield prefix + ".mlp.2.bias", [state], F32
        yield from norm(prefix + ".mlp_ln")

    for layer in range(audio_layers):
        block = "encoder.blocks.%d" % layer
        yield from attention(block + ".attn")
        yield from norm(block + ".attn_ln")
        yield from mlp(block)
    yield from norm("encoder.ln_post")
    yield "decoder.token_embedding.weight", [state, vocab], F16
    yield "decoder.positional_embedding", [state, text_ctx], F32
    for layer in range(text_layers):
        block = "decoder.blocks.%d" % layer
        yield from attention(block + ".attn")
        yield from norm(block + ".attn_ln")
        yield from attention(block + ".cross_attn")
        yield from norm(block + ".cross_attn_ln")
        yield from mlp(block)
    yield from norm("decoder.ln")


class Pool:
    """Random values of one type, written in slices that start anywhere in a
    large pool: random enough for arithmetic's sake, and quick to make."""

    SIZE = 1 << 20

    def __init__(self, generator, code, scale):
        values = [generator.uniform(-scale, scale) for _ in range(self.SIZE)]
        self.width = struct.calcsize(code)
        self.bytes = struct.pack("<%d%s" % (self.SIZE, code), *values) * 2
        self.generator = generator

    def write(self, out, count):
        while count > 0:
            take = min(count, self.SIZE)
            start = self.generator.randrange(self.SIZE) * self.width
            out.write(self.bytes[start:start + take * self.width])
            count -= take


# How much longer than the others the embeddings of the script's tokens are;
# how far a token's row of the table must match before it fires (a row's
# match with its own token's normalised embedding is about the square root of
# the width, 22.6, with another's of the order of 1); and how many times its
# own length the next token's embedding the row writes.
SPOKEN_EMBEDDING_SCALE = 3.0
ROW_THRESHOLD = 8.0
NEXT_TOKEN_PULL = 1.0
TOKEN_SOT = 50257


class Speaking:
    """The tensors of a --speaking model that differ from random ones."""

    def __init__(self, generator, vocabulary):
        sequence = script_tokens(vocabulary)
        state, vocab, wide = BASE_EN[2], BASE_EN[0], 4 * BASE_EN[2]
        # Each token of the script, and the start of the text, is followed by the next.
        self.follows = list(zip([TOKEN_SOT] + sequence[:-1], sequence))
        if len(self.follows) > wide:
            fail("the script is longer than the feed-forward layer is wide")
        self.state, self.vocab, self.wide = state, vocab, wide
        # The embeddings of those tokens, as float16 rounds them.
        self.embeddings = {}
        for token in sorted({TOKEN_SOT} | set(sequence)):
            values = [SPOKEN_EMBEDDING_SCALE * generator.uniform(-0.05, 0.05) for _ in range(state)]
            self.embeddings[token] = struct.unpack("<%de" % state, struct.pack("<%de" % state, *values))

    def writes(self, name):
        return name in ("decoder.token_embedding.weight", "decoder.positional_embedding", "decoder.ln.bias",
                        "decoder.blocks.0.mlp.0.weight", "decoder.blocks.0.mlp.0.bias") or \
            (name.startswith("decoder.blocks.") and
             name.endswith(("attn.out.weight", "attn.out.bias", ".mlp.2.weight", ".mlp.2.bias")))

    def unit(self, token):
        values = self.embeddings[token]
        mean = sum(values) / len(values)
        length = sum((value - mean) ** 2 for value in values) ** 0.5
        return [(value - mean) / length for value in values]

    def write(self, out, name, count, pools):
        if name == "decoder.token_embedding.weight":
            for token in range(self.vocab):
                if token in self.embeddings:
                    out.write(struct.pack("<%de" % self.state, *self.embeddings[token]))
                else:
                    pools[F16].write(out, self.state)
        elif name == "decoder.blocks.0.mlp.0.weight":
            # One row per token of the script, matching its normalised embedding.
            for token, _ in self.follows:
                out.write(struct.pack("<%de" % self.state, *self.unit(token)))
            out.write(bytes(2 * self.state * (self.wide - len(self.follows))))
        elif name == "decoder.blocks.0.mlp.0.bias":
            out.write(struct.pack("<f", -ROW_THRESHOLD) * self.wide)
        elif name == "decoder.blocks.0.mlp.2.weight":
            # Row i of the table writes the embedding of the token after token i.
            for dimension in range(self.state):
                column = [NEXT_TOKEN_PULL * self.embeddings[after][dimension] for _, after in self.follows]
                column += [0.0] * (self.wide - len(self.follows))
                out.write(struct.pack("<%de" % self.wide, *column))
        else:
            out.write(bytes(count * (2 if name.endswith(".weight") else 4)))


def main():
    arguments = [argument for argument in sys.argv[1:] if argument != "--speaking"]
    if len(arguments) not in (2, 3):
        fail("usage: shaped_whisper_model.py <for-tests-ggml-base.en.bin> <output> [seed] [--speaking]")
    with open(arguments[0], "rb") as source:
        prefix, vocabulary = header_mel_and_vocabulary(source.read())
    generator = random.Random(int(arguments[2]) if len(arguments) == 3 else 1)
    speaking = Speaking(generator, vocabulary) if "--speaking" in sys.argv[1:] else None
    # Weights of the order of a trained model's, so activations stay finite.
    pools = {F16: Pool(generator, "e", 0.05), F32: Pool(generator, "f", 0.05)}
    tensor_bytes = 0
    temporary = arguments[1] + ".part"
    with open(temporary, "wb") as out:
        out.write(prefix)
        for name, dims, kind in tensors():
            encoded = name.encode()
            out.write(struct.pack("<3i", len(dims), len(encoded), kind))
            out.write(struct.pack("<%di" % len(dims), *dims))
            out.write(encoded)
            count = 1
            for dim in dims:
                count *= dim
            if name.endswith(("ln.weight", "ln_post.weight")):
                out.write(struct.pack("<f", 1.0) * count)  # norms pass their input on
            elif speaking and speaking.writes(name):
                speaking.write(out, name, count, pools)
            else:
                pools[kind].write(out, count)
            tensor_bytes += count * (2 if kind == F16 else 4)
    if tensor_bytes != PUBLISHED_TENSOR_BYTES:
        os.remove(temporary)
        fail("wrote %d bytes of tensors, not the published model's %d" % (tensor_bytes, PUBLISHED_TENSOR_BYTES))
    os.replace(temporary, arguments[1])


if __name__ == "__main__":
    main()
