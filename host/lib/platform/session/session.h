// A scripted session: a processing opened in the stand-in platform for a
// generation and a client mode, over an infobase, with the person's steps
// applied one by one and the dialogs answered from a queue. The C++ test
// API (tests drive it directly) and the engine behind `bsl-run session`.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bsl/core/generation.h"
#include "bsl/lang/interpreter.h"
#include "platform/forms/form.h"
#include "platform/forms/processing_object.h"
#include "platform/processing/report.h"
#include "platform/forms/session_windows.h"
#include "platform/session/platform_profile.h"
#include "platform/ui/scripted_user.h"
#include "platform/ui/transcript.h"

namespace bsl::infobase {
class Infobase;
}
namespace bsl::settings {
class SavedSettings;
}
namespace bsl::http {
class TrustStore;
class ProcessTrustScope;
} // namespace bsl::http

namespace bsl::session {

struct SessionOptions {
    std::filesystem::path processing; // the source folder or its root XML
    // The processing already read (tests that build it in code); `processing`
    // is then not read.
    std::shared_ptr<const processing::Processing> model;
    // A 7.7 session opens an external report (its source folder in
    // `processing`, or this model built in code) instead of a processing.
    std::shared_ptr<const processing::Report> report;
    Generation generation = Generation::V83;
    forms::ClientMode client = forms::ClientMode::Ordinary;
    // The infobase: a description (JSON, loaded into a fresh file under the
    // temporary folder) or a prepared SQLite file; neither: no infobase.
    std::filesystem::path infobaseDescription;
    std::filesystem::path infobaseFile;
    std::string userName; // ИмяПользователя
    // Presets of the saved settings, in their preset shape
    // ({"<user>": {"values": {...}, "common": [...]}}), and the file that
    // keeps them between runs (default: beside the infobase file, or in the
    // session's temporary folder).
    nlohmann::json savedValues;
    std::filesystem::path settingsFile;
    std::optional<DateTime> now; // ТекущаяДата; the machine's clock when absent
    std::vector<std::filesystem::path> trustedCaFiles;
    std::filesystem::path processingFile; // ИспользуемоеИмяФайла; default <root folder>/<Имя>.epf
                                          // (7.7: the report's file, default <folder>/<Имя>.ert)
    // КаталогВременныхФайлов: a folder that exists, shared as a server's
    // sessions share theirs; empty: a folder of the session's own.
    std::filesystem::path temporaryFolder;
    nlohmann::json answers = nlohmann::json::array(); // the scripted user's answers
};

class Session {
public:
    // Reads the processing, registers the platform's services and loads the
    // processing object (its module's body runs). Throws
    // processing::ProcessingError, infobase::DescriptionError, ScriptError
    // (the object module), ui::SessionError.
    explicit Session(SessionOptions options);
    // Reads a session file's options (docs/session.md); relative paths are
    // taken from the file's folder.
    static SessionOptions optionsFromJson(const nlohmann::json& file,
                                          const std::filesystem::path& folder);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    Interpreter& interpreter() { return *in_; }
    ui::Transcript& transcript() { return *transcript_; }
    ui::ScriptedUser& user() { return *user_; }
    forms::ProcessingObject& processing() { return *object_; }
    // The 7.7 report's dialog (made, its module's body run); null in 8.x.
    forms::Form* reportDialog() const { return reportDialog_.get(); }
    std::shared_ptr<infobase::Infobase> infobase() const { return infobase_; }

    // --- steps: each acts on the active form, only on what the person can
    // reach; anything else is a ui::SessionError naming it.
    // Opens the processing's main form for the client mode (or the named one).
    forms::Form& openForm(const std::string& name = {});
    forms::Form& activeForm() const;
    // Types text into a field, chooses a list value, sets a flag: by what the
    // element is (see docs/session.md).
    void setField(const std::string& element, const nlohmann::json& value);
    void press(const std::string& element);
    // A command bar's button or a sub-menu's item: path of captions or names.
    void command(const std::string& commandBar, const std::vector<std::string>& path);
    void startChoice(const std::string& element);
    void selectRow(const std::string& table, const nlohmann::json& row);
    // A cell of a 7.7 value table chosen: its row and column.
    void chooseCell(const std::string& table, const nlohmann::json& row, const std::string& column);
    void addRow(const std::string& table);
    void editCell(const std::string& table, const std::string& column, const nlohmann::json& value);
    void deleteRow(const std::string& table);
    // In an open choice form: items or groups by name or code ({"code": ...}),
    // each chosen as the person double-clicks it.
    void pick(const nlohmann::json& items);
    void closeForm();
    // One step of a session file ({"step":"press","element":...}).
    void step(const nlohmann::json& step);
    // Steps are also taken while a modal form is open: queued ones first.
    void queueSteps(const nlohmann::json& steps);
    // Takes the queued steps in order; false when none is left.
    bool runNextStep();

    // {"event":"end","forms":[...],"saved":{...}} for the open forms.
    nlohmann::json endEvent() const;

private:
    void runModal(forms::Form& form);
    // XML, files and temporary files, HTTP with the session's trust store,
    // external components.
    void registerPlatformServices(const PlatformProfile& profile);

    SessionOptions options_;
    std::unique_ptr<Interpreter> in_;
    std::shared_ptr<ui::Transcript> transcript_;
    std::shared_ptr<ui::ScriptedUser> user_;
    std::shared_ptr<infobase::Infobase> infobase_;
    std::shared_ptr<settings::SavedSettings> settings_;
    std::shared_ptr<http::TrustStore> trust_;
    std::unique_ptr<http::ProcessTrustScope> trustScope_;
    std::shared_ptr<forms::ProcessingObject> object_;
    std::shared_ptr<forms::Form> reportDialog_;
    // The session's temporary folder (an infobase made from a description,
    // the saved settings when no file is named); removed at the end.
    std::filesystem::path scratch_;
    nlohmann::json pending_ = nlohmann::json::array();
    size_t pendingAt_ = 0;
};

// Runs a session file (docs/session.md): the transcript of what happened,
// ending with the end event. A SessionError ends it early: its text in
// `error`, the transcript so far in `transcript`.
struct SessionRun {
    nlohmann::json transcript = nlohmann::json::array();
    std::string error; // empty when the session ran to its end
};
SessionRun runSessionFile(const std::filesystem::path& file);

} // namespace bsl::session
