#include "platform/infobase/register_infobase.h"

#include "platform/infobase/objects/managers.h"
#include "platform/infobase/objects/metadata_objects.h"
#include "platform/infobase/query/query_objects.h"
#include "platform/infobase/v77/register_v77.h"

namespace bsl::infobase {

void registerInfobase(Interpreter& in, std::shared_ptr<Infobase> ib) {
    switch (in.dialect()) {
    case Dialect::V8:
        ib->valuesDialect = Dialect::V8;
        registerMetadata(in, ib);
        registerManagers(in, ib);
        registerQuery(in, ib);
        break;
    case Dialect::V77:
        v77::registerInfobase(in, ib);
        break;
    }
    in.services().provide(std::move(ib));
}

} // namespace bsl::infobase
