#include "ert_reader.h"

#include <map>
#include <memory>
#include <stdexcept>

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-utils.h>

#include "cp1251.h"
#include "list_text.h"
#include "streams.h"

namespace nomvex::ert {
namespace {

struct GObjectUnref {
    void operator()(void* object) const { g_object_unref(object); }
};
template <typename T> using GPtr = std::unique_ptr<T, GObjectUnref>;

struct GErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};

class Reader {
public:
    explicit Reader(const std::filesystem::path& path) : path_(path.string()) {}

    [[noreturn]] void fail(const std::string& what) const {
        throw std::runtime_error(path_ + ": " + what);
    }

    std::string stream(GsfInfile* file, const char* name) const {
        GPtr<GsfInput> input(gsf_infile_child_by_name(file, name));
        if (!input) fail(std::string("no stream \"") + name + "\"");
        const auto size = static_cast<std::size_t>(gsf_input_size(input.get()));
        std::string bytes(size, '\0');
        if (size > 0 && !gsf_input_read(input.get(), size, reinterpret_cast<guint8*>(bytes.data())))
            fail(std::string("cannot read the stream \"") + name + "\"");
        return bytes;
    }

    const std::string& path() const { return path_; }

private:
    std::string path_;
};

const std::string& at(const ListItem& list, std::size_t index, const std::string& where) {
    if (!list.isList || index >= list.items.size() || list.items[index].isList)
        throw std::runtime_error(where + ": item " + std::to_string(index + 1) + " is missing");
    return list.items[index].text;
}

int number(const ListItem& list, std::size_t index, const std::string& where) {
    const std::string& text = at(list, index, where);
    try {
        std::size_t end = 0;
        const int value = std::stoi(text, &end);
        if (end == text.size()) return value;
    } catch (const std::logic_error&) {
    }
    throw std::runtime_error(where + ": item " + std::to_string(index + 1) + " (\"" + text +
                             "\") is not a number");
}

const std::map<std::string, ControlKind>& classes() {
    static const std::map<std::string, ControlKind> table{
        {"STATIC", ControlKind::Label},         {"BUTTON", ControlKind::Button},
        {"1CEDIT", ControlKind::Edit},          {"BMASKED", ControlKind::Edit},
        {"CHECKBOX", ControlKind::CheckBox},    {"COMBOBOX", ControlKind::ComboBox},
        {"LISTBOX", ControlKind::ListBox},      {"TABLE", ControlKind::ValueTable},
        {"1CGROUPBOX", ControlKind::GroupFrame}};
    return table;
}

ValueType typeOf(const std::string& letter) {
    if (letter == "S") return ValueType::String;
    if (letter == "N") return ValueType::Number;
    if (letter == "D") return ValueType::Date;
    return ValueType::None;
}

// The dialog keeps one formula; the kinds whose formula runs on a change of
// the value give it back as the on-change action (docs/ert.md).
bool formulaIsOnChange(ControlKind kind) {
    return kind == ControlKind::Edit || kind == ControlKind::ComboBox ||
           kind == ControlKind::ListBox;
}

Control readControl(const ListItem& record, const std::string& where) {
    constexpr std::size_t kItems = 43;
    if (!record.isList || record.items.size() != kItems)
        throw std::runtime_error(where + ": a control record is not " + std::to_string(kItems) +
                                 " items");
    const auto text = [&](std::size_t i) { return fromWindows1251(at(record, i, where), where); };
    Control c;
    const auto kind = classes().find(at(record, 1, where));
    if (kind == classes().end())
        throw std::runtime_error(where + ": the control class \"" + at(record, 1, where) +
                                 "\" is unknown");
    c.kind = kind->second;
    c.caption = text(0);
    const int style = number(record, 2, where);
    c.left = number(record, 3, where);
    c.top = number(record, 4, where);
    c.width = number(record, 5, where);
    c.height = number(record, 6, where);
    (formulaIsOnChange(c.kind) ? c.onChange : c.action) = text(11);
    c.name = text(12);
    // A check box's number and the list kinds' value lists are what their
    // kind gives, not a described type.
    if (c.kind == ControlKind::Edit || c.kind == ControlKind::Label) {
        c.type = typeOf(at(record, 14, where));
        c.length = number(record, 15, where);
        c.precision = number(record, 16, where);
    }
    if (c.kind == ControlKind::Edit) {
        c.multiLine = (number(record, 19, where) & 0x1000) != 0;
        c.password = (style & 0x20) != 0;
    }
    c.layer = text(41);
    return c;
}

Dialog readDialog(std::string_view bytes, const std::string& where) {
    std::string_view rest;
    const std::string_view text = unprefix(bytes, where, rest);
    std::size_t consumed = 0;
    const ListItem root = parseList(text, where, consumed);
    if (at(root, 0, where) != "Dialogs" || root.items.size() < 3)
        throw std::runtime_error(where + ": not a dialog");
    const ListItem& frameSection = root.items[1];
    if (at(frameSection, 0, where) != "Frame" || frameSection.items.size() < 2)
        throw std::runtime_error(where + ": the dialog has no frame");
    const ListItem& frame = frameSection.items[1];
    constexpr std::size_t kFrameItems = 31, kLayers = 28;
    if (!frame.isList || frame.items.size() != kFrameItems || !frame.items[kLayers].isList)
        throw std::runtime_error(where + ": the frame is not " + std::to_string(kFrameItems) +
                                 " items");
    Dialog d;
    d.fontHeight = number(frame, 0, where);
    d.charset = number(frame, 8, where);
    d.fontFace = fromWindows1251(at(frame, 13, where), where);
    d.width = number(frame, 14, where);
    d.height = number(frame, 15, where);
    d.caption = fromWindows1251(at(frame, 16, where), where);
    const ListItem& layers = frame.items[kLayers];
    for (std::size_t i = 1; i < layers.items.size(); ++i)
        d.layers.push_back(fromWindows1251(at(layers.items[i], 0, where), where));
    for (std::size_t i = 2; i < root.items.size(); ++i) {
        const ListItem& section = root.items[i];
        if (!section.isList || at(section, 0, where) != "Controls") continue;
        for (std::size_t k = 1; k < section.items.size(); ++k)
            d.controls.push_back(readControl(section.items[k], where));
    }
    return d;
}

std::string reportName(std::string_view bytes, const std::string& where) {
    std::string_view rest;
    const std::string_view text = unprefix(bytes, where, rest);
    std::size_t consumed = 0;
    const ListItem root = parseList(text, where, consumed);
    for (const auto& item : root.items)
        if (item.isList && !item.items.empty() && !item.items[0].isList &&
            item.items[0].text == "TaskItem" && item.items.size() > 1)
            return fromWindows1251(at(item.items[1], 1, where), where);
    throw std::runtime_error(where + ": no task record");
}

} // namespace

ReportSources readReportFile(const std::filesystem::path& path) {
    const Reader reader(path);
    gsf_init();
    GError* rawError = nullptr;
    GPtr<GsfInput> input(gsf_input_stdio_new(path.c_str(), &rawError));
    std::unique_ptr<GError, GErrorFree> error(rawError);
    if (!input) reader.fail(error ? error->message : "cannot open");
    rawError = nullptr;
    GPtr<GsfInfile> file(gsf_infile_msole_new(input.get(), &rawError));
    error.reset(rawError);
    if (!file)
        reader.fail(std::string("not a compound file") +
                    (error ? ": " + std::string(error->message) : ""));
    const auto where = [&](const char* stream) { return reader.path() + ", \"" + stream + "\""; };
    ReportSources sources;
    sources.name = reportName(reader.stream(file.get(), "Main MetaData Stream"),
                              where("Main MetaData Stream"));
    sources.dialog = readDialog(reader.stream(file.get(), "Dialog Stream"), where("Dialog Stream"));
    sources.module = fromWindows1251(
        inflateRaw(reader.stream(file.get(), "MD Programm text"), where("MD Programm text")),
        where("MD Programm text"));
    sources.description = fromWindows1251(
        inflateRaw(reader.stream(file.get(), "Inplace description"), where("Inplace description")),
        where("Inplace description"));
    sources.dialogOrigin = where("Dialog Stream");
    sources.moduleOrigin = where("MD Programm text");
    sources.descriptionOrigin = where("Inplace description");
    return sources;
}

} // namespace nomvex::ert
