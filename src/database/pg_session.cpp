#include "roadmesh/database/pg_session.h"

#include "roadmesh/database/line_relay.h"

#include <libpq-fe.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <new>
#include <pqxx/pqxx>
#include <pqxx/stream_from>
#include <set>
#include <thread>
#include <vector>

namespace roadmesh {

struct PgSession::Connection {
    explicit Connection(const std::string& settings) : conn(settings) {}
    pqxx::connection conn;
    // What puts the session back as it was opened, after every call.
    std::string cleanup = "RESET ALL; SELECT pg_advisory_unlock_all();";
};

namespace {

// READ COMMITTED under libpqxx 6 and 7 alike.
std::unique_ptr<pqxx::transaction_base> begin(pqxx::connection& conn, PgSession::Start start) {
    if (start == PgSession::Start::read_only) return std::make_unique<pqxx::read_transaction>(conn);
    return std::make_unique<pqxx::work>(conn);
}

}  // namespace

struct PgTransaction::Impl {
    Impl(pqxx::connection& conn, PgSession::Start start, const std::atomic<bool>& stop)
        : stop(stop), owned(begin(conn, start)), tx(*owned) {}
    // A call that was interrupted sends nothing more.
    void check() const {
        if (stop.load(std::memory_order_relaxed)) throw DatabaseInterrupted();
    }
    const std::atomic<bool>& stop;
    std::unique_ptr<pqxx::transaction_base> owned;  // rolled back when it goes
    pqxx::transaction_base& tx;
};

void PgTransaction::exec_script(const std::string& sql) {
    impl_.check();
    impl_.tx.exec(sql);
}

void PgTransaction::read_only() { exec_script("SET TRANSACTION READ ONLY;"); }

// One statement through the extended protocol, which refuses a stacked
// second one. libpqxx 7.10 spells this exec(query, params) and deprecates
// exec_params, which a later release may drop; earlier ones have only
// exec_params.
void PgTransaction::exec_single(const std::string& sql) {
    impl_.check();
#if PQXX_VERSION_MAJOR > 7 || (PQXX_VERSION_MAJOR == 7 && PQXX_VERSION_MINOR >= 10)
    impl_.tx.exec(sql, pqxx::params{});
#else
    impl_.tx.exec_params(sql);
#endif
}

std::string PgTransaction::value(const std::string& sql) {
    impl_.check();
    pqxx::result r = impl_.tx.exec(sql);
    if (r.empty() || r.columns() == 0) throw DatabaseError("query returned no row: " + sql);
    return r[0][0].is_null() ? std::string() : r[0][0].c_str();
}

void PgTransaction::for_each_row(const std::string& sql, const std::function<void(const RowFields&)>& on_row) {
    impl_.check();
    const pqxx::result r = impl_.tx.exec(sql);
    RowFields fields(static_cast<std::size_t>(r.columns()));
    // Iterators step through rows and fields in place; indexing would copy
    // the result handle (two reference counts) for every field read.
    for (auto row = r.begin(); row != r.end(); ++row) {
        if ((row - r.begin()) % 1024 == 0) impl_.check();
        std::size_t c = 0;
        for (auto f = row->begin(), end = row->end(); f != end; ++f, ++c)
            fields[c] = f->is_null() ? nullptr : f->c_str();
        on_row(fields);
    }
}

namespace {

// Lines per hand-over between the receiving thread and the reader, and the
// most that may wait between them: enough to ride out a pause of the reader
// (a table doubling) without making the server wait.
constexpr std::size_t chunk_lines = 256;
constexpr std::size_t relay_byte_limit = std::size_t{64} << 20;

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes the text escapes of one field in place, from p up to the tab or
// the end, and ends it with a NUL; returns where the next field starts.
// Decoded text is never longer than its escaped form.
char* decode_field(char* p, char* end) {
    char* out = p;
    for (; p < end && *p != '\t'; ++p) {
        char c = *p;
        if (c == '\\' && p + 1 < end) {
            const char e = *++p;
            switch (e) {
                case 'b': c = '\b'; break;
                case 'f': c = '\f'; break;
                case 'n': c = '\n'; break;
                case 'r': c = '\r'; break;
                case 't': c = '\t'; break;
                case 'v': c = '\v'; break;
                case 'x': {
                    int v = 0, digits = 0;
                    while (digits < 2 && p + 1 < end && hex_digit(p[1]) >= 0) v = v * 16 + hex_digit(*++p), ++digits;
                    c = digits > 0 ? static_cast<char>(v) : 'x';
                    break;
                }
                default:
                    if (e >= '0' && e <= '7') {
                        int v = e - '0';
                        for (int d = 1; d < 3 && p + 1 < end && p[1] >= '0' && p[1] <= '7'; ++d)
                            v = v * 8 + (*++p - '0');
                        c = static_cast<char>(v);
                    } else {
                        c = e;
                    }
            }
        }
        *out++ = c;
    }
    *out = '\0';
    return p + 1;
}

// One line of COPY's text format (a trailing newline allowed) into
// NUL-terminated fields, in place, each pointing into line: fields split at
// tabs, \N alone is NULL, backslash escapes decoded. A line with no
// backslash, the usual one, is only split.
void decode_copy_line(std::string& line, RowFields& fields) {
    char* p = line.data();
    char* end = p + line.size();
    if (end > p && end[-1] == '\n') --end;
    *end = '\0';  // the string's own terminator, or the newline
    fields.clear();
    if (std::memchr(p, '\\', static_cast<std::size_t>(end - p)) == nullptr) {
        for (;;) {
            fields.push_back(p);
            char* tab = static_cast<char*>(std::memchr(p, '\t', static_cast<std::size_t>(end - p)));
            if (tab == nullptr) return;
            *tab = '\0';
            p = tab + 1;
        }
    }
    for (;;) {
        const bool is_null = end - p >= 2 && p[0] == '\\' && p[1] == 'N' && (end - p == 2 || p[2] == '\t');
        fields.push_back(is_null ? nullptr : p);
        char* next = decode_field(p, end);
        if (next > end) return;
        p = next;
    }
}

}  // namespace

namespace {

// The COPY of one SELECT, as raw text lines. libpqxx 6 puts its "table" text
// into COPY as it stands. libpqxx 7.10 deprecates stream_from in favour of
// typed streams, which fix the column count at compile time; the raw lines
// it still gives are what decode_copy_line reads.
#if PQXX_VERSION_MAJOR >= 7
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
pqxx::stream_from open_copy(pqxx::transaction_base& tx, const std::string& select) {
    return pqxx::stream_from::query(tx, select);
}

bool next_line(pqxx::stream_from& copy, std::string& line) {
    const auto raw = copy.get_raw_line();
    if (!raw.first) return false;
    line.assign(raw.first.get(), raw.second);
    return true;
}
#pragma GCC diagnostic pop
#else
pqxx::stream_from open_copy(pqxx::transaction_base& tx, const std::string& select) {
    return pqxx::stream_from(tx, "(" + select + ")");
}

bool next_line(pqxx::stream_from& copy, std::string& line) { return copy.get_raw_line(line); }
#endif

}  // namespace

// A thread of its own receives the lines, so that the server keeps sending
// while the rows are read here; only that thread touches the connection
// until it has been joined.
void PgTransaction::stream_rows(const std::string& select, const std::function<void(const RowBatch&)>& on_rows) {
    impl_.check();
    pqxx::stream_from copy = open_copy(impl_.tx, select);
    LineRelay relay(relay_byte_limit);
    std::thread receiver([&copy, &relay] {
        try {
            for (bool more = true; more;) {
                std::unique_ptr<LineChunk> c = relay.empty_chunk();
                if (c->lines.size() < chunk_lines) c->lines.resize(chunk_lines);
                while (c->count < chunk_lines && (more = next_line(copy, c->lines[c->count]))) {
                    c->bytes += c->lines[c->count].capacity() + sizeof(std::string);
                    ++c->count;
                }
                if (c->count > 0 && !relay.put(std::move(c))) return;
            }
            relay.finish();
        } catch (...) {
            relay.finish(std::current_exception());
        }
    });
    try {
        RowBatch batch(row_batch_size);
        while (std::unique_ptr<LineChunk> c = relay.take()) {
            impl_.check();
            for (std::size_t first = 0; first < c->count; first += row_batch_size) {
                const std::size_t n = std::min(row_batch_size, c->count - first);
                batch.resize(n);
                for (std::size_t r = 0; r < n; ++r) decode_copy_line(c->lines[first + r], batch[r]);
                on_rows(batch);
            }
            relay.give_back(std::move(c));
        }
    } catch (...) {
        relay.quit();
        receiver.join();
        // What the server still sends is read and dropped, so that the
        // connection can run the next statement (libpqxx 7 leaves that to us).
        try {
            copy.complete();
        } catch (...) {
        }
        throw;
    }
    receiver.join();
    if (std::exception_ptr error = relay.take_error()) std::rethrow_exception(error);
    copy.complete();
}

namespace {

std::string quoted_value(const std::string& value) {
    std::string out = "'";
    for (char ch : value) {
        if (ch == '\'' || ch == '\\') out += '\\';
        out += ch;
    }
    return out + "'";
}

[[noreturn]] void rethrow_as_database_error() {
    try {
        throw;
    } catch (const DatabaseError&) {
        throw;
    } catch (const DatabaseInterrupted&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        throw DatabaseError(e.what());
    }
}

}  // namespace

std::string resolve_connection_settings(const std::string& conninfo) {
    char* parse_error = nullptr;
    PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &parse_error);
    if (options == nullptr) {
        if (parse_error != nullptr) PQfreemem(parse_error);
        // libpq's message quotes pieces of the text, which may hold a password.
        throw DatabaseError("invalid connection string (not shown, as it may hold a password)");
    }
    std::string settings;
    std::set<std::string> given;
    for (PQconninfoOption* o = options; o->keyword != nullptr; ++o) {
        if (o->val == nullptr) continue;
        given.insert(o->keyword);
        settings += std::string(o->keyword) + "=" + quoted_value(o->val) + " ";
    }
    PQconninfoFree(options);

    if (given.count("service") || std::getenv("PGSERVICE") != nullptr) return settings;
    for (const ConnectionDefault& d : connection_defaults()) {
        bool named = false;
        for (const char* keyword : d.keywords) named = named || given.count(keyword);
        for (const char* variable : d.variables) named = named || std::getenv(variable) != nullptr;
        if (!named) settings += std::string(d.keyword) + "=" + quoted_value(d.value) + " ";
    }
    return settings;
}

const std::vector<ConnectionDefault>& connection_defaults() {
    static const std::vector<ConnectionDefault> defaults = {
        {"host", {"host", "hostaddr"}, {"PGHOST", "PGHOSTADDR"}, "localhost"},
        {"port", {"port"}, {"PGPORT"}, "5432"},
        {"dbname", {"dbname"}, {"PGDATABASE"}, "testdb"},
        {"user", {"user"}, {"PGUSER"}, "postgres"},
    };
    return defaults;
}

std::vector<std::string> split_table_name(const std::string& name) {
    // libpq takes C strings: a NUL would cut the name short.
    if (name.find('\0') != std::string::npos) throw DatabaseError("table name holds a NUL byte");
    std::vector<std::string> parts;
    std::size_t i = 0;
    for (;;) {
        std::string part;
        if (i < name.size() && name[i] == '"') {
            ++i;
            for (;;) {
                if (i >= name.size()) throw DatabaseError("unterminated quoted identifier in table name: " + name);
                if (name[i] == '"') {
                    if (i + 1 < name.size() && name[i + 1] == '"') {
                        part += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                part += name[i++];
            }
            if (i < name.size() && name[i] != '.')
                throw DatabaseError("unexpected text after a quoted identifier in table name: " + name);
        } else {
            while (i < name.size() && name[i] != '.') part += name[i++];
        }
        if (part.empty()) throw DatabaseError("empty part in table name: '" + name + "'");
        parts.push_back(part);
        if (i >= name.size()) return parts;
        // A third part could only name the database connected to.
        if (parts.size() == 2)
            throw DatabaseError("table name '" + name + "': expected table or schema.table");
        ++i;  // the dot
    }
}

PgSession::PgSession(const std::string& conninfo) : settings_(resolve_connection_settings(conninfo)) { connect(); }

PgSession::~PgSession() = default;

void PgSession::connect() {
    try {
        {
            std::lock_guard<std::mutex> lock(conn_mutex_);
            conn_.reset();
        }
        auto fresh = std::make_unique<Connection>(settings_);
        if (fresh->conn.server_version() >= 140000) {
            const std::string check =
                "SET client_connection_check_interval = " + std::to_string(client_check_interval_ms) + ";";
            try {
                pqxx::nontransaction(fresh->conn).exec(check);
                fresh->cleanup = "RESET ALL; " + check + " SELECT pg_advisory_unlock_all();";
            } catch (const pqxx::sql_error&) {
                // A platform where the server cannot look: statements of a
                // client that died run to their end there.
            }
        }
        std::lock_guard<std::mutex> lock(conn_mutex_);
        conn_ = std::move(fresh);
    } catch (...) {
        rethrow_as_database_error();
    }
}

std::string PgSession::quote_table_name(const std::string& name) {
    std::string quoted;
    for (const std::string& part : split_table_name(name)) {
        if (!quoted.empty()) quoted += '.';
        try {
            // A reconnect that failed leaves no connection to quote with.
            if (!conn_) connect();
            quoted += conn_->conn.quote_name(part);
        } catch (...) {
            rethrow_as_database_error();
        }
    }
    return quoted;
}

// Whatever the statements changed of the session (a setting, an advisory
// lock taken by a function the caller's SQL called) is undone. Should that
// fail, the connection goes: a new session starts clean.
void PgSession::leave_clean() noexcept {
    try {
        if (conn_ && conn_->conn.is_open()) {
            pqxx::nontransaction(conn_->conn).exec(conn_->cleanup);
            return;
        }
    } catch (...) {
    }
    try {
        std::lock_guard<std::mutex> lock(conn_mutex_);
        conn_.reset();
    } catch (...) {
    }
}

// Safe from the waiting thread while the unit's thread uses the connection:
// libpq sends the request on a connection of its own.
void PgSession::cancel() noexcept {
    try {
        std::lock_guard<std::mutex> lock(conn_mutex_);
        if (conn_) conn_->conn.cancel_query();
    } catch (...) {
    }
}

void PgSession::run_here(const std::function<void(PgTransaction&)>& unit, Start start) {
    for (int attempt = 0;; ++attempt) {
        try {
            if (!conn_ || !conn_->conn.is_open()) connect();
            {
                PgTransaction::Impl impl(conn_->conn, start, stop_);
                PgTransaction tx(impl);
                unit(tx);
            }
            leave_clean();
            return;
        } catch (const pqxx::broken_connection&) {
            // The server ended the session (restart, idle timeout, an
            // administrator); one fresh connection gets one more try.
            if (attempt > 0 || stop_) rethrow_as_database_error();
            connect();
        } catch (...) {
            leave_clean();
            rethrow_as_database_error();
        }
    }
}

void PgSession::run(const std::function<void(PgTransaction&)>& unit, Start start) {
    stop_ = false;
    if (!interrupt_check_) {
        run_here(unit, start);
        return;
    }
    // libpq waits for the server without a timeout and retries when a signal
    // interrupts it, so the unit runs on a thread of its own while this one
    // waits, asking the check between waits.
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    std::exception_ptr error;
    std::thread worker([&] {
        try {
            run_here(unit, start);
        } catch (...) {
            error = std::current_exception();
        }
        std::lock_guard<std::mutex> lock(m);
        done = true;
        cv.notify_one();
    });
    bool interrupted = false;
    std::unique_lock<std::mutex> lock(m);
    while (!cv.wait_for(lock, interrupt_poll, [&] { return done; })) {
        lock.unlock();
        if (!interrupted) {
            try {
                interrupted = interrupt_check_();
            } catch (...) {
                interrupted = true;
            }
            stop_ = interrupted;
        }
        // Again at every wait: a request that reached the server between two
        // statements of the unit cancelled nothing.
        if (interrupted) cancel();
        lock.lock();
    }
    lock.unlock();
    worker.join();
    if (interrupted) throw DatabaseInterrupted();
    if (error) std::rethrow_exception(error);
}

}  // namespace roadmesh
