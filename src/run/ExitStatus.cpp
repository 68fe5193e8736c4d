/*
 * Passes the listed error codes through unchanged as exit statuses; any other code ends as
 * kExitFatal, so a new one must be listed here.
 */
#include "ExitStatus.h"

#include "engine/uCommNotify.h"

namespace orv {

int ExitStatusForError(int error) {
  switch (error) {
    case ecPortNotReady:
    case ecSerialFailure:
    case ecCancelled:
    case ecNotAccepted:
    case ecLastLine:
    case ecLineUnreadable:
    case ecWrongClass:
    case ecInvalidAnswer:
    case ecNoImage:
    case ecInfoOnly:
      return error;
    default:
      return kExitFatal;
  }
}

}  // namespace orv
