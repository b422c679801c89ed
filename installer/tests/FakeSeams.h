// In-memory stand-ins for the installer's system boundary. Every operation is
// recorded in one shared journal, so tests can check the order of effects.
#pragma once

#include "procedure/Seams.h"

#include <algorithm>
#include <cwctype>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace nomvex::installer::testing {

using Bytes = std::vector<std::byte>;
using Journal = std::vector<std::wstring>;

inline Bytes BytesOf(const std::string& text) {
    Bytes out;
    for (char c : text)
        out.push_back(static_cast<std::byte>(c));
    return out;
}

inline std::wstring Upper(std::wstring text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](wchar_t c) { return static_cast<wchar_t>(std::towupper(c)); });
    return text;
}

// Resource lookup compares type and name case-insensitively, like the system.
class FakePayloads : public PayloadSource {
public:
    void add(const std::wstring& type, const std::wstring& name, Bytes bytes) {
        items_[{Upper(type), Upper(name)}] = std::move(bytes);
    }
    void remove(const std::wstring& type, const std::wstring& name) {
        items_.erase({Upper(type), Upper(name)});
    }
    const Bytes& bytes(const std::wstring& type, const std::wstring& name) const {
        return items_.at({Upper(type), Upper(name)});
    }
    std::optional<std::span<const std::byte>> find(std::wstring_view type,
                                                   std::wstring_view name) const override {
        const auto it = items_.find({Upper(std::wstring(type)), Upper(std::wstring(name))});
        if (it == items_.end()) return std::nullopt;
        return std::span<const std::byte>(it->second);
    }

private:
    std::map<std::pair<std::wstring, std::wstring>, Bytes> items_;
};

class FakeFiles : public FileWriter {
public:
    explicit FakeFiles(Journal& journal) : journal_(journal) {}

    std::map<std::wstring, Bytes> contents;                 // what the "disk" holds
    std::map<std::wstring, std::wstring> refusals;          // path -> system error text
    std::size_t maxPerWrite = static_cast<std::size_t>(-1); // partial writes
    std::size_t capacity = static_cast<std::size_t>(-1);    // bytes left on the "disk"
    int openFiles = 0;
    int writeCalls = 0;

    FileCreation create(const std::wstring& path) override {
        journal_.push_back(L"create " + path);
        const std::wstring full = fullPath(path);
        if (const auto it = refusals.find(path); it != refusals.end())
            return {nullptr, full, it->second};
        contents[path].clear();
        return {std::make_unique<File>(*this, path), full, {}};
    }

    // The stand-in for the system's expansion: marked, so a test sees where
    // the expanded form is used rather than the joined text.
    std::wstring fullPath(const std::wstring& path) const override {
        return L"FULL[" + path + L"]";
    }

private:
    class File : public OutputFile {
    public:
        File(FakeFiles& owner, std::wstring path) : owner_(owner), path_(std::move(path)) {
            ++owner_.openFiles;
        }
        ~File() override {
            --owner_.openFiles;
            owner_.journal_.push_back(L"close " + path_);
        }
        std::size_t write(const std::byte* data, std::size_t size) override {
            ++owner_.writeCalls;
            const std::size_t n = std::min({size, owner_.maxPerWrite, owner_.capacity});
            owner_.capacity -= n;
            owner_.contents[path_].insert(owner_.contents[path_].end(), data, data + n);
            return n;
        }

    private:
        FakeFiles& owner_;
        std::wstring path_;
    };

    Journal& journal_;
};

class FakeRegistry : public RegistryWriter {
public:
    explicit FakeRegistry(Journal& journal) : journal_(journal) {}

    std::map<std::wstring, std::wstring> defaults; // key -> default value
    std::set<std::wstring> refusedKeys;            // keys that cannot be created
    std::set<std::wstring> refusedValues;          // keys whose value write fails
    int openKeys = 0;

    std::unique_ptr<RegistryKey> createKey(const std::wstring& subkey) override {
        journal_.push_back(L"open " + subkey);
        if (refusedKeys.count(subkey)) return nullptr;
        return std::make_unique<Key>(*this, subkey);
    }

private:
    class Key : public RegistryKey {
    public:
        Key(FakeRegistry& owner, std::wstring name) : owner_(owner), name_(std::move(name)) {
            ++owner_.openKeys;
        }
        ~Key() override {
            --owner_.openKeys;
            owner_.journal_.push_back(L"shut " + name_);
        }
        bool setDefaultValue(const std::wstring& value) override {
            owner_.journal_.push_back(L"set " + name_ + L" = " + value);
            if (owner_.refusedValues.count(name_)) return false;
            owner_.defaults[name_] = value;
            return true;
        }

    private:
        FakeRegistry& owner_;
        std::wstring name_;
    };

    Journal& journal_;
};

class FakeDisplay : public MessageDisplay {
public:
    explicit FakeDisplay(Journal& journal) : journal_(journal) {}
    void showError(const std::wstring& text) override { journal_.push_back(L"error " + text); }
    void showInformation(const std::wstring& text) override { journal_.push_back(L"info " + text); }

private:
    Journal& journal_;
};

// A payload set whose every item has distinct bytes, zero bytes included.
inline void AddDistinctPayloads(FakePayloads& payloads) {
    const std::pair<const wchar_t*, const wchar_t*> keys[] = {
        {L"SMS", L"EPF"},    {L"SMS", L"EP2"},   {L"SMS", L"EP3"},
        {L"SMS", L"ERT"},    {L"SMS", L"DLL"},   {L"SMS_S", L"DLL"},
        {L"SMS_S1", L"DLL"}, {L"SMS_3", L"DLL"}, {L"SMS_31", L"DLL"},
    };
    int seed = 1;
    for (const auto& [type, name] : keys) {
        Bytes bytes;
        for (int i = 0; i < 40 + seed * 3; ++i)
            bytes.push_back(static_cast<std::byte>((i * seed + seed) & 0xFF));
        bytes.push_back(std::byte{0});
        bytes.push_back(std::byte{0x1A});
        payloads.add(type, name, std::move(bytes));
        ++seed;
    }
}

} // namespace nomvex::installer::testing
