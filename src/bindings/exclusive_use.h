// A search object may run without the interpreter lock, or run Python code
// in the middle of a search (inputs read through Python's protocols); until
// that search is over no other call may touch its arrays. The flag is read
// and written only with the lock held.
#pragma once

#include "roadmesh/errors.h"

namespace roadmesh::bindings {

class ExclusiveUse {
public:
    // refusal: the RuntimeError text for a call that finds the object busy.
    ExclusiveUse(bool& busy, const char* refusal) : busy_(busy) {
        if (busy_) throw Error(refusal);
        busy_ = true;
    }
    ~ExclusiveUse() { busy_ = false; }
    ExclusiveUse(const ExclusiveUse&) = delete;
    ExclusiveUse& operator=(const ExclusiveUse&) = delete;

private:
    bool& busy_;
};

}  // namespace roadmesh::bindings
