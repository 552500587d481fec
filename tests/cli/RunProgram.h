// Running seekwright (or an oracle such as GNU find) as a user runs it:
// its status, standard output and error, and its peak memory.
#pragma once

#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

namespace sw::test {

struct Outcome {
    int status = -1;  // exit status, or 128 + signal
    std::string out;
    std::string err;
    long peakKilobytes = 0;  // the child's maximum resident set size
};

struct RunOptions {
    // As root, the program runs as nobody, so that permissions apply to it.
    bool unprivileged = false;
    // The soft descriptor limit raised to the hard one.
    bool allDescriptors = false;
    // Environment entries added ("NAME=value").
    std::vector<std::string> environment;
    // The working folder; empty: the test's own.
    std::string directory;
};

// Starts `program` with `args`; `whileRunning` (if any) is called with the
// child's process ID before the output is collected.
inline Outcome RunProgram(const std::string& program, const std::vector<std::string>& args,
                          const RunOptions& options = {},
                          void (*whileRunning)(pid_t, const std::string&) = nullptr,
                          const std::string& context = {}) {
    int outPipe[2], errPipe[2];
    EXPECT_EQ(pipe(outPipe), 0);
    EXPECT_EQ(pipe(errPipe), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        close(outPipe[0]);
        close(errPipe[0]);
        if (options.allDescriptors) {
            rlimit limit;
            getrlimit(RLIMIT_NOFILE, &limit);
            limit.rlim_cur = limit.rlim_max;
            setrlimit(RLIMIT_NOFILE, &limit);
        }
        if (options.unprivileged && geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 ||
             setresuid(65534, 65534, 65534) != 0))
            _exit(126);
        if (!options.directory.empty() && chdir(options.directory.c_str()) != 0) _exit(125);
        for (const std::string& entry : options.environment)
            putenv(const_cast<char*>(entry.c_str()));
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(outPipe[1]);
    close(errPipe[1]);
    if (whileRunning != nullptr) whileRunning(pid, context);
    Outcome o;
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    int open = 2;
    char buffer[65536];
    while (open > 0) {
        if (poll(fds, 2, 60000) <= 0) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n <= 0) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
                continue;
            }
            (i == 0 ? o.out : o.err).append(buffer, static_cast<std::size_t>(n));
        }
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    o.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    o.peakKilobytes = usage.ru_maxrss;
    return o;
}

inline Outcome RunSeekwright(const std::vector<std::string>& args,
                             void (*whileRunning)(pid_t, const std::string&) = nullptr,
                             const std::string& context = {}) {
    return RunProgram(SEEKWRIGHT_BINARY, args, {}, whileRunning, context);
}

inline std::vector<std::string> Split(const std::string& text, char separator = '\n') {
    std::vector<std::string> parts;
    std::string part;
    for (char c : text) {
        if (c == separator) {
            parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    EXPECT_TRUE(part.empty()) << "output does not end with the separator";
    return parts;
}

inline std::set<std::string> Lines(const std::string& text) {
    auto v = Split(text);
    return {v.begin(), v.end()};
}

}  // namespace sw::test
