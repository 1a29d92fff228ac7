#pragma once
// Permission faults are real only for a user the permission bits apply to. We
// run as root here and in CI, and root opens any file and writes into any
// folder; so a check that needs a refused open runs in a forked child that,
// when started as root, first gives up root for the unprivileged "nobody"
// user and group. Its exit code is the result.
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace unprivileged {

constexpr uid_t nobody_user = 65534;
constexpr gid_t nobody_group = 65534;

// Leaves root for the unprivileged user; false if that was refused. A caller
// that is not root already has the permission bits applied to it.
inline bool drop_root()
{
    if (geteuid() != 0) return true;
    return setgroups(0, nullptr) == 0 && setgid(nobody_group) == 0 && setuid(nobody_user) == 0 && geteuid() != 0;
}

// Runs body in a forked child without root and returns its exit code, or -1
// when the child could not drop root or did not exit normally.
template <class Body>
int run(Body body)
{
    pid_t child = fork();
    if (child == 0) {
        if (!drop_root()) _exit(120);
        _exit(body());
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return -1;
    if (!WIFEXITED(status) || WEXITSTATUS(status) == 120) return -1;
    return WEXITSTATUS(status);
}

// A scratch folder the unprivileged user can enter and read (0755 all the way
// down from /tmp), removed with everything in it at the end.
struct Folder {
    std::filesystem::path path;
    Folder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "vorne-rel-XXXXXX").string();
        path = mkdtemp(pattern.data());
        std::filesystem::permissions(path, std::filesystem::perms(0755));
    }
    ~Folder()
    {
        // Give back every permission first, so that removal cannot be refused.
        std::error_code e;
        for (auto it = std::filesystem::recursive_directory_iterator(path, e);
             it != std::filesystem::recursive_directory_iterator(); it.increment(e))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, e);
        std::filesystem::remove_all(path, e);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
};

}
