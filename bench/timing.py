"""Wall-clock timing shared by the benchmarks."""

import statistics
import time


def median_seconds(call, repeat, setup=None):
    """Median wall time of `repeat` calls; `setup` runs untimed before each."""
    times = []
    for _ in range(repeat):
        if setup is not None:
            setup()
        t0 = time.perf_counter()
        call()
        times.append(time.perf_counter() - t0)
    return statistics.median(times)
