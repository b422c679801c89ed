#include "FakeSeams.h"
#include "procedure/InstallProcedure.h"
#include "text/utf.h"

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

namespace nomvex::installer::testing {
namespace {

constexpr wchar_t kClassKey[] = L"CLSID\\{5F578555-0ECF-4472-B8D0-ADDA28A52B1F}";

struct Rig {
    Journal journal;
    FakePayloads payloads;
    FakeFiles files{journal};
    FakeRegistry registry{journal};
    FakeDisplay display{journal};
    InstallProcedure procedure{payloads, files, registry, display};

    Rig() { AddDistinctPayloads(payloads); }

    std::vector<std::wstring> created() const {
        std::vector<std::wstring> out;
        for (const auto& line : journal)
            if (line.rfind(L"create ", 0) == 0) out.push_back(line.substr(7));
        return out;
    }
    std::wstring lastMessage() const {
        for (auto it = journal.rbegin(); it != journal.rend(); ++it)
            if (it->rfind(L"error ", 0) == 0 || it->rfind(L"info ", 0) == 0) return *it;
        return {};
    }
};

InstallInputs Choice(const std::wstring& folder, const std::wstring& oneC, bool other) {
    InstallInputs in;
    in.folder = folder;
    in.checked77 = oneC == L"7.7";
    in.checked81 = oneC == L"8.1";
    in.checked82 = oneC == L"8.2";
    in.checked83 = oneC == L"8.3";
    in.otherWindows = other;
    return in;
}

struct Written {
    std::wstring path;
    std::wstring type;
    std::wstring name;
};

// The fakes expand a path as FULL[path] (FakeSeams.h): the class names the
// expanded path of the library, never the joined text.
std::map<std::wstring, std::wstring> ExpectedRegistry(const std::wstring& folder) {
    const std::wstring cls = kClassKey;
    return {
        {L"AddIn.Nomvex", L"V7 AddIn 2.0"},
        {L"AddIn.Nomvex\\Clsid", L"{5F578555-0ECF-4472-B8D0-ADDA28A52B1F}"},
        {cls, L"V7 AddIn 2.0"},
        {cls + L"\\InprocServer32", L"FULL[" + folder + L"\\Nomvex.dll]"},
        {cls + L"\\ProgID", L"AddIn.Nomvex"},
    };
}

// Every row of the payload-to-file table, plus the fallback when no 1C
// button is checked (8.3's file, yet the add-in and OpenSSL too, because
// "8.3" itself is not checked).
TEST(InstallProcedure, WritesThePayloadsOfEachChoiceInOrder) {
    const std::wstring F = L"D:\\Work";
    const std::vector<Written> addinOther = {{F + L"\\Nomvex.dll", L"SMS", L"DLL"},
                                             {F + L"\\libeay32.dll", L"SMS_S", L"DLL"},
                                             {F + L"\\ssleay32.dll", L"SMS_S1", L"DLL"}};
    const std::vector<Written> addin2003 = {{F + L"\\Nomvex.dll", L"SMS", L"DLL"},
                                            {F + L"\\libeay32.dll", L"SMS_3", L"DLL"},
                                            {F + L"\\ssleay32.dll", L"SMS_31", L"DLL"}};
    struct Row {
        std::wstring oneC;
        bool other;
        Written first;
        std::vector<Written> rest;
    };
    const Row rows[] = {
        {L"7.7", true, {F + L"\\Pelorin.ert", L"SMS", L"ERT"}, addinOther},
        {L"7.7", false, {F + L"\\Pelorin.ert", L"SMS", L"ERT"}, addin2003},
        {L"8.1", true, {F + L"\\Pelorin.epf", L"SMS", L"EPF"}, addinOther},
        {L"8.1", false, {F + L"\\Pelorin.epf", L"SMS", L"EPF"}, addin2003},
        {L"8.2", true, {F + L"\\Pelorin.epf", L"SMS", L"EP2"}, addinOther},
        {L"8.2", false, {F + L"\\Pelorin.epf", L"SMS", L"EP2"}, addin2003},
        {L"8.3", true, {F + L"\\Pelorin.epf", L"SMS", L"EP3"}, {}},
        {L"8.3", false, {F + L"\\Pelorin.epf", L"SMS", L"EP3"}, {}},
        {L"none", true, {F + L"\\Pelorin.epf", L"SMS", L"EP3"}, addinOther},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(text::toUtf8(row.oneC) + (row.other ? " other" : " 2003"));
        Rig rig;
        rig.procedure.Run(Choice(F, row.oneC, row.other));

        std::vector<Written> expected{row.first};
        expected.insert(expected.end(), row.rest.begin(), row.rest.end());
        std::vector<std::wstring> expectedPaths;
        for (const Written& w : expected) {
            expectedPaths.push_back(w.path);
            EXPECT_EQ(rig.files.contents.at(w.path), rig.payloads.bytes(w.type, w.name))
                << text::toUtf8(w.path);
        }
        EXPECT_EQ(rig.created(), expectedPaths);
        EXPECT_EQ(rig.files.contents.size(), expected.size());
        EXPECT_EQ(rig.registry.defaults, ExpectedRegistry(F));
        EXPECT_EQ(rig.lastMessage(), L"info Успешно завершено!");
        EXPECT_EQ(rig.files.openFiles, 0);
        EXPECT_EQ(rig.registry.openKeys, 0);
    }
}

// Each file is closed before the next one; each key is opened, set and
// closed before the next, in the table's order; success comes last.
TEST(InstallProcedure, ClosesEachFileAndKeyBeforeTheNext) {
    Rig rig;
    rig.procedure.Run(Choice(L"E:", L"8.3", true));
    const std::wstring cls = kClassKey;
    const Journal expected = {
        L"create E:\\Pelorin.epf",
        L"close E:\\Pelorin.epf",
        L"open AddIn.Nomvex",
        L"set AddIn.Nomvex = V7 AddIn 2.0",
        L"shut AddIn.Nomvex",
        L"open AddIn.Nomvex\\Clsid",
        L"set AddIn.Nomvex\\Clsid = {5F578555-0ECF-4472-B8D0-ADDA28A52B1F}",
        L"shut AddIn.Nomvex\\Clsid",
        L"open " + cls,
        L"set " + cls + L" = V7 AddIn 2.0",
        L"shut " + cls,
        L"open " + cls + L"\\InprocServer32",
        L"set " + cls + L"\\InprocServer32 = FULL[E:\\Nomvex.dll]",
        L"shut " + cls + L"\\InprocServer32",
        L"open " + cls + L"\\ProgID",
        L"set " + cls + L"\\ProgID = AddIn.Nomvex",
        L"shut " + cls + L"\\ProgID",
        L"info Успешно завершено!",
    };
    EXPECT_EQ(rig.journal, expected);
}

// Folder text and file name are joined as they stand for the files; the
// class is registered with the full path of the library the run wrote (for
// 8.3, which writes none, of where it would lie), so a relative folder or an
// empty one (a cancelled folder browser) cannot leave a path that another
// program resolves against its own current folder or drive.
TEST(InstallProcedure, JoinsFolderAndFileNameAndRegistersTheFullPath) {
    const struct {
        std::wstring folder;
        std::wstring oneC;
        std::wstring processing;
        std::wstring inproc;
    } rows[] = {
        {L"C:\\", L"8.1", L"C:\\\\Pelorin.epf", L"FULL[C:\\\\Nomvex.dll]"},
        {L"D:\\Work", L"8.1", L"D:\\Work\\Pelorin.epf", L"FULL[D:\\Work\\Nomvex.dll]"},
        {L"", L"8.1", L"\\Pelorin.epf", L"FULL[\\Nomvex.dll]"},
        {L"sub", L"7.7", L"sub\\Pelorin.ert", L"FULL[sub\\Nomvex.dll]"},
        {L"..\\up", L"8.2", L"..\\up\\Pelorin.epf", L"FULL[..\\up\\Nomvex.dll]"},
        {L"", L"8.3", L"\\Pelorin.epf", L"FULL[\\Nomvex.dll]"},
        {L"sub", L"8.3", L"sub\\Pelorin.epf", L"FULL[sub\\Nomvex.dll]"},
        {L"D:\\Папка с пробелом", L"8.1", L"D:\\Папка с пробелом\\Pelorin.epf",
         L"FULL[D:\\Папка с пробелом\\Nomvex.dll]"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(text::toUtf8(row.folder + L" " + row.oneC));
        Rig rig;
        rig.procedure.Run(Choice(row.folder, row.oneC, true));
        EXPECT_EQ(rig.created().front(), row.processing);
        EXPECT_EQ(rig.registry.defaults.at(std::wstring(kClassKey) + L"\\InprocServer32"),
                  row.inproc);
    }
}

TEST(InstallProcedure, SecondRunReplacesEveryFileAndKeepsTheEntries) {
    Rig rig;
    rig.procedure.Run(Choice(L"D:\\Work", L"8.2", true));
    // Leftovers from an older install must not survive inside the new files.
    rig.files.contents[L"D:\\Work\\libeay32.dll"].push_back(std::byte{0x77});
    rig.procedure.Run(Choice(L"D:\\Work", L"8.2", false));
    EXPECT_EQ(rig.files.contents.at(L"D:\\Work\\Pelorin.epf"), rig.payloads.bytes(L"SMS", L"EP2"));
    EXPECT_EQ(rig.files.contents.at(L"D:\\Work\\libeay32.dll"),
              rig.payloads.bytes(L"SMS_3", L"DLL"));
    EXPECT_EQ(rig.files.contents.at(L"D:\\Work\\ssleay32.dll"),
              rig.payloads.bytes(L"SMS_31", L"DLL"));
    EXPECT_EQ(rig.registry.defaults, ExpectedRegistry(L"D:\\Work"));
}

TEST(InstallProcedure, ContinuesAfterPartialWritesUntilAllBytesAreWritten) {
    Rig rig;
    rig.files.maxPerWrite = 7;
    rig.procedure.Run(Choice(L"X:", L"8.3", true));
    const Bytes& ep3 = rig.payloads.bytes(L"SMS", L"EP3");
    EXPECT_EQ(rig.files.contents.at(L"X:\\Pelorin.epf"), ep3);
    EXPECT_EQ(rig.files.writeCalls, static_cast<int>((ep3.size() + 6) / 7));
}

TEST(InstallProcedure, EmptyPayloadGivesAnEmptyFile) {
    Rig rig;
    rig.payloads.add(L"SMS", L"EP3", {});
    rig.files.contents[L"X:\\Pelorin.epf"] = BytesOf("old content");
    rig.procedure.Run(Choice(L"X:", L"8.3", true));
    EXPECT_TRUE(rig.files.contents.at(L"X:\\Pelorin.epf").empty());
    EXPECT_EQ(rig.files.writeCalls, 0);
}

TEST(InstallProcedure, FindsPayloadsWhateverTheirCase) {
    Rig rig;
    rig.payloads.remove(L"SMS_S1", L"DLL");
    rig.payloads.add(L"sms_s1", L"dll", BytesOf("lower-case key"));
    rig.procedure.Run(Choice(L"X:", L"8.1", true));
    EXPECT_EQ(rig.files.contents.at(L"X:\\ssleay32.dll"), BytesOf("lower-case key"));
}

// Each failure row: the message shown, and what stays written.
TEST(InstallProcedure, FailureEndsTheRunAndLeavesEarlierStepsInPlace) {
    const std::wstring F = L"D:\\Work";
    const std::wstring cls = kClassKey;
    struct Row {
        const char* what;
        std::function<void(Rig&)> arrange;
        FailureKind kind;
        std::wstring shown;
        std::vector<std::wstring> filesLeft;
        std::size_t registryRowsLeft;
    };
    const std::vector<std::wstring> allFiles = {F + L"\\Pelorin.epf", F + L"\\Nomvex.dll",
                                                F + L"\\libeay32.dll", F + L"\\ssleay32.dll"};
    const Row rows[] = {
        {"processing missing",
         [](Rig& r) { r.payloads.remove(L"SMS", L"EPF"); },
         FailureKind::ResourceNotFound,
         L"Resource EPF not found.",
         {},
         0},
        {"add-in missing",
         [](Rig& r) { r.payloads.remove(L"SMS", L"DLL"); },
         FailureKind::ResourceNotFound,
         L"Resource DLL not found.",
         {F + L"\\Pelorin.epf"},
         0},
        {"second OpenSSL library missing",
         [](Rig& r) { r.payloads.remove(L"SMS_S1", L"DLL"); },
         FailureKind::ResourceNotFound,
         L"Resource DLL not found.",
         {F + L"\\Pelorin.epf", F + L"\\Nomvex.dll", F + L"\\libeay32.dll"},
         0},
        {"folder missing",
         [&](Rig& r) {
             r.files.refusals[F + L"\\Pelorin.epf"] =
                 L"Системе не удается найти указанный путь.\r\n";
         },
         FailureKind::CannotCreateFile,
         L"Cannot create file \"FULL[" + F +
             L"\\Pelorin.epf]\". Системе не удается найти указанный путь.",
         {},
         0},
        {"add-in held open by a running 1C",
         [&](Rig& r) {
             r.files.refusals[F + L"\\Nomvex.dll"] =
                 L"The process cannot access the file because it is being used by another "
                 L"process. \r\n";
         },
         FailureKind::CannotCreateFile,
         L"Cannot create file \"FULL[" + F +
             L"\\Nomvex.dll]\". The process cannot access the file because it is being used by "
             L"another process.",
         {F + L"\\Pelorin.epf"},
         0},
        {"system text without letters at the end",
         [&](Rig& r) { r.files.refusals[F + L"\\Pelorin.epf"] = L" ..\r\n"; },
         FailureKind::CannotCreateFile,
         L"Cannot create file \"FULL[" + F + L"\\Pelorin.epf]\". ",
         {},
         0},
        {"disk full during the add-in",
         [&](Rig& r) { r.files.capacity = r.payloads.bytes(L"SMS", L"EPF").size() + 5; },
         FailureKind::StreamWrite,
         L"Stream write error.",
         {F + L"\\Pelorin.epf", F + L"\\Nomvex.dll"},
         0},
        {"first key refused", [](Rig& r) { r.registry.refusedKeys.insert(L"AddIn.Nomvex"); },
         FailureKind::RegistryWrite, L"Failed to set data for ''", allFiles, 0},
        {"fourth key refused",
         [&](Rig& r) { r.registry.refusedKeys.insert(cls + L"\\InprocServer32"); },
         FailureKind::RegistryWrite, L"Failed to set data for ''", allFiles, 3},
        {"fifth value refused", [&](Rig& r) { r.registry.refusedValues.insert(cls + L"\\ProgID"); },
         FailureKind::RegistryWrite, L"Failed to set data for ''", allFiles, 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Rig rig;
        row.arrange(rig);
        const auto kind = rig.procedure.RunAndReport(Choice(F, L"8.1", true));
        ASSERT_TRUE(kind.has_value());
        EXPECT_EQ(*kind, row.kind);
        EXPECT_EQ(rig.lastMessage(), L"error " + row.shown);
        EXPECT_EQ(std::count_if(rig.journal.begin(), rig.journal.end(),
                                [](const std::wstring& l) {
                                    return l.rfind(L"error ", 0) == 0 || l.rfind(L"info ", 0) == 0;
                                }),
                  1);
        std::vector<std::wstring> left;
        for (const auto& [path, bytes] : rig.files.contents)
            left.push_back(path);
        std::vector<std::wstring> expectedLeft = row.filesLeft;
        std::sort(expectedLeft.begin(), expectedLeft.end());
        EXPECT_EQ(left, expectedLeft);
        EXPECT_EQ(rig.registry.defaults.size(), row.registryRowsLeft);
        EXPECT_EQ(rig.files.openFiles, 0);
        EXPECT_EQ(rig.registry.openKeys, 0);
    }
}

TEST(InstallProcedure, ShortWriteKeepsThePartlyWrittenFile) {
    Rig rig;
    rig.files.capacity = 10;
    EXPECT_EQ(rig.procedure.RunAndReport(Choice(L"X:", L"8.3", true)), FailureKind::StreamWrite);
    const Bytes& ep3 = rig.payloads.bytes(L"SMS", L"EP3");
    EXPECT_EQ(rig.files.contents.at(L"X:\\Pelorin.epf"), Bytes(ep3.begin(), ep3.begin() + 10));
    EXPECT_EQ(rig.files.openFiles, 0);
}

TEST(InstallProcedure, RunThrowsTheFailureWithItsUnalteredText) {
    Rig rig;
    rig.payloads.remove(L"SMS", L"ERT");
    try {
        rig.procedure.Run(Choice(L"X:", L"7.7", true));
        FAIL() << "no failure";
    } catch (const InstallFailure& failure) {
        EXPECT_EQ(failure.kind(), FailureKind::ResourceNotFound);
        EXPECT_EQ(failure.text(), L"Resource ERT not found");
        EXPECT_STREQ(failure.what(), "Resource ERT not found");
    }
    EXPECT_TRUE(rig.journal.empty());
}

TEST(FailureText, AppendsAPeriodOnlyAfterCharactersSortingAfterIt) {
    const std::pair<std::wstring, std::wstring> rows[] = {
        {L"Stream write error", L"Stream write error."},
        {L"Failed to set data for ''", L"Failed to set data for ''"},
        {L"Ends in a period.", L"Ends in a period."},
        {L"Ends in a comma,", L"Ends in a comma,"},
        {L"Ends in a slash/", L"Ends in a slash/."},
        {L"Ends in a digit 5", L"Ends in a digit 5."},
        {L"Ends in a dash -", L"Ends in a dash -"},
        {L"Кириллица", L"Кириллица."},
        {L"Cannot create file \"x\". ", L"Cannot create file \"x\". "},
        {L"", L""},
    };
    for (const auto& [in, out] : rows)
        EXPECT_EQ(WithClosingPeriod(in), out) << text::toUtf8(in);
}

TEST(FailureText, TrimsTrailingBlanksLineBreaksAndPeriodsOfTheSystemText) {
    const std::pair<std::wstring, std::wstring> rows[] = {
        {L"Access is denied.\r\n", L"Access is denied"},
        {L"Access is denied. \r\n", L"Access is denied"},
        {L"Path not found...", L"Path not found"},
        {L"No change", L"No change"},
        {L"Inner. periods stay.\n", L"Inner. periods stay"},
        {L" .\r\n", L""},
        {L"", L""},
    };
    for (const auto& [in, out] : rows)
        EXPECT_EQ(TrimSystemText(in), out) << text::toUtf8(in);
}

} // namespace
} // namespace nomvex::installer::testing
