"""Turn-restriction relations as forbidden pairs of link codes.

A restriction "no_*" forbids, at its via node, every turn from a link of the
"from" way that ends there into a link of the "to" way that starts there. A
restriction "only_*" forbids, from those same links, every turn into a link
that starts at the via node and is not one of the "to" way's. Restrictions
through a via way, restrictions limited to certain hours or days, ones that do
not apply to private cars, and ones whose members are not in the network are
skipped and counted by reason."""

from collections import Counter
from dataclasses import dataclass

# Tags that limit a restriction in time: it cannot be applied all day.
TIME_LIMIT_KEYS = ("hour_on", "hour_off", "day_on", "day_off", "time")
CAR_KEYS = ("restriction:motorcar", "restriction:motor_vehicle", "restriction")


@dataclass
class RestrictionRelation:
    id: int
    kind: str           # no_left_turn, only_straight_on, ...; "" when none applies to cars
    from_ways: list
    via_nodes: list
    via_ways: list
    to_ways: list
    time_limited: bool
    cars_excepted: bool

    @classmethod
    def from_osm(cls, relation):
        tags = relation.tags
        kind = next((tags[k] for k in CAR_KEYS if k in tags), "")
        members = {"from": [], "via_n": [], "via_w": [], "to": []}
        for m in relation.members:
            if m.role == "via":
                members["via_n" if m.type == "n" else "via_w"].append(m.ref)
            elif m.role in ("from", "to") and m.type == "w":
                members[m.role].append(m.ref)
        excepted = any(v.strip() in ("motorcar", "motor_vehicle") for v in tags.get("except", "").split(";"))
        return cls(relation.id, kind, members["from"], members["via_n"], members["via_w"], members["to"],
                   any(k in tags for k in TIME_LIMIT_KEYS) or "restriction:conditional" in tags, excepted)


def forbidden_turns(relations, links):
    """(sorted list of (from linkcode, to linkcode), Counter of outcomes by
    reason: "used", "via_way", "time_limited", "not_for_cars",
    "unknown_kind", "not_in_network")."""
    index_pairs, outcome = forbidden_turn_indices(relations, links.arrays)
    return [(links.arrays.linkcode(a), links.arrays.linkcode(b)) for a, b in index_pairs], outcome


def forbidden_turn_indices(relations, arrays):
    """forbidden_turns for links held as arrays (link_arrays.LinkArrays):
    the pairs as link indices, in the order of their link codes."""
    by_way = _Grouped(arrays.way_id)
    leaving = _Grouped(arrays.fnode)
    tnode, fnode = arrays.tnode, arrays.fnode
    pairs, outcome = set(), Counter()
    for r in relations:
        reason = _skip_reason(r)
        if reason is None:
            via = r.via_nodes[0]
            into = [i for w in r.from_ways for i in by_way.where(w, tnode, via)]
            targets = {i for w in r.to_ways for i in by_way.where(w, fnode, via)}
            found = None
            if into and targets:
                ends = targets if r.kind.startswith("no_") else [b for b in leaving[via] if b not in targets]
                found = {(a, b) for a in into for b in ends}
            reason = "used" if found is not None else "not_in_network"
            pairs |= found or set()
        outcome[reason] += 1
    return sorted(pairs, key=lambda p: (arrays.linkcode(p[0]), arrays.linkcode(p[1]))), outcome


class _Grouped:
    """The indices of the entries of an array holding each value, in index order."""

    def __init__(self, values):
        import numpy as np

        self.order = np.argsort(values, kind="stable")
        self.sorted = values[self.order]

    def _holding(self, value):
        lo, hi = int(self.sorted.searchsorted(value, "left")), int(self.sorted.searchsorted(value, "right"))
        return self.order[lo:hi]

    def __getitem__(self, value):
        return self._holding(value).tolist()

    def where(self, value, attribute, wanted):
        """The indices holding value whose entry of attribute is wanted."""
        found = self._holding(value)
        return found[attribute[found] == wanted].tolist()


def _skip_reason(r):
    if r.via_ways:
        return "via_way"
    if r.time_limited:
        return "time_limited"
    if r.cars_excepted or not r.kind:
        return "not_for_cars"
    if not (r.kind.startswith("no_") or r.kind.startswith("only_")):
        return "unknown_kind"
    if len(r.via_nodes) != 1 or not r.from_ways or not r.to_ways:
        return "not_in_network"
    return None


def write_turn_restrictions(path, pairs):
    """Writes the pairs as lines "from,to" (no header), replacing the file
    in one step so a search never reads half of it. A file reached through
    a symbolic link is replaced at the link's end, and keeps its mode."""
    import os

    from roadmesh.osm.output_files import StagedFile, target_path

    os.makedirs(os.path.dirname(target_path(path)), exist_ok=True)
    staged = StagedFile(path, "turn restrictions file")
    try:
        write_turn_pairs(staged.path, pairs)
        staged.publish()
    finally:
        staged.discard()


def write_turn_pairs(path, pairs):
    """Writes the pairs to path as they stand, one line "from,to" each."""
    with open(path, "w", newline="\n") as f:
        for a, b in pairs:
            f.write("%s,%s\n" % (a, b))
