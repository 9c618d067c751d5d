// The one place that talks to PostgreSQL. Everything database-specific
// (libpqxx and its version differences, connection settings, reopening a
// dropped connection, error translation) stays behind this interface.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "roadmesh/errors.h"

namespace roadmesh {

// Asked on the calling thread, about every interrupt_poll, while a call
// waits for the server; true stops the call (DatabaseInterrupted, errors.h).
// Every other failure of a call is a DatabaseError.
using InterruptCheck = std::function<bool()>;

// One result row as text, a field per column; nullptr for SQL NULL. Valid
// only during the callback that receives it.
using RowFields = std::vector<const char*>;
// Consecutive rows of one result, in order.
using RowBatch = std::vector<RowFields>;

class PgTransaction {
public:
    // Fixed texts of ours only: may hold several statements.
    void exec_script(const std::string& sql);
    // Exactly one statement, sent through the extended query protocol, which
    // refuses a second statement; for texts that hold caller input.
    void exec_single(const std::string& sql);
    // First column of the first row; throws when the result has no row.
    std::string value(const std::string& sql);
    void for_each_row(const std::string& sql, const std::function<void(const RowFields&)>& on_row);
    // The rows of one SELECT (no terminating semicolon) as the server sends
    // them, through COPY, in batches of up to row_batch_size rows: each
    // batch is handed on while the later rows are still being produced, and
    // the whole result is never held at once. A batch lets the reader ask
    // for the memory its rows will touch before it touches it. on_rows runs
    // on the calling thread; meanwhile a thread of the call's own receives
    // the rows that follow, up to a bounded amount.
    static constexpr std::size_t row_batch_size = 32;
    void stream_rows(const std::string& select, const std::function<void(const RowBatch&)>& on_rows);
    // The rest of the transaction may write nothing: for a unit that began
    // writable to make temporary objects, before it sends caller input.
    void read_only();

private:
    friend class PgSession;
    struct Impl;
    explicit PgTransaction(Impl& impl) : impl_(impl) {}
    Impl& impl_;
};

class PgSession {
public:
    // conninfo in libpq's keyword=value or URI form; what it leaves out comes
    // from the PostgreSQL client environment (PGHOST, PGPORT, PGDATABASE,
    // PGUSER, PGPASSWORD, service files, ~/.pgpass), and what that leaves out
    // from the defaults host localhost, port 5432, dbname testdb, user
    // postgres. Connects at once.
    explicit PgSession(const std::string& conninfo);
    ~PgSession();
    PgSession(const PgSession&) = delete;
    PgSession& operator=(const PgSession&) = delete;

    // A table name as SQL text: each dot-separated part (a bare part taken as
    // written, case kept, or a double-quoted part with "" for a quote)
    // quoted as an identifier.
    std::string quote_table_name(const std::string& name);

    // How a unit's transaction begins: read-only, or writable until the unit
    // calls PgTransaction::read_only (temporary objects only).
    enum class Start { read_only, writable };

    // Runs unit in a new READ COMMITTED transaction, always rolled back, then
    // leaves the session as it found it: settings reset, advisory locks
    // released (or, when that fails, the connection closed, to be reopened
    // by the next call). A connection found dropped is reopened from the
    // saved settings and the unit run once more from its start, so units
    // must keep their effects local until they return. With an interrupt
    // check the unit runs on a thread of its own while this one waits.
    void run(const std::function<void(PgTransaction&)>& unit, Start start = Start::read_only);

    void set_interrupt_check(InterruptCheck check) { interrupt_check_ = std::move(check); }
    static constexpr std::chrono::milliseconds interrupt_poll{100};
    // How often the server looks whether the client is still there while a
    // statement runs (PostgreSQL 14 and later), so that a statement of a
    // client that died stops.
    static constexpr int client_check_interval_ms = 1000;

private:
    struct Connection;
    void connect();
    void run_here(const std::function<void(PgTransaction&)>& unit, Start start);
    void leave_clean() noexcept;
    void cancel() noexcept;
    std::string settings_;  // resolved connection string; may hold a password, never shown
    std::unique_ptr<Connection> conn_;
    std::mutex conn_mutex_;  // conn_ is replaced by the unit's thread and read by the waiting one
    InterruptCheck interrupt_check_;
    std::atomic<bool> stop_{false};  // the running call was interrupted
};

// The connection string actually used for conninfo: its own settings, then
// the defaults above for host, port, dbname and user where neither it nor
// the environment names one. A named service (service= or PGSERVICE) decides
// everything it and the environment leave out.
std::string resolve_connection_settings(const std::string& conninfo);

// The parts of a possibly schema-qualified table name, unquoted.
std::vector<std::string> split_table_name(const std::string& name);

}  // namespace roadmesh
