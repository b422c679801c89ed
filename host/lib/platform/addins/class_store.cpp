#include "platform/addins/class_store.h"

#include <cstdlib>
#include <map>

#include "platform/compat_posix.h"
#include "text/utf.h"

namespace bsl::addins {

namespace {

constexpr const char* kStoreVariable = "NOMVEX_CLASSES_ROOT";

// Points every module's copy of the COM layer at one store while it lives,
// and puts back what was there before.
class SharedStoreScope {
public:
    explicit SharedStoreScope(const std::filesystem::path& file) {
        if (const char* old = std::getenv(kStoreVariable)) previous_ = old;
        setenv(kStoreVariable, file.c_str(), 1);
    }
    ~SharedStoreScope() {
        if (previous_)
            setenv(kStoreVariable, previous_->c_str(), 1);
        else
            unsetenv(kStoreVariable);
    }
    SharedStoreScope(const SharedStoreScope&) = delete;
    SharedStoreScope& operator=(const SharedStoreScope&) = delete;

private:
    std::optional<std::string> previous_;
};

std::u16string lowered(std::u16string_view text) {
    std::u16string out(text);
    for (auto& c : out)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    return out;
}

// Keys (lowered) with their default values.
std::map<std::u16string, std::u16string> defaultValues(const std::filesystem::path& file) {
    std::map<std::u16string, std::u16string> values;
    for (const auto& entry : nomvex::compat::registryEntries(file))
        if (entry.hasDefault) values[lowered(entry.key)] = entry.defaultValue;
    return values;
}

std::optional<ClassStore::Registration>
resolve(const std::map<std::u16string, std::u16string>& values, std::u16string_view progId) {
    const auto clsidText = values.find(lowered(progId) + u"\\clsid");
    if (clsidText == values.end()) return std::nullopt;
    const auto clsid = parseGuid(clsidText->second);
    if (!clsid) return std::nullopt;
    const auto server = values.find(u"clsid\\" + lowered(clsidText->second) + u"\\inprocserver32");
    if (server == values.end() || server->second.empty()) return std::nullopt;
    return ClassStore::Registration{std::u16string(progId), *clsid,
                                    std::filesystem::path(nomvex::text::toUtf8(server->second))};
}

bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code error;
    if (std::filesystem::equivalent(a, b, error)) return true;
    return std::filesystem::weakly_canonical(a, error) ==
           std::filesystem::weakly_canonical(b, error);
}

int hexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

} // namespace

std::optional<GUID> parseGuid(std::u16string_view text) {
    // {8-4-4-4-12}
    if (text.size() != 38 || text.front() != u'{' || text.back() != u'}') return std::nullopt;
    std::u16string digits;
    for (std::size_t i = 1; i + 1 < text.size(); ++i) {
        if (i == 9 || i == 14 || i == 19 || i == 24) {
            if (text[i] != u'-') return std::nullopt;
            continue;
        }
        if (hexDigit(text[i]) < 0) return std::nullopt;
        digits.push_back(text[i]);
    }
    auto number = [&](std::size_t from, std::size_t count) {
        std::uint32_t value = 0;
        for (std::size_t i = from; i < from + count; ++i)
            value = value * 16 + static_cast<std::uint32_t>(hexDigit(digits[i]));
        return value;
    };
    GUID guid{};
    guid.Data1 = number(0, 8);
    guid.Data2 = static_cast<std::uint16_t>(number(8, 4));
    guid.Data3 = static_cast<std::uint16_t>(number(12, 4));
    for (std::size_t i = 0; i < 8; ++i)
        guid.Data4[i] = static_cast<std::uint8_t>(number(16 + 2 * i, 2));
    return guid;
}

HRESULT ClassStore::registerLibrary(const ComponentLibrary& library) const {
    SharedStoreScope scope(file_);
    return library.registerServer();
}

std::optional<ClassStore::Registration> ClassStore::find(std::u16string_view progId) const {
    return resolve(defaultValues(file_), progId);
}

std::vector<ClassStore::Registration>
ClassStore::componentsServedBy(const std::filesystem::path& server) const {
    std::vector<Registration> found;
    const auto values = defaultValues(file_);
    const std::u16string suffix = u"\\clsid";
    for (const auto& entry : nomvex::compat::registryEntries(file_)) {
        const std::u16string key = lowered(entry.key);
        if (key.rfind(u"addin.", 0) != 0 || key.size() <= suffix.size() ||
            key.compare(key.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        const auto progId = entry.key.substr(0, entry.key.size() - suffix.size());
        if (progId.find(u'\\') != std::u16string::npos) continue;
        if (auto registration = resolve(values, progId);
            registration && sameFile(registration->server, server))
            found.push_back(*registration);
    }
    return found;
}

} // namespace bsl::addins
