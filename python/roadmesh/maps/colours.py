"""The probability scale of the maps: a colour and a line width for each
probability from 0 to 1. The colours are the dark part of plasma, from
coral at 0 to deep blue at 1: every one stands out from a white or light
grey background at least 3 : 1, so links of low probability stay visible
(the pale yellow end is left out)."""

from __future__ import annotations

import math
from collections.abc import Sequence

# plasma sampled from 0.62 (probability 0) down to 0 (probability 1), evenly.
STOPS = ("#e56a5d", "#d5536f", "#c33d80", "#ad2793", "#9410a2", "#7701a8", "#5801a4", "#370499", "#0d0887")
# Isochrones, apart from the probabilities: dark green for the smallest budget
# to mid green for the largest.
REACH_STOPS = ("#00441b", "#1b7837", "#41ab5d")
MIN_WIDTH = 1.5   # pixels at probability 0
MAX_WIDTH = 6.0   # pixels at probability 1
LABEL = "probability of using the link"


def _rgb(colour: str) -> tuple[int, int, int]:
    return int(colour[1:3], 16), int(colour[3:5], 16), int(colour[5:7], 16)


def _clamped(p: float) -> float:
    p = float(p)
    if math.isnan(p):
        raise ValueError("probability: expected a number from 0 to 1, got nan")
    return min(max(p, 0.0), 1.0)


def _between(stops: Sequence[str], share: float) -> str:
    x = _clamped(share) * (len(stops) - 1)
    k = min(int(x), len(stops) - 2)
    t = x - k
    a, b = _rgb(stops[k]), _rgb(stops[k + 1])
    return "#" + "".join(f"{round(u + (v - u) * t):02x}" for u, v in zip(a, b))


def probability_colour(p: float) -> str:
    """'#rrggbb' of probability p (values outside 0..1 take the nearer end)."""
    return _between(STOPS, p)


def reach_colour(share: float) -> str:
    """'#rrggbb' of an isochrone's budget: 0 the smallest, 1 the largest."""
    return _between(REACH_STOPS, share)


def probability_width(p: float) -> float:
    """Line width in pixels of probability p: wider the likelier."""
    return MIN_WIDTH + (MAX_WIDTH - MIN_WIDTH) * _clamped(p)


def relative_luminance(colour: str) -> float:
    """WCAG relative luminance of '#rrggbb'."""
    def linear(v: int) -> float:
        c = v / 255
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4

    r, g, b = (linear(v) for v in _rgb(colour))
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(a: str, b: str) -> float:
    """WCAG contrast ratio of two colours, 1 to 21."""
    la, lb = sorted((relative_luminance(a), relative_luminance(b)), reverse=True)
    return (la + 0.05) / (lb + 0.05)


def css_gradient(stops: Sequence[str] = STOPS) -> str:
    """A CSS linear-gradient from probability 0 (left) to 1 (right)."""
    return f"linear-gradient(to right, {', '.join(stops)})"
