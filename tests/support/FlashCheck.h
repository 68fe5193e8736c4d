#pragma once
// The oracle of a completed update: what the virtual logger holds in its flash.
#include <gtest/gtest.h>

#include <cstdint>

#include "LoggerConfig.h"

namespace orv::test {

// Success when `flash` holds exactly the data blocks of image `source`, block
// for block, and nothing else; otherwise names the first block that differs.
::testing::AssertionResult FlashHoldsImage(const sim::TFlash& flash, std::int32_t source);

}  // namespace orv::test
