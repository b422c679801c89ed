// What the platform of each generation offers a session: the services the
// scripts reach and the client modes that can show forms. Chosen once from
// the generation, so the session registers what its dialect has instead of
// asking the generation at each registration.
#pragma once

#include <vector>

#include "bsl/core/generation.h"
#include "platform/forms/session_windows.h"

namespace bsl::session {

enum class PlatformService {
    Xml,    // ЗаписьXML, ЧтениеXML
    Files,  // files and КаталогВременныхФайлов
    Http,   // HTTPСоединение with the session's trust store
    AddIns, // ЗагрузитьВнешнююКомпоненту and the components' objects
    ProcessingForms, // an external processing's ordinary forms and the catalogs' choice forms
    ManagedForms,    // managed forms
    ReportDialogs,   // a 7.7 external report's dialog with its layers
    InfobaseFolder,  // КаталогИБ
};

struct PlatformProfile {
    std::vector<PlatformService> services;
    std::vector<forms::ClientMode> clients; // the client modes a session may run
    bool has(PlatformService s) const;
    bool runs(forms::ClientMode c) const;
};

const PlatformProfile& platformProfile(Generation g);

} // namespace bsl::session
