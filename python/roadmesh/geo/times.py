"""Link times by edge index: the weights a caller gives, else the
network's free-flow times."""

from __future__ import annotations

from typing import Any

import numpy as np


def free_flow_times(network: Any) -> np.ndarray:
    """Seconds by edge index: length / (ffspeed / 3.6), evaluated in double
    precision and kept at the single precision the searches use."""
    length = np.asarray(network.length, dtype=np.float64)
    ffspeed = np.asarray(network.ffspeed, dtype=np.float64)
    with np.errstate(divide="ignore", invalid="ignore"):
        return (length / (ffspeed / 3.6)).astype(np.float32).astype(np.float64)


def link_times(network: Any, weights: Any = None) -> np.ndarray:
    """float64 seconds by edge index: weights (checked as a search checks
    them) or, without weights, the free-flow times."""
    if weights is None:
        return free_flow_times(network)
    m = len(network.link_ids)
    try:
        values = np.asarray(weights, dtype=np.float64)
    except (TypeError, ValueError):
        raise TypeError(f"weights: expected {m} real numbers, one per edge index") from None
    if values.ndim != 1 or len(values) != m:
        got = len(values) if values.ndim == 1 else f"shape {values.shape}"
        raise ValueError(f"weights: expected {m} values, one per edge index, got {got}")
    nan = np.flatnonzero(np.isnan(values))
    if len(nan):
        raise ValueError(f"weight of edge index {int(nan[0])} is NaN")
    negative = np.flatnonzero(values < 0)
    if len(negative):
        i = int(negative[0])
        raise ValueError(f"negative weight of edge index {i} (link {network.link_ids[i]})")
    return values
