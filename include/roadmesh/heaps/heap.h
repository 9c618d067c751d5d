// Priority queue over integer items below a fixed capacity with float keys;
// deleteMin always hands out an item with the smallest key.
#pragma once

namespace roadmesh {

class Heap {
public:
    virtual ~Heap() = default;
    virtual int deleteMin() = 0;
    virtual void insert(int item, float key) = 0;
    virtual void decreaseKey(int item, float new_key) = 0;
    virtual int nItems() const = 0;
    virtual float nComps() const = 0;
    virtual void dump() const = 0;
};

}  // namespace roadmesh
