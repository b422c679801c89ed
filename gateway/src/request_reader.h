// Walks the children of a request's "data" element in the order the gateway
// expects them, refusing a missing, misplaced or unknown element.
#pragma once

#include <libxml/tree.h>

#include <optional>
#include <string>
#include <vector>

namespace gateway {

class RequestReader {
public:
    explicit RequestReader(const xmlNode* data);

    // The next element's name, or empty when all are consumed.
    std::string peek() const;
    std::optional<std::string> optional(const char* name);
    std::string required(const char* name);
    std::vector<const xmlNode*> repeated(const char* name);
    // Refuses any element left over.
    void finish() const;

private:
    std::vector<xmlNode*> children_;
    std::size_t next_ = 0;
};

} // namespace gateway
