/*
 * Keeps a min-heap of item numbers with float keys as a Fibonacci heap that never holds two roots
 * of the same rank. Inserting, removing the minimum and lowering a key all hand a ring of loose
 * trees to meld, which links equal ranks at once instead of leaving that to the next removal. The
 * root slots and a bit mask of the occupied ones must change together, because removal starts its
 * scan from the mask. Nodes live in a pool with one entry per item, and a separate table points to
 * the nodes of items now in the heap.
 */
#include "fibheap.h"

#include <cassert>
#include <cmath>

namespace {

constexpr std::uint64_t bit(int r) { return std::uint64_t{1} << r; }

// The mask must not be 0, for which __builtin_clzll is undefined. Binary 10110 gives 4.
int highest_bit(std::uint64_t mask) { return 63 - __builtin_clzll(mask); }

// Joins a node's two neighbours, taking it out of its sibling list.
void unlink(FHeapNode* x) {
    // x keeps its own links, so callers read its right sibling first or relink it afterwards. On a
    // ring of one this changes nothing.
    x->left->right = x->right;
    x->right->left = x->left;
}

// After a child was cut from p (its right sibling was s), p's child entry
// must not point at it.
void drop_child(FHeapNode* p, const FHeapNode* cut, FHeapNode* s) {
    p->rank -= 1;
    // When the last child goes, s is the cut node itself, so the entry must become null rather
    // than s.
    if (p->rank == 0)
        p->child = nullptr;
    else if (p->child == cut)
        p->child = s;
}

}  // namespace

int FHeap::rank_slots_for(int n) {
    // log of 0 or less has no value; such a heap never links anything.
    if (n < 1) return 1;
    // One more than the whole part of 1.44 times log2(n): n = 8 gives 4.32, so 5 slots for ranks 0
    // to 4.
    return 1 + static_cast<int>(std::log(static_cast<double>(static_cast<float>(n))) * 1.44 / 0.6931471805599453);
}

FHeap::FHeap(int n)
    : roots(static_cast<size_t>(rank_slots_for(n)), nullptr),
      nodes(static_cast<size_t>(n > 0 ? n : 0), nullptr),
      pool(static_cast<size_t>(n > 0 ? n : 0)),
      maxItems(n),
      rankSlots(rank_slots_for(n)) {}

// Takes a circular list of trees and adds each to the root slots, linking while its rank is taken,
// like a carry in binary addition. With ranks 0 and 1 occupied, a new single node links twice and
// ends at rank 2, so the mask goes from 011 to 100.
void FHeap::meld(FHeapNode* list) {
    FHeapNode* next = list;
    do {
        FHeapNode* x = next;
        // Read before the links are reset below, otherwise the rest of the ring would be lost.
        next = x->right;
        x->left = x->right = x;
        x->parent = nullptr;
        int r = x->rank;
        while (roots[r] != nullptr) {
            FHeapNode* y = roots[r];
            roots[r] = nullptr;
            rankMask &= ~bit(r);
            comparisons += 1.0f;
            if (x->key > y->key) std::swap(x, y);
            // y goes to the end of x's circular child list.
            if (r > 0) {
                FHeapNode* first = x->child;
                y->right = first;
                y->left = first->left;
                first->left->right = y;
                first->left = y;
            }
            // At r = 0 no splicing is needed, since y, as a root, is already a ring of one.
            x->child = y;
            x->rank = r + 1;
            y->parent = x;
            y->marked = 0;
            r += 1;
            assert(r < rankSlots);
        }
        roots[r] = x;
        rankMask |= bit(r);
        // Children are unmarked when linked and roots are marked, so the cascade in decreaseKey
        // needs only the mark as its loop test.
        x->marked = 1;
    } while (next != list);
}

// The item must be from 0 to maxItems - 1 and not in the heap already: its pool node is
// overwritten, which would break a tree still linked to it.
void FHeap::insert(int item, float key) {
    FHeapNode* x = &pool[item];
    *x = FHeapNode{nullptr, nullptr, nullptr, nullptr, 0, 0, key, item};
    x->left = x->right = x;
    nodes[item] = x;
    meld(x);
    itemCount += 1;
}

int FHeap::deleteMin() {
    assert(itemCount > 0);
    // Needs a non-empty heap, because an empty one has mask 0. The assert checks this only in
    // builds that keep asserts.
    const int top = highest_bit(rankMask);
    FHeapNode* best = roots[top];
    for (int r = top - 1; r >= 0; --r) {
        if (roots[r] == nullptr) continue;
        comparisons += 1.0f;
        if (roots[r]->key < best->key) best = roots[r];
    }
    // The slot is emptied before the children are melded, so none of them can be linked to the
    // root being removed.
    roots[best->rank] = nullptr;
    rankMask &= ~bit(best->rank);
    if (best->child != nullptr) meld(best->child);
    const int item = best->item;
    nodes[item] = nullptr;
    itemCount -= 1;
    return item;
}

// The item must be in the heap and the new key no greater than the old one, since the children are
// not compared. A non-root is cut even if its parent's key is still smaller.
void FHeap::decreaseKey(int item, float key) {
    FHeapNode* x = nodes[item];
    x->key = key;
    if (x->parent == nullptr) return;

    FHeapNode* s = x->right;
    unlink(x);
    x->left = x->right = x;
    FHeapNode* head = x;  // list of new roots
    FHeapNode* cut = x;
    FHeapNode* p = x->parent;
    // A marked non-root has already lost a child since it was linked, so losing another cuts it
    // too and the loop moves up to its parent.
    while (p->marked) {
        drop_child(p, cut, s);
        s = p->right;
        unlink(p);
        p->right = head;
        p->left = head->left;
        head->left->right = p;
        head->left = p;
        head = p;
        if (p->parent == nullptr) {
            // Roots are always marked, so a cascade that reaches one ends
            // here; the root is melded again under its reduced rank.
            roots[p->rank + 1] = nullptr;
            rankMask &= ~bit(p->rank + 1);
            meld(head);
            return;
        }
        cut = p;
        p = p->parent;
    }
    drop_child(p, cut, s);
    // First child lost by this non-root: it stays in place and the mark records the loss.
    p->marked = 1;
    meld(head);
}

// Walks the trees with an explicit stack, so the cost follows the items held rather than the
// capacity. Old links stay in the pool nodes, which insert overwrites completely.
void FHeap::clear() {
    std::vector<FHeapNode*> pending;
    for (int r = 0; r < rankSlots; ++r)
        if (roots[r] != nullptr) {
            pending.push_back(roots[r]);
            roots[r] = nullptr;
        }
    while (!pending.empty()) {
        FHeapNode* x = pending.back();
        pending.pop_back();
        nodes[x->item] = nullptr;
        if (x->child != nullptr) {
            FHeapNode* c = x->child;
            do {
                pending.push_back(c);
                c = c->right;
            } while (c != x->child);
        }
    }
    rankMask = 0;
    itemCount = 0;
}

void FHeap::dump() const {}

void FHeap::dumpNodes(FHeapNode*, int) {}

namespace {

// Checks one tree; returns the number of nodes in it, or -1 after writing
// the first fault to `why`.
long check_tree(const FHeapNode* x, std::string& why) {
    long count = 1;
    int children = 0;
    if (x->child != nullptr) {
        const FHeapNode* c = x->child;
        do {
            if (c->parent != x) return why = "child with wrong parent", -1;
            if (c->right->left != c || c->left->right != c) return why = "broken sibling links", -1;
            if (c->key < x->key) return why = "heap order violated", -1;
            if (c->marked != 0 && c->marked != 1) return why = "mark not 0 or 1", -1;
            const long n = check_tree(c, why);
            if (n < 0) return -1;
            count += n;
            children += 1;
            c = c->right;
        } while (c != x->child);
    }
    if (children != x->rank) return why = "rank differs from child count", -1;
    return count;
}

}  // namespace

// Returns an empty string when all checks pass, otherwise the first fault found. Nodes are counted
// once through the trees and once through the item table, and both counts must equal itemCount.
std::string FHeap::invariant_violation() const {
    std::string why;
    long total = 0;
    for (int r = 0; r < rankSlots; ++r) {
        const FHeapNode* x = roots[r];
        if ((x != nullptr) != ((rankMask & bit(r)) != 0)) return "rank mask does not mirror the slots";
        if (x == nullptr) continue;
        if (x->rank != r) return "root stored under a rank not its own";
        if (x->parent != nullptr || x->left != x || x->right != x) return "root is not a single root";
        if (x->marked != 1) return "root not marked";
        const long n = check_tree(x, why);
        if (n < 0) return why;
        total += n;
    }
    // Shifting a 64-bit value by 64 is undefined, hence the guard.
    if (rankSlots < 64 && (rankMask >> rankSlots) != 0) return "rank mask has bits beyond the slots";
    if (total != itemCount) return "item count differs from the nodes in the trees";
    long held = 0;
    for (int i = 0; i < maxItems; ++i) {
        if (nodes[i] == nullptr) continue;
        held += 1;
        if (nodes[i]->item != i) return "node stored under another item";
    }
    if (held != itemCount) return "item count differs from the nodes held";
    return "";
}
