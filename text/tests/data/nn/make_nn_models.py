#!/usr/bin/python3
"""Tiny networks for the neural deshearer and the chain's network step, in
the layer-graph format, written with the network module's model maker
(nn/testdata/make_models.py):
  identity/   one identity activation;
  invert/     a 1 x 1 convolution of weight -1 and bias 1 (y = 1 - x).
Each has an applier configuration <name>.json ({"layer_applier": ...}). The
tests compare the engines with NumPy evaluations of these functions."""
import os
import sys

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "..", "nn", "testdata"))
import make_models as mm  # noqa: E402


def main():
    mm.write_json(os.path.join(HERE, "identity", "nn_info.json"),
                  {"shape_map": {"input": [1, 16, 16]},
                   "layers": [mm.layer("out", "neuron", "input", neuron={"type": "identity"})]})
    mm.write_json(os.path.join(HERE, "invert", "nn_info.json"),
                  {"shape_map": {"input": [1, 16, 16]},
                   "layers": [mm.conv_desc("c", "input", (1, 1), (0, 0), (1, 1), 1, 1, 1)]})
    rows, bias = mm.conv_weights_entries(np.full((1, 1, 1, 1), -1.0, np.float32), np.ones(1, np.float32))
    mm.write(os.path.join(HERE, "invert", "weights", "c.pb"), mm.weights_message([("weights", rows), ("biases", bias)]))
    for name, output in (("identity", "out"), ("invert", "c")):
        mm.write_json(os.path.join(HERE, name + ".json"),
                      {"layer_applier": {"nn_path": name + "/nn_info.json",
                                         "layers_map": {"inputs": ["input"], "outputs": [output]}}})


if __name__ == "__main__":
    main()
