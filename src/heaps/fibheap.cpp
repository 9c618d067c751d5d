#include "roadmesh/heaps/fibheap.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <iterator>

#include "roadmesh/cache_hint.h"

namespace roadmesh {

namespace {

constexpr std::uint64_t bit(int r) { return std::uint64_t{1} << r; }

int highest_bit(std::uint64_t mask) { return 63 - __builtin_clzll(mask); }

}  // namespace

// Joins a node's two neighbours, taking it out of its sibling list.
inline void FHeap::unlink(int x) {
    FHeapNode& n = pool[x];
    pool[n.left].right = n.right;
    pool[n.right].left = n.left;
}

// After a child was cut from p (its siblings were before and after), p's
// first and last child entries must not point at it.
inline void FHeap::drop_child(int p, int cut, int before, int after) {
    FHeapNode& n = pool[p];
    n.rank -= 1;
    if (n.rank == 0) {
        n.child = n.last = -1;
        return;
    }
    if (n.child == cut) n.child = after;
    if (n.last == cut) n.last = before;
}

int FHeap::rank_slots_for(int n) {
    // log of 0 or less has no value; such a heap never links anything.
    if (n < 1) return 1;
    return 1 + static_cast<int>(std::log(static_cast<double>(static_cast<float>(n))) * 1.44 / 0.6931471805599453);
}

FHeap::FHeap(int n)
    : placeOf(static_cast<size_t>(n > 0 ? n : 0), -1), maxItems(n), rankSlots(rank_slots_for(n)) {
    std::fill(std::begin(roots), std::end(roots), -1);
    std::fill(std::begin(rootKeys), std::end(rootKeys), 0.0f);
}

// The loop works on local copies of the heap's fields: the node writes are
// of char fields among others, which may alias anything, so members would be
// stored and reloaded at every link.
void FHeap::meld(int list) {
    FHeapNode* const node = pool.data();
    int* const root = roots;
    float* const root_key = rootKeys;
    std::uint64_t mask = rankMask;
    std::uint64_t links = 0;
    int next = list;
    do {
        int x = next;
        FHeapNode* nx = &node[x];
        next = nx->right;
        // The list is walked one node after another: fetch the next while
        // this one is linked.
        prefetch_line(&node[next]);
        nx->left = nx->right = x;
        nx->parent = -1;
        float key = nx->key;
        int r = nx->rank;
        while (root[r] != -1) {
            int y = root[r];
            root[r] = -1;
            mask &= ~bit(r);
            ++links;
            // Which of the two stays a root is a coin toss to the branch
            // predictor: chosen without a branch.
            const float y_key = root_key[r];
            const int swap = -static_cast<int>(key > y_key);
            const int winner = (y & swap) | (x & ~swap);
            y ^= x ^ winner;
            x = winner;
            key = key > y_key ? y_key : key;
            nx = &node[x];
            FHeapNode& ny = node[y];
            // y goes to the end of x's circular child list.
            if (r > 0) {
                const int first = nx->child;
                const int last = nx->last;
                ny.right = first;
                ny.left = last;
                node[last].right = y;
                node[first].left = y;
            } else {
                nx->last = y;
            }
            // The newest child is the first: the list runs newest, oldest,
            // ..., second newest, and `last` stays on the oldest.
            nx->child = y;
            nx->rank = static_cast<short>(r + 1);
            ny.parent = x;
            ny.marked = 0;
            r += 1;
            assert(r < rankSlots);
        }
        root[r] = x;
        root_key[r] = key;
        mask |= bit(r);
        nx->marked = 1;
    } while (next != list);
    rankMask = mask;
    count_comparisons(links);
}

void FHeap::insert(int item, float key) {
    topRank = -1;
    int x;
    if (!freePlaces.empty()) {
        x = freePlaces.back();
        freePlaces.pop_back();
    } else {
        x = static_cast<int>(pool.size());
        pool.emplace_back();
    }
    pool[x] = FHeapNode{-1, x, x, -1, -1, item, key, 0, 0, 1};
    placeOf[item] = x;
    meld(x);
    itemCount += 1;
}

// The minimal root, scanning the set rank bits from the highest down; a
// root replaces the candidate only when strictly smaller, so among equal
// keys the highest rank wins. Returns its rank; counts the roots inspected
// after the first.
int FHeap::min_rank(std::uint64_t& inspected) const {
    int top = highest_bit(rankMask);
    int rank = top;
    float best = rootKeys[top];
    for (std::uint64_t rest = rankMask & ~bit(top); rest != 0; rest &= ~bit(top)) {
        top = highest_bit(rest);
        ++inspected;
        // Unpredictable, so chosen without a branch.
        const float k = rootKeys[top];
        const bool smaller = k < best;
        best = smaller ? k : best;
        rank = smaller ? top : rank;
    }
    return rank;
}

int FHeap::top() const {
    assert(itemCount > 0);
    if (topRank < 0) {
        topInspected = 0;
        topRank = min_rank(topInspected);
    }
    return pool[roots[topRank]].item;
}

int FHeap::deleteMin() {
    assert(itemCount > 0);
    // The minimum found by top() since the last change, or found now.
    int rank = topRank;
    std::uint64_t inspected = topInspected;
    if (rank < 0) {
        inspected = 0;
        rank = min_rank(inspected);
    }
    topRank = -1;
    count_comparisons(inspected);
    const int min = roots[rank];
    roots[rank] = -1;
    rankMask &= ~bit(rank);
    if (pool[min].child != -1) meld(pool[min].child);
    pool[min].held = 0;
    const int item = pool[min].item;
    placeOf[item] = -1;
    freePlaces.push_back(min);
    itemCount -= 1;
    return item;
}

void FHeap::decreaseKey(int item, float key) {
    topRank = -1;
    const int x = placeOf[item];
    pool[x].key = key;
    if (pool[x].parent == -1) {
        if (roots[pool[x].rank] == x) rootKeys[pool[x].rank] = key;
        return;
    }

    int before = pool[x].left;
    int after = pool[x].right;
    unlink(x);
    pool[x].left = pool[x].right = x;
    int head = x;  // list of new roots
    int cut = x;
    int p = pool[x].parent;
    while (pool[p].marked) {
        drop_child(p, cut, before, after);
        before = pool[p].left;
        after = pool[p].right;
        unlink(p);
        pool[p].right = head;
        pool[p].left = pool[head].left;
        pool[pool[head].left].right = p;
        pool[head].left = p;
        head = p;
        if (pool[p].parent == -1) {
            // Roots are always marked, so a cascade that reaches one ends
            // here; the root is melded again under its reduced rank.
            roots[pool[p].rank + 1] = -1;
            rankMask &= ~bit(pool[p].rank + 1);
            meld(head);
            return;
        }
        cut = p;
        p = pool[p].parent;
    }
    drop_child(p, cut, before, after);
    pool[p].marked = 1;
    meld(head);
}

void FHeap::clear() {
    topRank = -1;
    std::vector<int> pending;
    for (int r = 0; r < rankSlots; ++r)
        if (roots[r] != -1) {
            pending.push_back(roots[r]);
            roots[r] = -1;
        }
    while (!pending.empty()) {
        const int x = pending.back();
        pending.pop_back();
        pool[x].held = 0;
        placeOf[pool[x].item] = -1;
        const int first = pool[x].child;
        if (first != -1) {
            int c = first;
            do {
                pending.push_back(c);
                c = pool[c].right;
            } while (c != first);
        }
    }
    pool.clear();
    freePlaces.clear();
    rankMask = 0;
    itemCount = 0;
}

void FHeap::dump() const {}

// Checks one tree; returns the number of nodes in it, or -1 after writing
// the first fault to `why`.
long FHeap::check_tree(int x, std::string& why) const {
    long count = 1;
    int children = 0;
    const FHeapNode& n = pool[x];
    if (n.child != -1) {
        int c = n.child;
        do {
            const FHeapNode& nc = pool[c];
            if (nc.parent != x) return why = "child with wrong parent", -1;
            if (pool[nc.right].left != c || pool[nc.left].right != c) return why = "broken sibling links", -1;
            if (nc.key < n.key) return why = "heap order violated", -1;
            if (nc.marked != 0 && nc.marked != 1) return why = "mark not 0 or 1", -1;
            if (!nc.held) return why = "node in a tree not held", -1;
            const long k = check_tree(c, why);
            if (k < 0) return -1;
            count += k;
            children += 1;
            c = nc.right;
        } while (c != n.child);
    }
    if (children != n.rank) return why = "rank differs from child count", -1;
    if (n.last != (n.child == -1 ? -1 : pool[n.child].left)) return why = "last child entry is stale", -1;
    return count;
}

std::string FHeap::invariant_violation() const {
    std::string why;
    long total = 0;
    for (int r = 0; r < rankSlots; ++r) {
        const int x = roots[r];
        if ((x != -1) != ((rankMask & bit(r)) != 0)) return "rank mask does not mirror the slots";
        if (x == -1) continue;
        const FHeapNode& n = pool[x];
        if (n.rank != r) return "root stored under a rank not its own";
        if (n.parent != -1 || n.left != x || n.right != x) return "root is not a single root";
        if (n.marked != 1) return "root not marked";
        if (std::memcmp(&rootKeys[r], &n.key, sizeof n.key) != 0) return "root key not mirrored in its slot";
        if (!n.held) return "root not held";
        const long k = check_tree(x, why);
        if (k < 0) return why;
        total += k;
    }
    if (rankSlots < 64 && (rankMask >> rankSlots) != 0) return "rank mask has bits beyond the slots";
    if (total != itemCount) return "item count differs from the nodes in the trees";
    long held = 0;
    for (std::size_t x = 0; x < pool.size(); ++x) {
        if (!pool[x].held) continue;
        held += 1;
        if (placeOf[pool[x].item] != static_cast<int>(x)) return "node's item does not lead back to it";
    }
    if (held != itemCount) return "item count differs from the nodes held";
    long placed = 0;
    for (int i = 0; i < maxItems; ++i) placed += placeOf[i] != -1 ? 1 : 0;
    if (placed != itemCount) return "item count differs from the items placed";
    return "";
}

}  // namespace roadmesh
