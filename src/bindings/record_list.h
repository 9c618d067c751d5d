// The list classes of result records (Hyperpath_vec of Pair, ResEdge_vec of
// ResEdge), with the operations of a Python list. An item read from a list
// is the record inside it, not a copy: changing its fields changes the list's
// record, and it stays valid after the list changes or goes. Items put in
// (append, extend, assignment) are copies, and so are slices.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "binding_support.h"

namespace roadmesh::bindings {

// Each record has its own shared_ptr, so growing or erasing in the vector moves pointers and not
// records, and an item held by Python keeps its record through its own share.
template <class T>
struct RecordList {
    std::vector<std::shared_ptr<T>> items;

    // Takes the values by value and moves each into a record of its own; the order stays.
    static RecordList from(std::vector<T> values) {
        RecordList list;
        list.items.reserve(values.size());
        for (T& v : values) list.items.push_back(std::make_shared<T>(std::move(v)));
        return list;
    }
};

namespace list_detail {

// Turns a Python index into 0..size-1 or raises. With size 5, -2 becomes 3, while -6 becomes -1
// and is refused, as is 5.
inline Py_ssize_t position(Py_ssize_t size, nb::handle index) {
    if (!PyLong_Check(index.ptr())) raise_python(PyExc_TypeError, "Invalid index type");
    Py_ssize_t i = PyLong_AsSsize_t(index.ptr());
    // -1 is both a proper index and the error return, so only a pending error, as for an int too
    // large, tells them apart.
    if (i == -1 && PyErr_Occurred()) throw nb::python_error();
    if (i < 0) i += size;
    if (i < 0 || i >= size) raise_python(PyExc_IndexError, "Index out of range");
    return i;
}

// A slice of a list, as [start, stop) of a step-1 slice.
inline std::pair<Py_ssize_t, Py_ssize_t> slice_range(Py_ssize_t size, nb::handle slice) {
    Py_ssize_t start, stop, step;
    if (PySlice_Unpack(slice.ptr(), &start, &stop, &step) < 0) throw nb::python_error();
    // Clamps to the list as Python does: with size 5, [-2:9] becomes 3 and 5.
    PySlice_AdjustIndices(size, &start, &stop, step);
    if (step != 1) raise_python(PyExc_IndexError, "slice step size not supported.");
    // [4:2] becomes the empty range at 4, so assigning to it inserts there, and the erase calls
    // never get a reversed range.
    if (stop < start) stop = start;
    return {start, stop};
}

// Gives a pointer to the record inside the Python object, usable while that object lives, or null
// for another kind of value. None also gives null, so callers need one test.
template <class T>
const T* record_of(nb::handle value) {
    T* record = nullptr;
    return nb::try_cast<T*>(value, record) ? record : nullptr;
}

}  // namespace list_detail

// Binds RecordList<T> as a class called name; texts: class, __init__,
// append, extend (docstrings.h).
template <class T>
void bind_record_list(nb::module_& m, const char* name, const char* cls_text, const char* init_text,
                      const char* append_text, const char* extend_text) {
    using List = RecordList<T>;
    using Ptr = std::shared_ptr<T>;
    using namespace list_detail;
    nb::class_<List> cls = define_class<List>(m, name, cls_text);
    // nanobind hands __init__ storage that is allocated but not constructed, hence placement new.
    def(cls, init_text, [](List* self) { new (self) List(); });
    // Stub lines of the list protocol, in the record's and the list's names.
    const std::string item = nb::cast<std::string>(nb::type<T>().attr("__name__"));
    // nb::sig carries a bare pointer and text ends with this call, so the characters are
    // duplicated and left allocated.
    auto sig = [](std::string text) { return nb::sig(strdup(text.c_str())); };
    cls.def("__len__", [](const List& l) { return l.items.size(); });
    // Stands before the general form because nanobind tries overloads in order, and a plain handle
    // would take a slice too.
    cls.def(
        "__getitem__",
        [](const List& l, nb::slice index) {
            const auto [start, stop] = slice_range(static_cast<Py_ssize_t>(l.items.size()), index);
            List part;
            for (Py_ssize_t i = start; i < stop; ++i) part.items.push_back(std::make_shared<T>(*l.items[i]));
            return part;
        },
        sig(std::string("def __getitem__(self, index: slice, /) -> ") + name));
    cls.def(
        "__getitem__",
        [](const List& l, nb::handle index) { return l.items[position(static_cast<Py_ssize_t>(l.items.size()), index)]; },
        nb::arg("index").none(),
        sig("def __getitem__(self, index: typing.SupportsIndex, /) -> " + item));
    cls.def(
        "__setitem__",
        [](List& l, nb::handle index, nb::handle value) {
            const Py_ssize_t size = static_cast<Py_ssize_t>(l.items.size());
            if (PySlice_Check(index.ptr())) {
                const auto [start, stop] = slice_range(size, index);
                std::vector<Ptr> replacement;
                // A single record may replace a slice: l[1:3] = r puts one copy where two records
                // stood. Other values are iterated.
                if (const T* one = record_of<T>(value)) {
                    replacement.push_back(std::make_shared<T>(*one));
                } else {
                    // The copies are gathered before the list is touched, so a wrong element
                    // raises with the list unchanged.
                    for (nb::handle each : value.attr("__iter__")()) {
                        const T* record = record_of<T>(each);
                        if (record == nullptr) raise_python(PyExc_TypeError, "Invalid sequence element");
                        replacement.push_back(std::make_shared<T>(*record));
                    }
                }
                l.items.erase(l.items.begin() + start, l.items.begin() + stop);
                // begin() is taken anew, since the erase made earlier iterators at and after start
                // invalid.
                l.items.insert(l.items.begin() + start, replacement.begin(), replacement.end());
                return;
            }
            const T* record = record_of<T>(value);
            if (record == nullptr) raise_python(PyExc_TypeError, "Invalid assignment");
            // Puts a new record in the place instead of writing into the old one, so an item read
            // earlier keeps its own values.
            l.items[position(size, index)] = std::make_shared<T>(*record);
        },
        nb::arg("index").none(), nb::arg("value").none(),
        sig("def __setitem__(self, index: typing.SupportsIndex | slice, value: " + item + " | typing.Iterable[" +
            item + "], /) -> None"));
    cls.def(
        "__delitem__",
        [](List& l, nb::handle index) {
            const Py_ssize_t size = static_cast<Py_ssize_t>(l.items.size());
            if (PySlice_Check(index.ptr())) {
                const auto [start, stop] = slice_range(size, index);
                l.items.erase(l.items.begin() + start, l.items.begin() + stop);
                return;
            }
            l.items.erase(l.items.begin() + position(size, index));
        },
        nb::arg("index").none(),
        sig("def __delitem__(self, index: typing.SupportsIndex | slice, /) -> None"));
    cls.def(
        "__contains__",
        [](const List& l, nb::handle value) {
            const T* record = record_of<T>(value);
            if (record == nullptr) return false;
            // Compares by the record's ==, so an equal record that is another object counts as
            // contained.
            for (const Ptr& each : l.items)
                if (*each == *record) return true;
            return false;
        },
        nb::arg("item").none(), sig("def __contains__(self, item: object, /) -> bool"));
    cls.def(
        "__iter__",
        [](const List& l) {
            // The pointers are copied into a Python list first; changing the record list inside
            // the loop does not disturb the iteration, yet the items are still the shared records.
            nb::list items;
            for (const Ptr& each : l.items) items.append(nb::cast(each));
            return nb::iter(items);
        },
        sig("def __iter__(self) -> typing.Iterator[" + item + "]"));
    def(cls, append_text, [](List& l, nb::handle value) {
        const T* record = record_of<T>(value);
        if (record == nullptr) raise_python(PyExc_TypeError, "Attempting to append an invalid type");
        l.items.push_back(std::make_shared<T>(*record));
    });
    def(cls, extend_text, [](List& l, nb::handle values) {
        // Gathered first, so a wrong item adds nothing, and l.extend(l) appends one copy of each
        // record and ends.
        std::vector<Ptr> added;
        for (nb::handle item : values.attr("__iter__")()) {
            const T* record = record_of<T>(item);
            if (record == nullptr) raise_python(PyExc_TypeError, "Incompatible Data Type");
            added.push_back(std::make_shared<T>(*record));
        }
        l.items.insert(l.items.end(), added.begin(), added.end());
    });
}

}  // namespace roadmesh::bindings
