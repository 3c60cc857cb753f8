// A child process started with an environment of its own and its output
// in files, for tests and benchmarks that run the real programs.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

extern char** environ;

namespace mirvex {

// The current environment with `overrides` replacing or adding variables;
// standard output and error go to files in `logs`. The process is killed
// and reaped when the object goes.
class TChild {
public:
    TChild(const std::string& program, const std::map<std::string, std::string>& overrides,
           const std::filesystem::path& logs, const std::vector<std::string>& arguments = {}) {
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            if (!overrides.contains(entry.substr(0, entry.find('=')))) m_env.push_back(entry);
        }
        for (const auto& [name, value] : overrides) m_env.push_back(name + "=" + value);
        std::vector<char*> envp;
        for (std::string& e : m_env) envp.push_back(e.data());
        envp.push_back(nullptr);
        m_out = (logs / "stdout").string();
        m_err = (logs / "stderr").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, m_out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, m_err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::vector<std::string> args{program};
        args.insert(args.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~TChild() {
        if (Running()) ::kill(m_pid, SIGKILL);
        if (m_pid > 0 && !m_reaped) ::waitpid(m_pid, nullptr, 0);
    }
    TChild(const TChild&) = delete;
    TChild& operator=(const TChild&) = delete;

    bool Started() const { return m_pid > 0; }
    pid_t Pid() const { return m_pid; }
    // False once the process has ended (its status is kept).
    bool Running() {
        if (m_pid <= 0 || m_reaped) return false;
        if (::waitpid(m_pid, &m_status, WNOHANG) == m_pid) m_reaped = true;
        return !m_reaped;
    }
    // The wait status once the process has ended.
    int Status() const { return m_status; }
    std::string Describe() {
        std::string what = Running() ? "running" : "ended with status " + std::to_string(m_status);
        std::ifstream err(m_err);
        return what + "; stderr: " + std::string(std::istreambuf_iterator<char>(err), {});
    }

private:
    pid_t m_pid = -1;
    int m_status = 0;
    bool m_reaped = false;
    std::vector<std::string> m_env;
    std::string m_out, m_err;
};

}  // namespace mirvex
