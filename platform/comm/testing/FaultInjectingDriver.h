#pragma once
// A driver for tests: passes every operation to a real driver, records the
// operations called and what set-up they applied, and fails chosen ones.

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/comm/CommDriver.h"

namespace platform::comm {

enum class CommOp {
  CreateFile,
  SetCommTimeouts,
  GetCommTimeouts,
  SetCommMask,
  GetCommMask,
  GetCommState,
  SetCommState,
  BuildCommDCB,
  PurgeComm,
  WaitCommEvent,
  ClearCommError,
  ReadFile,
  WriteFile,
  GetOverlappedResult,
};

class FaultInjectingDriver final : public CommDriver {
 public:
  explicit FaultInjectingDriver(CommDriver& inner = TermiosDriver()) : inner_(inner) {}

  // Opens `device` when `name` (such as "\\.\COM3") is asked for.
  void Route(const std::string& name, const std::string& device);
  // The next `times` calls of `op` fail with `error` without reaching the device.
  void FailNext(CommOp op, DWORD error, int times = 1);
  // The next WaitCommEvent completes at once, reporting `events`, without
  // looking at the device.
  void CompleteNextWaitAtOnce(DWORD events);
  // Runs `action` at the start of every CreateFile (for a test that changes
  // the process's conditions just before a port opens).
  void BeforeOpen(std::function<void()> action);

  std::vector<CommOp> Calls() const;
  int CountOf(CommOp op) const;
  std::string OpenedPath() const;
  COMMTIMEOUTS AppliedTimeouts() const;
  DCB AppliedState() const;
  std::string SettingsText() const;

  HANDLE CreateFile(const char* path, DWORD access, DWORD shareMode, DWORD disposition, DWORD flags) override;
  BOOL SetCommTimeouts(HANDLE port, const COMMTIMEOUTS* timeouts) override;
  BOOL GetCommTimeouts(HANDLE port, COMMTIMEOUTS* timeouts) override;
  BOOL SetCommMask(HANDLE port, DWORD mask) override;
  BOOL GetCommMask(HANDLE port, DWORD* mask) override;
  BOOL GetCommState(HANDLE port, DCB* settings) override;
  BOOL SetCommState(HANDLE port, const DCB* settings) override;
  BOOL BuildCommDCB(const char* text, DCB* settings) override;
  BOOL PurgeComm(HANDLE port, DWORD flags) override;
  BOOL WaitCommEvent(HANDLE port, DWORD* events, OVERLAPPED* overlapped) override;
  BOOL ClearCommError(HANDLE port, DWORD* errors, COMSTAT* status) override;
  BOOL ReadFile(HANDLE port, void* buffer, DWORD length, DWORD* done, OVERLAPPED* overlapped) override;
  BOOL WriteFile(HANDLE port, const void* buffer, DWORD length, DWORD* done, OVERLAPPED* overlapped) override;
  BOOL GetOverlappedResult(HANDLE port, OVERLAPPED* overlapped, DWORD* done, BOOL wait) override;

 private:
  struct Failure {
    DWORD error;
    int times;
  };
  // Records the call; gives true (with the last error set) when it must fail.
  bool Enter(CommOp op);

  CommDriver& inner_;
  mutable std::mutex mutex_;
  std::vector<CommOp> calls_;
  std::map<CommOp, Failure> failures_;
  int waitsAtOnce_ = 0;
  std::function<void()> beforeOpen_;
  DWORD waitEvents_ = 0;
  std::map<std::string, std::string> routes_;
  std::string openedPath_;
  std::string settingsText_;
  COMMTIMEOUTS timeouts_{};
  DCB state_{};
};

}  // namespace platform::comm
