// Where the session keeps temporary files: КаталогВременныхФайлов and the
// names ПолучитьИмяВременногоФайла hands out. A session service, so a scripted
// run can keep its files in a folder of its own and look at them afterwards.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>

#include "bsl/core/text.h"

namespace bsl::files {

class TempFolder {
public:
    // The folder must exist; it is not created or removed here.
    explicit TempFolder(std::filesystem::path folder);
    // The system's temporary folder (TMPDIR, else /tmp).
    static std::shared_ptr<TempFolder> system();

    const std::filesystem::path& folder() const { return folder_; }
    // A name in the folder that no file has yet; the file is not created.
    // `extension` without the dot; empty gives "tmp".
    std::filesystem::path uniqueName(const std::string& extension);

private:
    std::filesystem::path folder_;
    std::atomic<unsigned> counter_{0};
    unsigned prefix_;
};

} // namespace bsl::files
