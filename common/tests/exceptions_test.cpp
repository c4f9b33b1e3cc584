// The exception family: owned messages, class names, and that it stays
// apart from the standard exception hierarchy.

#include <gtest/gtest.h>

#include <exception>
#include <string>

#include "common/exceptions.h"

namespace {

using namespace qz::common;

template <typename E>
void ExpectNameWhenCaughtAsBase(const char* name) {
  try {
    throw E(std::string("Class::Method: text").c_str());
  } catch (const BaseException& e) {
    EXPECT_STREQ(e.ExceptionClassName(), name);
    EXPECT_STREQ(e.what(), "Class::Method: text");
  }
}

TEST(Exceptions, EveryClassNamesItselfWhenCaughtAsBase) {
  ExpectNameWhenCaughtAsBase<InvalidKeyException>("InvalidKeyException");
  ExpectNameWhenCaughtAsBase<NotSupportedException>("NotSupportedException");
  ExpectNameWhenCaughtAsBase<FileSystemException>("FileSystemException");
  ExpectNameWhenCaughtAsBase<UninitializedObjectException>("UninitializedObjectException");
  ExpectNameWhenCaughtAsBase<InvalidArgumentException>("InvalidArgumentException");
  ExpectNameWhenCaughtAsBase<MemoryException>("MemoryException");
  ExpectNameWhenCaughtAsBase<InvalidStateException>("InvalidStateException");
  ExpectNameWhenCaughtAsBase<InternalException>("InternalException");
  EXPECT_STREQ(BaseException("x").ExceptionClassName(), "BaseException");
}

TEST(Exceptions, MessageOutlivesTheTemporaryItWasBuiltFrom) {
  auto make = [] {
    std::string text = "IdEngine::SpawnSession: ";
    text += std::string(200, 'x');
    return InvalidStateException(text.c_str());
  };
  const InvalidStateException e = make();
  EXPECT_EQ(std::string(e.what()), "IdEngine::SpawnSession: " + std::string(200, 'x'));
  const InvalidStateException copy = e;  // copies own their text
  EXPECT_NE(copy.what(), e.what());
  EXPECT_STREQ(copy.what(), e.what());
  EXPECT_STREQ(InternalException("").what(), "");
}

TEST(Exceptions, StandardHandlersDoNotCatchTheFamily) {
  bool caught_by_std = false, caught_by_base = false;
  try {
    try {
      throw MemoryException("Failed to initialize IdEngine: not enough memory");
    } catch (const std::exception&) {
      caught_by_std = true;
    }
  } catch (const BaseException&) {
    caught_by_base = true;
  }
  EXPECT_FALSE(caught_by_std);
  EXPECT_TRUE(caught_by_base);
}

}  // namespace
