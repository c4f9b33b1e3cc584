#!/usr/bin/python3
"""Times torch.matmul of two n x n float32 matrices on one thread and prints
{"seconds": <seconds per product>} (the mean of the repetitions after a warm-up).
Usage: torch_matmul.py n"""
import json
import sys
import time

import torch

n = int(sys.argv[1])
torch.set_num_threads(1)
g = torch.Generator().manual_seed(1)
a = torch.rand(n, n, generator=g) * 2 - 1
b = torch.rand(n, n, generator=g) * 2 - 1
for _ in range(3):
    torch.matmul(a, b)
reps = max(3, int(2e9 / (2 * n ** 3)))
start = time.perf_counter()
for _ in range(reps):
    torch.matmul(a, b)
print(json.dumps({"seconds": (time.perf_counter() - start) / reps}))
