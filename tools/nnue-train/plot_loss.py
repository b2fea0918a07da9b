#!/usr/bin/python3
"""Draws the loss curves of a training run (its loss.csv) as a PNG.

usage: plot_loss.py RUN_DIR/loss.csv OUT.png [TITLE]
Needs Debian's python3-matplotlib (`scripts/setup python3-matplotlib` installs it).
"""
import csv
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    rows = list(csv.DictReader(open(sys.argv[1])))
    epochs = [int(r["epoch"]) for r in rows]
    fig, ax = plt.subplots(figsize=(7, 4), dpi=100)
    ax.plot(epochs, [float(r["train_loss"]) for r in rows], marker="o", label="training")
    ax.plot(epochs, [float(r["validation_loss"]) for r in rows], marker="s",
            label="validation (held-out games)")
    ax.set_xlabel("epoch")
    ax.set_ylabel("mean squared win-probability error")
    ax.set_title(sys.argv[3] if len(sys.argv) > 3 else "Trelwick network training")
    ax.grid(True, alpha=0.3)
    ax.legend()
    fig.tight_layout()
    fig.savefig(sys.argv[2])


if __name__ == "__main__":
    main()
