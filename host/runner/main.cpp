// bsl-run: runs a module of the built-in language.
//   bsl-run [--generation 7.7|8.1|8.2|8.3] [--infobase file.sqlite] [--call Процедура]...
//   module.bsl bsl-run infobase create description.json file.sqlite bsl-run session session.json
// The module's body runs first, then each --call'ed method (without
// arguments). Сообщить prints one line per call on standard output; an error
// prints its description on standard error and the exit code is 1.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "bsl/lang/interpreter.h"
#include "platform/infobase/description.h"
#include "platform/infobase/register_infobase.h"
#include "platform/session/session.h"

namespace {

int usage() {
    std::cerr << "usage: bsl-run [--generation 7.7|8.1|8.2|8.3] [--infobase FILE.sqlite] [--call "
                 "NAME]... "
                 "MODULE\n"
                 "       bsl-run infobase create DESCRIPTION.json FILE.sqlite\n"
                 "       bsl-run session SESSION.json\n";
    return 2;
}

// bsl-run infobase create description.json file.sqlite
int createInfobase(int argc, char** argv) {
    if (argc != 5 || std::string(argv[2]) != "create") return usage();
    try {
        bsl::infobase::createInfobaseFromFile(argv[3], argv[4]);
    } catch (const std::exception& e) {
        std::cerr << "bsl-run: " << e.what() << "\n";
        return 1;
    }
    return 0;
}

// bsl-run session session.json: the transcript (JSON) on standard output; a
// session that went off its script prints why on standard error, exit code 1.
int runSession(int argc, char** argv) {
    if (argc != 3) return usage();
    bsl::session::SessionRun run = bsl::session::runSessionFile(argv[2]);
    std::cout << run.transcript.dump(2) << "\n";
    std::cout.flush();
    if (run.error.empty()) return 0;
    std::cerr << "bsl-run: " << run.error << "\n";
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "infobase") return createInfobase(argc, argv);
    if (argc > 1 && std::string(argv[1]) == "session") return runSession(argc, argv);
    bsl::HostSettings settings;
    std::vector<std::string> calls;
    std::string path, infobasePath;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if ((arg == "--generation" || arg == "-g") && i + 1 < argc) {
            auto g = bsl::parseGeneration(argv[++i]);
            if (!g) {
                std::cerr << "bsl-run: unsupported generation " << argv[i] << "\n";
                return 2;
            }
            settings.generation = *g;
        } else if (arg == "--infobase" && i + 1 < argc) {
            infobasePath = argv[++i];
        } else if (arg == "--call" && i + 1 < argc) {
            calls.push_back(argv[++i]);
        } else if (!arg.empty() && arg[0] != '-' && path.empty()) {
            path = arg;
        } else {
            return usage();
        }
    }
    if (path.empty()) return usage();

    std::ifstream file(path, std::ios::binary);
    if (!file) {
        std::cerr << "bsl-run: cannot read " << path << "\n";
        return 2;
    }
    std::stringstream text;
    text << file.rdbuf();
    std::string source = text.str();
    if (source.rfind("\xEF\xBB\xBF", 0) == 0) source.erase(0, 3);

    std::string name = path.substr(path.find_last_of('/') + 1);
    if (auto dot = name.rfind('.'); dot != std::string::npos) name.erase(dot);

    try {
        bsl::Interpreter in(settings);
        bsl::registerStandardLibrary(in);
        if (!infobasePath.empty())
            bsl::infobase::registerInfobase(in, bsl::infobase::Infobase::open(infobasePath));
        auto module = in.instantiate(in.compile(bsl::fromUtf8(source), bsl::fromUtf8(name)));
        in.run(*module);
        for (const std::string& call : calls) {
            std::vector<bsl::Value> args;
            in.call(*module, bsl::fromUtf8(call), args);
        }
    } catch (const bsl::ScriptError& e) {
        std::cout.flush();
        std::cerr << e.what() << "\n";
        return 1;
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << "bsl-run: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
