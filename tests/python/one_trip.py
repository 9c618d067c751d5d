"""Whether a hyperpath's links carry exactly one trip from the origin to the
destination."""


def one_trip(result, ends, origin, dest, tolerance=1e-4):
    """Problems with result, pairs (link, probability), as one trip from
    origin to dest, where ends maps a link to its (tail, head): a vertex whose
    flows do not balance (all of the trip leaves the origin and enters the
    destination, none enters the origin or leaves the destination), and a link
    on no route from origin to dest over the result's links."""
    into, out_of = {}, {}
    for e, p in result:
        t, h = ends[e]
        out_of[t] = out_of.get(t, 0.0) + p
        into[h] = into.get(h, 0.0) + p
    problems = ["%s: in %r, out %r" % (v, into.get(v, 0.0), out_of.get(v, 0.0))
                for v in set(into) | set(out_of) | {origin, dest}
                if abs(out_of.get(v, 0.0) - into.get(v, 0.0) - (v == origin) + (v == dest)) > tolerance]
    problems += ["%s: entered" % origin] if into.get(origin) else []
    problems += ["%s: left" % dest] if out_of.get(dest) else []

    def reached(start, step):
        seen, todo = {start}, [start]
        while todo:
            v = todo.pop()
            for e, _ in result:
                a, b = step(ends[e])
                if a == v and b not in seen:
                    seen.add(b)
                    todo.append(b)
        return seen

    forwards, backwards = reached(origin, lambda th: th), reached(dest, lambda th: th[::-1])
    return problems + ["%s off the route" % e for e, _ in result
                       if ends[e][0] not in forwards or ends[e][1] not in backwards]
