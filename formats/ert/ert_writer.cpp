#include "ert_writer.h"

#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-utils.h>

#include "cp1251.h"
#include "dialog_stream.h"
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

void writeStream(GsfOutfile* file, const char* name, const std::string& bytes) {
    GPtr<GsfOutput> stream(gsf_outfile_new_child(file, name, FALSE));
    if (!stream) throw std::runtime_error(std::string("cannot add the stream \"") + name + "\"");
    const bool written =
        bytes.empty() ||
        gsf_output_write(stream.get(), bytes.size(), reinterpret_cast<const guint8*>(bytes.data()));
    if (!written || !gsf_output_close(stream.get()))
        throw std::runtime_error(std::string("cannot write the stream \"") + name + "\"");
}

} // namespace

void writeReportFile(const ReportSources& sources, const std::filesystem::path& output) {
    // Every stream is made before the file is touched, so that a source
    // error leaves no half-written file behind.
    const std::vector<std::pair<const char*, std::string>> streams{
        {"Container.Contents", containerContents()},
        {"Container.Profile", containerProfile()},
        {"Main MetaData Stream",
         mainMetadataStream(toWindows1251(sources.name, "the report's name"))},
        {"Dialog Stream", dialogStream(sources.dialog, sources.dialogOrigin)},
        {"MD Programm text", deflateRaw(moduleText(sources.module, sources.moduleOrigin))},
        {"Inplace description",
         deflateRaw(toWindows1251(sources.description, sources.descriptionOrigin))},
        {"Page.1", emptySheet()},
    };

    gsf_init();
    GError* rawError = nullptr;
    GPtr<GsfOutput> sink(gsf_output_stdio_new(output.c_str(), &rawError));
    std::unique_ptr<GError, GErrorFree> error(rawError);
    if (!sink)
        throw std::runtime_error("cannot create " + output.string() + ": " +
                                 (error ? error->message : "unknown error"));
    try {
        // 512-byte sectors and 64-byte mini sectors, as the designer writes.
        GPtr<GsfOutfile> file(gsf_outfile_msole_new_full(sink.get(), 512, 64));
        if (!file) throw std::runtime_error("cannot start the compound file " + output.string());
        for (const auto& [name, bytes] : streams)
            writeStream(file.get(), name, bytes);
        // Closing the compound file closes its sink too.
        const bool closed = gsf_output_close(GSF_OUTPUT(file.get())) &&
                            (gsf_output_is_closed(sink.get()) || gsf_output_close(sink.get()));
        if (!closed) throw std::runtime_error("cannot finish " + output.string());
    } catch (...) {
        sink.reset();
        std::error_code ignored; // the write's own failure is what is reported
        std::filesystem::remove(output, ignored);
        throw;
    }
}

} // namespace nomvex::ert
