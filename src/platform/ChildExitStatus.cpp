#include "ChildExitStatus.h"

namespace orv {
namespace {

// The POSIX signals that stand for the kinds of crash, by number (the same on
// every POSIX system we run on).
constexpr int kSigInt = 2;
constexpr int kSigIll = 4;
constexpr int kSigAbrt = 6;
constexpr int kSigFpe = 8;
constexpr int kSigSegv = 11;

constexpr int BySignal(int signal) { return 128 + signal; }

}  // namespace

int ExitStatusOfWindowsExitCode(std::uint32_t code) {
  // Below the NTSTATUS warning and error ranges: the program's own status.
  if (code < 0x80000000U) return static_cast<int>(code);
  switch (code) {
    case 0xC0000005U:  // STATUS_ACCESS_VIOLATION
    case 0xC0000006U:  // STATUS_IN_PAGE_ERROR
    case 0xC00000FDU:  // STATUS_STACK_OVERFLOW
      return BySignal(kSigSegv);
    case 0xC000001DU:  // STATUS_ILLEGAL_INSTRUCTION
    case 0xC0000096U:  // STATUS_PRIVILEGED_INSTRUCTION
      return BySignal(kSigIll);
    case 0xC000008EU:  // STATUS_FLOAT_DIVIDE_BY_ZERO
    case 0xC0000090U:  // STATUS_FLOAT_INVALID_OPERATION
    case 0xC0000094U:  // STATUS_INTEGER_DIVIDE_BY_ZERO
    case 0xC0000095U:  // STATUS_INTEGER_OVERFLOW
      return BySignal(kSigFpe);
    case 0xC000013AU:  // STATUS_CONTROL_C_EXIT
      return BySignal(kSigInt);
    default:  // any other abnormal end (fail-fast, an unhandled exception)
      return BySignal(kSigAbrt);
  }
}

}  // namespace orv
