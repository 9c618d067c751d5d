// The library's failures: one class for each kind a caller tells apart. The
// Python module maps each class to one exception type, in one table; the
// comments name that type.
#pragma once

#include <stdexcept>
#include <string>

namespace roadmesh {

// Any failure of the library (RuntimeError). A translator must try the
// subclasses before this one.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A key, identifier or index that is not there (IndexError).
class NotFound : public Error {
public:
    using Error::Error;
};

// An argument or input value the library refuses (ValueError).
class InvalidInput : public Error {
public:
    using Error::Error;
};

// An origin or destination that is not a vertex of the searched graph
// (RuntimeError).
class UnknownVertex : public Error {
public:
    using Error::Error;
};

// No path from the origin to the destination (RuntimeError).
class Unreachable : public Error {
public:
    using Error::Error;
};

// A result asked for before a search produced one, or of another search
// (RuntimeError).
class NoResult : public Error {
public:
    using Error::Error;
};

// A query or connection of the road database failed, or its answer could not
// be read; the text is the server's or the client library's and never holds
// a password (roadmesh.DatabaseError, a subclass of RuntimeError).
class DatabaseError : public Error {
public:
    using Error::Error;
};

// A database call stopped by its interrupt check (KeyboardInterrupt, or the
// exception the signal handler already set). Its statement was cancelled on
// the server and its transaction rolled back; the session serves the next
// call.
class DatabaseInterrupted : public Error {
public:
    DatabaseInterrupted() : Error("database call interrupted; its statement was cancelled") {}
};

// Speed profiles that cannot be read (RuntimeError).
class ProfileStoreError : public Error {
public:
    using Error::Error;
};

}  // namespace roadmesh
