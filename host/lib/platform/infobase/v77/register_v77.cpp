#include "platform/infobase/v77/register_v77.h"

#include "bsl/stdlib/args.h"
#include "platform/infobase/objects/references.h"
#include "platform/infobase/v77/catalog_object.h"

namespace bsl::infobase::v77 {
namespace {

// Перечисление.X: a property per enumeration.
class Enumerations : public Object {
public:
    explicit Enumerations(std::shared_ptr<Infobase> ib) : ib_(std::move(ib)) {}
    static const ClassInfo& cls() {
        static ClassInfo c("Перечисления", "Enums");
        static bool described = [] {
            c.function<Enumerations>(
                "ПолучитьАтрибут", "GetAttrib", 1, 1,
                [](Enumerations& e, Interpreter&, Args a) { return attribute(e, strArg(a, 0)); });
            return true;
        }();
        (void)described;
        return c;
    }
    const ClassInfo& classInfo() const override { return cls(); }
    bool getDynamic(const Str& folded, Value& out) override {
        for (const Enumeration& e : ib_->configuration().enumerations)
            if (foldName(e.name) == folded) {
                out = makeEnumManager(ib_, e);
                return true;
            }
        return false;
    }

private:
    std::shared_ptr<Infobase> ib_;
};

} // namespace

void registerInfobase(Interpreter& in, const std::shared_ptr<Infobase>& ib) {
    ib->valuesDialect = Dialect::V77;
    registerMetadata(in, ib);
    registerQuery(in, ib);
    Value enums = Value::object(std::make_shared<Enumerations>(ib));
    in.globals().addProperty(
        GlobalProperty{u("Перечисление"), u("Enum"), [enums](Interpreter&) { return enums; }});
    // Objects come from СоздатьОбъект("Справочник.X"); the values it hands
    // out have the same type names.
    const ScriptTypes& types = scriptTypes(*ib);
    for (size_t i = 0; i < ib->configuration().catalogs.size(); ++i) {
        const Catalog& c = ib->configuration().catalogs[i];
        in.globals().addType(types.catalogObject77(i).type(),
                             [ib, &c](Interpreter&, Args) { return makeCatalogObject(ib, c); });
    }
}

} // namespace bsl::infobase::v77
