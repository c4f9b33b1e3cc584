#!/usr/bin/python3
"""The OCR-B character model of the sample bundle's MRZ reader.

Grows the small glyph classifier of nn/testdata/ocrb_glyphs.py (same
renderer, same cell preparation as the "native" OCR engine) into the model
the bundle ships:

- data: the 37 MRZ characters (0-9, A-Z, '<') rendered in OCR-B from Debian
  fonts-ocr-b (found with fc-match) at cap heights of about 11 to 55 pixels,
  between random neighbours at the MRZ pitch, with thinner and thicker
  strokes, rotations up to 3 degrees, blur, contrast and brightness changes,
  Gaussian noise and sometimes JPEG; each cut as the segmentation cuts it
  (one pitch wide, a little taller than the capitals, moved by up to a fifth
  of a pitch, its width scaled by up to 25 % and its height by up to 10 %,
  as the working-image resolution of the segmentation cuts them) and prepared as the engine does
  (minimum-maximum stretch, division by 255, resampling to the input);
- network: conv 3x3 (16) - relu - max 2x2 - conv 3x3 stride 2 (32) - relu -
  conv 3x3 (48) - relu - a convolution over the whole remaining map giving
  the 37 logits (the engine applies the softmax); only layer kinds the
  network engine loads ("conv", "neuron", "pool");
- training: PyTorch on one CPU thread, fixed seeds, a few minutes;
- output: data/bundle/engines/mrz/ocr/ocrb_mrz.zip (nn_info.json with
  "shape_map", the 37-code "alphabet" and "layers", weights/<layer>.pb as
  pb.MatrixVector messages, all at the archive root, made by `zip -X`), and
  the check fixture recognizer/mrz_engine/tests/data/ocrb_model.{inputs,logits}.f32:
  prepared cells and PyTorch's logits for them (float32, little-endian).

Prints the classifier's accuracy on held-out cells (seeds disjoint from
training).

Needs (Debian): python3-torch python3-numpy python3-pil fonts-ocr-b zip.
Run from anywhere: /usr/bin/python3 data/make_ocrb_model.py
"""

import io
import os
import shutil
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image, ImageFilter, ImageFont, ImageDraw

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, ".."))
sys.path.insert(0, os.path.join(ROOT, "nn", "testdata"))
import make_models as mm  # noqa: E402
import ocrb_glyphs as glyphs  # noqa: E402

ALPHABET = glyphs.ALPHABET
IN_W, IN_H = 20, 24
f32 = np.float32
OUT_ZIP = os.path.join(HERE, "bundle", "engines", "mrz", "ocr", "ocrb_mrz.zip")
FIXTURE = os.path.join(ROOT, "recognizer", "mrz_engine", "tests", "data")


def font_file():
    out = subprocess.run(["fc-match", "-f", "%{file}", "OCR B:style=Regular"], check=True,
                         capture_output=True, text=True).stdout.strip()
    if "ocr" not in os.path.basename(out).lower():
        raise SystemExit("OCR-B not found by fc-match: install fonts-ocr-b")
    return out


FONT = font_file()
_faces = {}


def face(size):
    if size not in _faces:
        _faces[size] = ImageFont.truetype(FONT, size)
    return _faces[size]


def sample_cell(rng, k):
    """One prepared cell of character ALPHABET[k]."""
    cap = rng.uniform(11.0, 55.0)
    ss = 2  # supersampling for the stroke changes
    size = max(6, int(round(cap / 0.73 * ss)))
    f = face(size)
    pitch = f.getlength("A")
    _, cap_top, _, cap_bottom = f.getbbox("H")
    cap_px = cap_bottom - cap_top
    text = [ALPHABET[rng.integers(len(ALPHABET))] for _ in range(2)]
    text.insert(1, ALPHABET[k])
    margin = int(pitch)
    w = int(2 * margin + 3 * pitch)
    h = int(cap_px * 3)
    paper, ink = 255, 0
    image = Image.new("L", (w, h), paper)
    draw = ImageDraw.Draw(image)
    top = (h - cap_px) / 2.0
    for i, ch in enumerate(text):
        adv = f.getlength(ch)
        draw.text((margin + i * pitch + (pitch - adv) / 2.0, top - cap_top), ch, fill=ink, font=f)
    stroke = rng.integers(0, 5)
    if stroke == 0:
        image = image.filter(ImageFilter.MinFilter(3))  # thicker
    elif stroke == 1:
        image = image.filter(ImageFilter.MaxFilter(3))  # thinner
    angle = rng.uniform(-3.0, 3.0)
    cx, cy = margin + 1.5 * pitch, h / 2.0
    image = image.rotate(angle, resample=Image.BICUBIC, center=(cx, cy), fillcolor=paper)
    image = image.resize((w // ss, h // ss), Image.BOX)
    blur = rng.uniform(0.0, 1.0) * cap / 25.0
    if blur > 0.05:
        image = image.filter(ImageFilter.GaussianBlur(blur))
    a = np.asarray(image, np.float64)
    lo = rng.uniform(0, 110)
    hi = rng.uniform(max(lo + 60, 150), 255)
    a = lo + (hi - lo) * a / 255.0
    a = a + rng.normal(0.0, rng.uniform(0.0, 10.0), a.shape)
    a = np.clip(a, 0, 255).astype(np.uint8)
    if rng.random() < 0.3:
        buf = io.BytesIO()
        Image.fromarray(a).save(buf, "JPEG", quality=int(rng.integers(40, 95)))
        a = np.asarray(Image.open(io.BytesIO(buf.getvalue())).convert("L"), np.uint8)
    # The cut: one pitch by a cell a little taller than the capitals, moved and scaled.
    p = pitch / ss
    cell_h = cap * rng.uniform(1.05, 1.35)
    bw = p * rng.uniform(0.75, 1.25)
    bh = cell_h * rng.uniform(0.9, 1.1)
    ccx = cx / ss + rng.uniform(-0.2, 0.2) * p
    ccy = cy / ss + rng.uniform(-0.12, 0.12) * cap
    x0 = int(round(ccx - bw / 2)); x1 = int(round(ccx + bw / 2))
    y0 = int(round(ccy - bh / 2)); y1 = int(round(ccy + bh / 2))
    x0 = max(0, x0); y0 = max(0, y0)
    x1 = min(a.shape[1], max(x1, x0 + 2)); y1 = min(a.shape[0], max(y1, y0 + 2))
    return glyphs.prepare_cell(a[y0:y1, x0:x1], IN_W, IN_H)


def dataset(seed, per_class):
    rng = np.random.default_rng(seed)
    xs, ys = [], []
    for _ in range(per_class):
        for k in rng.permutation(len(ALPHABET)):
            xs.append(sample_cell(rng, int(k))[None])
            ys.append(int(k))
    return np.stack(xs).astype(f32), np.array(ys, np.int64)


def net_layers():
    # A strided convolution halves the map the second time (the shipped
    # model's choice; a second pooling layer would serve as well).
    import torch.nn as nn
    return nn.Sequential(
        nn.Conv2d(1, 16, 3, padding=1), nn.ReLU(), nn.MaxPool2d(2),
        nn.Conv2d(16, 32, 3, padding=1, stride=2), nn.ReLU(),
        nn.Conv2d(32, 48, 3, padding=1), nn.ReLU(),
        nn.Conv2d(48, len(ALPHABET), (IN_H // 4, IN_W // 4)))


def train(x, y, seed=2027, epochs=14):
    import torch
    import torch.nn.functional as F
    torch.manual_seed(seed)
    torch.set_num_threads(1)
    net = net_layers()
    opt = torch.optim.Adam(net.parameters(), lr=0.003)
    sched = torch.optim.lr_scheduler.StepLR(opt, step_size=5, gamma=0.4)
    xt, yt = torch.from_numpy(x), torch.from_numpy(y)
    order_rng = np.random.default_rng(seed + 1)
    for epoch in range(epochs):
        net.train()
        order = torch.from_numpy(order_rng.permutation(len(y)))
        total = 0.0
        for start in range(0, len(y), 64):
            batch = order[start:start + 64]
            opt.zero_grad()
            loss = F.cross_entropy(net(xt[batch]).flatten(1), yt[batch])
            loss.backward()
            opt.step()
            total += float(loss) * len(batch)
        sched.step()
        print("epoch %d loss %.4f" % (epoch, total / len(y)), flush=True)
    net.eval()
    glyphs.calibrate(net, xt, largest=12.0)
    return net


def write_model(net):
    import torch
    convs = [m for m in net if isinstance(m, torch.nn.Conv2d)]
    work = tempfile.mkdtemp()
    try:
        for name, conv in zip(("c1", "c2", "c3", "fc"), convs):
            rows, bias = mm.conv_weights_entries(conv.weight.detach().numpy().astype(f32),
                                                 conv.bias.detach().numpy().astype(f32))
            mm.write(os.path.join(work, "weights", name + ".pb"),
                     mm.weights_message([("weights", rows), ("biases", bias)]))
        n = len(ALPHABET)
        layers = [
            mm.conv_desc("c1", "input", (3, 3), (1, 1), (1, 1), 16, 1, 1),
            mm.layer("r1", "neuron", "c1", neuron={"type": "relu"}),
            mm.layer("p1", "pool", "r1", pool="max", fparams={"f": [2, 2], "s": [2, 2], "n": 16, "in_c": 16}),
            mm.conv_desc("c2", "p1", (3, 3), (1, 1), (2, 2), 32, 1, 16),
            mm.layer("r2", "neuron", "c2", neuron={"type": "relu"}),
            mm.conv_desc("c3", "r2", (3, 3), (1, 1), (1, 1), 48, 1, 32),
            mm.layer("r3", "neuron", "c3", neuron={"type": "relu"}),
            mm.conv_desc("fc", "r3", (IN_W // 4, IN_H // 4), (0, 0), (1, 1), n, 1, 48),
        ]
        mm.write_json(os.path.join(work, "nn_info.json"),
                      {"shape_map": {"input": [1, IN_H, IN_W]}, "alphabet": [[ord(c) for c in ALPHABET]],
                       "nn_name": "ocrb_mrz", "layers": layers})
        subprocess.run(["find", work, "-exec", "touch", "-t", "202401010000", "{}", "+"], check=True)
        os.makedirs(os.path.dirname(OUT_ZIP), exist_ok=True)
        if os.path.exists(OUT_ZIP):
            os.remove(OUT_ZIP)
        subprocess.run(["zip", "-q", "-X", "-r", OUT_ZIP, "nn_info.json", "weights"], cwd=work, check=True)
    finally:
        shutil.rmtree(work)


def main():
    import torch
    x, y = dataset(1001, 700)
    print("training cells:", len(y), flush=True)
    net = train(x, y)
    hx, hy = dataset(9001, 60)
    with torch.no_grad():
        pred = net(torch.from_numpy(hx)).flatten(1).argmax(1).numpy()
    print("held-out cell accuracy: %.4f (%d cells)" % (float((pred == hy).mean()), len(hy)))
    write_model(net)
    fx, _ = dataset(9501, 1)
    fx = fx[:24]
    with torch.no_grad():
        logits = net(torch.from_numpy(fx)).flatten(1).numpy().astype(f32)
    os.makedirs(FIXTURE, exist_ok=True)
    fx.astype("<f4").tofile(os.path.join(FIXTURE, "ocrb_model.inputs.f32"))
    logits.astype("<f4").tofile(os.path.join(FIXTURE, "ocrb_model.logits.f32"))


if __name__ == "__main__":
    main()
