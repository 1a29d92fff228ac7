#pragma once
// The command line the conformance harnesses share: PATHs that are vector
// files or folders of them, -h or --help, and at most one flag of the
// harness's own.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

// Fills files, each folder's *.json files in name order, and sets *flag_set
// when flag is given. Returns -1 to go on, or the status to end with: 0 after
// --help, 2 after a mistake, which it has reported with the usage text.
inline int read_vector_paths(int argc, char** argv, const char* name, const char* usage, const char* flag,
                             bool* flag_set, std::vector<std::filesystem::path>* files)
{
    namespace fs = std::filesystem;
    for (int i = 1; i < argc; i++) {
        const char* arg = argv[i];
        if (flag && std::strcmp(arg, flag) == 0) {
            *flag_set = true;
        } else if (std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "--help") == 0) {
            std::fputs(usage, stdout);
            return 0;
        } else if (arg[0] == '-') {
            std::fprintf(stderr, "%s: unknown option '%s'\n%s", name, arg, usage);
            return 2;
        } else {
            fs::path p(arg);
            std::error_code ec;
            if (!fs::is_directory(p, ec)) {
                files->push_back(p);
                continue;
            }
            size_t before = files->size();
            for (const auto& entry : fs::directory_iterator(p, ec))
                if (entry.path().extension() == ".json") files->push_back(entry.path());
            if (files->size() == before) {
                std::fprintf(stderr, "%s: no .json files in %s\n", name, arg);
                return 2;
            }
            std::sort(files->begin() + long(before), files->end());
        }
    }
    if (files->empty()) {
        std::fputs(usage, stderr);
        return 2;
    }
    return -1;
}
