#!/usr/bin/python3
"""Times torch.nn.functional.conv2d (float32, one thread) on one image and
prints {"seconds": <seconds per convolution>} (the mean of the repetitions
after a warm-up).
Usage: torch_conv.py C F H W kernel groups padding stride"""
import json
import sys
import time

import torch
import torch.nn.functional as F

c, f, h, w, k, g, p, s = (int(a) for a in sys.argv[1:9])
torch.set_num_threads(1)
gen = torch.Generator().manual_seed(1)
x = torch.rand(1, c, h, w, generator=gen) * 2 - 1
weight = torch.rand(f, c // g, k, k, generator=gen) * 0.2 - 0.1
bias = torch.rand(f, generator=gen)
with torch.no_grad():
    for _ in range(3):
        F.conv2d(x, weight, bias, stride=s, padding=p, groups=g)
    flops = 2 * f * (c // g) * k * k * h * w / (s * s)
    reps = max(5, int(2e9 / flops))
    start = time.perf_counter()
    for _ in range(reps):
        F.conv2d(x, weight, bias, stride=s, padding=p, groups=g)
print(json.dumps({"seconds": (time.perf_counter() - start) / reps}))
