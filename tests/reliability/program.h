#pragma once
// Runs the program itself as a child: chosen arguments, an environment of its
// own (private configuration, runtime and data folders), optionally without
// root, with its standard error kept in a file. Every wait is bounded, so a
// program that hangs fails its test instead of stopping the run.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include "tests/reliability/unprivileged.h"

namespace program {

extern "C" char** environ;

struct Child {
    pid_t pid = -1;
    std::string stderr_path;
    int status = 0;
    bool ended = false;
};

// The environment of this process with some variables replaced and some
// removed (an empty value removes it).
inline std::vector<std::string> environment(const std::map<std::string, std::string>& changes)
{
    std::vector<std::string> out;
    for (char** e = environ; *e; e++) {
        std::string entry = *e;
        std::string name = entry.substr(0, entry.find('='));
        if (!changes.count(name)) out.push_back(entry);
    }
    for (const auto& [name, value] : changes)
        if (!value.empty()) out.push_back(name + "=" + value);
    return out;
}

// The program to run: binary (the build's own by default).
inline Child start(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& changes,
                   const std::string& stderr_path, bool without_root, std::string binary = VORNE_BINARY)
{
    Child child;
    child.stderr_path = stderr_path;
    std::vector<std::string> env = environment(changes);
    std::vector<char*> argv, envp;
    argv.push_back(binary.data());
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    child.pid = fork();
    if (child.pid == 0) {
        int err = open(stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        int null = open("/dev/null", O_RDWR);
        if (err < 0 || null < 0) _exit(121);
        dup2(null, 0);
        dup2(null, 1);
        dup2(err, 2);
        // As a program started from a desktop or a terminal: default signal
        // handling (a shell's background job would inherit SIGINT ignored).
        signal(SIGINT, SIG_DFL);
        signal(SIGTERM, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        if (without_root && !unprivileged::drop_root()) _exit(120);
        execve(argv[0], argv.data(), envp.data());
        _exit(122);
    }
    return child;
}

// Waits up to bound_seconds for the child to end; false if it is still running.
inline bool wait(Child* child, int bound_seconds)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(bound_seconds);
    while (!child->ended) {
        pid_t got = waitpid(child->pid, &child->status, WNOHANG);
        if (got == child->pid) {
            child->ended = true;
            break;
        }
        if (got < 0 || std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Ends a child that is still running (after a failed wait).
inline void kill_child(Child* child)
{
    if (child->pid > 0 && !child->ended) {
        ::kill(child->pid, SIGKILL);
        waitpid(child->pid, &child->status, 0);
        child->ended = true;
    }
}

// Waits up to bound_seconds until ready() holds while the child still runs.
template <class Ready>
bool wait_until(Child* child, int bound_seconds, Ready ready)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(bound_seconds);
    while (!ready()) {
        if (waitpid(child->pid, &child->status, WNOHANG) == child->pid) {
            child->ended = true;
            return false;
        }
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

inline std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline bool exited_with(const Child& child, int code)
{
    return child.ended && WIFEXITED(child.status) && WEXITSTATUS(child.status) == code;
}

}
