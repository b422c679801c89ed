// The database seam on SQLite.
#include <sqlite3.h>

#include <memory>
#include <unordered_map>
#include <vector>

#include "bsl/core/text.h"
#include "platform/infobase/database.h"

namespace bsl::infobase {

// Query-language functions (ПОДОБНО and the like), defined with the translator.
void registerQueryFunctions(sqlite3* db);

namespace {

[[noreturn]] void fail(sqlite3* db, const std::string& what) {
    throw DatabaseError(what + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

// Strings compare as the platform compares them: case does not matter.
int compareWithoutCase(void*, int lengthA, const void* a, int lengthB, const void* b) {
    Str x = lower(fromUtf8(std::string_view(static_cast<const char*>(a), size_t(lengthA))));
    Str y = lower(fromUtf8(std::string_view(static_cast<const char*>(b), size_t(lengthB))));
    int c = x.compare(y);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// Finished statements wait here to be run again: the scripts read one row at
// a time with the same SQL (a reference's attributes, a query run in a loop),
// and preparing a statement costs far more than running it. SQLite prepares a
// kept statement afresh by itself when the schema has changed since.
class StatementCache {
public:
    StatementCache() = default;
    StatementCache(const StatementCache&) = delete;
    StatementCache& operator=(const StatementCache&) = delete;
    ~StatementCache() { close(); }

    sqlite3_stmt* take(const std::string& sql) {
        auto it = idle_.find(sql);
        if (it == idle_.end()) return nullptr;
        sqlite3_stmt* stmt = it->second.back();
        it->second.pop_back();
        if (it->second.empty()) idle_.erase(it); // texts once used are not kept empty
        --count_;
        return stmt;
    }

    // False when the statement is not kept: the caller finalizes it.
    bool keep(const std::string& sql, sqlite3_stmt* stmt) {
        if (closed_ || count_ >= kLimit) return false;
        idle_[sql].push_back(stmt);
        ++count_;
        return true;
    }

    // Before the database closes: SQLite closes no database that still has
    // statements.
    void close() {
        for (auto& [sql, stmts] : idle_)
            for (sqlite3_stmt* stmt : stmts)
                sqlite3_finalize(stmt);
        idle_.clear();
        count_ = 0;
        closed_ = true;
    }

private:
    static constexpr size_t kLimit = 64; // query texts built by scripts vary
    std::unordered_map<std::string, std::vector<sqlite3_stmt*>> idle_;
    size_t count_ = 0;
    bool closed_ = false;
};

class SqliteStatement : public SqlStatement {
public:
    SqliteStatement(sqlite3* db, std::shared_ptr<StatementCache> cache, const std::string& sql)
        : db_(db), cache_(std::move(cache)), sql_(sql) {
        stmt_ = cache_->take(sql);
        if (stmt_) return;
        if (sqlite3_prepare_v2(db, sql.c_str(), int(sql.size()), &stmt_, nullptr) != SQLITE_OK)
            fail(db, "SQL statement not prepared (" + sql.substr(0, 200) + ")");
    }
    ~SqliteStatement() override {
        if (!stmt_) return;
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
        if (!cache_->keep(sql_, stmt_)) sqlite3_finalize(stmt_);
    }
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    void bind(int index, const SqlValue& value) override {
        int rc = SQLITE_OK;
        if (std::holds_alternative<std::monostate>(value)) {
            rc = sqlite3_bind_null(stmt_, index);
        } else if (auto* i = std::get_if<int64_t>(&value)) {
            rc = sqlite3_bind_int64(stmt_, index, *i);
        } else if (auto* d = std::get_if<double>(&value)) {
            rc = sqlite3_bind_double(stmt_, index, *d);
        } else {
            const std::string& s = std::get<std::string>(value);
            rc = sqlite3_bind_text(stmt_, index, s.data(), int(s.size()), SQLITE_TRANSIENT);
        }
        if (rc != SQLITE_OK) fail(db_, "SQL parameter " + std::to_string(index) + " not bound");
    }

    bool step() override {
        int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        fail(db_, "SQL statement failed");
    }

    int columnCount() const override { return sqlite3_column_count(stmt_); }
    std::string columnName(int index) const override {
        const char* name = sqlite3_column_name(stmt_, index);
        return name ? name : "";
    }

    SqlValue column(int index) const override {
        switch (sqlite3_column_type(stmt_, index)) {
        case SQLITE_INTEGER:
            return static_cast<int64_t>(sqlite3_column_int64(stmt_, index));
        case SQLITE_FLOAT:
            return sqlite3_column_double(stmt_, index);
        case SQLITE_TEXT: {
            auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
            return std::string(text, size_t(sqlite3_column_bytes(stmt_, index)));
        }
        case SQLITE_BLOB: {
            auto* data = static_cast<const char*>(sqlite3_column_blob(stmt_, index));
            return std::string(data ? data : "", size_t(sqlite3_column_bytes(stmt_, index)));
        }
        default:
            return std::monostate{};
        }
    }

    void reset() override {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }

private:
    sqlite3* db_;
    std::shared_ptr<StatementCache> cache_;
    std::string sql_;
    sqlite3_stmt* stmt_ = nullptr;
};

class SqliteDatabase : public Database {
public:
    SqliteDatabase(const std::string& path, bool create) {
        if (create) std::remove(path.c_str());
        int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
        if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
            std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            throw DatabaseError("infobase " + path + " not opened: " + message);
        }
        sqlite3_extended_result_codes(db_, 1);
        if (sqlite3_create_collation(db_, "BSL", SQLITE_UTF8, nullptr, compareWithoutCase) !=
            SQLITE_OK)
            fail(db_, "collation BSL not registered");
        registerQueryFunctions(db_);
    }
    ~SqliteDatabase() override {
        cache_->close();
        sqlite3_close(db_);
    }
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    void execute(const std::string& sql) override {
        char* error = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            std::string message = error ? error : "unknown error";
            sqlite3_free(error);
            throw DatabaseError("SQL failed (" + sql.substr(0, 200) + "): " + message);
        }
    }

    std::unique_ptr<SqlStatement> prepare(const std::string& sql) override {
        return std::make_unique<SqliteStatement>(db_, cache_, sql);
    }

    void begin() override { execute("BEGIN"); }
    void commit() override { execute("COMMIT"); }

private:
    sqlite3* db_ = nullptr;
    std::shared_ptr<StatementCache> cache_ = std::make_shared<StatementCache>();
};

} // namespace

std::unique_ptr<Database> openSqlite(const std::string& path, bool create) {
    return std::make_unique<SqliteDatabase>(path, create);
}

} // namespace bsl::infobase
