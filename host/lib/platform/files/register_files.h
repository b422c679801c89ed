// The files service's one registration entry.
#pragma once

#include <memory>

#include "bsl/lang/interpreter.h"
#include "platform/files/temp_folder.h"

namespace bsl::files {

// Файл, КаталогВременныхФайлов, ПолучитьИмяВременногоФайла, УдалитьФайлы,
// КопироватьФайл, ПереместитьФайл, СоздатьКаталог, НайтиФайлы. `temp` becomes
// the session's TempFolder service; null means the system's folder.
void registerFiles(Interpreter& in, std::shared_ptr<TempFolder> temp = nullptr);

} // namespace bsl::files
