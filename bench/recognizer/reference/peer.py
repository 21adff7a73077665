"""Reads 16 kHz mono WAVE files with Whisper small, a peer to set beside the recogniser's figures.

Run by tolva-recognizer-accuracy --peer, in the same throwaway virtual environment as encode.py (transformers,
torch and soundfile); the project never depends on it, and the model is downloaded by name at the first run.

    python peer.py [--threads N] FILE...

Prints one line per file, in order: the seconds its reading took, a tab, the words. Each file is read whole,
in 30 s pieces one after the other as the model was trained to, in English, greedily.
"""

import sys
import time

import numpy as np
import soundfile
import torch
from transformers import WhisperForConditionalGeneration, WhisperProcessor

MODEL = "openai/whisper-small"


def main(argv):
    threads = 0
    if len(argv) > 1 and argv[0] == "--threads":
        threads, argv = int(argv[1]), argv[2:]
    if threads > 0:
        torch.set_num_threads(threads)
    processor = WhisperProcessor.from_pretrained(MODEL)
    model = WhisperForConditionalGeneration.from_pretrained(MODEL, torch_dtype=torch.float32).eval()
    # A first reading, so that the one-off work of the first run is not counted.
    read(processor, model, np.zeros(16000, dtype=np.float32))
    for path in argv:
        audio, rate = soundfile.read(path, dtype="float32")
        assert rate == 16000, path
        started = time.perf_counter()
        text = read(processor, model, audio)
        seconds = time.perf_counter() - started
        print(f"{seconds:.3f}\t{' '.join(text.split())}", flush=True)


def read(processor, model, audio):
    # Longer than 30 s: the whole of it, read piece after piece with the times the model gives.
    inputs = processor(audio, sampling_rate=16000, return_tensors="pt", truncation=False, padding="longest",
                       return_attention_mask=True)
    if inputs.input_features.shape[-1] < 3000:
        inputs = processor(audio, sampling_rate=16000, return_tensors="pt", return_attention_mask=True)
    with torch.no_grad():
        tokens = model.generate(inputs.input_features, attention_mask=inputs.attention_mask, language="en",
                                task="transcribe", return_timestamps=True)
    return processor.batch_decode(tokens, skip_special_tokens=True)[0].strip()


if __name__ == "__main__":
    main(sys.argv[1:])
