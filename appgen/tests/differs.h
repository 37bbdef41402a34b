// Comparisons of lists that name what differs: the first item out of place,
// or what only one side holds, instead of both lists whole.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <vector>

// The same items in the same order.
template <typename T>
::testing::AssertionResult SAME_LIST(const std::vector<T>& shown, const std::vector<T>& expected) {
  const size_t common = std::min(shown.size(), expected.size());
  for (size_t i = 0; i < common; ++i)
    if (!(shown[i] == expected[i]))
      return ::testing::AssertionFailure() << "item " << i + 1 << " of " << expected.size() << " differs: expected "
                                           << ::testing::PrintToString(expected[i]) << ", got "
                                           << ::testing::PrintToString(shown[i]);
  if (shown.size() == expected.size()) return ::testing::AssertionSuccess();
  ::testing::AssertionResult failure = ::testing::AssertionFailure();
  failure << shown.size() << " items, expected " << expected.size() << "; ";
  if (shown.size() > expected.size())
    failure << "the first extra one " << ::testing::PrintToString(shown[common]);
  else
    failure << "the first missing one " << ::testing::PrintToString(expected[common]);
  return failure;
}

// The same items in any order: what only one side holds.
template <typename T>
::testing::AssertionResult SAME_SET(std::vector<T> shown, std::vector<T> expected) {
  std::sort(shown.begin(), shown.end());
  std::sort(expected.begin(), expected.end());
  std::vector<T> missing, extra;
  std::set_difference(expected.begin(), expected.end(), shown.begin(), shown.end(), std::back_inserter(missing));
  std::set_difference(shown.begin(), shown.end(), expected.begin(), expected.end(), std::back_inserter(extra));
  if (missing.empty() && extra.empty() && shown.size() == expected.size()) return ::testing::AssertionSuccess();
  ::testing::AssertionResult failure = ::testing::AssertionFailure();
  if (!missing.empty()) failure << "expected but missing: " << ::testing::PrintToString(missing) << " ";
  if (!extra.empty()) failure << "there but not expected: " << ::testing::PrintToString(extra);
  if (missing.empty() && extra.empty()) failure << "the same items, some of them more often on one side";
  return failure;
}
