#include "platform/session/session.h"

#include <cstdlib>
#include <fstream>

#include "bsl/core/conversions.h"
#include "platform/addins/register_addins.h"
#include "platform/files/register_files.h"
#include "platform/forms/catalog_choice_form.h"
#include "platform/forms/dialog/register_dialogs.h"
#include "platform/forms/managed/managed_form.h"
#include "platform/forms/register_forms.h"
#include "platform/http/register_http.h"
#include "platform/identity/infobase_users.h"
#include "platform/infobase/description.h"
#include "platform/infobase/register_infobase.h"
#include "platform/processing/packed_file.h"
#include "platform/settings/register_settings.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/register_ui.h"
#include "platform/xml/register_xml.h"

namespace bsl::session {

namespace {

namespace fs = std::filesystem;

fs::path makeScratch() {
    std::string pattern = (fs::temp_directory_path() / "bsl-session-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a temporary folder for the session under " +
                                 fs::temp_directory_path().string());
    return pattern;
}

std::string generationText(Generation g) {
    int n = static_cast<int>(g);
    return std::to_string(n / 10) + "." + std::to_string(n % 10);
}

[[noreturn]] void noElement(const forms::Form& f, const std::string& name) {
    throw ui::SessionError("на форме \"" + toUtf8(f.title) + "\" нет элемента \"" + name + "\"");
}

std::string stepText(const nlohmann::json& j, const char* key) {
    if (!j.contains(key) || !j[key].is_string())
        throw ui::SessionError("шаг " + j.dump() + ": нужно поле \"" + key + "\" (строка)");
    return j[key].get<std::string>();
}

} // namespace

Session::Session(SessionOptions options) : options_(std::move(options)) {
    const bool report = dialectOf(options_.generation) == Dialect::V77;
    auto model = options_.model;
    auto reportModel = options_.report;
    if (report && !reportModel)
        reportModel =
            std::make_shared<const processing::Report>(processing::readReport(options_.processing));
    if (!report && !model)
        model = std::make_shared<const processing::Processing>(
            processing::readProcessingSource(options_.processing));
    // A file written for a later generation does not open in an earlier one
    // (assumption: docs/session.md, "Processing files").
    if (model && !model->fileGeneration.empty() &&
        model->fileGeneration > generationText(options_.generation))
        throw ui::SessionError("файл обработки " + options_.processing.string() +
                               " записан в формате " + model->fileGeneration + " и в " +
                               generationText(options_.generation) + " не открывается");
    // A processing opened from its file is that file (ИспользуемоеИмяФайла).
    if (options_.processingFile.empty() && processing::isProcessingFile(options_.processing))
        options_.processingFile = options_.processing;
    HostSettings host;
    host.generation = options_.generation;
    in_ = std::make_unique<Interpreter>(host);
    registerStandardLibrary(*in_);
    transcript_ = std::make_shared<ui::Transcript>();
    user_ = std::make_shared<ui::ScriptedUser>(options_.answers);
    ui::registerUserInterface(*in_, transcript_, user_);
    if (options_.now) in_->services().provide<Clock>(fixedClock(*options_.now));
    const PlatformProfile& profile = platformProfile(options_.generation);
    if (!profile.runs(options_.client))
        throw ui::SessionError("в " + generationText(options_.generation) +
                               " нет управляемого приложения: откройте обработку в обычном");

    // The session's own folder: the infobase made from a description, the
    // temporary files, the trust store's bundle and the class store.
    scratch_ = makeScratch();
    registerPlatformServices(profile);

    std::string infobaseFile;
    if (!options_.infobaseDescription.empty()) {
        infobaseFile = (scratch_ / "infobase.sqlite").string();
        infobase_ =
            infobase::createInfobaseFromFile(options_.infobaseDescription.string(), infobaseFile);
    } else if (!options_.infobaseFile.empty()) {
        infobaseFile = options_.infobaseFile.string();
        infobase_ = infobase::Infobase::open(infobaseFile);
    }
    if (infobase_) {
        // The session is the file's only user while it runs, so it keeps the
        // file's lock and its page cache between statements: a mailing reads
        // one recipient's attribute per statement, and taking and dropping the
        // lock for each cost more than the reading.
        infobase_->database().execute("PRAGMA locking_mode=EXCLUSIVE");
        infobase_->database().execute("PRAGMA cache_size=-65536");
        auto transcript = transcript_;
        infobase_->onQuery = [transcript](const infobase::Infobase::QueryRun& q) {
            nlohmann::json parameters = nlohmann::json::object();
            for (const auto& [name, value] : q.parameters)
                parameters[toUtf8(name)] = toUtf8(presentation(value));
            transcript->add(
                {{"event", "query"}, {"text", toUtf8(q.text)}, {"parameters", parameters}});
        };
        infobase::registerInfobase(*in_, infobase_);
    }

    // The infobase's user: a file kept between runs keeps a new user's
    // identifier; a file made from a description this run derives it.
    identity::InfobaseUser user = identity::sessionUser(
        infobase_.get(), fromUtf8(options_.userName),
        options_.infobaseDescription.empty() ? identity::NewUserIdentity::Kept
                                             : identity::NewUserIdentity::Derived);
    Str fullUserName = user.fullName;
    identity::registerInfobaseUsers(*in_, std::move(user), infobase_);

    std::string settingsFile = options_.settingsFile.string();
    if (settingsFile.empty()) {
        if (!infobaseFile.empty() && options_.infobaseDescription.empty()) {
            settingsFile = settings::SavedSettings::besideInfobase(infobaseFile);
        } else {
            settingsFile = (scratch_ / "settings.json").string();
        }
    }
    settings_ = std::make_shared<settings::SavedSettings>(settingsFile, fromUtf8(options_.userName),
                                                          fullUserName);
    if (!options_.savedValues.is_null()) settings_->preset(options_.savedValues);
    settings::registerSettings(*in_, settings_);

    if (profile.has(PlatformService::ProcessingForms)) forms::registerForms(*in_, options_.client);
    if (profile.has(PlatformService::ManagedForms)) forms::managed::registerManagedForms(*in_);
    forms::windows(*in_).runModal = [this](forms::Form& f) { runModal(f); };
    if (report) {
        forms::dialog::registerReportDialogs(*in_, reportModel, options_.processingFile);
        // The module's body runs when the report is opened, before ПриОткрытии.
        reportDialog_ = forms::windows(*in_).makeForm(*in_, reportModel->dialog, nullptr);
        return;
    }
    object_ = forms::ProcessingObject::load(*in_, model, options_.processingFile);
}

void Session::registerPlatformServices(const PlatformProfile& profile) {
    if (profile.has(PlatformService::Xml)) xml::registerXml(*in_);
    if (profile.has(PlatformService::Files)) {
        fs::path temporary = options_.temporaryFolder;
        if (temporary.empty()) {
            temporary = scratch_ / "temp";
            fs::create_directories(temporary);
        } else if (!fs::is_directory(temporary)) {
            throw ui::SessionError("temporaryFolder: нет каталога " + temporary.string());
        }
        files::registerFiles(*in_, std::make_shared<files::TempFolder>(temporary));
    }
    // The trust store serves the add-in as well as HTTPСоединение.
    trust_ = std::make_shared<http::TrustStore>(scratch_);
    for (const auto& file : options_.trustedCaFiles) {
        try {
            trust_->addCaFile(file);
        } catch (const std::runtime_error& e) {
            throw ui::SessionError(std::string("trustedCaFiles: ") + e.what());
        }
    }
    if (profile.has(PlatformService::Http)) http::registerHttp(*in_, trust_);
    // The add-in loaded into the session verifies servers through the
    // process's default paths, so the bundle is the process's while we run.
    trustScope_ = std::make_unique<http::ProcessTrustScope>(*trust_);
    if (profile.has(PlatformService::AddIns)) addins::registerAddIns(*in_, scratch_);
}

Session::~Session() {
    reportDialog_.reset();
    if (in_) forms::windows(*in_).releaseAll();
    if (object_) object_->release();
    object_.reset();
    // Components and connections go with the interpreter, before their folder.
    in_.reset();
    trustScope_.reset();
    if (infobase_) {
        infobase_->onQuery = nullptr;
        infobase_->catalogForm = nullptr;
        infobase_->chooseFromCatalog = nullptr;
    }
    if (!scratch_.empty()) {
        std::error_code ignored; // a folder left in the temporary area harms nobody
        fs::remove_all(scratch_, ignored);
    }
}

forms::Form& Session::openForm(const std::string& name) {
    if (reportDialog_) {
        if (!name.empty() && name != "Форма")
            throw ui::SessionError("у отчета одна форма, а не \"" + name + "\"");
        reportDialog_->open(false);
        return *reportDialog_;
    }
    auto form = name.empty() ? object_->mainForm() : object_->getForm(fromUtf8(name));
    form->open(false);
    return *form;
}

forms::Form& Session::activeForm() const {
    forms::Form* f = forms::windows(*in_).active();
    if (!f) throw ui::SessionError("нет открытой формы");
    return *f;
}

namespace {

forms::FormElement& elementOf(const forms::Form& f, const std::string& name) {
    forms::FormElement* e = f.findElement(fromUtf8(name));
    if (!e) noElement(f, name);
    return *e;
}

} // namespace

void Session::setField(const std::string& element, const nlohmann::json& value) {
    forms::FormElement& e = elementOf(activeForm(), element);
    const std::string& kind = e.model().kind;
    bool listKind = kind == "ПолеВыбора" || kind == "Переключатель" || kind == "ПолеСписка" ||
                    kind == "RadioButtonField" || kind == "ПолеСоСписком" || kind == "Список";
    if (value.is_object() && value.contains("choose"))
        e.userChoose(value["choose"]);
    else if (value.is_boolean())
        e.userSetFlag(value.get<bool>());
    else if (listKind)
        e.userChoose(value);
    else if (value.is_string())
        e.userType(fromUtf8(value.get<std::string>()));
    else if (value.is_number())
        e.userType(fromUtf8(value.dump()));
    else
        throw ui::SessionError("значение " + value.dump() + " нельзя ввести в \"" + element + "\"");
}

void Session::press(const std::string& element) {
    forms::Form& f = activeForm();
    if (forms::FormElement* e = f.findElement(fromUtf8(element))) {
        e->userPress();
        return;
    }
    // A button without a name (or another's) is pressed by its caption; the
    // first reachable one, as the person sees only those.
    forms::FormElement* byCaption = nullptr;
    f.forEachElement([&](forms::FormElement& e) {
        if (!byCaption && e.title == fromUtf8(element) && e.reachable()) byCaption = &e;
    });
    if (!byCaption) noElement(f, element);
    byCaption->userPress();
}

void Session::command(const std::string& commandBar, const std::vector<std::string>& path) {
    std::vector<Str> steps;
    for (const auto& p : path)
        steps.push_back(fromUtf8(p));
    elementOf(activeForm(), commandBar).userCommand(steps);
}

void Session::startChoice(const std::string& element) {
    elementOf(activeForm(), element).userStartChoice();
}

void Session::selectRow(const std::string& table, const nlohmann::json& row) {
    elementOf(activeForm(), table).userSelectRow(row);
}

void Session::chooseCell(const std::string& table, const nlohmann::json& row,
                         const std::string& column) {
    elementOf(activeForm(), table).userChooseCell(row, fromUtf8(column));
}

void Session::addRow(const std::string& table) {
    elementOf(activeForm(), table).userAddRow();
}

void Session::editCell(const std::string& table, const std::string& column,
                       const nlohmann::json& value) {
    elementOf(activeForm(), table).userEditCell(fromUtf8(column), value);
}

void Session::deleteRow(const std::string& table) {
    elementOf(activeForm(), table).userDeleteRow();
}

void Session::pick(const nlohmann::json& items) {
    activeForm().userPick(items);
}

void Session::closeForm() {
    activeForm().close();
}

void Session::step(const nlohmann::json& s) {
    std::string kind = stepText(s, "step");
    if (kind == "open") {
        openForm(s.contains("form") ? stepText(s, "form") : std::string());
    } else if (kind == "set") {
        if (!s.contains("value"))
            throw ui::SessionError("шаг " + s.dump() + ": нужно поле \"value\"");
        setField(stepText(s, "element"), s["value"]);
    } else if (kind == "press") {
        press(stepText(s, "element"));
    } else if (kind == "command") {
        std::vector<std::string> path;
        if (!s.contains("path") || !s["path"].is_array())
            throw ui::SessionError("шаг " + s.dump() + ": нужно поле \"path\" (массив)");
        for (const auto& p : s["path"])
            path.push_back(p.get<std::string>());
        command(stepText(s, "element"), path);
    } else if (kind == "startChoice") {
        startChoice(stepText(s, "element"));
    } else if (kind == "selectRow") {
        selectRow(stepText(s, "element"), s.value("row", nlohmann::json()));
    } else if (kind == "chooseRow") {
        elementOf(activeForm(), stepText(s, "element"))
            .userChoose(s.value("row", nlohmann::json()));
    } else if (kind == "chooseCell") {
        chooseCell(stepText(s, "element"), s.value("row", nlohmann::json()), stepText(s, "column"));
    } else if (kind == "addRow") {
        addRow(stepText(s, "element"));
    } else if (kind == "editCell") {
        editCell(stepText(s, "element"), stepText(s, "column"), s.value("value", nlohmann::json()));
    } else if (kind == "deleteRow") {
        deleteRow(stepText(s, "element"));
    } else if (kind == "pick") {
        pick(s.value("items", nlohmann::json()));
    } else if (kind == "close") {
        closeForm();
    } else {
        throw ui::SessionError("неизвестный шаг \"" + kind + "\"");
    }
}

void Session::queueSteps(const nlohmann::json& steps) {
    for (const auto& s : steps)
        pending_.push_back(s);
}

bool Session::runNextStep() {
    if (pendingAt_ >= pending_.size()) return false;
    step(pending_[pendingAt_++]);
    return true;
}

void Session::runModal(forms::Form& form) {
    auto keep = form.shared_from_this();
    while (form.isOpen() && pendingAt_ < pending_.size())
        step(pending_[pendingAt_++]);
}

nlohmann::json Session::endEvent() const {
    nlohmann::json forms = nlohmann::json::array();
    for (const auto& f : forms::windows(*in_).open()) {
        nlohmann::json fields = nlohmann::json::object(), lists = nlohmann::json::object();
        f->forEachElement([&](forms::FormElement& e) {
            nlohmann::json shown = e.shownValue();
            if (!shown.is_null()) fields[toUtf8(e.name())] = shown;
            if (auto list = e.shownChoiceList()) lists[toUtf8(e.name())] = *list;
        });
        forms.push_back({{"form", toUtf8(f->fullName())},
                         {"title", toUtf8(f->title)},
                         {"fields", fields},
                         {"choiceLists", lists}});
    }
    return {{"event", "end"}, {"forms", forms}, {"saved", settings_->snapshot()}};
}

SessionOptions Session::optionsFromJson(const nlohmann::json& j, const fs::path& folder) {
    auto path = [&](const char* key) {
        fs::path p = fromUtf8(j.at(key).get<std::string>()).empty()
                         ? fs::path()
                         : fs::path(j.at(key).get<std::string>());
        return p.is_relative() ? folder / p : p;
    };
    SessionOptions o;
    if (j.contains("report"))
        o.processing = path("report");
    else if (j.contains("processing"))
        o.processing = path("processing");
    else
        throw ui::SessionError("в файле сеанса нет \"processing\" (или \"report\")");
    if (j.contains("generation")) {
        auto g = parseGeneration(j["generation"].get<std::string>());
        if (!g)
            throw ui::SessionError("поколение " + j["generation"].dump() + " не поддерживается");
        o.generation = *g;
    }
    if (j.contains("client")) {
        std::string c = j["client"].get<std::string>();
        if (c == "managed")
            o.client = forms::ClientMode::Managed;
        else if (c != "ordinary")
            throw ui::SessionError("режим клиента \"" + c + "\" неизвестен");
    }
    if (j.contains("infobase")) o.infobaseDescription = path("infobase");
    if (j.contains("infobaseFile")) o.infobaseFile = path("infobaseFile");
    if (j.contains("settingsFile")) o.settingsFile = path("settingsFile");
    o.userName = j.value("user", std::string());
    if (j.contains("saved")) o.savedValues = j["saved"];
    if (j.contains("now")) {
        auto d = ui::dateFromJson(j["now"]);
        if (!d) throw ui::SessionError("дата \"now\" не читается: " + j["now"].dump());
        o.now = *d;
    }
    if (j.contains("trustedCaFiles"))
        for (const auto& f : j["trustedCaFiles"])
            o.trustedCaFiles.push_back(folder / f.get<std::string>());
    if (j.contains("processingFile")) o.processingFile = j["processingFile"].get<std::string>();
    if (j.contains("reportFile")) o.processingFile = j["reportFile"].get<std::string>();
    if (j.contains("temporaryFolder")) o.temporaryFolder = path("temporaryFolder");
    if (j.contains("answers")) o.answers = j["answers"];
    return o;
}

SessionRun runSessionFile(const fs::path& file) {
    SessionRun run;
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        run.error = "cannot read " + file.string();
        return run;
    }
    nlohmann::json j;
    try {
        j = nlohmann::json::parse(in);
    } catch (const nlohmann::json::exception& e) {
        run.error = file.string() + ": " + e.what();
        return run;
    }
    std::unique_ptr<Session> session;
    try {
        session = std::make_unique<Session>(Session::optionsFromJson(j, file.parent_path()));
    } catch (const ScriptError& e) {
        // The object module failed: the platform shows the error and opens nothing.
        run.transcript.push_back({{"event", "error"}, {"text", toUtf8(e.description())}});
        run.transcript.push_back({{"event", "end"}, {"forms", nlohmann::json::array()}});
        return run;
    } catch (const std::exception& e) {
        run.error = e.what();
        return run;
    }
    try {
        if (j.value("openMainForm", true)) session->openForm();
        session->queueSteps(j.value("steps", nlohmann::json::array()));
        // Modal forms take steps from the same queue.
        while (session->runNextStep()) {
        }
        session->transcript().add(session->endEvent());
    } catch (const ui::SessionError& e) {
        run.error = e.what();
    } catch (const ScriptError& e) {
        run.error = toUtf8(e.description());
    } catch (const std::exception& e) {
        run.error = e.what();
    }
    run.transcript = session->transcript().events();
    return run;
}

} // namespace bsl::session
