// Files and temporary files as scripts use them: the session's temporary
// folder, names of temporary files, Файл, deleting and finding files.
#include <fstream>

#include <gtest/gtest.h>

#include "gateway_process.h"
#include "session.h"

namespace bsl::http::test {
namespace {

// {tmp} is the session's temporary folder, without its final separator. The
// fixture has put in it in/data.txt ("12345"), in/notes.md and in/sub/deep.txt.
const ScriptCase kFileCases[] = {
    {"TempFolderEndsWithSeparator", R"(Сообщить(КаталогВременныхФайлов());)", "{tmp}/"},
    {"TempNameInTempFolderNotCreated",
     R"(Имя = ПолучитьИмяВременногоФайла("xml");
        Ф = Новый Файл(Имя);
        Сообщить(Ф.Путь = КаталогВременныхФайлов());
        Сообщить(Ф.Расширение);
        Сообщить(Ф.Существует());)",
     "Да\n.xml\nНет"},
    {"TempNamesDiffer",
     R"(Сообщить(ПолучитьИмяВременногоФайла() <> ПолучитьИмяВременногоФайла());
        Сообщить(Новый Файл(ПолучитьИмяВременногоФайла()).Расширение);)",
     "Да\n.tmp"},
    // Scripts join Windows paths with "\": the stand-in reads "\" as "/".
    {"BackslashSeparatesFolders",
     R"(Ф = Новый Файл(КаталогВременныхФайлов() + "in\data.txt");
        Сообщить(Ф.Существует());
        Сообщить(Ф.ПолноеИмя);
        Сообщить(Ф.Путь);)",
     "Да\n{tmp}/in/data.txt\n{tmp}/in/"},
    {"FileParts",
     R"(Ф = Новый Файл(КаталогВременныхФайлов() + "in/data.txt");
        Сообщить(Ф.Имя + "|" + Ф.ИмяБезРасширения + "|" + Ф.Расширение);
        Сообщить(Ф.ЭтоФайл());
        Сообщить(Ф.ЭтоКаталог());
        Сообщить(Ф.Размер());)",
     "data.txt|data|.txt\nДа\nНет\n5"},
    {"FolderIsNoFile",
     R"(Ф = Новый Файл(КаталогВременныхФайлов() + "in");
        Сообщить(Ф.ЭтоКаталог());
        Сообщить(Ф.ЭтоФайл());
        Сообщить("[" + Ф.Расширение + "]");)",
     "Да\nНет\n[]"},
    {"MissingFile",
     R"(Ф = Новый Файл(КаталогВременныхФайлов() + "нет.txt");
        Сообщить(Ф.Существует());
        Сообщить(Ф.ЭтоФайл());
        Ф.Размер();)",
     "Нет\nНет", "Ошибка получения размера файла \"{tmp}/нет.txt\": No such file or directory"},
    {"DeleteOneFile",
     R"(Имя = КаталогВременныхФайлов() + "in\data.txt";
        УдалитьФайлы(Имя);
        Сообщить(Новый Файл(Имя).Существует());
        Сообщить(Новый Файл(КаталогВременныхФайлов() + "in\notes.md").Существует());)",
     "Нет\nДа"},
    // Assumed: deleting what is not there is no error.
    {"DeleteMissingIsQuiet",
     R"(УдалитьФайлы(КаталогВременныхФайлов() + "нет.txt");
        Сообщить("дальше");)",
     "дальше"},
    {"DeleteByMaskInSubfolders",
     R"(УдалитьФайлы(КаталогВременныхФайлов() + "in", "*.TXT");
        Сообщить(Новый Файл(КаталогВременныхФайлов() + "in\data.txt").Существует());
        Сообщить(Новый Файл(КаталогВременныхФайлов() + "in\sub\deep.txt").Существует());
        Сообщить(Новый Файл(КаталогВременныхФайлов() + "in\notes.md").Существует());)",
     "Нет\nНет\nДа"},
    {"DeleteFolderWithContents",
     R"(УдалитьФайлы(КаталогВременныхФайлов() + "in");
        Сообщить(Новый Файл(КаталогВременныхФайлов() + "in").Существует());)",
     "Нет"},
    // Even root may not delete a file of /proc: the refusal a locked file gets.
    {"DeleteRefused",
     R"(Попытка
            УдалитьФайлы("/proc/version");
        Исключение
            Сообщить(ОписаниеОшибки());
        КонецПопытки;)",
     "{Тест(2)}: Ошибка доступа к файлу '/proc/version'"},
    {"CopyMoveCreateFind",
     R"(К = КаталогВременныхФайлов();
        СоздатьКаталог(К + "out\a");
        КопироватьФайл(К + "in\data.txt", К + "out\a\copy.txt");
        ПереместитьФайл(К + "in\notes.md", К + "out\notes.md");
        Сообщить(Новый Файл(К + "out\a\copy.txt").Размер());
        Сообщить(Новый Файл(К + "in\notes.md").Существует());
        Сообщить(НайтиФайлы(К + "out", "*.txt").Количество());
        Сообщить(НайтиФайлы(К + "out", "*.txt", Истина).Количество());
        Сообщить(НайтиФайлы(К + "in\*.txt")[0].Имя);)",
     "5\nНет\n0\n1\ndata.txt"},
    {"CopyMissingFails",
     R"(КопироватьФайл(КаталогВременныхФайлов() + "нет.txt", КаталогВременныхФайлов() + "b.txt");)",
     "", "Ошибка копирования файла '{tmp}/нет.txt': No such file or directory"},
    {"FilesInOlderGeneration", R"(Сообщить(Новый Файл("C:\Обмен\send.xml").Имя);)", "send.xml",
     nullptr, Generation::V81},
};

class FilesTest : public ::testing::TestWithParam<ScriptCase> {
protected:
    void SetUp() override {
        std::filesystem::create_directories(folder_.path() / "in" / "sub");
        std::ofstream(folder_.path() / "in" / "data.txt") << "12345";
        std::ofstream(folder_.path() / "in" / "notes.md") << "#";
        std::ofstream(folder_.path() / "in" / "sub" / "deep.txt") << "deep";
    }
    ScratchFolder folder_{"files-test"};
};

TEST_P(FilesTest, Behaves) {
    const ScriptCase& c = GetParam();
    const Placeholders values{{"tmp", folder_.path().string()}};
    const auto outcome = runInSession(c.source, folder_.path(), nullptr, c.generation);
    EXPECT_EQ(outcome.error, c.error ? fill(c.error, values) : "") << outcome.description;
    EXPECT_EQ(outcome.output, fill(c.expected, values));
}

INSTANTIATE_TEST_SUITE_P(Cases, FilesTest, ::testing::ValuesIn(kFileCases),
                         [](const auto& p) { return std::string(p.param.name); });

} // namespace
} // namespace bsl::http::test
