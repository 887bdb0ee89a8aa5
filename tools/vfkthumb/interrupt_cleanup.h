// What must not outlive an interrupted run: a temporary picture file between
// its creation and its rename over the output, and part of a picture in a
// file written in place. Once InstallInterruptCleanup has run, SIGINT,
// SIGTERM and SIGHUP (on Windows: Ctrl+C, Ctrl+Break, closing the console)
// are taken by one thread, which holds the cleanup lock for good, removes
// every held name, empties every held file, and ends the process with the
// signal's own status. A signal the caller ignores (nohup) stays ignored.
//
// Threads: a job holds the cleanup lock (LockInterruptCleanup) around each
// step that changes the file system and what is held together: "make the
// file + hold it" and "rename or finish it + release it". So the cleanup
// never sees a file that is not held, nor removes one a job is about to
// rename. The lock is never held for long: writing happens outside it.
//
// POSIX: the three signals are blocked in every thread (install before
// starting any); RestoreSignalsForNewProgram undoes that in a forked child.
#pragma once

#include <filesystem>
#include <list>
#include <mutex>
#include <variant>

namespace vfkthumb {

void InstallInterruptCleanup();

std::unique_lock<std::mutex> LockInterruptCleanup();

#ifndef _WIN32
// In a child between fork and exec: the signal mask the process started
// with. Async-signal-safe.
void RestoreSignalsForNewProgram();
#endif

// One thing the cleanup undoes: a new file to remove (by name) or a file
// written in place to empty (by descriptor, which stays open while held).
// Made and released under the cleanup lock; the destructor releases it
// (taking the lock) if the holder has not.
class PendingCleanup {
 public:
  using Target = std::variant<std::filesystem::path, int>;

  PendingCleanup(const std::unique_lock<std::mutex>& held, Target target);
  ~PendingCleanup();
  PendingCleanup(const PendingCleanup&) = delete;
  PendingCleanup& operator=(const PendingCleanup&) = delete;

  void Release(const std::unique_lock<std::mutex>& held);

 private:
  std::list<Target>::iterator entry_;
  bool held_ = true;
};

}  // namespace vfkthumb
