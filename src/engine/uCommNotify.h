#pragma once
#include <cstdint>
#include <memory>

namespace orv {

// What a worker posts to its owner: a notification code and one integer.
// 16-bit words travel zero-extended (0xFFFF arrives as 65535).
enum TNotifyCode : std::int32_t {
  ncComplete = 0,        // value: the command number; the run is complete
  ncProgress = 1,        // value: per cent done, 0-99
  ncFailed = 10,         // value: the error code, 0 for a failure without one
  ncEchoMismatch = 11,   // value: line index (the end record's for the vector block)
  ncLineUnreadable = 12, // value: line index
  ncRepeat = 13,         // value: the command number; no valid answer after all attempts
  ncDeviceClass = 20,    // value: device class
  ncFirmwareVersion = 21,// value: version word (high byte major, low byte minor)
  ncPlatform = 22,       // value: platform code, 0xFFFF when unknown
  ncPrint = 23,          // value: print code, 0xFFFF when unknown
  ncInfoWord = 24,       // value: info word
  ncUpdateClass = 25,    // value: update class, 0xFFFF when unknown or not read
  ncUpdateBegins = 26,   // value: the command number; an image is selected and valid
  ncCheckImage = 27,     // value: index of the image being compared
  ncUpdateId = 28,       // value: update id, 0xFFFF when not read
  ncVectorBlock = 40,    // value: 0 the vector block is held back, 1 it is programmed
  // Ours, beyond the window's table, which ignores it: every block of the
  // image is written and its echo checked, the vector block's last. Only the
  // logger's state needs this fact; the report shows nothing for it.
  ncImageWritten = 41,   // value: the command number
};

// Error codes carried by EOrv; ncFailed reports all but ecNoAnswer, which
// becomes ncRepeat.
enum TErrorCode : std::int32_t {
  ecPortNotReady = 10,     // opening or configuring the serial port failed
  ecSerialFailure = 11,    // a serial call failed; the detail names it
  ecCancelled = 20,        // the cancel request was set when an attempt was due
  ecNoAnswer = 30,         // five attempts brought no valid answer
  ecNotAccepted = 40,      // the logger is not in BL3 nor an accepted model
  ecLastLine = 42,         // the image has no lines or does not end with the end record
  ecLineUnreadable = 43,   // a line of the image does not decode
  ecEchoMismatch = 44,     // a block's echo differs from the line sent
  ecWrongClass = 45,       // the restarted logger answers with another class
  ecInvalidAnswer = 46,    // the info or memory answer is missing or invalid
  ecNoImage = 47,          // no image matches the logger
  ecInfoOnly = 70,         // only the update information was to be read
};

// Where a worker's notifications go. Post is called from the worker thread; it
// must be thread-safe, never block, and keep the posting order. A Post that
// throws loses that notification; the worker goes on as if it had arrived.
class TNotifyTarget {
 public:
  virtual ~TNotifyTarget() = default;
  virtual void Post(std::int32_t code, std::int32_t value) = 0;
};

using TNotifyTargetPtr = std::shared_ptr<TNotifyTarget>;

}  // namespace orv
