"""Writes a small chat model from a hub as one GGUF file, for the shaping helper's tests.

Usage: write_gguf.py REPO OUT_FOLDER

The model is a Llama-style causal model with a byte-level BPE tokenizer (the small instruction-tuned models the
tests use). Only what the helper needs is written: the weights, the tokenizer and the model's own chat template.
"""
import json
import os
import struct
import sys

import numpy as np
import gguf
from huggingface_hub import hf_hub_download


def fetch(repo, name):
    return hf_hub_download(repo_id=repo, filename=name)


def read_safetensors(path):
    with open(path, "rb") as f:
        size = struct.unpack("<Q", f.read(8))[0]
        header = json.loads(f.read(size))
        base = 8 + size
        for name, info in header.items():
            if name == "__metadata__":
                continue
            start, end = info["data_offsets"]
            f.seek(base + start)
            raw = f.read(end - start)
            dtype = info["dtype"]
            if dtype == "BF16":
                array = (np.frombuffer(raw, dtype=np.uint16).astype(np.uint32) << 16).view(np.float32)
            elif dtype == "F16":
                array = np.frombuffer(raw, dtype=np.float16).astype(np.float32)
            elif dtype == "F32":
                array = np.frombuffer(raw, dtype=np.float32)
            else:
                raise SystemExit(f"unsupported tensor type {dtype} for {name}")
            yield name, array.reshape(info["shape"])


def permute(weights, heads):
    # The rotary embedding pairs dimensions differently in the two formats.
    rows = weights.shape[0]
    return weights.reshape(heads, 2, rows // heads // 2, *weights.shape[1:]).swapaxes(1, 2).reshape(weights.shape)


NAMES = {
    "self_attn.q_proj": "attn_q",
    "self_attn.k_proj": "attn_k",
    "self_attn.v_proj": "attn_v",
    "self_attn.o_proj": "attn_output",
    "mlp.gate_proj": "ffn_gate",
    "mlp.up_proj": "ffn_up",
    "mlp.down_proj": "ffn_down",
    "input_layernorm": "attn_norm",
    "post_attention_layernorm": "ffn_norm",
}


def tensor_name(name):
    if name == "model.embed_tokens.weight":
        return "token_embd.weight"
    if name == "model.norm.weight":
        return "output_norm.weight"
    if name == "lm_head.weight":
        return "output.weight"
    parts = name.split(".")
    if parts[:2] == ["model", "layers"]:
        layer = parts[2]
        key = ".".join(parts[3:-1])
        if key in NAMES:
            return f"blk.{layer}.{NAMES[key]}.{parts[-1]}"
    raise SystemExit(f"unexpected tensor {name}")


def main():
    repo, out = sys.argv[1], sys.argv[2]
    config = json.load(open(fetch(repo, "config.json")))
    tokenizer = json.load(open(fetch(repo, "tokenizer.json")))
    tokenizer_config = json.load(open(fetch(repo, "tokenizer_config.json")))
    weights = fetch(repo, "model.safetensors")
    if config.get("architectures") != ["LlamaForCausalLM"]:
        raise SystemExit(f"{repo} is not a Llama-style model")

    heads = config["num_attention_heads"]
    kv_heads = config.get("num_key_value_heads", heads)
    width = config["hidden_size"]

    os.makedirs(out, exist_ok=True)
    path = os.path.join(out, "model.gguf")
    writer = gguf.GGUFWriter(path, "llama")
    writer.add_name(repo.split("/")[-1])
    writer.add_context_length(config["max_position_embeddings"])
    writer.add_embedding_length(width)
    writer.add_block_count(config["num_hidden_layers"])
    writer.add_feed_forward_length(config["intermediate_size"])
    writer.add_head_count(heads)
    writer.add_head_count_kv(kv_heads)
    writer.add_rope_dimension_count(width // heads)
    writer.add_rope_freq_base(float(config.get("rope_theta", 10000.0)))
    writer.add_layer_norm_rms_eps(float(config["rms_norm_eps"]))
    writer.add_vocab_size(config["vocab_size"])
    writer.add_file_type(gguf.LlamaFileType.MOSTLY_F16)

    vocab = dict(tokenizer["model"]["vocab"])
    special = set()
    for added in tokenizer.get("added_tokens", []):
        vocab[added["content"]] = added["id"]
        if added.get("special"):
            special.add(added["id"])
    size = max(config["vocab_size"], max(vocab.values()) + 1)
    tokens = [f"[PAD{i}]" for i in range(size)]
    types = [gguf.TokenType.UNUSED] * size
    for text, index in vocab.items():
        tokens[index] = text
        types[index] = gguf.TokenType.CONTROL if index in special else gguf.TokenType.NORMAL
    merges = [m if isinstance(m, str) else " ".join(m) for m in tokenizer["model"]["merges"]]
    writer.add_tokenizer_model("gpt2")
    writer.add_tokenizer_pre("smollm")
    writer.add_token_list(tokens)
    writer.add_token_types(types)
    writer.add_token_merges(merges)

    def token_id(key):
        value = tokenizer_config.get(key)
        if isinstance(value, dict):
            value = value.get("content")
        return vocab.get(value) if value is not None else None

    for key, add in (("bos_token", writer.add_bos_token_id), ("eos_token", writer.add_eos_token_id),
                     ("unk_token", writer.add_unk_token_id), ("pad_token", writer.add_pad_token_id)):
        index = token_id(key)
        if index is not None:
            add(index)
    writer.add_add_bos_token(False)
    writer.add_chat_template(tokenizer_config["chat_template"])

    for name, array in read_safetensors(weights):
        if name.endswith("rotary_emb.inv_freq"):
            continue
        if name.endswith("q_proj.weight"):
            array = permute(array, heads)
        elif name.endswith("k_proj.weight"):
            array = permute(array, kv_heads)
        array = array.astype(np.float16) if array.ndim == 2 else array.astype(np.float32)
        writer.add_tensor(tensor_name(name), np.ascontiguousarray(array))

    writer.write_header_to_file()
    writer.write_kv_data_to_file()
    writer.write_tensors_to_file()
    writer.close()
    print(f"wrote {path}")


if __name__ == "__main__":
    main()
