#pragma once
#include <atomic>
#include <cstdint>

namespace orv {

// Options of an update run. The user interface sets them before it starts a
// worker and leaves them alone while the worker runs.

// Only the model this tool serves is commanded into its bootloader.
extern std::atomic<bool> gCheckModel;
// The image's class must equal the update class read from the logger.
extern std::atomic<bool> gCheckClass;
// The update id read from the logger must be kFreeUpdateId.
extern std::atomic<bool> gCheckUpdateId;
// The update id of a logger whose memory no other update has claimed.
inline constexpr std::uint16_t kFreeUpdateId = 0xFFFE;
// Stop after the image selection; nothing is programmed.
extern std::atomic<bool> gReadInfoOnly;
// The logger must answer from its bootloader: an earlier run erased its
// application. An application that answers is another logger, put on in its
// place: it is not sent into its bootloader, and the run ends as one whose
// logger does not answer.
extern std::atomic<bool> gBootloaderOnly;

}  // namespace orv
