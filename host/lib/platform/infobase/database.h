// The one seam between the infobase and the database that holds it: every
// SQL statement of the stand-in goes through here. SQLite is the embedded
// default (one file per infobase); another engine would be another
// implementation of these two classes.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <variant>

namespace bsl::infobase {

// A value crossing the seam: NULL, an integer, a real number or UTF-8 text.
using SqlValue = std::variant<std::monostate, int64_t, double, std::string>;

class SqlStatement {
public:
    virtual ~SqlStatement() = default;
    // Parameters count from 1, as SQL numbers them (?1, ?2, ...).
    virtual void bind(int index, const SqlValue& value) = 0;
    // Advances to the next row; false when there is none.
    virtual bool step() = 0;
    virtual int columnCount() const = 0;
    virtual std::string columnName(int index) const = 0; // from 0
    virtual SqlValue column(int index) const = 0;        // of the current row
    // Ready to run again with new parameters.
    virtual void reset() = 0;
};

class Database {
public:
    virtual ~Database() = default;
    virtual void execute(const std::string& sql) = 0;
    virtual std::unique_ptr<SqlStatement> prepare(const std::string& sql) = 0;
    virtual void begin() = 0;
    virtual void commit() = 0;
};

// Opens (and with create, makes anew) an SQLite infobase file. Registers the
// collation "BSL" (strings compared as the platform compares them: without
// regard to case) and the functions the query translator emits. Failures throw
// DatabaseError naming the file and SQLite's message.
std::unique_ptr<Database> openSqlite(const std::string& path, bool create);

class DatabaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace bsl::infobase
