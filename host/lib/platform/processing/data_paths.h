// Data paths of form elements: what an element shows must exist. The
// designer refuses a form whose element shows something that is not there
// ("Неверный путь к данным"); so does the reader, once the form's
// attributes are known (they may follow the elements in the file).
#pragma once

#include "platform/processing/xml_file.h"

namespace bsl::processing {

class DataPathCheck {
public:
    DataPathCheck(const XmlFile& file, const Processing& owner, const Form& form)
        : file_(file), owner_(owner), form_(form) {}

    // An ordinary form's Данные; `table` is the Данные of the table a
    // column belongs to ("" elsewhere).
    void ordinary(const xmlNode* at, std::string path, std::string table = {});
    // A managed form's DataPath: a form attribute first ("Объект.Клиент",
    // "л_Получатели.Получатель").
    void managed(const xmlNode* at, std::string path);

    // Checks everything noted; the first wrong path is a ProcessingError.
    void run() const;

private:
    struct Pending {
        const xmlNode* at;
        std::string path;
        std::string table;
        bool managed;
    };
    void checkOrdinary(const Pending& p) const;
    void checkManaged(const Pending& p) const;

    const XmlFile& file_;
    const Processing& owner_;
    const Form& form_;
    std::vector<Pending> pending_;
};

} // namespace bsl::processing
