#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>
#include <memory>

#include "common/exceptions.h"
#include "id/id_field_iterators.h"
#include "id/id_fields.h"
#include "id/testing/test_images.h"

namespace qz::id {
namespace {

using testing::TestImage;

std::vector<std::string> Keys(const IdBaseFieldInfo& info) {
  std::vector<std::string> keys;
  for (auto it = info.AttributesBegin(); it != info.AttributesEnd(); ++it) {
    keys.emplace_back(it.GetKey());
  }
  return keys;
}

TEST(IdBaseFieldInfoTest, AttributesReplaceByKeyAndIterateInByteOrder) {
  IdBaseFieldInfo info(true, 0.5);
  info.SetAttribute("a", "1");
  info.SetAttribute("Z", "2");
  info.SetAttribute("a", "3");
  EXPECT_EQ(info.GetAttributesCount(), 2);
  EXPECT_EQ(Keys(info), (std::vector<std::string>{"Z", "a"}));
  EXPECT_STREQ(info.AttributesBegin().GetValue(), "2");
  EXPECT_TRUE(info.GetIsAccepted());
  EXPECT_DOUBLE_EQ(info.GetConfidence(), 0.5);
}

TEST(IdBaseFieldInfoTest, SelfAssignmentKeepsAttributesAndCopiesAreIndependent) {
  IdBaseFieldInfo info(false, 2.5);
  info.SetAttribute("k", "v");
  IdBaseFieldInfo& alias = info;
  info = alias;
  EXPECT_EQ(Keys(info), std::vector<std::string>{"k"});
  IdBaseFieldInfo copy(info);
  copy.SetAttribute("x", "y");
  EXPECT_EQ(info.GetAttributesCount(), 1);
  EXPECT_DOUBLE_EQ(copy.GetConfidence(), 2.5);  // no range is enforced
}

TEST(IdBaseFieldInfoTest, NullKeyOrValueIsRefusedWithoutChange) {
  IdBaseFieldInfo info;
  try {
    info.SetAttribute(nullptr, "v");
    FAIL() << "null key accepted";
  } catch (const std::logic_error& error) {
    EXPECT_STREQ(error.what(), "basic_string::_M_construct null not valid");
  }
  EXPECT_THROW(info.SetAttribute("k", nullptr), std::logic_error);
  EXPECT_EQ(info.GetAttributesCount(), 0);
}

TEST(IdTextFieldTest, HoldsNameValueAndInformation) {
  IdTextField field("full_mrz", common::OcrString("P<UTO"), true, 0.25);
  EXPECT_STREQ(field.GetName(), "full_mrz");
  EXPECT_STREQ(field.GetValue().GetFirstString().GetCStr(), "P<UTO");
  EXPECT_TRUE(field.GetBaseFieldInfo().GetIsAccepted());
  field.GetMutableBaseFieldInfo().SetAttribute("source", "mrz");
  IdTextField copy = field;
  field.GetMutableBaseFieldInfo().SetAttribute("source", "changed");
  EXPECT_STREQ(copy.GetBaseFieldInfo().AttributesBegin().GetValue(), "mrz");
  copy = copy;
  EXPECT_STREQ(copy.GetName(), "full_mrz");
  EXPECT_THROW(IdTextField(nullptr, common::OcrString(), false, 0.0), std::logic_error);
}

TEST(IdImageFieldTest, DefaultHoldsAnEmptyImageNeverANullOne) {
  IdImageField field;
  EXPECT_STREQ(field.GetName(), "");
  EXPECT_EQ(field.GetValue().GetWidth(), 0);
  IdImageField copy(field);
  EXPECT_EQ(copy.GetValue().GetHeight(), 0);
  EXPECT_FALSE(copy.GetBaseFieldInfo().GetIsAccepted());
}

TEST(IdImageFieldTest, KeepsItsOwnPixelsWhenTheCallersImageChangesOrGoes) {
  auto source = std::make_unique<TestImage>(4, 3, 3, 7);
  IdImageField field("photo", *source, true, 0.8);
  source->FillWith(200);
  EXPECT_EQ(static_cast<const TestImage&>(field.GetValue()).FirstSample(), 7);
  source.reset();
  IdImageField copy(field);
  IdImageField assigned;
  assigned = field;
  field = field;  // self-assignment
  for (const IdImageField* f : {&field, &copy, &assigned}) {
    EXPECT_STREQ(f->GetName(), "photo");
    EXPECT_EQ(f->GetValue().GetWidth(), 4);
    EXPECT_EQ(static_cast<const TestImage&>(f->GetValue()).FirstSample(), 7);
  }
  EXPECT_NE(&copy.GetValue(), &field.GetValue());
}

TEST(IdAnimatedFieldTest, FramesAreDeepCopiesInAppendOrder) {
  IdAnimatedField field("liveness", true, 1.0);
  TestImage first(2, 2, 1, 10);
  TestImage second(3, 2, 1, 20);
  field.AppendFrame(first);
  field.AppendFrame(second);
  first.FillWith(0);
  IdAnimatedField copy(field);
  IdAnimatedField assigned;
  assigned = field;
  field = field;
  for (const IdAnimatedField* f : {&field, &copy, &assigned}) {
    ASSERT_EQ(f->GetFramesCount(), 2);
    EXPECT_EQ(static_cast<const TestImage&>(f->GetFrame(0)).FirstSample(), 10);
    EXPECT_EQ(f->GetFrame(1).GetWidth(), 3);
  }
  EXPECT_THROW(field.GetFrame(2), common::InvalidKeyException);
  EXPECT_THROW(field.GetFrame(-1), common::InvalidKeyException);
}

// An image that can be cloned a fixed number of times, then refuses.
class FragileImage : public testing::StubImage {
 public:
  explicit FragileImage(std::shared_ptr<int> clones_left) : clones_left_(std::move(clones_left)) {}
  Image* CloneDeep() const override {
    if (*clones_left_ <= 0) throw std::runtime_error("clone refused");
    --*clones_left_;
    return new FragileImage(clones_left_);
  }

 private:
  std::shared_ptr<int> clones_left_;
};

TEST(IdAnimatedFieldTest, FailedAssignmentKeepsTheOldContent) {
  IdAnimatedField target("kept", true, 1.0);
  target.AppendFrame(TestImage(2, 2, 1, 5));
  IdAnimatedField source("other", false, 0.0);
  source.AppendFrame(TestImage(2, 2, 1, 6));
  source.AppendFrame(FragileImage(std::make_shared<int>(1)));  // the stored copy cannot be copied
  EXPECT_THROW(target = source, std::runtime_error);
  EXPECT_STREQ(target.GetName(), "kept");
  ASSERT_EQ(target.GetFramesCount(), 1);
  EXPECT_EQ(static_cast<const TestImage&>(target.GetFrame(0)).FirstSample(), 5);
  EXPECT_TRUE(target.GetBaseFieldInfo().GetIsAccepted());
}

TEST(IdCheckFieldTest, StatusIsStoredAndChangeable) {
  IdCheckField field("check_1000000006001", IdCheckStatus_Passed, true, 1.0);
  EXPECT_EQ(field.GetValue(), IdCheckStatus_Passed);
  field.SetValue(IdCheckStatus_Failed);
  IdCheckField copy(field);
  EXPECT_EQ(copy.GetValue(), IdCheckStatus_Failed);
  EXPECT_EQ(IdCheckField().GetValue(), IdCheckStatus_Undefined);
  EXPECT_EQ(static_cast<int>(IdCheckStatus_Undefined), 0);
  EXPECT_EQ(static_cast<int>(IdCheckStatus_Passed), 1);
  EXPECT_EQ(static_cast<int>(IdCheckStatus_Failed), 2);
}

TEST(IdFieldIteratorsTest, WalkInKeyOrderAndCompareByPosition) {
  std::map<std::string, IdCheckField> fields;
  fields.emplace("b", IdCheckField("b", IdCheckStatus_Passed, true, 1.0));
  fields.emplace("a", IdCheckField("a", IdCheckStatus_Failed, true, 1.0));
  IdCheckFieldsMapIterator it(fields.cbegin(), fields.cend());
  const IdCheckFieldsMapIterator end(fields.cend(), fields.cend());
  EXPECT_EQ(it, IdCheckFieldsMapIterator(fields.cbegin(), fields.cend()));
  EXPECT_STREQ(it.GetKey(), "a");
  EXPECT_EQ(it.GetValue().GetValue(), IdCheckStatus_Failed);
  it.Advance();
  EXPECT_STREQ(it.GetKey(), "b");
  it.Advance();
  EXPECT_EQ(it, end);
  EXPECT_THROW(it.GetValue(), common::InvalidStateException);
  EXPECT_THROW(it.Advance(), common::InvalidStateException);

  const std::map<std::string, IdTextField> empty;
  EXPECT_EQ(IdTextFieldsMapIterator(empty.cbegin(), empty.cend()),
            IdTextFieldsMapIterator(empty.cend(), empty.cend()));
}

}  // namespace
}  // namespace qz::id
