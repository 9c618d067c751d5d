"""Synthetic speed profiles: OpenStreetMap carries no measured speeds, so
each link's 96 quarter-hour slots are derived from its free-flow speed by a
seeded time-of-day congestion model.

- Demand over the day, between 0 and 1: a morning peak around 08:00, an
  evening peak around 16:45 (a little weaker and wider) and a mild midday
  hump; at night it is almost 0.
- How much a link slows down at full demand depends on its road class (the
  bigger the road, the deeper the dip: 55 % on motorways, 10 % on
  residential streets) times a per-link sensitivity drawn uniformly from
  0.6 to 1.4.
- Column 0, the speed of the shortest travel time, is free-flow speed x
  (1 - depth x sensitivity x demand).
- Column 1, the speed of the longest travel time, is column 0 / (1 + 0.5 +
  2 x depth x sensitivity x demand): the longest time is 1.5 times the
  shortest at night (stops at junctions and signals) and up to about 3 times
  on big roads in the peaks.
- A small per-slot jitter (up to 3 %) is applied to both columns alike.
The random draws come from numpy's default generator seeded with `seed`, in
link order, so the same extract and seed give the same file. Where an import
keeps some of the links read (a bounding box, the largest component), the
draws still run over every link read, so a kept link's profile does not
depend on which others were kept."""

import numpy as np

SLOTS = 96
SLOT_SECONDS = 900

CLASS_DEPTH = {
    "motorway": 0.55, "trunk": 0.50, "primary": 0.45, "secondary": 0.35, "tertiary": 0.25,
    "unclassified": 0.15, "residential": 0.10, "living_street": 0.05, "service": 0.05, "road": 0.15,
}
LINK_FACTOR = 0.8      # *_link ramps dip a little less than their road
BASE_SPREAD = 0.5
PEAK_SPREAD = 2.0
JITTER = 0.03
BLOCK_LINKS = 4096     # links per block when writing: about 20 MB of model arrays


def demand(hours):
    """Traffic demand between 0 and 1 at clock times given in hours."""
    h = np.asarray(hours, dtype=np.float64)
    bump = lambda centre, width, height: height * np.exp(-0.5 * ((h - centre) / width) ** 2)  # noqa: E731
    return np.minimum(1.0, bump(8.0, 1.0, 1.0) + bump(16.75, 1.25, 0.9) + bump(12.5, 2.0, 0.25))


def class_depth(highway):
    if highway in CLASS_DEPTH:
        return CLASS_DEPTH[highway]
    if highway and highway.endswith("_link"):
        return LINK_FACTOR * CLASS_DEPTH.get(highway[:-5], CLASS_DEPTH["road"])
    return CLASS_DEPTH["road"]


def speed_profiles(ffspeeds_kmh, highways, seed):
    """float32 array of shape (96 x links, 2): rows 96 i .. 96 i + 95 are
    link i's slots, column 0 the speed (m/s) of the shortest and column 1 of
    the longest travel time."""
    out = np.empty((SLOTS * len(ffspeeds_kmh), 2), dtype=np.float32)
    for first, block in speed_profile_blocks(ffspeeds_kmh, highways, seed):
        out[SLOTS * first:SLOTS * first + len(block)] = block
    return out


def speed_profile_blocks(ffspeeds_kmh, highways, seed, block_links=BLOCK_LINKS, draws=None):
    """The rows of speed_profiles in blocks of block_links links, as pairs
    (first link, float32 array of shape (96 x block, 2)): memory follows the
    block, not the network. Every link's sensitivity is drawn first, then
    the jitter block by block from the same generator, so the draws and the
    values are those of one whole-network pass.

    draws: (links read, positions) when the links given are a selection of
    the links read, positions (increasing) naming each one's place among
    them: the generator draws for every link read, so a kept link's rows
    are those the whole network gives it. Blocks then hold at most
    block_links links."""
    n = len(ffspeeds_kmh)
    read, positions = (n, None) if draws is None else (draws[0], np.asarray(draws[1], dtype=np.int64))
    if positions is not None and len(positions) != n:
        raise ValueError(f"draws: {len(positions)} positions for {n} links")
    rng = np.random.default_rng(seed)
    sensitivity = rng.uniform(0.6, 1.4, size=read)
    if positions is not None:
        sensitivity = sensitivity[positions]
    depths = {}
    depth = np.array([depths[h] if h in depths else depths.setdefault(h, class_depth(h)) for h in highways],
                     dtype=np.float64)
    metres_per_second = np.asarray(ffspeeds_kmh, dtype=np.float64) / 3.6
    slot_middle_hours = (np.arange(SLOTS) + 0.5) * SLOT_SECONDS / 3600.0
    load = demand(slot_middle_hours)[None, :]
    for start in range(0, read, block_links):
        stop = min(read, start + block_links)
        jitter = 1.0 + rng.uniform(-JITTER, JITTER, size=(stop - start, SLOTS))
        if positions is None:
            first, last = start, stop
        else:
            first, last = np.searchsorted(positions, (start, stop))
            jitter = jitter[positions[first:last] - start]
            if first == last:
                continue
        slowdown = (depth[first:last] * sensitivity[first:last])[:, None] * load
        fast = metres_per_second[first:last, None] * (1.0 - slowdown) * jitter
        slow = fast / (1.0 + BASE_SPREAD + PEAK_SPREAD * slowdown)
        yield int(first), np.stack([fast.reshape(-1), slow.reshape(-1)], axis=1).astype(np.float32)


def write_profiles(path, dataset, profiles, attributes=None):
    """Writes the profile array as dataset `dataset` of a new HDF5 file."""
    _write(path, dataset, len(profiles), [profiles], attributes)


def write_profile_file(path, dataset, ffspeeds_kmh, highways, seed, attributes=None, progress=None, draws=None):
    """Writes the profiles of speed_profiles as dataset `dataset` of a new
    HDF5 file, block by block: the file is the one write_profiles gives for
    the whole array. progress: a callable taking a count of links, or None.
    draws: see speed_profile_blocks."""
    blocks = speed_profile_blocks(ffspeeds_kmh, highways, seed, draws=draws)

    def rows():
        for first, block in blocks:
            yield block
            if progress is not None:
                progress(len(block) // SLOTS)

    _write(path, dataset, SLOTS * len(ffspeeds_kmh), rows(), attributes)


def _write(path, dataset, row_count, blocks, attributes):
    import h5py

    with h5py.File(path, "w") as f:
        d = f.create_dataset(dataset, shape=(row_count, 2), dtype=np.float32)
        row = 0
        for block in blocks:
            d[row:row + len(block)] = block
            row += len(block)
        d.attrs["description"] = ("synthetic speed profiles (m/s) from free-flow speeds and a time-of-day "
                                  "congestion model; 96 rows of 900 s per link starting at its h5key; "
                                  "column 0 fastest, column 1 slowest")
        for key, value in (attributes or {}).items():
            d.attrs[key] = value
