// Runs 7.7 modules over v77_fixture.json: what Сообщить printed, or the
// error's text. A module may read values the test gives it as properties of
// its context (a report's form attributes, as the report's module sees them).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <unistd.h>

#include "bsl/lang/interpreter.h"
#include "bsl/stdlib/collections.h"
#include "platform/infobase/description.h"
#include "platform/infobase/register_infobase.h"

namespace bsl::infobase::test77 {

struct Outcome {
    std::string output; // Сообщить lines joined by '\n'
    std::string error;  // the error's text
};

class ContextValues : public Object {
public:
    static const ClassInfo& cls() {
        static ClassInfo c("КонтекстТеста", "TestContext");
        return c;
    }
    const ClassInfo& classInfo() const override { return cls(); }
    bool getDynamic(const Str& folded, Value& out) override {
        auto found = values.find(folded);
        if (found == values.end()) return false;
        out = found->second;
        return true;
    }
    std::map<Str, Value> values; // by folded name
};

class Fixture {
public:
    static Fixture& get() {
        static Fixture fixture;
        return fixture;
    }
    std::shared_ptr<Infobase> ib;

    // A catalog entry by its description, as the infobase's 7.7 value.
    Value entry(const std::string& catalog, const std::string& description) {
        const Catalog* c = ib->configuration().findCatalog(fromUtf8(catalog));
        auto st =
            ib->database().prepare("SELECT _id FROM " + c->table + " WHERE _description = ?1");
        st->bind(1, description);
        if (!st->step()) throw std::runtime_error("no entry " + description);
        return ib->reference(std::get<int64_t>(st->column(0)));
    }
    Value list(const std::vector<Value>& values) {
        auto l = std::make_shared<ValueListObject>();
        for (const Value& v : values)
            l->add(v);
        return Value::object(l);
    }

    Outcome run(const std::string& source, const std::map<std::string, Value>& context = {},
                HostSettings settings = {}) {
        Outcome out;
        std::vector<std::string> lines;
        settings.generation = Generation::V77;
        try {
            Interpreter in(settings);
            in.services().provide(
                messagesTo([&](const Str& text) { lines.push_back(toUtf8(text)); }));
            registerStandardLibrary(in);
            registerInfobase(in, ib);
            auto values = std::make_shared<ContextValues>();
            ContextShape shape(ContextValues::cls());
            for (const auto& [name, v] : context) {
                values->values[foldName(fromUtf8(name))] = v;
                shape.addProperty(fromUtf8(name));
            }
            CompileOptions options;
            options.contexts.push_back(shape);
            auto m = in.instantiate(in.compile(fromUtf8(source), U"Отчет", options), {values});
            in.run(*m);
        } catch (const ScriptError& e) {
            out.error = toUtf8(e.text());
        }
        for (size_t i = 0; i < lines.size(); ++i)
            out.output += (i ? "\n" : "") + lines[i];
        return out;
    }

    ~Fixture() {
        ib.reset();
        std::error_code ignored; // a leftover temporary file is harmless
        std::filesystem::remove(path_, ignored);
    }

private:
    std::string path_;
    Fixture() {
        path_ = (std::filesystem::path(::testing::TempDir()) /
                 ("v77_fixture_" + std::to_string(getpid()) + ".sqlite"))
                    .string();
        std::filesystem::remove(path_);
        ib = createInfobaseFromFile(V77_FIXTURE, path_);
    }
};

} // namespace bsl::infobase::test77
