#!/usr/bin/python3
"""Times one PyTorch operation on one thread and prints {"seconds": <seconds
per call>} (the mean after a warm-up), for the network applier's benchmark.
Usage: torch_reference.py <op> <C> <H> <W>
  maxpool, avgpool   2x2 windows, stride 2
  relu, tanh         element-wise
  bn                 batch_norm with running statistics
  softmax            over the channels
  upsample           nearest, x2
  concat             two tensors joined over the channels
  chain              the applier test's chain network (sbn, relu, max pool,
                     tanh, avg pool, sigmoid, upsample x2, softmax)
  convnet            the applier test's convolution network (3x3/2 conv to 4,
                     sbn, relu, 3x3/2 conv to 6, tanh, sigmoid, upsample x2,
                     softmax); C is 3"""
import json
import sys
import time

import torch
import torch.nn.functional as F

op, c, h, w = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
torch.set_num_threads(1)
g = torch.Generator().manual_seed(1)
x = torch.rand(1, c, h, w, generator=g) * 4 - 2
y = torch.rand(1, c, h, w, generator=g)
mean, var = torch.rand(c, generator=g), torch.rand(c, generator=g) + 0.5
gamma, beta = torch.rand(c, generator=g) + 0.5, torch.rand(c, generator=g)

ops = {
    "maxpool": lambda: F.max_pool2d(x, 2, 2),
    "avgpool": lambda: F.avg_pool2d(x, 2, 2),
    "relu": lambda: torch.relu(x),
    "tanh": lambda: torch.tanh(x),
    "bn": lambda: F.batch_norm(x, mean, var, gamma, beta, False, 0.1, 1e-5),
    "softmax": lambda: torch.softmax(x, 1),
    "upsample": lambda: F.interpolate(x, scale_factor=2, mode="nearest"),
    "concat": lambda: torch.cat([x, y], 1),
    "chain": lambda: torch.softmax(F.interpolate(torch.sigmoid(F.avg_pool2d(torch.tanh(F.max_pool2d(torch.relu(
        F.batch_norm(x, mean, var, gamma, beta, False, 0.1, 1e-5)), 2, 2)), 2, 2)), scale_factor=2,
        mode="nearest"), 1),
}
conv1 = torch.nn.Conv2d(3, 4, 3, stride=2, padding=1)
conv2 = torch.nn.Conv2d(4, 6, 3, stride=2, padding=1)
m4, v4, g4, b4 = torch.rand(4), torch.rand(4) + 0.5, torch.rand(4) + 0.5, torch.rand(4)
ops["convnet"] = lambda: torch.softmax(F.interpolate(torch.sigmoid(torch.tanh(conv2(torch.relu(F.batch_norm(
    conv1(x), m4, v4, g4, b4, False, 0.1, 1e-5))))), scale_factor=2, mode="nearest"), 1)
run = ops[op]
with torch.no_grad():
    for _ in range(5):
        run()
    reps, start = 0, time.perf_counter()
    while time.perf_counter() - start < 0.5 or reps < 5:
        run()
        reps += 1
print(json.dumps({"seconds": (time.perf_counter() - start) / reps}))
