// How Python holds the search objects. They are aligned to a cache line so
// that two of them run on two threads never write to one line; Boost.Python
// builds a class held by value inside the Python object, which keeps only
// 16-byte alignment, so these are made by (aligned) new behind a pointer.
#pragma once

#include <memory>

template <class T>
using HeapHeld = std::shared_ptr<T>;
