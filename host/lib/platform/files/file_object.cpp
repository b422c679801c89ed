#include "platform/files/file_object.h"

#include "bsl/stdlib/args.h"
#include "platform/files/script_path.h"

namespace bsl::files {
namespace {

Value text(const std::filesystem::path& p) {
    return Value::string(scriptPath(p));
}

bool is(const FileObject& f, std::filesystem::file_type type) {
    std::error_code ec;
    return std::filesystem::status(f.path(), ec).type() == type;
}

} // namespace

const ClassInfo& FileObject::cls() {
    static ClassInfo c("Файл", "File");
    static bool described = [] {
        c.property<FileObject>("Имя", "Name",
                               [](FileObject& f) { return text(f.path().filename()); })
            .property<FileObject>("ИмяБезРасширения", "BaseName",
                                  [](FileObject& f) { return text(f.path().stem()); })
            .property<FileObject>("Расширение", "Extension",
                                  [](FileObject& f) { return text(f.path().extension()); })
            .property<FileObject>("ПолноеИмя", "FullName",
                                  [](FileObject& f) { return text(f.path()); })
            .property<FileObject>("Путь", "Path",
                                  [](FileObject& f) {
                                      const auto parent = f.path().parent_path();
                                      return Value::string(
                                          parent.empty() ? Str() : withTrailingSeparator(parent));
                                  })
            .function<FileObject>("Существует", "Exist", 0, 0,
                                  [](FileObject& f, Interpreter&, Args) {
                                      std::error_code ec;
                                      return Value::boolean(std::filesystem::exists(f.path(), ec));
                                  })
            .function<FileObject>("ЭтоФайл", "IsFile", 0, 0,
                                  [](FileObject& f, Interpreter&, Args) {
                                      return Value::boolean(
                                          is(f, std::filesystem::file_type::regular));
                                  })
            .function<FileObject>("ЭтоКаталог", "IsDirectory", 0, 0,
                                  [](FileObject& f, Interpreter&, Args) {
                                      return Value::boolean(
                                          is(f, std::filesystem::file_type::directory));
                                  })
            .function<FileObject>("Размер", "Size", 0, 0, [](FileObject& f, Interpreter&, Args) {
                std::error_code ec;
                const auto size = std::filesystem::file_size(f.path(), ec);
                if (ec)
                    raise(u("Ошибка получения размера файла \"") + scriptPath(f.path()) + U"\": " +
                          fromUtf8(ec.message()));
                return Value::number(static_cast<int64_t>(size));
            });
        return true;
    }();
    (void)described;
    return c;
}

} // namespace bsl::files
