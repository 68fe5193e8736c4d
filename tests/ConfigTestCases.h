#pragma once
// The case tables of the configuration tests name their rows; the name is the
// GoogleTest parameter name and what a failure prints.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace orv {
// The tests' own unnamed namespace, where their rows are declared: GoogleTest
// finds PrintTo only there.
namespace {

template <typename TCase>
std::string CaseName(const ::testing::TestParamInfo<TCase>& info) {
  return info.param.name;
}

template <typename TCase>
  requires requires(const TCase& c) { c.name; }
void PrintTo(const TCase& c, std::ostream* os) {
  *os << c.name;
}

}  // namespace
}  // namespace orv
