#include "platform/addins/register_addins.h"

#include <map>
#include <mutex>

#include "bsl/core/conversions.h"

#include "platform/addins/addin_object.h"
#include "platform/addins/variant_conversion.h"
#include "platform/files/script_path.h"
#include "text/utf.h"

namespace bsl::addins {

namespace {

constexpr const char* kLoadFailed =
    "Ошибка при вызове метода контекста (ЗагрузитьВнешнююКомпоненту)";

// One class description per ProgID for the whole process: the interpreter
// keys its look-up caches by the description's address.
const ClassInfo& classOf(const std::u16string& progId) {
    static std::mutex mutex;
    static std::map<std::u16string, std::unique_ptr<ClassInfo>> classes;
    std::lock_guard lock(mutex);
    auto& cls = classes[progId];
    if (!cls) {
        const std::string name = nomvex::text::toUtf8(progId);
        cls = std::make_unique<ClassInfo>(name, name);
    }
    return *cls;
}

bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code error;
    return std::filesystem::equivalent(a, b, error);
}

// Новый for one ProgID: the class and its server as the store says now.
Value makeComponent(Interpreter& in, const std::u16string& progId) {
    const Str typeName = fromUtf16(progId);
    const auto registration = in.services().get<ClassStore>().find(progId);
    if (!registration) raise(u("Тип не определен (") + typeName + U")");
    auto& loaded = in.services().get<LoadedComponents>();
    auto library = loaded.find(registration->server);
    if (!library) {
        // An in-process server is loaded from where its registration says.
        try {
            library = ComponentLibrary::open(registration->server);
        } catch (const LibraryLoadError&) {
            raise(u("Ошибка при вызове конструктора (") + typeName + U")");
        }
        loaded.keep(library);
    }
    return Value::object(
        AddInObject::create(in, classOf(registration->progId), library, registration->clsid));
}

void loadComponent(Interpreter& in, const Str& fileName) {
    // Scripts join the folder and the name with "\", as on Windows.
    const std::filesystem::path path = files::hostPath(fileName);
    auto& loaded = in.services().get<LoadedComponents>();
    auto library = loaded.find(path);
    if (!library) {
        try {
            library = ComponentLibrary::open(path);
        } catch (const LibraryLoadError&) {
            raise(kLoadFailed);
        }
    }
    const ClassStore& store = in.services().get<ClassStore>();
    if (FAILED(store.registerLibrary(*library))) raise(kLoadFailed);
    const auto components = store.componentsServedBy(library->path());
    if (components.empty()) raise(kLoadFailed);
    loaded.keep(library);
    for (const auto& component : components) {
        const std::u16string progId = component.progId;
        // The type is the class's own, so ТипЗнч of an object is Тип("AddIn.X").
        in.globals().addType(classOf(progId).type(),
                             [progId](Interpreter& i, Args) { return makeComponent(i, progId); });
    }
}

} // namespace

std::shared_ptr<ComponentLibrary> LoadedComponents::find(const std::filesystem::path& path) const {
    for (const auto& library : libraries_)
        if (sameFile(library->path(), path)) return library;
    return nullptr;
}

void LoadedComponents::keep(std::shared_ptr<ComponentLibrary> library) {
    if (!find(library->path())) libraries_.push_back(std::move(library));
}

void registerAddIns(Interpreter& in, const std::filesystem::path& sessionFolder) {
    if (!in.services().find<ClassStore>())
        in.services().provide(std::make_shared<ClassStore>(sessionFolder / "classes_root.reg"));
    in.services().provide(std::make_shared<LoadedComponents>());
    // 8.x: a function, so scripts may test its result; a failure is the
    // error. 7.7 answers 1 or 0 and never raises.
    const bool answersNumber = in.dialect() == Dialect::V77;
    in.globals().addFunction(GlobalFunction{u("ЗагрузитьВнешнююКомпоненту"), u("LoadAddIn"), 1, 1,
                                            true, 0, [answersNumber](Interpreter& i, Args a) {
                                                if (!answersNumber) {
                                                    loadComponent(i, presentation(a[0]));
                                                    return Value::boolean(true);
                                                }
                                                try {
                                                    loadComponent(i, presentation(a[0]));
                                                } catch (const ScriptError&) {
                                                    return Value::number(Decimal(0));
                                                }
                                                return Value::number(Decimal(1));
                                            }});
}

} // namespace bsl::addins
