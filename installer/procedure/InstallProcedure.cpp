#include "InstallProcedure.h"

#include <nomvex/identity.h>

namespace nomvex::installer {

namespace {

std::wstring libraryName() {
    return identity::text<wchar_t>(identity::kLibraryName);
}

} // namespace

std::wstring InstallProcedure::SaveResourceToFile(const std::wstring& type,
                                                  const std::wstring& name,
                                                  const std::wstring& path) {
    const auto payload = payloads_.find(type, name);
    if (!payload)
        throw InstallFailure(FailureKind::ResourceNotFound, L"Resource " + name + L" not found");

    FileCreation created = files_.create(path);
    if (!created.file) {
        throw InstallFailure(FailureKind::CannotCreateFile,
                             L"Cannot create file \"" + created.fullPath + L"\". " +
                                 TrimSystemText(created.systemError));
    }
    // One request for everything, continued after partial writes; a write
    // that makes no progress would otherwise loop for ever.
    const std::byte* data = payload->data();
    std::size_t left = payload->size();
    while (left > 0) {
        const std::size_t written = created.file->write(data, left);
        if (written == 0 || written > left)
            throw InstallFailure(FailureKind::StreamWrite, L"Stream write error");
        data += written;
        left -= written;
    }
    return created.fullPath;
}

void InstallProcedure::RegisterAddIn(const std::wstring& libraryPath) {
    for (const auto& row : identity::registryValues(libraryPath)) {
        const std::unique_ptr<RegistryKey> key = registry_.createKey(row.key);
        // The value name is the default one, hence the empty quotes.
        if (!key || !key->setDefaultValue(row.value))
            throw InstallFailure(FailureKind::RegistryWrite, L"Failed to set data for ''");
    }
}

void InstallProcedure::Run(const InstallInputs& inputs) {
    const std::wstring& folder = inputs.folder;

    if (inputs.checked81)
        SaveResourceToFile(L"SMS", L"EPF", folder + L"\\Pelorin.epf");
    else if (inputs.checked77)
        SaveResourceToFile(L"SMS", L"ERT", folder + L"\\Pelorin.ert");
    else if (inputs.checked82)
        SaveResourceToFile(L"SMS", L"EP2", folder + L"\\Pelorin.epf");
    else
        SaveResourceToFile(L"SMS", L"EP3", folder + L"\\Pelorin.epf");

    // The class is registered with the full path of the library: a relative
    // one ("sub\Nomvex.dll", or "\Nomvex.dll" from an empty folder) would be
    // resolved against the current folder or drive of whichever program
    // creates the class, and load whatever DLL lies there.
    const std::wstring library = folder + L"\\" + libraryName();
    std::wstring registered;
    // 1C 8.3 exchanges through the platform itself: no add-in, no OpenSSL.
    if (inputs.checked83) {
        registered = files_.fullPath(library);
    } else {
        registered = SaveResourceToFile(L"SMS", L"DLL", library);
        if (inputs.otherWindows) {
            SaveResourceToFile(L"SMS_S", L"DLL", folder + L"\\libeay32.dll");
            SaveResourceToFile(L"SMS_S1", L"DLL", folder + L"\\ssleay32.dll");
        } else {
            SaveResourceToFile(L"SMS_3", L"DLL", folder + L"\\libeay32.dll");
            SaveResourceToFile(L"SMS_31", L"DLL", folder + L"\\ssleay32.dll");
        }
    }

    RegisterAddIn(registered);
    display_.showInformation(kCompletionMessage);
}

std::optional<FailureKind> InstallProcedure::RunAndReport(const InstallInputs& inputs) {
    try {
        Run(inputs);
    } catch (const InstallFailure& failure) {
        display_.showError(WithClosingPeriod(failure.text()));
        return failure.kind();
    }
    return std::nullopt;
}

} // namespace nomvex::installer
