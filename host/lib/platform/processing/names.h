// Names of metadata objects, form elements and attributes: what the
// designer accepts as a name, and one namespace of names in which each must
// be unique (compared as the built-in language compares names: without
// regard to case).
#pragma once

#include "platform/processing/xml_file.h"

#include <set>
#include <string>

namespace bsl::processing {

// A letter or "_" first, then letters, digits and "_".
bool isValidName(std::string_view utf8);

class UniqueNames {
public:
    // `what` says which kind of name it is ("реквизит", "форма"...), for
    // the message. Refuses an invalid name and a repeated one.
    void add(const XmlFile& file, const xmlNode* at, const std::string& name,
             const std::string& what);

private:
    std::set<std::u32string> folded_;
};

// Refuses a name the designer would not accept.
void checkName(const XmlFile& file, const xmlNode* at, const std::string& name,
               const std::string& what);

} // namespace bsl::processing
