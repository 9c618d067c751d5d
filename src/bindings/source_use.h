// A source of link attributes as Python holds it (a Drmhelper, a
// NetworkLinks): a call that changes it, or that reads it with the
// interpreter lock held, takes it for itself (ExclusiveUse on `busy`);
// searches that read it without the lock count themselves as `readers`, and
// while any runs nothing may change it. Both are read and written only with
// the lock held.
#pragma once

#include <string>

#include "binding_support.h"
#include "exclusive_use.h"
#include "roadmesh/graph/link_tables.h"
#include "roadmesh/errors.h"

namespace roadmesh::bindings {

struct SourceUse {
    SourceUse(const char* busy_text, const char* read_text) : busy_text(busy_text), read_text(read_text) {}
    const char* busy_text;  // refusal of a call while another holds the source
    const char* read_text;  // refusal of a change while a search reads it
    bool busy = false;
    int readers = 0;
};

inline void refuse_while_read(const SourceUse& use) {
    if (use.readers > 0) throw Error(use.read_text);
}

// A call holding the source for itself (ExclusiveUse).
class SourceHeld {
public:
    explicit SourceHeld(SourceUse& use) : hold_(use.busy, use.busy_text) {}

private:
    ExclusiveUse hold_;
};

// A change: refused while a search reads the source or another call holds it.
class SourceChange {
public:
    explicit SourceChange(SourceUse& use) : hold_((refuse_while_read(use), use)) {}

private:
    SourceHeld hold_;
};

// A search reading the source; made and ended with the interpreter lock held.
class SourceReading {
public:
    explicit SourceReading(SourceUse& use) : use_(use) {
        if (use_.busy) throw Error(use_.busy_text);
        ++use_.readers;
    }
    ~SourceReading() { --use_.readers; }
    SourceReading(const SourceReading&) = delete;
    SourceReading& operator=(const SourceReading&) = delete;

private:
    SourceUse& use_;
};

// What both sources offer Python alike: their profile store.
template <class Source>
void open_hdf(Source& s, const std::string& file_name, const std::string& dataset_name) {
    SourceChange change(s);
    s.open_hdf(file_name, dataset_name);
}

template <class Source>
void close_hdf(Source& s) {
    SourceChange change(s);
    s.close_hdf();
}

// Read-only look at the attribute tables: (h5key, length, ffspeed, geojson).
template <class Source>
nb::tuple link_attributes(Source& s, const std::string& id) {
    SourceHeld hold(s);
    const LinkRecord& link = s.link_tables().at(id);
    return nb::make_tuple(link.h5key, link.length, link.ffspeed, link.geojson.view());
}

// Profile blocks the source's store has read from its file.
template <class Source>
unsigned long long profile_reads(const Source& s) {
    return s.profile_store().reads();
}

}  // namespace roadmesh::bindings
