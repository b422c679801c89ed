#include "platform/session/platform_profile.h"

#include <algorithm>

namespace bsl::session {

bool PlatformProfile::has(PlatformService s) const {
    return std::find(services.begin(), services.end(), s) != services.end();
}

bool PlatformProfile::runs(forms::ClientMode c) const {
    return std::find(clients.begin(), clients.end(), c) != clients.end();
}

const PlatformProfile& platformProfile(Generation g) {
    using S = PlatformService;
    using C = forms::ClientMode;
    // 7.7 has neither XML nor HTTP objects of its own; its reports are
    // dialogs with layers and it loads components as 8.x does.
    static const PlatformProfile v77{{S::AddIns, S::ReportDialogs, S::InfobaseFolder},
                                     {C::Ordinary}};
    static const PlatformProfile v81{{S::Xml, S::Files, S::Http, S::AddIns, S::ProcessingForms},
                                     {C::Ordinary}};
    static const PlatformProfile v82{
        {S::Xml, S::Files, S::Http, S::AddIns, S::ProcessingForms, S::ManagedForms},
        {C::Ordinary, C::Managed}};
    switch (g) {
    case Generation::V77:
        return v77;
    case Generation::V81:
        return v81;
    case Generation::V82:
    case Generation::V83:
        return v82;
    }
    return v82;
}

} // namespace bsl::session
