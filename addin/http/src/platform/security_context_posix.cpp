#include "security_context.h"

namespace nomvex::http {

bool connectionBoundSchemesAvailable() {
    return false;
}

std::unique_ptr<SecurityContext> openSecurityContext(const std::string& package, const std::string&,
                                                     const std::string&, const std::string&) {
    throw SecurityError("на этой системе нет пакета безопасности " + package);
}

} // namespace nomvex::http
