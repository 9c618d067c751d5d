"""Links of a TNTP network file (the shared real road networks): after the
metadata, a line naming the columns, then one link a line, `;`-terminated:
init_node term_node capacity length free_flow_time ..."""

import os

TNTP = "/work/shared/data/tntp"


def read_links(name):
    """(tail, head, free-flow time) of each link of `name`_net.tntp, in file
    order; node numbers as strings."""
    links = []
    with open(os.path.join(TNTP, "%s_net.tntp" % name)) as f:
        in_links = False
        for line in f:
            fields = line.replace(";", " ").split()
            if not in_links:
                in_links = bool(fields) and fields[0] == "~"
                continue
            if fields:
                links.append((fields[0], fields[1], float(fields[4])))
    return links
