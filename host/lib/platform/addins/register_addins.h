// External components' one registration entry: ЗагрузитьВнешнююКомпоненту,
// and for each component it loads the type "AddIn.<Имя>" that Новый makes.
// The session's class store (ClassStore) is a service: the one already
// provided, else the file "classes_root.reg" in the session's folder.
#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "bsl/lang/interpreter.h"
#include "platform/addins/class_store.h"
#include "platform/addins/component_library.h"

namespace bsl::addins {

// The libraries the session has loaded, kept while the session lasts.
class LoadedComponents {
public:
    std::shared_ptr<ComponentLibrary> find(const std::filesystem::path& path) const;
    void keep(std::shared_ptr<ComponentLibrary> library);

private:
    std::vector<std::shared_ptr<ComponentLibrary>> libraries_;
};

void registerAddIns(Interpreter& in, const std::filesystem::path& sessionFolder);

} // namespace bsl::addins
