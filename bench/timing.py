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


def budget_times(call, budget_seconds=1.0, least=5, most=401):
    """Wall times of repeated calls after an untimed one: as many as fit
    the budget, judged by that first call, within [least, most]."""
    t0 = time.perf_counter()
    call()
    first = time.perf_counter() - t0
    times = []
    for _ in range(int(min(most, max(least, budget_seconds / max(first, 1e-6))))):
        t0 = time.perf_counter()
        call()
        times.append(time.perf_counter() - t0)
    return times
