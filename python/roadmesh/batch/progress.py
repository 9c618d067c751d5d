"""A progress bar over queries, advanced chunk by chunk."""


class _NoBar:
    def update(self, n):
        pass

    def close(self):
        pass


def bar(total, enabled, unit="query"):
    if not enabled:
        return _NoBar()
    try:
        from tqdm.auto import tqdm
    except ImportError:
        raise ImportError("progress=True shows a tqdm bar: install tqdm (requirements/batch.txt)") from None
    return tqdm(total=total, unit=unit)
