// An open infobase: its configuration and the database that holds its data,
// shared by every object of a session that reads it (managers, references,
// selections, queries).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bsl/core/generation.h"
#include "bsl/core/value.h"
#include "platform/infobase/database.h"
#include "platform/infobase/metadata.h"

namespace bsl::infobase {

class Infobase : public std::enable_shared_from_this<Infobase> {
public:
    // Opens a file made by `createInfobase` (description.h); the configuration
    // is read back from the file itself.
    static std::shared_ptr<Infobase> open(const std::string& path);
    Infobase(std::unique_ptr<Database> db, Configuration config);
    ~Infobase();
    Infobase(const Infobase&) = delete;
    Infobase& operator=(const Infobase&) = delete;

    const Configuration& configuration() const { return config_; }
    Database& database() { return *db_; }

    // The script value of a reference (a catalog item or an enumeration value,
    // possibly empty); equal ids give equal values.
    Value reference(RefId id);

    // What the script layer keeps per infobase (the classes of its reference
    // types); made by that layer on first use.
    std::shared_ptr<void>& scriptTypes() { return scriptTypes_; }

    // Every query run, as the scripts handed it over: observed by tests and by
    // the session transcript. Parameters are the script values given.
    struct QueryRun {
        Str text;
        std::vector<std::pair<Str, Value>> parameters;
    };
    std::function<void(const QueryRun&)> onQuery;

    // The catalogs' forms (Справочники.X.ПолучитьФормуВыбора...): made by the
    // forms layer of a session that shows forms; the catalog, the form's name
    // and the call's arguments.
    std::function<Value(const Str& catalog, const Str& form, std::span<Value> args)> catalogForm;

    // One entry chosen by the person in a catalog's form, the way a 7.7
    // catalog object's Выбрать asks: made by the forms layer like
    // catalogForm. Nothing when the person cancels.
    struct CatalogChoice {
        Str catalog, form, title;
        bool groupsAllowed = false;
    };
    std::function<std::optional<Value>(const CatalogChoice&)> chooseFromCatalog;

    // Which dialect's values reference() makes: the one of the interpreter
    // the infobase was registered with (registerInfobase).
    Dialect valuesDialect = Dialect::V8;

private:
    std::unique_ptr<Database> db_;
    Configuration config_;
    std::shared_ptr<void> scriptTypes_;
};

// Conversions across the seam for a field of the given type: what a script
// value is in a column, and back.
SqlValue toSql(const Value& v);
// The reference a script value stands for, if it is one of an infobase.
std::optional<RefId> referenceId(const Value& v);
Value fromSql(Infobase& ib, const SqlValue& v, const TypeDescription& type);

} // namespace bsl::infobase
