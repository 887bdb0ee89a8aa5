#include "interrupt_cleanup.h"

#include <fcntl.h>

#include <csignal>
#include <cstdlib>
#include <thread>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <pthread.h>
#include <unistd.h>
#endif

namespace vfkthumb {
namespace {

std::mutex cleanupLock;
std::list<PendingCleanup::Target> held;  // under cleanupLock

// Empties a file written in place. Its descriptor is first pointed at the
// null device, so that a write the job is making does not grow it again.
void EmptyInPlace(int descriptor) {
#ifdef _WIN32
  const int file = _dup(descriptor);
  const int nothing = _open("NUL", _O_WRONLY);
  if (nothing >= 0) _dup2(nothing, descriptor);
  _chsize_s(file >= 0 ? file : descriptor, 0);
#else
  const int file = dup(descriptor);
  const int nothing = open("/dev/null", O_WRONLY);
  if (nothing >= 0) dup2(nothing, descriptor);
  if (ftruncate(file >= 0 ? file : descriptor, 0) != 0) {
    // Nothing more can be done for a file that will not shrink.
  }
#endif
}

// Undoes everything held; called with cleanupLock held.
void UndoHeld() {
  for (const PendingCleanup::Target& target : held) {
    if (const auto* name = std::get_if<std::filesystem::path>(&target)) {
      std::error_code ignored;
      std::filesystem::remove(*name, ignored);
    } else {
      EmptyInPlace(std::get<int>(target));
    }
  }
}

#ifdef _WIN32

// Runs on a thread of the system's; the lock stays taken, so no job makes
// or renames a file before the default handler ends the process.
BOOL WINAPI OnConsoleEvent(DWORD) {
  cleanupLock.lock();
  UndoHeld();
  return FALSE;
}

#else

sigset_t startMask;

[[noreturn]] void TakeSignals(sigset_t signals) {
  int signal = 0;
  while (sigwait(&signals, &signal) != 0) {
  }
  cleanupLock.lock();  // for good
  UndoHeld();
  std::signal(signal, SIG_DFL);
  sigset_t just;
  sigemptyset(&just);
  sigaddset(&just, signal);
  raise(signal);
  pthread_sigmask(SIG_UNBLOCK, &just, nullptr);
  _exit(128 + signal);  // not reached: the default action ends the process
}

#endif

}  // namespace

void InstallInterruptCleanup() {
#ifdef _WIN32
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
#else
  sigset_t signals;
  sigemptyset(&signals);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction current {};
    if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler != SIG_IGN)
      sigaddset(&signals, signal);
  }
  pthread_sigmask(SIG_BLOCK, &signals, &startMask);
  std::thread(TakeSignals, signals).detach();
#endif
}

#ifndef _WIN32
void RestoreSignalsForNewProgram() { sigprocmask(SIG_SETMASK, &startMask, nullptr); }
#endif

std::unique_lock<std::mutex> LockInterruptCleanup() { return std::unique_lock(cleanupLock); }

PendingCleanup::PendingCleanup(const std::unique_lock<std::mutex>&, Target target)
    : entry_(held.insert(held.end(), std::move(target))) {}

PendingCleanup::~PendingCleanup() {
  if (held_) Release(LockInterruptCleanup());
}

void PendingCleanup::Release(const std::unique_lock<std::mutex>&) {
  if (!held_) return;
  held.erase(entry_);
  held_ = false;
}

}  // namespace vfkthumb
