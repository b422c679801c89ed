/*
 * Checks unattended installation in two stages: parsing arguments into an optional request, and
 * running that request to get an exit code, files, registry values and a log. The parser tests
 * compare the request alone. The run tests parse real argument lists first, so both stages work
 * together, then pass the request to RunSilent with the fakes of a new SilentRig. A fake is set up
 * to fail before the run and is inspected after it.
 */
#include "FakeSeams.h"
#include "procedure/SilentMode.h"
#include "text/utf.h"

#include <gtest/gtest.h>

namespace nomvex::installer::testing {
namespace {

TEST(SilentCommandLine, ShowsTheWindowUnlessSilentIsAsked) {
    // An empty result means the window is shown. The last two rows pin down an exact match:
    // neither a longer word nor a value after /silent may switch the mode on.
    const std::vector<std::vector<std::wstring>> rows = {
        {},
        {L"/dir=D:\\Work"},
        {L"/silently"},
        {L"/silent=yes"},
    };
    for (const auto& args : rows)
        EXPECT_FALSE(ParseSilentCommandLine(args).has_value());
}

TEST(SilentCommandLine, ReadsTheChoices) {
    struct Row {
        std::vector<std::wstring> args;
        InstallInputs expected;
        std::wstring log;
    };
    // The expected inputs start from the default ones, so a row changes only what its arguments
    // change. Clearing checked81 in the others shows that /1c replaces the default version instead
    // of adding a second one.
    InstallInputs defaults;
    InstallInputs d77 = defaults;
    d77.folder = L"D:\\1C Base";
    d77.checked77 = true;
    d77.checked81 = false;
    d77.otherWindows = false;
    InstallInputs d83 = defaults;
    d83.checked81 = false;
    d83.checked83 = true;
    InstallInputs d82 = defaults;
    d82.folder = L"";
    d82.checked81 = false;
    d82.checked82 = true;
    // The rows also fix the parsing rules: names and the value Other match in either case, /silent
    // may stand anywhere, a repeated /1c takes the last value (8.1 then 8.3 gives 8.3), and an
    // empty /dir= sets an empty folder.
    const Row rows[] = {
        {{L"/silent"}, defaults, L""},
        {{L"/SILENT", L"/Dir=D:\\1C Base", L"/1C=7.7", L"/WIN=2003", L"/log=C:\\i.log"},
         d77,
         L"C:\\i.log"},
        {{L"/1c=8.1", L"/1c=8.3", L"/silent", L"/win=Other"}, d83, L""},
        {{L"/silent", L"/dir=", L"/1c=8.2"}, d82, L""},
    };
    for (const Row& row : rows) {
        const auto request = ParseSilentCommandLine(row.args);
        ASSERT_TRUE(request.has_value());
        EXPECT_TRUE(request->argumentError.empty()) << text::toUtf8(request->argumentError);
        EXPECT_EQ(request->inputs.folder, row.expected.folder);
        EXPECT_EQ(request->inputs.checked77, row.expected.checked77);
        EXPECT_EQ(request->inputs.checked81, row.expected.checked81);
        EXPECT_EQ(request->inputs.checked82, row.expected.checked82);
        EXPECT_EQ(request->inputs.checked83, row.expected.checked83);
        EXPECT_EQ(request->inputs.otherWindows, row.expected.otherWindows);
        EXPECT_EQ(request->logPath, row.log);
    }
}

TEST(SilentCommandLine, NamesTheFirstArgumentItCannotUse) {
    const std::pair<std::vector<std::wstring>, std::wstring> rows[] = {
        {{L"/silent", L"/1c=8.4"}, L"/1c must be 7.7, 8.1, 8.2 or 8.3, not \"8.4\""},
        {{L"/silent", L"/win=xp"}, L"/win must be other or 2003, not \"xp\""},
        {{L"/silent", L"/folder=C:\\", L"/win=xp"}, L"unknown argument \"/folder=C:\\\""},
        {{L"/silent", L"install"}, L"unknown argument \"install\""},
    };
    for (const auto& [args, error] : rows) {
        const auto request = ParseSilentCommandLine(args);
        // A bad argument still yields a request, with the error inside it, so the caller stays in
        // silent mode.
        ASSERT_TRUE(request.has_value());
        EXPECT_EQ(request->argumentError, error);
    }
}

// The journal is declared first because members are constructed in declaration order and both
// files and registry are built from it.
struct SilentRig {
    Journal journal;
    FakePayloads payloads;
    FakeFiles files{journal};
    FakeRegistry registry{journal};
    SilentRig() { AddDistinctPayloads(payloads); }

    std::string log(const std::wstring& path) const {
        // A missing log makes at() throw, which fails the test instead of comparing against empty
        // text.
        const Bytes& bytes = files.contents.at(path);
        return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
};

// Each outcome has its own exit code and its text in the log; nothing is
// ever shown.
TEST(SilentRun, ReportsEachOutcomeByExitCodeAndLog) {
    struct Row {
        const char* what;
        std::vector<std::wstring> args;
        std::function<void(SilentRig&)> arrange;
        SilentExitCode code;
        std::string logStart;
    };
    // In the bad argument row /log follows the faulty /1c, so parsing must still pick up the log
    // path after the first error. The refused file is keyed X:\Nomvex.dll, so /dir=X: has to be
    // joined to the name with a backslash.
    const Row rows[] = {
        {"success",
         {L"/silent", L"/dir=X:", L"/log=L:\\out.log"},
         [](SilentRig&) {},
         SilentExitCode::Success,
         "Успешно завершено!\r\n"},
        {"bad argument",
         {L"/silent", L"/1c=9", L"/log=L:\\out.log"},
         [](SilentRig&) {},
         SilentExitCode::BadArguments,
         "/1c must be 7.7, 8.1, 8.2 or 8.3, not \"9\"\r\nusage: "},
        {"missing payload",
         {L"/silent", L"/dir=X:", L"/log=L:\\out.log"},
         [](SilentRig& r) { r.payloads.remove(L"SMS", L"EPF"); },
         SilentExitCode::ResourceNotFound,
         "Resource EPF not found.\r\n"},
        {"file refused",
         {L"/silent", L"/dir=X:", L"/log=L:\\out.log"},
         [](SilentRig& r) { r.files.refusals[L"X:\\Nomvex.dll"] = L"Access is denied.\r\n"; },
         SilentExitCode::CannotCreateFile,
         "Cannot create file \"FULL[X:\\Nomvex.dll]\". Access is denied.\r\n"},
        {"disk full",
         {L"/silent", L"/dir=X:", L"/log=L:\\out.log"},
         [](SilentRig& r) { r.files.capacity = 3; },
         SilentExitCode::StreamWrite,
         "Stream write error.\r\n"},
        {"registry refused",
         {L"/silent", L"/dir=X:", L"/log=L:\\out.log"},
         [](SilentRig& r) { r.registry.refusedKeys.insert(L"AddIn.Nomvex"); },
         SilentExitCode::RegistryWrite,
         "Failed to set data for ''\r\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // A new rig for each row keeps one row's refusals and files out of the next.
        SilentRig rig;
        row.arrange(rig);
        const auto request = ParseSilentCommandLine(row.args);
        ASSERT_TRUE(request.has_value());
        const SilentExitCode code = RunSilent(*request, rig.payloads, rig.files, rig.registry);
        EXPECT_EQ(code, row.code);
        // The disk full row limits the same fake that takes the log, so its log text is not
        // compared.
        if (row.code != SilentExitCode::StreamWrite) {
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test; text after logStart is free to vary.
            EXPECT_EQ(rig.log(L"L:\\out.log").rfind(row.logStart, 0), 0u)
                << rig.log(L"L:\\out.log");
        }
        // Failed runs must close what they opened too, so this holds for every row.
        EXPECT_EQ(rig.files.openFiles, 0);
    }
}

TEST(SilentRun, RunsWithoutALogAndWithAnUnwritableOne) {
    // A refused log must not change the result: both passes expect success, one file and the same
    // five registry defaults.
    for (const bool refuseLog : {false, true}) {
        SilentRig rig;
        std::vector<std::wstring> args = {L"/silent", L"/dir=X:", L"/1c=8.3"};
        if (refuseLog) {
            args.push_back(L"/log=L:\\out.log");
            rig.files.refusals[L"L:\\out.log"] = L"Access is denied.";
        }
        const auto request = ParseSilentCommandLine(args);
        ASSERT_TRUE(request.has_value());
        EXPECT_EQ(RunSilent(*request, rig.payloads, rig.files, rig.registry),
                  SilentExitCode::Success);
        EXPECT_EQ(rig.files.contents.size(), 1u);
        EXPECT_EQ(rig.registry.defaults.size(), 5u);
    }
}

} // namespace
} // namespace nomvex::installer::testing
