#include "platform/infobase/register_infobase.h"

#include "platform/infobase/objects/managers.h"
#include "platform/infobase/objects/metadata_objects.h"
#include "platform/infobase/query/query_objects.h"

namespace bsl::infobase {

void registerInfobase(Interpreter& in, std::shared_ptr<Infobase> ib) {
    registerMetadata(in, ib);
    registerManagers(in, ib);
    registerQuery(in, ib);
    in.services().provide(std::move(ib));
}

} // namespace bsl::infobase
