"""edsger's one-to-all Dijkstra, the fastest peer, as every benchmark sets it
up: the same edges by index, float64 weights (what it computes in)."""

import numpy as np


def edsger_one_to_all(tails, heads, weights):
    """A call run(origin) giving edsger's labels from the vertex index
    origin, +inf where it is not reached. Raises ImportError without
    edsger (or pandas, which it takes its edges in)."""
    import pandas as pd
    from edsger.path import Dijkstra

    frame = pd.DataFrame({"tail": np.asarray(tails).astype(np.uint32), "head": np.asarray(heads).astype(np.uint32),
                          "weight": np.asarray(weights).astype(np.float64)})
    peer = Dijkstra(frame, orientation="out", check_edges=False, permute=False)
    return lambda origin: peer.run(vertex_idx=origin, return_inf=True)
