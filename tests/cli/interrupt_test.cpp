// The command stopped part way (by SIGINT, SIGTERM or SIGHUP; on Windows
// killed) leaves no temporary file, an earlier output as it was, and an
// output written in place empty: for a single picture and for a batch on
// several threads, with unnamed new files where the system has them and
// with named ones.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "command_fixture.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <iterator>
#endif

namespace {

using vfktest::Bytes;
namespace fs = std::filesystem;

#ifndef _WIN32

// How the stopped command makes its new files: unnamed (O_TMPFILE) where
// the file system takes it, or named, as on NFS, CIFS, vfat or FUSE.
enum class NewFiles { kWhereAllowed, kNamed };

// In the child before exec: every openat with O_TMPFILE fails with
// EOPNOTSUPP, as such a file system answers (a seccomp filter, kept across
// exec; the sanitizers' runtimes never ask for it).
bool RefuseUnnamedFiles() {
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[2])),
      BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, __O_TMPFILE, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EOPNOTSUPP),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  const sock_fprog program = {static_cast<unsigned short>(std::size(filter)), filter};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// Whether a child can be made to refuse O_TMPFILE here. qemu's user-mode
// emulation refuses every seccomp filter (it would filter the emulator's own
// system calls), so there the cases with named files are skipped.
bool UnnamedFilesCanBeRefused() {
  static const bool can = [] {
    const pid_t child = fork();
    if (child == 0) _exit(RefuseUnnamedFiles() ? 0 : 1);
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
  }();
  return can;
}

constexpr const char* kNoNamedFiles =
    "a seccomp filter cannot be installed here (as under qemu's user-mode emulation), so the "
    "command cannot be made to use named new files";

struct Case {
  NewFiles files;
  const char* output;  // "new", "replacing" or "in place" (an empty file)
};

class StoppedCommand : public vfktest::VfkthumbCommand {
 protected:
  struct Stopped {
    int status;
    std::string messages;

    bool Finished() const { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }
    bool By(int signal) const { return WIFSIGNALED(status) && WTERMSIG(status) == signal; }
  };

  // Starts vfkthumb with `args`, sends `signal` after `delay`, and returns
  // the wait status and what it wrote to stderr.
  Stopped StopAfter(const std::vector<std::string>& args, NewFiles files, int signal,
                    std::chrono::milliseconds delay) {
    std::vector<std::string> command = {VFK_VFKTHUMB_PROGRAM};
    command.insert(command.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : command) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const fs::path messages = dir_.string() + ".messages";
    const pid_t child = fork();
    if (child == 0) {
      if (!freopen(messages.c_str(), "w", stderr)) _exit(126);
      if (files == NewFiles::kNamed && !RefuseUnnamedFiles()) _exit(125);
      execvp(argv[0], argv.data());
      _exit(127);
    }
    EXPECT_GE(child, 0);
    std::this_thread::sleep_for(delay);
    kill(child, signal);
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    const Bytes text = Read(messages);
    fs::remove(messages);
    return {status, std::string(text.begin(), text.end())};
  }

  // A large picture (a 1024 × 1024 picture in an 8192 × 8192 preview box,
  // about 2 s here, half of it writing) stopped at three moments for each
  // case: the process ends with the signal, and the folder holds what it
  // held before, or the whole new output if the run ended first. An output
  // written in place is empty again.
  void StopAPicture(std::initializer_list<Case> cases) {
    const std::vector<std::uint32_t> pixels(1024 * 1024, 0x80402010);
    const std::string input = WriteFile(
        "large.vfk", WriteVfk(vfktest::ThumbnailDocument(1024, 1024, pixels, vfktest::kZlib)));
    const Bytes earlier(100, 'x');
    const int signals[] = {SIGINT, SIGTERM, SIGHUP};
    int run = 0;
    for (const Case& c : cases) {
      for (const int milliseconds : {100, 700, 1300}) {
        const int signal = signals[run++ % 3];
        const std::string output = c.output;
        SCOPED_TRACE(std::string(strsignal(signal)) + ", " + output +
                     (c.files == NewFiles::kNamed ? ", named files" : "") + ", after " +
                     std::to_string(milliseconds) + " ms");
        if (output == "replacing") WriteFile("out.png", earlier);
        if (output == "in place") WriteFile("out.png", {});
        const Stopped stopped = StopAfter({"--box", "8192x8192", input, Path("out.png")}, c.files,
                                          signal, std::chrono::milliseconds(milliseconds));
        const bool finished = stopped.Finished();
        EXPECT_TRUE(finished || stopped.By(signal)) << stopped.status << ": " << stopped.messages;
        using Listing = std::vector<std::string>;
        const Listing expected =
            output != "new" || finished ? Listing{"large.vfk", "out.png"} : Listing{"large.vfk"};
        EXPECT_EQ(Names(), expected);
        if (!finished && output != "new") {
          EXPECT_EQ(Read(FilePath("out.png")), output == "replacing" ? earlier : Bytes());
        }
        fs::remove(FilePath("out.png"));
      }
    }
  }

  // A batch on four threads stopped at 10 to 90 ms, again and again: each
  // output is whole or absent, no temporary file is left, and no job failed
  // because the cleanup took its file.
  void StopABatch(NewFiles files) {
    const Bytes document = vfktest::RedBlueDocument();
    std::vector<std::string> args = {"--jobs", "4", "--size", "256", "--output-dir", Path("out")};
    for (int i = 0; i < 300; ++i)
      args.push_back(WriteFile("d" + std::to_string(i) + ".vfk", document));
    const Bytes whole = [&] {
      EXPECT_EQ(Vfkthumb({"--size", "256", args[6], Path("whole.png")}).status,
                vfkthumb::kExitWritten);
      return Read(FilePath("whole.png"));
    }();
    for (int attempt = 0; attempt < 80; ++attempt) {
      const int milliseconds = 10 + 20 * (attempt % 5);
      SCOPED_TRACE("run " + std::to_string(attempt) + ", after " + std::to_string(milliseconds) +
                   " ms");
      const Stopped stopped =
          StopAfter(args, files, SIGTERM, std::chrono::milliseconds(milliseconds));
      EXPECT_TRUE(stopped.Finished() || stopped.By(SIGTERM))
          << stopped.status << ": " << stopped.messages;
      EXPECT_EQ(stopped.messages.find("cannot write"), std::string::npos) << stopped.messages;
      if (fs::exists(FilePath("out"))) {
        for (const std::string& name : Names(FilePath("out"))) {
          if (name[0] == '.') {
            ADD_FAILURE() << "left behind: " << name;
          } else {
            EXPECT_EQ(Read(FilePath("out") / name), whole) << name;
          }
        }
      }
      fs::remove_all(FilePath("out"));
    }
  }
};

TEST_F(StoppedCommand, LeavesNothingBehindAPicture) {
  StopAPicture({{NewFiles::kWhereAllowed, "new"},
                {NewFiles::kWhereAllowed, "replacing"},
                {NewFiles::kWhereAllowed, "in place"}});
}

TEST_F(StoppedCommand, LeavesNothingBehindAPictureWithNamedNewFiles) {
  if (!UnnamedFilesCanBeRefused()) GTEST_SKIP() << kNoNamedFiles;
  StopAPicture({{NewFiles::kNamed, "new"}, {NewFiles::kNamed, "replacing"}});
}

TEST_F(StoppedCommand, LeavesNothingBehindABatch) { StopABatch(NewFiles::kWhereAllowed); }

TEST_F(StoppedCommand, LeavesNothingBehindABatchWithNamedNewFiles) {
  if (!UnnamedFilesCanBeRefused()) GTEST_SKIP() << kNoNamedFiles;
  StopABatch(NewFiles::kNamed);
}

#else

using VfkthumbKilled = vfktest::VfkthumbCommand;

// Killed while a large picture is made and written (TerminateProcess: no
// handler runs): the folder holds what it held before, or the whole new
// output if the run ended first.
TEST_F(VfkthumbKilled, LeavesNothingBehindAPicture) {
  const std::vector<std::uint32_t> pixels(1024 * 1024, 0x80402010);
  const std::string input = WriteFile(
      "large.vfk", WriteVfk(vfktest::ThumbnailDocument(1024, 1024, pixels, vfktest::kZlib)));
  const Bytes earlier(100, 'x');
  for (const bool replacing : {false, true}) {
    for (const DWORD milliseconds : {300u, 1000u, 1700u, 2400u}) {
      // Named in each expectation, not by SCOPED_TRACE (emulated_threads.h).
      const std::string what = std::string(replacing ? "replacing" : "new") + ", after " +
                               std::to_string(milliseconds) + " ms";
      if (replacing) WriteFile("out.png", earlier);
      std::wstring command = L"\"" + fs::path(VFK_VFKTHUMB_PROGRAM).wstring() +
                             L"\" --box 8192x8192 \"" + FilePath("large.vfk").wstring() + L"\" \"" +
                             FilePath("out.png").wstring() + L"\"";
      STARTUPINFOW startup{};
      startup.cb = sizeof startup;
      PROCESS_INFORMATION process{};
      ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                 nullptr, &startup, &process))
          << what << ": " << GetLastError();
      const bool finished = WaitForSingleObject(process.hProcess, milliseconds) == WAIT_OBJECT_0;
      if (!finished) TerminateProcess(process.hProcess, 9);
      WaitForSingleObject(process.hProcess, INFINITE);
      CloseHandle(process.hThread);
      CloseHandle(process.hProcess);
      std::vector<std::string> expected = {"large.vfk"};
      if (replacing || finished) expected.push_back("out.png");
      EXPECT_EQ(Names(), expected) << what;
      if (replacing && !finished) {
        EXPECT_EQ(Read(FilePath("out.png")), earlier) << what;
      }
      fs::remove(FilePath("out.png"));
    }
  }
}

#endif

}  // namespace
