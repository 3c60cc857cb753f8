// One statistics file that many programs share: thirty programs of five
// accounts appending at once into a setgid folder, some killed in the
// middle; a file writable in a folder that is not; its owner, mode and ACL
// kept; and every failure told with its reason.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "ScratchFolder.h"
#include "statistics/Statistic.h"
#include "util/FileLock.h"

namespace mirvex {
namespace {

namespace fs = std::filesystem;
constexpr gid_t kSharedGroup = 3000;

TSingleRecord Record(const std::string& who, int n) {
    TSingleRecord r;
    r.UserName = who;
    r.UserId = n;
    r.TestGuid = "{SHARED}";
    r.StartTime = 45000 + n;
    r.FinishTime = r.StartTime + 0.01;
    r.Log = std::string(200 + n % 50, 'l');
    r.Answers = {{n % 7, TOutcome::Right}};
    return r;
}

// Runs `body` in a child process under the account `uid` (primary group
// `uid`, also in the shared group) with `mask` as umask; its exit status.
int RunAs(uid_t uid, mode_t mask, const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child == 0) {
        const gid_t groups[] = {kSharedGroup};
        if (::setgroups(1, groups) != 0 || ::setresgid(uid, uid, uid) != 0 || ::setresuid(uid, uid, uid) != 0)
            ::_exit(90);
        ::umask(mask);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

struct stat StatOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st;
}

std::vector<std::string> FolderListing(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Thirty programs of five accounts, half with umask 022 and half with 002,
// append twelve records each to a file that none of them has yet, in a
// setgid folder of their shared group; six are killed in the middle.
TEST(SharedStatistics, ThirtyProgramsOfFiveAccountsLoseNoAcknowledgedRecord) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as other accounts";
    TScratchFolder root("shared");
    const fs::path share = root / "share";
    ASSERT_EQ(::mkdir(share.c_str(), 0700), 0);
    ASSERT_EQ(::chown(share.c_str(), 0, kSharedGroup), 0);
    ASSERT_EQ(::chmod(share.c_str(), 02770), 0);
    const std::string path = (share / "stat.dat").string();
    constexpr int kPrograms = 30, kAppends = 12, kKilled = 6;

    struct TProgram {
        pid_t Pid;
        int Pipe;
    };
    std::vector<TProgram> programs;
    for (int k = 0; k < kPrograms; ++k) {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(fds[0]);
            const uid_t uid = 2001 + k % 5;
            const gid_t groups[] = {kSharedGroup};
            if (::setgroups(1, groups) != 0 || ::setresgid(uid, uid, uid) != 0 || ::setresuid(uid, uid, uid) != 0)
                ::_exit(90);
            ::umask(k % 2 ? 022 : 002);
            for (int i = 0; i < kAppends; ++i) {
                TStatistic statistic;
                statistic.SetFileName(path);
                const int at = statistic.Append(Record("program " + std::to_string(k), i));
                if (at < 0) ::_exit(3);
                const std::int32_t ack[2] = {i, statistic.Items(at)->Record.Id};
                if (::write(fds[1], ack, sizeof ack) != sizeof ack) ::_exit(4);
            }
            ::_exit(0);
        }
        ::close(fds[1]);
        programs.push_back({child, fds[0]});
    }
    std::mt19937 rng(18);
    for (int k = 0; k < kKilled; ++k) {
        std::this_thread::sleep_for(std::chrono::microseconds(500 + rng() % 8000));
        ::kill(programs[static_cast<std::size_t>(k)].Pid, SIGKILL);
    }
    // program -> record number -> acknowledged Id
    std::map<std::string, std::map<int, std::int32_t>> acknowledged;
    for (int k = 0; k < kPrograms; ++k) {
        int status = 0;
        ASSERT_EQ(::waitpid(programs[static_cast<std::size_t>(k)].Pid, &status, 0), programs[k].Pid);
        if (k >= kKilled) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "program " << k << " " << status;
        }
        std::int32_t ack[2];
        while (::read(programs[k].Pipe, ack, sizeof ack) == sizeof ack)
            acknowledged["program " + std::to_string(k)][ack[0]] = ack[1];
        ::close(programs[k].Pipe);
    }

    TStatistic all;
    all.LoadFromFile(path);
    ASSERT_TRUE(all.LastStatus().Ok()) << all.LastStatus().Message;
    std::set<std::int32_t> ids;
    std::map<std::string, std::map<int, int>> found;  // program -> record -> times
    for (int i = 0; i < all.Count(); ++i) {
        const TSingleRecord& r = all.Items(i)->Record;
        EXPECT_TRUE(ids.insert(r.Id).second) << "Id " << r.Id << " twice";
        ++found[r.UserName][r.UserId];
        EXPECT_EQ(r.Log, Record(r.UserName, r.UserId).Log) << "a record is not whole";
    }
    int acknowledgedCount = 0;
    for (const auto& [program, records] : acknowledged)
        for (const auto& [n, id] : records) {
            ++acknowledgedCount;
            EXPECT_EQ(found[program][n], 1) << program << " record " << n;
        }
    // Only a killed program can have left a record it did not acknowledge.
    EXPECT_LE(all.Count(), acknowledgedCount + kKilled);
    EXPECT_GE(acknowledgedCount, (kPrograms - kKilled) * kAppends);

    // The file is the shared group's, writable by it whatever the umask of
    // the program that made it; nothing else was left in the folder.
    const struct stat made = StatOf(path);
    EXPECT_EQ(made.st_gid, kSharedGroup);
    EXPECT_EQ(made.st_mode & 07777, 0660u);
    EXPECT_GE(made.st_uid, 2001u);
    EXPECT_LE(made.st_uid, 2005u);
    EXPECT_EQ(FolderListing(share), (std::vector<std::string>{"stat.dat"}));

    // Every account can still append, and the file stays the same file.
    for (uid_t uid = 2001; uid <= 2005; ++uid) {
        EXPECT_EQ(RunAs(uid, 022,
                        [&] {
                            TStatistic statistic;
                            statistic.SetFileName(path);
                            return statistic.Append(Record("late " + std::to_string(uid), 0)) >= 0 ? 0 : 5;
                        }),
                  0)
            << uid;
        const struct stat now = StatOf(path);
        EXPECT_EQ(now.st_ino, made.st_ino);
        EXPECT_EQ(now.st_uid, made.st_uid);
        EXPECT_EQ(now.st_gid, made.st_gid);
        EXPECT_EQ(now.st_mode, made.st_mode);
    }

    // The report reads every record.
    const std::string out = (root / "report.txt").string();
    const std::string command =
        std::string("'") + MIRVEX_BUILD_TOOL + "' report '" + path + "' --txt '" + out + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream report(out, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(report)), {});
    const auto lines = std::count(text.begin(), text.end(), '\n');
    EXPECT_EQ(lines, 2 + all.Count() + 5);  // header, empty line, the records
}

// The POSIX access ACL of a file as the kernel keeps it: owner rw, user
// `uid` rw, owning group r, mask rw, others nothing.
std::string AclGivingWriteTo(uid_t uid) {
    std::string acl;
    const auto add32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) acl.push_back(static_cast<char>(v >> (8 * i)));
    };
    const auto entry = [&](std::uint16_t tag, std::uint16_t perm, std::uint32_t id) {
        add32(tag | (std::uint32_t{perm} << 16));
        add32(id);
    };
    add32(2);  // version
    entry(0x01, 6, 0xFFFFFFFF);  // owner
    entry(0x02, 6, uid);         // the named user
    entry(0x04, 4, 0xFFFFFFFF);  // owning group
    entry(0x10, 6, 0xFFFFFFFF);  // mask
    entry(0x20, 0, 0xFFFFFFFF);  // others
    return acl;
}

TEST(SharedStatistics, AFileWritableInAFolderThatIsNotKeepsItsOwnerModeAndAcl) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as other accounts";
    TScratchFolder root("acl");
    const fs::path share = root / "readonly";
    ASSERT_EQ(::mkdir(share.c_str(), 0755), 0);
    const std::string path = (share / "stat.dat").string();
    {
        TStatistic statistic;
        statistic.SetFileName(path);
        ASSERT_GE(statistic.Append(Record("root", 1)), 0);
    }
    // The folder's rights for group and others: read only.
    EXPECT_EQ(StatOf(path).st_mode & 0777, 0644u);
    const std::string acl = AclGivingWriteTo(2002);
    if (::setxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
        GTEST_SKIP() << "no ACLs on this file system";
    const struct stat before = StatOf(path);

    // 2002 may write the file by its ACL alone, not the folder.
    EXPECT_EQ(RunAs(2002, 077,
                    [&] {
                        TStatistic statistic;
                        statistic.LoadFromFile(path);
                        if (statistic.Append(Record("acl user", 2)) < 0) return 1;
                        return statistic.Delete(0).Ok() ? 0 : 2;  // root's record
                    }),
              0);
    // 2003 may not, and is told why.
    EXPECT_EQ(RunAs(2003, 022,
                    [&] {
                        TStatistic statistic;
                        statistic.SetFileName(path);
                        if (statistic.Append(Record("stranger", 3)) >= 0) return 1;
                        return statistic.LastStatus().Code == TStatError::Access ? 0 : 2;
                    }),
              0);
    const struct stat after = StatOf(path);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, 0u);
    EXPECT_EQ(after.st_mode, before.st_mode);
    std::string kept(256, '\0');
    const ssize_t size = ::getxattr(path.c_str(), "system.posix_acl_access", kept.data(), kept.size());
    ASSERT_GT(size, 0);
    kept.resize(static_cast<std::size_t>(size));
    EXPECT_EQ(kept, acl);
    EXPECT_EQ(FolderListing(share), (std::vector<std::string>{"stat.dat"}));
    TStatistic check;
    check.LoadFromFile(path);
    ASSERT_EQ(check.Count(), 1);
    EXPECT_EQ(check.Items(0)->Record.UserName, "acl user");
}

// Each way an append can fail leaves the file as it was and says why.
TEST(SharedStatistics, AFailedAppendSaysWhyAndLeavesTheFile) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as other accounts";
    TScratchFolder root("failures");
    const std::string path = root.Path("stat.dat");
    {
        TStatistic statistic;
        statistic.SetFileName(path);
        for (int i = 0; i < 3; ++i) ASSERT_GE(statistic.Append(Record("before", i)), 0);
    }
    ASSERT_EQ(::chmod(root.c_str(), 0755), 0);
    TBytes original;
    ASSERT_TRUE(ReadFileBytes(path, original));
    SetStatLockTimeout(std::chrono::milliseconds(200));
    struct Case {
        const char* Name;
        TStatError Want;
        std::function<int()> Run;  // in a child: 0 when the append failed with Want
    };
    const auto appendFails = [&](TStatError want, const std::string& where) {
        TStatistic statistic;
        statistic.SetFileName(where);
        if (statistic.Append(Record("failed", 9)) >= 0) return 1;
        return statistic.LastStatus().Code == want && !statistic.LastStatus().Message.empty() ? 0 : 2;
    };
    const Case cases[] = {
        {"another program holds the lock", TStatError::Busy,
         [&] {
             const int fd = ::open(path.c_str(), O_RDWR);
             if (fd < 0 || LockWholeFile(fd, TLockKind::Exclusive, std::chrono::milliseconds(0)) != 0) return 9;
             // A second description of the file, as another program has.
             return appendFails(TStatError::Busy, path);
         }},
        {"no right to write", TStatError::Access,
         [&] {
             const gid_t groups[] = {kSharedGroup};
             if (::setgroups(1, groups) != 0 || ::setresgid(2004, 2004, 2004) != 0 || ::setresuid(2004, 2004, 2004) != 0)
                 return 9;
             return appendFails(TStatError::Access, path);
         }},
        {"the disk is full", TStatError::NoSpace,
         [&] {
             ::signal(SIGXFSZ, SIG_IGN);
             const rlimit limit{static_cast<rlim_t>(original.size() + 100), static_cast<rlim_t>(original.size() + 100)};
             if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 9;
             return appendFails(TStatError::NoSpace, path);
         }},
        {"no such folder", TStatError::Io, [&] { return appendFails(TStatError::Io, root.Path("none/stat.dat")); }},
        {"no path", TStatError::NoFile, [&] { return appendFails(TStatError::NoFile, ""); }},
    };
    for (const Case& c : cases) {
        const pid_t child = ::fork();
        if (child == 0) ::_exit(c.Run());
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.Name << ": " << status;
        TBytes now;
        ASSERT_TRUE(ReadFileBytes(path, now));
        EXPECT_EQ(now, original) << c.Name;
    }
    SetStatLockTimeout(std::chrono::milliseconds(20000));
}

}  // namespace
}  // namespace mirvex
