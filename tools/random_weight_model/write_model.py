#!/usr/bin/env python3
"""Writes a small llama-architecture GGUF with random weights that carries a
real tokenizer, for checking by hand how Kavro's windows meet a real
vocabulary: a llama.cpp server loads it in a moment, counts tokens exactly
as the published model would, and answers (nonsense) quickly.

usage: write_model.py LLAMA_CPP_SOURCE VOCABULARY.gguf OUTPUT.gguf [CONTEXT]

LLAMA_CPP_SOURCE is a checkout of llama.cpp (its gguf-py package is used);
VOCABULARY.gguf any GGUF holding a "llama" (SentencePiece) tokenizer, such as
llama.cpp's models/ggml-vocab-llama-spm.gguf, the 32,000-piece vocabulary of
Llama 2. Every "tokenizer." key is copied as it is; the weights are random
(seeded, so two runs write the same file). Needs numpy and sentencepiece
(Debian: python3-numpy, python3-sentencepiece)."""

import os
import sys

if len(sys.argv) not in (4, 5):
    sys.exit(__doc__)
sys.path.insert(0, os.path.join(sys.argv[1], "gguf-py"))

import numpy as np  # noqa: E402
import gguf  # noqa: E402

vocabulary_path, out = sys.argv[2], sys.argv[3]
n_ctx_train = int(sys.argv[4]) if len(sys.argv) == 5 else 8192
n_embd, n_ff, n_layer, n_head = 64, 128, 2, 4

reader = gguf.GGUFReader(vocabulary_path)


def value(field):
    """A field's value: a number, a string, or a list of either."""
    kind = field.types[0]
    if kind == gguf.GGUFValueType.ARRAY:
        if field.types[1] == gguf.GGUFValueType.STRING:
            return [bytes(field.parts[i]).decode("utf-8") for i in field.data]
        return [field.parts[i].tolist()[0] for i in field.data]
    if kind == gguf.GGUFValueType.STRING:
        return bytes(field.parts[field.data[0]]).decode("utf-8")
    return field.parts[field.data[0]].tolist()[0]


model = reader.get_field("tokenizer.ggml.model")
if model is None or value(model) != "llama":
    sys.exit(f"{vocabulary_path} holds no llama (SentencePiece) tokenizer")
tokens = value(reader.get_field("tokenizer.ggml.tokens"))
n_vocab = len(tokens)

writer = gguf.GGUFWriter(out, "llama")
writer.add_name("kavro-check-random-" + os.path.splitext(os.path.basename(vocabulary_path))[0])
writer.add_file_type(gguf.LlamaFileType.ALL_F32)
writer.add_context_length(n_ctx_train)
writer.add_embedding_length(n_embd)
writer.add_block_count(n_layer)
writer.add_feed_forward_length(n_ff)
writer.add_head_count(n_head)
writer.add_head_count_kv(n_head)
writer.add_layer_norm_rms_eps(1e-5)
writer.add_rope_dimension_count(n_embd // n_head)
writer.add_vocab_size(n_vocab)
for name, field in reader.fields.items():
    if not name.startswith("tokenizer."):
        continue
    kind = field.types[0]
    if kind == gguf.GGUFValueType.ARRAY:
        writer.add_array(name, value(field))
    else:
        writer.add_key_value(name, value(field), kind)

rng = np.random.default_rng(97)


def weights(*shape, scale=0.05):
    return (rng.standard_normal(shape) * scale).astype(np.float32)


# numpy shapes are the reverse of GGUF's
writer.add_tensor("token_embd.weight", weights(n_vocab, n_embd))
writer.add_tensor("output_norm.weight", np.ones(n_embd, dtype=np.float32))
writer.add_tensor("output.weight", weights(n_vocab, n_embd))
for i in range(n_layer):
    block = f"blk.{i}."
    writer.add_tensor(block + "attn_norm.weight", np.ones(n_embd, dtype=np.float32))
    for part in ("attn_q", "attn_k", "attn_v", "attn_output"):
        writer.add_tensor(block + part + ".weight", weights(n_embd, n_embd))
    writer.add_tensor(block + "ffn_norm.weight", np.ones(n_embd, dtype=np.float32))
    writer.add_tensor(block + "ffn_gate.weight", weights(n_ff, n_embd))
    writer.add_tensor(block + "ffn_up.weight", weights(n_ff, n_embd))
    writer.add_tensor(block + "ffn_down.weight", weights(n_embd, n_ff))

writer.write_header_to_file()
writer.write_kv_data_to_file()
writer.write_tensors_to_file()
writer.close()
print(f"wrote {out}: {n_vocab} tokens of {vocabulary_path}, n_embd={n_embd}, n_layer={n_layer}, "
      f"n_ctx_train={n_ctx_train}")
