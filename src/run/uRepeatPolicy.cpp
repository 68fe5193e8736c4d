#include "uRepeatPolicy.h"

namespace orv {

TRepeatStep TRepeatPolicy::After(TNotifyAction action) {
  if (action != TNotifyAction::RepeatAtOnce && action != TNotifyAction::RepeatAfterPause) return TRepeatStep::None;
  if (FMaxRepeats && FRepeats >= *FMaxRepeats) return TRepeatStep::NoRepeatLeft;
  ++FRepeats;
  return action == TNotifyAction::RepeatAtOnce ? TRepeatStep::RepeatAtOnce : TRepeatStep::RepeatAfterPause;
}

std::int32_t ErrorOfRepeat(TNotifyAction action) {
  return action == TNotifyAction::RepeatAtOnce ? ecEchoMismatch : ecNoAnswer;
}

TRunHandle StartRun(const TNotifyTargetPtr& target, std::int32_t cmd, const std::string& port, TRunStart start) {
  // Kept, the flag is left as it is: the new run sees a request from before
  // its start at its first transfer attempt.
  if (start == TRunStart::ClearingCancel) gCancel = false;
  return gCommThreadClass(target, cmd, port);
}

}  // namespace orv
