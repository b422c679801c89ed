#include "platform/files/register_files.h"

#include <fnmatch.h>

#include "bsl/stdlib/args.h"
#include "bsl/stdlib/collections.h"
#include "platform/files/file_object.h"
#include "platform/files/script_path.h"

namespace bsl::files {
namespace fs = std::filesystem;
namespace {

// Masks are Windows masks: "*" and "?", letters in either case.
bool matches(const std::string& mask, const fs::path& name) {
    return fnmatch(mask.c_str(), name.filename().c_str(), FNM_CASEFOLD) == 0;
}

[[noreturn]] void fileError(const char* what, const fs::path& path, const std::error_code& ec) {
    if (ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted)
        raise(u("Ошибка доступа к файлу '") + scriptPath(path) + U"'");
    raise(u(what) + U" '" + scriptPath(path) + U"': " + fromUtf8(ec.message()));
}

void removeOne(const fs::path& path) {
    std::error_code ec;
    fs::remove_all(path, ec);
    if (ec) fileError("Ошибка при удалении файла", path, ec);
}

// УдалитьФайлы(Путь): the file or the folder with everything in it.
// УдалитьФайлы(Путь, Маска): what matches the mask in that folder and in its
// subfolders. A path that names nothing is not an error.
void deleteFiles(const fs::path& path, const std::string* mask) {
    std::error_code ec;
    if (!mask) {
        if (fs::symlink_status(path, ec).type() == fs::file_type::not_found) return;
        removeOne(path);
        return;
    }
    if (!fs::is_directory(path, ec)) return;
    std::vector<fs::path> found;
    for (auto it = fs::recursive_directory_iterator(path, ec); !ec && it != fs::end(it);
         it.increment(ec))
        if (matches(*mask, it->path())) {
            found.push_back(it->path());
            if (it->is_directory()) it.disable_recursion_pending();
        }
    if (ec) fileError("Ошибка при удалении файла", path, ec);
    for (const fs::path& p : found)
        removeOne(p);
}

Value findFiles(const fs::path& folder, const std::string& mask, bool recursive) {
    std::vector<Value> found;
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return makeArray({});
    auto add = [&](const fs::directory_entry& e) {
        if (matches(mask, e.path()))
            found.push_back(Value::object(std::make_shared<FileObject>(e.path())));
    };
    if (recursive) {
        for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::end(it);
             it.increment(ec))
            add(*it);
    } else {
        for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::end(it);
             it.increment(ec))
            add(*it);
    }
    if (ec) fileError("Ошибка при поиске файлов", folder, ec);
    return makeArray(std::move(found));
}

} // namespace

void registerFiles(Interpreter& in, std::shared_ptr<TempFolder> temp) {
    in.services().provide<TempFolder>(temp ? std::move(temp) : TempFolder::system());
    in.globals().addType(FileObject::cls().type(), [](Interpreter&, Args a) {
        if (a.size() > 1) raise("Слишком много фактических параметров");
        return Value::object(std::make_shared<FileObject>(hostPath(strArg(a, 0))));
    });

    defineFunction(
        in, "КаталогВременныхФайлов", "TempFilesDir", 0, 0, [](Interpreter& session, Args) {
            return str(withTrailingSeparator(session.services().get<TempFolder>().folder()));
        });
    defineFunction(in, "ПолучитьИмяВременногоФайла", "GetTempFileName", 0, 1,
                   [](Interpreter& session, Args a) {
                       const std::string ext = toUtf8(strArg(a, 0));
                       return str(scriptPath(session.services().get<TempFolder>().uniqueName(ext)));
                   });
    defineProcedure(in, "УдалитьФайлы", "DeleteFiles", 1, 2, [](Interpreter&, Args a) {
        const std::string mask = toUtf8(strArg(a, 1));
        deleteFiles(hostPath(strArg(a, 0)), given(a, 1) ? &mask : nullptr);
    });
    defineProcedure(in, "КопироватьФайл", "FileCopy", 2, 2, [](Interpreter&, Args a) {
        const fs::path from = hostPath(strArg(a, 0)), to = hostPath(strArg(a, 1));
        std::error_code ec;
        fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
        if (ec) fileError("Ошибка копирования файла", from, ec);
    });
    defineProcedure(in, "ПереместитьФайл", "MoveFile", 2, 2, [](Interpreter&, Args a) {
        const fs::path from = hostPath(strArg(a, 0)), to = hostPath(strArg(a, 1));
        std::error_code ec;
        fs::rename(from, to, ec);
        if (ec) fileError("Ошибка перемещения файла", from, ec);
    });
    defineProcedure(in, "СоздатьКаталог", "CreateDirectory", 1, 1, [](Interpreter&, Args a) {
        const fs::path folder = hostPath(strArg(a, 0));
        std::error_code ec;
        fs::create_directories(folder, ec);
        if (ec) fileError("Ошибка создания каталога", folder, ec);
    });
    defineFunction(in, "НайтиФайлы", "FindFiles", 1, 3, [](Interpreter&, Args a) {
        const bool recursive = given(a, 2) && toBoolean(a[2]);
        const fs::path path = hostPath(strArg(a, 0));
        // With the path alone, its last part is the mask ("C:\Обмен\*.xml").
        if (!given(a, 1)) return findFiles(path.parent_path(), path.filename().string(), recursive);
        return findFiles(path, toUtf8(strArg(a, 1)), recursive);
    });
}

} // namespace bsl::files
