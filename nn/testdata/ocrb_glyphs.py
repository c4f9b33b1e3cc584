#!/usr/bin/python3
"""OCR-B character cells and a small classifier of them, for the cell OCR
engines' models (make_models.py writes the networks this module trains).

A text line is rendered the way machine-readable zones print it: one
character per fixed pitch, centred in its pitch cell, in OCR-B (Debian's
fonts-ocr-b), dark on a light background. Cells are then cut from the line as
a character segmentation cuts them: one pitch wide and the line's height,
with the cut edges a pixel or two off and the ink blurred and noisy. Each
cell is prepared as the "native" engine prepares it before its network:
stretched so that its darkest sample is 0 and its lightest 255 (rounded as
the image core rounds), divided by 255 and resampled to the network's input
(area means when shrinking, nearest samples when enlarging, as
piximg::Scale<real32_t, QO_PIXEL>; the sums' rounding order is not
reproduced, which only training data reads).

Reusable pieces: ALPHABET, render_line, cut_cells, stretch_min_max,
prepare_cell, training_set, glyph_net, train, calibrate. Run alone, it trains a network
and prints its accuracy on freshly rendered lines.
"""

import numpy as np
from PIL import Image, ImageDraw, ImageFilter, ImageFont

FONT = "/usr/share/fonts/opentype/ocr-b/OCRB.otf"
ALPHABET = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ<"
f32 = np.float32


def render_line(text, size, pitch, height, dy=0, blur=0.0, ink=20, paper=235, margin=None):
    """The line as a uint8 image and the (x, y, width, height) box of each
    character's pitch cell. The characters' cap band is centred in the line
    height, moved down by dy pixels."""
    margin = pitch if margin is None else margin
    width = 2 * margin + pitch * len(text)
    image = Image.new("L", (width, height), paper)
    draw = ImageDraw.Draw(image)
    face = ImageFont.truetype(FONT, size)
    _, cap_top, _, cap_bottom = face.getbbox("H")
    y = (height - (cap_bottom - cap_top)) // 2 - cap_top + dy
    boxes = []
    for i, ch in enumerate(text):
        x0 = margin + i * pitch
        advance = face.getlength(ch)
        draw.text((x0 + (pitch - advance) / 2.0, y), ch, fill=ink, font=face)
        boxes.append((x0, 0, pitch, height))
    if blur > 0:
        image = image.filter(ImageFilter.GaussianBlur(blur))
    return np.asarray(image, dtype=np.uint8).copy(), boxes


def cut_cells(line, boxes, rng=None, jitter=0):
    """The cells of the boxes, each edge moved by up to `jitter` pixels
    (clipped to the line)."""
    h, w = line.shape
    cells = []
    for x, y, bw, bh in boxes:
        d = rng.integers(-jitter, jitter + 1, 4) if rng is not None and jitter else np.zeros(4, int)
        x0 = max(0, x + d[0])
        x1 = min(w, x + bw + d[1])
        y0 = max(0, y + d[2])
        y1 = min(h, y + bh + d[3])
        cells.append(line[y0:y1, x0:x1].copy())
    return cells


def stretch_min_max(cell):
    """The darkest sample to 0 and the lightest to 255: gain 255 / (max - min)
    and offset -255 min / (max - min) in double, applied in single precision
    (product and sum rounded apart), rounded half away from zero and
    saturated; a flat cell is left as it is."""
    lo, hi = int(cell.min()), int(cell.max())
    if lo == hi:
        return cell.copy()
    a = f32(255.0 / (hi - lo))
    b = f32(-255.0 * lo / (hi - lo))
    s = (cell.astype(f32) * a).astype(f32) + b
    s = s.astype(f32)
    r = np.where(s < 0, np.trunc(s - f32(0.5)), np.trunc(s + f32(0.5)))
    return np.clip(r, 0, 255).astype(np.uint8)


def _shrink_axis(a, axis, d):
    s = a.shape[axis]
    moved = np.moveaxis(a, axis, 0)
    out = np.zeros((d,) + moved.shape[1:], np.float64)
    counts = np.zeros(d, np.int64)
    for i in range(s):
        k = (2 * i + 1) * d // (2 * s)
        out[k] += moved[i]
        counts[k] += 1
    out = (out / counts.reshape((-1,) + (1,) * (out.ndim - 1))).astype(f32)
    return np.moveaxis(out, 0, axis)


def _nearest_axis(a, axis, d):
    s = a.shape[axis]
    ratio = f32(s) / f32(d)
    index = [min(s - 1, int((f32(i) + f32(0.5)) * ratio)) for i in range(d)]
    return np.take(a, index, axis=axis)


def resample(x, width, height):
    """x (H, W) float32 to (height, width): shrinking axes first (area means,
    rows before columns), then growing axes (nearest samples)."""
    h, w = x.shape
    if height < h:
        x = _shrink_axis(x, 0, height)
    if width < w:
        x = _shrink_axis(x, 1, width)
    if height > h:
        x = _nearest_axis(x, 0, height)
    if width > w:
        x = _nearest_axis(x, 1, width)
    return x.astype(f32)


def prepare_cell(cell, width, height):
    """A uint8 cell as the native engine hands it to its network: stretched,
    / 255 (times the float nearest 1/255), resampled to width x height."""
    x = stretch_min_max(cell).astype(f32) * f32(1.0 / 255.0)
    return resample(x.astype(f32), width, height)


def training_set(rng, per_class, width, height):
    """Cells of random lines: sizes, pitches, heights, vertical offsets,
    blur, contrast and cut jitter vary; every character of the alphabet
    appears per_class times. Returns (N, 1, height, width) float32 inputs and
    their class indices."""
    xs, ys = [], []
    for _ in range(per_class):
        order = rng.permutation(len(ALPHABET))
        text = "".join(ALPHABET[k] for k in order)
        size = int(rng.integers(16, 36))
        pitch = int(round(size * 0.72)) + int(rng.integers(0, 4))
        line_height = int(round(size * rng.uniform(0.95, 1.35)))
        ink = int(rng.integers(0, 90))
        paper = int(rng.integers(160, 256))
        line, boxes = render_line(text, size, pitch, line_height, dy=int(rng.integers(-2, 3)),
                                  blur=float(rng.uniform(0.0, 1.2)), ink=ink, paper=paper)
        noise = rng.normal(0.0, rng.uniform(0.0, 8.0), line.shape)
        line = np.clip(line.astype(np.float64) + noise, 0, 255).astype(np.uint8)
        for k, cell in zip(order, cut_cells(line, boxes, rng, jitter=2)):
            xs.append(prepare_cell(cell, width, height)[None])
            ys.append(int(k))
    return np.stack(xs).astype(f32), np.array(ys, np.int64)


def glyph_net(width, height, classes):
    """conv 3x3 (8) - relu - max 2x2 - conv 3x3 (16) - relu - max 2x2 - a
    convolution over the whole remaining map (one score per class)."""
    import torch.nn as nn
    return nn.Sequential(
        nn.Conv2d(1, 8, 3, padding=1), nn.ReLU(), nn.MaxPool2d(2),
        nn.Conv2d(8, 16, 3, padding=1), nn.ReLU(), nn.MaxPool2d(2),
        nn.Conv2d(16, classes, (height // 4, width // 4)))


def train(width, height, seed=46, per_class=160, epochs=30):
    """The trained network (torch.nn.Sequential, scores of shape (N, classes,
    1, 1)), deterministic for a seed."""
    import torch
    import torch.nn.functional as F
    torch.manual_seed(seed)
    torch.set_num_threads(1)
    rng = np.random.default_rng(seed)
    x, y = training_set(rng, per_class, width, height)
    net = glyph_net(width, height, len(ALPHABET))
    optimiser = torch.optim.Adam(net.parameters(), lr=0.005)
    xt, yt = torch.from_numpy(x), torch.from_numpy(y)
    order_rng = np.random.default_rng(seed + 1)
    for _ in range(epochs):
        order = torch.from_numpy(order_rng.permutation(len(y)))
        for start in range(0, len(y), 64):
            batch = order[start:start + 64]
            optimiser.zero_grad()
            loss = F.cross_entropy(net(xt[batch]).flatten(1), yt[batch])
            loss.backward()
            optimiser.step()
    net.eval()
    calibrate(net, xt)
    return net


def calibrate(net, x, largest=6.0):
    """Scales the last layer so that the largest score magnitude over the
    inputs x is `largest`: the classes keep their order, and the scores stay
    in a range where float32 sums agree closely whatever their order."""
    import torch
    with torch.no_grad():
        top = float(net(x).abs().max())
        last = net[-1]
        last.weight *= largest / top
        last.bias *= largest / top


def accuracy(net, width, height, seed=7, lines=8):
    import torch
    rng = np.random.default_rng(seed)
    x, y = training_set(rng, lines, width, height)
    with torch.no_grad():
        predicted = net(torch.from_numpy(x)).flatten(1).argmax(1).numpy()
    return float((predicted == y).mean())


if __name__ == "__main__":
    network = train(16, 20)
    print("accuracy on fresh lines:", accuracy(network, 16, 20))
