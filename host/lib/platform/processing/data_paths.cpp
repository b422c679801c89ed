#include "platform/processing/data_paths.h"

#include "bsl/core/text.h"

namespace bsl::processing {

namespace {

std::vector<std::string> segments(const std::string& path) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= path.size(); ++i)
        if (i == path.size() || path[i] == '.') {
            out.push_back(path.substr(start, i - start));
            start = i + 1;
        }
    return out;
}

template <class T> const T* byName(const std::vector<T>& items, const std::string& name) {
    for (const auto& item : items)
        if (sameName(fromUtf8(item.name), fromUtf8(name))) return &item;
    return nullptr;
}

bool isLineNumber(const std::string& name) {
    return sameName(fromUtf8(name), u("НомерСтроки"));
}

// A column of a tabular section: one of its attributes or its line number.
bool sectionHas(const TabularSection& ts, const std::string& column) {
    return isLineNumber(column) || byName(ts.columns, column);
}

bool isMainAttribute(const FormAttribute& a) {
    return a.mainAttribute ||
           (a.type.types.size() == 1 &&
            a.type.types.front().rfind("cfg:ExternalDataProcessorObject.", 0) == 0);
}

} // namespace

void DataPathCheck::ordinary(const xmlNode* at, std::string path, std::string table) {
    if (!path.empty()) pending_.push_back({at, std::move(path), std::move(table), false});
}

void DataPathCheck::managed(const xmlNode* at, std::string path) {
    if (!path.empty()) pending_.push_back({at, std::move(path), {}, true});
}

void DataPathCheck::run() const {
    for (const auto& p : pending_) {
        if (p.managed)
            checkManaged(p);
        else
            checkOrdinary(p);
    }
}

void DataPathCheck::checkOrdinary(const Pending& p) const {
    const auto wrong = [&] { file_.fail(p.at, "неверный путь к данным: \"" + p.path + "\""); };
    const auto parts = segments(p.path);
    if (!p.table.empty()) {
        // A column names a column of what its table shows.
        const std::string source = segments(p.table).front();
        if (const auto* ts = byName(owner_.tabularSections, source)) {
            if (!sectionHas(*ts, parts.front())) wrong();
        } else if (const auto* a = byName(form_.attributes, source)) {
            if (!a->columns.empty() && !byName(a->columns, parts.front())) wrong();
        }
        return;
    }
    if (const auto* a = byName(form_.attributes, parts.front())) {
        if (parts.size() > 1 && !a->columns.empty() && !byName(a->columns, parts[1])) wrong();
        return;
    }
    if (byName(owner_.attributes, parts.front()) || byName(owner_.tabularSections, parts.front()))
        return;
    wrong();
}

void DataPathCheck::checkManaged(const Pending& p) const {
    const auto wrong = [&] { file_.fail(p.at, "неверный путь к данным: \"" + p.path + "\""); };
    const auto parts = segments(p.path);
    const auto* a = byName(form_.attributes, parts.front());
    if (!a) wrong();
    if (parts.size() < 2) return;
    if (isMainAttribute(*a)) {
        if (byName(owner_.attributes, parts[1])) return;
        const auto* ts = byName(owner_.tabularSections, parts[1]);
        if (!ts || (parts.size() > 2 && !sectionHas(*ts, parts[2]))) wrong();
    } else if (!a->columns.empty() && !byName(a->columns, parts[1])) {
        wrong();
    }
}

} // namespace bsl::processing
