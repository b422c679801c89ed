// System services on systems without Windows: the module path comes from the
// dynamic loader, HKEY_CLASSES_ROOT is a small text file of our own, and the
// user locale is the COM layer's setting.

#include "platform/platform.h"
#include "platform/compat_posix.h"
#include "text/utf.h"

#include <dlfcn.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <system_error>

namespace {

std::mutex g_mutex;
std::filesystem::path g_storePath;
std::u16string g_modulePath;

std::filesystem::path defaultStorePath() {
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config)
        return std::filesystem::path(config) / "nomvex" / "classes_root.reg";
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home ? home : ".") / ".config" / "nomvex" / "classes_root.reg";
}

std::u16string keyOf(std::u16string key) {
    // Registry keys compare without regard to case.
    std::transform(key.begin(), key.end(), key.begin(),
                   [](char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c; });
    return key;
}

struct Value {
    std::u16string key; // as first written
    bool hasDefault = false;
    std::u16string defaultValue;
};
using Store = std::map<std::u16string, Value>;

// One line per key: the key, a tab, "=" and the default value, or "-" when the
// key has none. Escapes: \\ \t \n.
std::string escape(const std::u16string& text) {
    std::string out;
    for (char c : nomvex::text::toUtf8(text)) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

std::u16string unescape(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            const char c = text[++i];
            out += c == 't' ? '\t' : c == 'n' ? '\n' : c;
        } else {
            out += text[i];
        }
    }
    return nomvex::text::fromUtf8(out);
}

// One store per process, as HKEY_CLASSES_ROOT is one per machine: every
// module's copy of this layer (the host's and each loaded add-in's) finds it
// through NOMVEX_CLASSES_ROOT unless this copy was told a path of its own.
std::filesystem::path storePath() {
    if (!g_storePath.empty()) return g_storePath;
    if (const char* shared = std::getenv("NOMVEX_CLASSES_ROOT"); shared && *shared) return shared;
    return defaultStorePath();
}

Store load(const std::filesystem::path& file) {
    Store store;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        const auto tab = line.find('\t');
        if (tab == std::string::npos || tab + 1 >= line.size()) continue;
        Value value;
        value.key = unescape(line.substr(0, tab));
        value.hasDefault = line[tab + 1] == '=';
        if (value.hasDefault) value.defaultValue = unescape(line.substr(tab + 2));
        store[keyOf(value.key)] = value;
    }
    return store;
}

Store load() {
    return load(storePath());
}

bool save(const Store& store) {
    std::error_code error;
    std::filesystem::create_directories(storePath().parent_path(), error);
    const auto path = storePath();
    const auto temporary = path.string() + ".tmp";
    {
        std::ofstream out(temporary, std::ios::trunc);
        if (!out) return false;
        for (const auto& [_, value] : store)
            out << escape(value.key) << '\t'
                << (value.hasDefault ? "=" + escape(value.defaultValue) : std::string("-")) << '\n';
        if (!out.flush()) return false;
    }
    std::filesystem::rename(temporary, path, error);
    return !error;
}

} // namespace

namespace nomvex::compat {

std::filesystem::path registryStorePath() {
    std::lock_guard lock(g_mutex);
    return storePath();
}

void setRegistryStorePath(const std::filesystem::path& path) {
    std::lock_guard lock(g_mutex);
    g_storePath = path;
}

std::vector<RegistryEntry> registryEntries() {
    return registryEntries(registryStorePath());
}

std::vector<RegistryEntry> registryEntries(const std::filesystem::path& store) {
    std::lock_guard lock(g_mutex);
    std::vector<RegistryEntry> entries;
    for (const auto& [_, value] : load(store))
        entries.push_back({value.key, value.hasDefault, value.defaultValue, 0});
    return entries;
}

void setModulePath(const std::u16string& path) {
    std::lock_guard lock(g_mutex);
    g_modulePath = path;
}

} // namespace nomvex::compat

namespace nomvex::platform {

std::u16string modulePath() {
    {
        std::lock_guard lock(g_mutex);
        if (!g_modulePath.empty()) return g_modulePath;
    }
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&modulePath), &info) && info.dli_fname)
        return text::fromUtf8(std::filesystem::absolute(info.dli_fname).string());
    return {};
}

std::u16string shortPathName(const std::u16string& path) {
    return path;
}

char16_t userDecimalSeparator() {
    return compat::userLocale().decimalSeparator;
}

bool registrySetDefaultValue(const std::u16string& key, const std::u16string& value) {
    std::lock_guard lock(g_mutex);
    Store store = load();
    // Creating a key creates its missing parents, as RegCreateKeyEx does.
    for (std::size_t end = key.find(u'\\'); end != std::u16string::npos;
         end = key.find(u'\\', end + 1)) {
        const auto parent = key.substr(0, end);
        store.try_emplace(keyOf(parent), Value{parent, false, {}});
    }
    auto& entry = store[keyOf(key)];
    if (entry.key.empty()) entry.key = key;
    entry.hasDefault = true;
    entry.defaultValue = value;
    return save(store);
}

bool registryDeleteKey(const std::u16string& key) {
    std::lock_guard lock(g_mutex);
    Store store = load();
    const auto id = keyOf(key);
    if (!store.count(id)) return false;
    const auto prefix = id + u"\\";
    for (const auto& [other, _] : store)
        if (other.compare(0, prefix.size(), prefix) == 0) return false; // has subkeys
    store.erase(id);
    return save(store);
}

} // namespace nomvex::platform

namespace nomvex::platform {

std::u16string testModeFile(const std::u16string& name) {
    const char* temporary = std::getenv("TMPDIR");
    const std::filesystem::path folder =
        std::filesystem::path(temporary && *temporary ? temporary : "/tmp") / "nomvex";
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    return text::fromUtf8((folder / text::toUtf8(name)).string());
}

bool writeFile(const std::u16string& path, std::string_view bytes, std::u16string& error) {
    std::FILE* file = std::fopen(text::toUtf8(path).c_str(), "wb");
    if (!file) {
        error = text::fromUtf8(std::strerror(errno));
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const int savedErrno = errno;
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        error = text::fromUtf8(std::strerror(written ? errno : savedErrno));
        return false;
    }
    return true;
}

} // namespace nomvex::platform
