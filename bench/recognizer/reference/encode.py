"""Writes encoder.ref: the checkpoint's own encoder output, in float, for a few public clips.

Run once, by hand, in a throwaway virtual environment that has transformers, torch and soundfile; the
project never depends on them. The output is what tolva-recognizer-reference-check compares the
prepared networks with, frame by frame.

    python encode.py CHECKPOINT_FOLDER encoder.ref

File layout, little-endian: u32 clips; for each: u32 name length, the name (UTF-8), u32 frames,
u32 width, then frames × width float32.
"""

import struct
import sys

import numpy as np
import soundfile
import torch
from transformers import AutoFeatureExtractor, ParakeetForTDT

DATA = "/usr/share/pocketsphinx/test/data/"
CLIPS = [
    "librivox/sense_and_sensibility_01_austen_64kb-0870.wav",
    "librivox/sense_and_sensibility_01_austen_64kb-0890.wav",
    "cards/005.wav",
]


def main(checkpoint, out):
    extractor = AutoFeatureExtractor.from_pretrained(checkpoint)
    model = ParakeetForTDT.from_pretrained(checkpoint, torch_dtype=torch.float32).eval()
    with open(out, "wb") as f:
        f.write(struct.pack("<I", len(CLIPS)))
        for clip in CLIPS:
            audio, rate = soundfile.read(DATA + clip, dtype="float32")
            assert rate == 16000
            inputs = extractor(audio, sampling_rate=16000, return_tensors="pt")
            with torch.no_grad():
                out = model.get_audio_features(input_features=inputs.input_features,
                                               attention_mask=inputs.attention_mask)
            # The extractor adds a frame of padding, which the mask keeps out of the attention.
            valid = int(out.attention_mask[0].sum())
            frames = out.pooler_output[0, :valid].numpy().astype("<f4")
            name = clip.encode()
            f.write(struct.pack("<I", len(name)) + name + struct.pack("<II", *frames.shape))
            f.write(frames.tobytes())
            print(clip, frames.shape)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
