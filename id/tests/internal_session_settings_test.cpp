#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <typeinfo>

#include "id/engine/session_settings_impl.h"
#include "id/internal_session_settings.h"
#include "id/testing/test_doubles.h"

namespace qz::id {
namespace {

using testing::StubInternalEngine;
using Names = std::set<std::string>;

// The recognizer's document collection: fields per document type.
class FixedCollection : public tolvex_internal::DocumentFieldQueries {
 public:
  std::map<std::string, Names> fields;
  std::map<std::string, Names> forensic_fields;
  const Names& GetSupportedOutputFields(const std::string& type) const override {
    return Lookup(fields, type);
  }
  const Names& GetSupportedForensicFields(const std::string& type) const override {
    return Lookup(forensic_fields, type);
  }

 private:
  static const Names& Lookup(const std::map<std::string, Names>& table, const std::string& type) {
    const auto found = table.find(type);
    if (found == table.end()) {
      throw std::invalid_argument("No such document in document collection: " + type);
    }
    return found->second;
  }
};

class FillInternalSessionSettingsTest : public ::testing::Test {
 protected:
  FillInternalSessionSettingsTest()
      : engine_("passport", {"rus.passport.national", "rus.passport.registration"},
                {"name", "number", "surname"}, {"check_1", "check_2"}),
        tables_(std::make_shared<IdPersistentSessionSettingsImpl>()),
        collection_(std::make_shared<FixedCollection>()) {
    tables_->SetModes({"default"});
    tables_->AddInternalEngine("passport", engine_.GetSupportedDocumentTypes(), "default");
    for (const auto& type : engine_.GetSupportedDocumentTypes()) {
      tables_->SetDocumentTypeEngine(type, "default", &engine_);
    }
    tables_->SetForensicChecks({{"check_1", {{"reason", {"x"}}}}});
    settings_.AttachPersistentSettings(tables_);
    settings_.SetCurrentMode("default");
    collection_->fields = {{"rus.passport.national", {"name", "number", "surname", "photo"}},
                           {"rus.passport.registration", {"address"}}};
    collection_->forensic_fields = {{"rus.passport.national", {"check_1", "check_2"}},
                                    {"rus.passport.registration", {}}};
    internal_.document_collection = collection_;
    internal_.options = {{"engineDefault", "1"}, {"shared", "engine"}};
  }

  StubInternalEngine engine_;
  std::shared_ptr<IdPersistentSessionSettingsImpl> tables_;
  std::shared_ptr<FixedCollection> collection_;
  IdSessionSettingsImpl settings_;
  tolvex_internal::InternalSessionSettings internal_;
};

TEST_F(FillInternalSessionSettingsTest, DisabledFieldsAreSupportedMinusEnabled) {
  settings_.AddEnabledDocumentTypes("rus.passport.*");
  settings_.DisableField("rus.passport.national", "number");
  settings_.DisableForensicField("rus.passport.national", "check_2");
  settings_.SetOption("shared", "session");
  settings_.SetOption("sessionOnly", "2");
  FillInternalSessionSettings(settings_, internal_);

  EXPECT_EQ(internal_.enabled_document_types,
            (std::vector<std::string>{"rus.passport.national", "rus.passport.registration"}));
  // "photo" is supported by the collection but not by the settings' engine,
  // so it is never enabled and always disabled.
  EXPECT_EQ(internal_.disabled_fields.at("rus.passport.national"), (Names{"number", "photo"}));
  EXPECT_EQ(internal_.disabled_forensic_fields.at("rus.passport.national"), Names{"check_2"});
  EXPECT_EQ(internal_.forensic_checks.at("check_1").at("reason"), std::vector<std::string>{"x"});
  const std::map<std::string, std::string> options = {
      {"engineDefault", "1"}, {"sessionOnly", "2"}, {"shared", "session"}};
  EXPECT_EQ(internal_.options, options);
}

TEST_F(FillInternalSessionSettingsTest, FullyEnabledTypeHasAnEmptyEntry) {
  collection_->fields["rus.passport.national"] = {"name", "number", "surname"};
  settings_.AddEnabledDocumentTypes("rus.passport.national");
  FillInternalSessionSettings(settings_, internal_);
  ASSERT_EQ(internal_.disabled_fields.count("rus.passport.national"), 1u);
  EXPECT_TRUE(internal_.disabled_fields.at("rus.passport.national").empty());
}

TEST_F(FillInternalSessionSettingsTest, NoEnabledTypeLeavesEmptyCollections) {
  internal_.enabled_document_types = {"stale"};
  internal_.disabled_fields = {{"stale", {"x"}}};
  FillInternalSessionSettings(settings_, internal_);
  EXPECT_TRUE(internal_.enabled_document_types.empty());
  EXPECT_TRUE(internal_.disabled_fields.empty());
  EXPECT_TRUE(internal_.disabled_forensic_fields.empty());
}

TEST_F(FillInternalSessionSettingsTest, UnknownTypeLeavesTheRecordUnchanged) {
  collection_->fields.erase("rus.passport.registration");
  settings_.AddEnabledDocumentTypes("*");
  settings_.SetOption("shared", "session");
  const auto before = internal_.options;
  EXPECT_THROW(FillInternalSessionSettings(settings_, internal_), std::invalid_argument);
  EXPECT_TRUE(internal_.enabled_document_types.empty());
  EXPECT_EQ(internal_.options, before);
}

TEST_F(FillInternalSessionSettingsTest, OtherSettingsImplementationsAreRefused) {
  struct Other : IdSessionSettingsImpl {};
  class Foreign : public IdSessionSettings {
   public:
    explicit Foreign(IdSessionSettingsImpl& inner) : inner_(inner) {}
    IdSessionSettings* Clone() const override { return inner_.Clone(); }
#define QZ_FORWARD(...) \
  { throw std::logic_error("unused"); }
    std::int64_t GetOptionsCount() const override QZ_FORWARD()
    const char* GetOption(const char*) const override QZ_FORWARD()
    bool HasOption(const char*) const override QZ_FORWARD()
    void SetOption(const char*, const char*) override QZ_FORWARD()
    void RemoveOption(const char*) override QZ_FORWARD()
    common::StringsMapIterator OptionsBegin() const override QZ_FORWARD()
    common::StringsMapIterator OptionsEnd() const override QZ_FORWARD()
    std::int64_t GetSupportedModesCount() const override QZ_FORWARD()
    bool HasSupportedMode(const char*) const override QZ_FORWARD()
    common::StringsSetIterator SupportedModesBegin() const override QZ_FORWARD()
    common::StringsSetIterator SupportedModesEnd() const override QZ_FORWARD()
    const char* GetCurrentMode() const override QZ_FORWARD()
    void SetCurrentMode(const char*) override QZ_FORWARD()
    std::int64_t GetInternalEnginesCount() const override QZ_FORWARD()
    bool HasInternalEngine(const char*) const override QZ_FORWARD()
    common::StringsSetIterator InternalEnginesBegin() const override QZ_FORWARD()
    common::StringsSetIterator InternalEnginesEnd() const override QZ_FORWARD()
    std::int64_t GetSupportedDocumentTypesCount(const char*) const override QZ_FORWARD()
    bool HasSupportedDocumentType(const char*, const char*) const override QZ_FORWARD()
    common::StringsSetIterator SupportedDocumentTypesBegin(const char*) const override QZ_FORWARD()
    common::StringsSetIterator SupportedDocumentTypesEnd(const char*) const override QZ_FORWARD()
    std::int64_t GetEnabledDocumentTypesCount() const override QZ_FORWARD()
    bool HasEnabledDocumentType(const char*) const override QZ_FORWARD()
    common::StringsSetIterator EnabledDocumentTypesBegin() const override QZ_FORWARD()
    common::StringsSetIterator EnabledDocumentTypesEnd() const override QZ_FORWARD()
    void AddEnabledDocumentTypes(const char*) override QZ_FORWARD()
    void RemoveEnabledDocumentTypes(const char*) override QZ_FORWARD()
    const IdDocumentInfo& GetDocumentInfo(const char*) const override QZ_FORWARD()
    std::int64_t GetSupportedFieldsCount(const char*) const override QZ_FORWARD()
    bool HasSupportedField(const char*, const char*) const override QZ_FORWARD()
    common::StringsSetIterator SupportedFieldsBegin(const char*) const override QZ_FORWARD()
    common::StringsSetIterator SupportedFieldsEnd(const char*) const override QZ_FORWARD()
    IdFieldType GetFieldType(const char*, const char*) const override QZ_FORWARD()
    std::int64_t GetEnabledFieldsCount(const char*) const override QZ_FORWARD()
    bool HasEnabledField(const char*, const char*) const override QZ_FORWARD()
    common::StringsSetIterator EnabledFieldsBegin(const char*) const override QZ_FORWARD()
    common::StringsSetIterator EnabledFieldsEnd(const char*) const override QZ_FORWARD()
    void EnableField(const char*, const char*) override QZ_FORWARD()
    void DisableField(const char*, const char*) override QZ_FORWARD()
    bool IsForensicsEnabled() const override QZ_FORWARD()
    void EnableForensics() override QZ_FORWARD()
    void DisableForensics() override QZ_FORWARD()
    std::int64_t GetSupportedForensicFieldsCount(const char*) const override QZ_FORWARD()
    bool HasSupportedForensicField(const char*, const char*) const override QZ_FORWARD()
    common::StringsSetIterator SupportedForensicFieldsBegin(const char*) const override QZ_FORWARD()
    common::StringsSetIterator SupportedForensicFieldsEnd(const char*) const override QZ_FORWARD()
    IdFieldType GetForensicFieldType(const char*, const char*) const override QZ_FORWARD()
    std::int64_t GetEnabledForensicFieldsCount(const char*) const override QZ_FORWARD()
    bool HasEnabledForensicField(const char*, const char*) const override QZ_FORWARD()
    common::StringsSetIterator EnabledForensicFieldsBegin(const char*) const override QZ_FORWARD()
    common::StringsSetIterator EnabledForensicFieldsEnd(const char*) const override QZ_FORWARD()
    void EnableForensicField(const char*, const char*) override QZ_FORWARD()
    void DisableForensicField(const char*, const char*) override QZ_FORWARD()
    common::StringsSetIterator DocumentTypeMasksBegin() const override QZ_FORWARD()
    common::StringsSetIterator DocumentTypeMasksEnd() const override QZ_FORWARD()
#undef QZ_FORWARD
   private:
    IdSessionSettingsImpl& inner_;
  };
  Foreign foreign(settings_);
  internal_.enabled_document_types = {"kept"};
  EXPECT_THROW(FillInternalSessionSettings(foreign, internal_), std::bad_cast);
  EXPECT_EQ(internal_.enabled_document_types, std::vector<std::string>{"kept"});
  Other derived;
  EXPECT_NO_THROW(FillInternalSessionSettings(derived, internal_));
}

}  // namespace
}  // namespace qz::id
