#!/usr/bin/env python3
"""Writes a whisper.cpp model of ggml-base.en's exact shape with random weights.

    shaped_whisper_model.py <for-tests-ggml-base.en.bin> <output> [seed]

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


def fail(message):
    sys.exit("shaped_whisper_model.py: " + message)


def header_mel_and_vocabulary(data):
    """The bytes before the tensors, checked to be base.en's with no tensors after."""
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
    for _ in range(n_vocab):
        (length,) = struct.unpack_from("<I", data, offset)
        offset += 4 + length
    if offset != len(data):
        fail("the model already holds tensors")
    return data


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


def main():
    if len(sys.argv) not in (3, 4):
        fail("usage: shaped_whisper_model.py <for-tests-ggml-base.en.bin> <output> [seed]")
    with open(sys.argv[1], "rb") as source:
        prefix = header_mel_and_vocabulary(source.read())
    generator = random.Random(int(sys.argv[3]) if len(sys.argv) == 4 else 1)
    # Weights of the order of a trained model's, so activations stay finite.
    pools = {F16: Pool(generator, "e", 0.05), F32: Pool(generator, "f", 0.05)}
    tensor_bytes = 0
    temporary = sys.argv[2] + ".part"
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
            else:
                pools[kind].write(out, count)
            tensor_bytes += count * (2 if kind == F16 else 4)
    if tensor_bytes != PUBLISHED_TENSOR_BYTES:
        os.remove(temporary)
        fail("wrote %d bytes of tensors, not the published model's %d" % (tensor_bytes, PUBLISHED_TENSOR_BYTES))
    os.replace(temporary, sys.argv[2])


if __name__ == "__main__":
    main()
