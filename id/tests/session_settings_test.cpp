#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/exceptions.h"
#include "id/engine/file_analysis_session_settings_impl.h"
#include "id/engine/persistent_session_settings_impl.h"
#include "id/engine/session_settings_impl.h"
#include "id/testing/test_doubles.h"
#include "common/testing/thrown.h"

namespace qz::id {
namespace {

using common::testing::ThrownError;
using testing::StubInternalEngine;
using Names = std::vector<std::string>;

template <typename Iterator>
Names Collect(Iterator begin, const Iterator& end) {
  Names names;
  for (; begin != end; ++begin) names.emplace_back(begin.GetValue());
  return names;
}

// An engine as the bundle loading prepares it: two modes, three initialised
// internal engines and one whose initialisation is delayed.
class SessionSettingsTest : public ::testing::Test {
 protected:
  SessionSettingsTest()
      : passport_("passport", {"rus.passport.national", "rus.passport.registration"},
                  {"name", "number", "surname"}, {"check_1000000006001", "check_1000000010001"}),
        visa_("visa", {"mrz.rus.visa"}, {"mrz"}, {}),
        other_("other_passport", {"rus.passport.national", "deu.id"}, {"name"},
               {"check_1000000006001"}),
        lazy_("lazy", {"lazy.doc"}, {"x"}, {}, /*initialized=*/false),
        tables_(std::make_shared<IdPersistentSessionSettingsImpl>()) {
    tables_->SetModes({"default", "other"});
    Register("default", passport_);
    Register("default", visa_);
    Register("other", other_);
    Register("other", lazy_);
    tables_->SetForensicChecks({{"check_1000000006001", {{"reason", {"a", "b"}}}}});
    tables_->ComputeDocumentTypeMasks();
    prototype_.AttachPersistentSettings(tables_);
    prototype_.SetCurrentMode("default");
  }

  void Register(const std::string& mode, const StubInternalEngine& engine) {
    tables_->AddInternalEngine(engine.GetName(), engine.GetSupportedDocumentTypes(), mode);
    for (const std::string& type : engine.GetSupportedDocumentTypes()) {
      tables_->SetDocumentTypeEngine(type, mode, &engine);
    }
  }

  std::unique_ptr<IdSessionSettingsImpl> Fresh() const {
    return std::unique_ptr<IdSessionSettingsImpl>(prototype_.Clone());
  }

  StubInternalEngine passport_;
  StubInternalEngine visa_;
  StubInternalEngine other_;
  StubInternalEngine lazy_;
  std::shared_ptr<IdPersistentSessionSettingsImpl> tables_;
  IdSessionSettingsImpl prototype_;
};

// ---- options ----------------------------------------------------------------------------

TEST_F(SessionSettingsTest, OptionsIterateInNameOrderAndReplaceByName) {
  auto s = Fresh();
  s->SetOption("b", "1");
  s->SetOption("a", "2");
  s->SetOption("c", "3");
  s->SetOption("a", "4");
  EXPECT_EQ(s->GetOptionsCount(), 3);
  Names keys;
  for (auto it = s->OptionsBegin(); it != s->OptionsEnd(); ++it) keys.emplace_back(it.GetKey());
  EXPECT_EQ(keys, (Names{"a", "b", "c"}));
  EXPECT_STREQ(s->GetOption("a"), "4");
  s->SetOption("", "");
  EXPECT_TRUE(s->HasOption(""));
  s->RemoveOption("b");
  EXPECT_FALSE(s->HasOption("b"));
}

TEST_F(SessionSettingsTest, MissingOptionsAreNamedInTheError) {
  auto s = Fresh();
  EXPECT_EQ(ThrownError([&] { s->GetOption("absent"); }),
            "InvalidKeyException: IdSessionSettings::GetOption: no option with name absent");
  EXPECT_EQ(ThrownError([&] { s->RemoveOption("absent"); }),
            "InvalidKeyException: IdSessionSettings::RemoveOption: no option with name absent");
}

TEST_F(SessionSettingsTest, NullTextIsRefusedBeforeAnythingChanges) {
  auto s = Fresh();
  EXPECT_THROW(s->SetOption(nullptr, "x"), std::logic_error);
  EXPECT_THROW(s->SetOption("common.enableForensics", nullptr), std::logic_error);
  EXPECT_EQ(s->GetOptionsCount(), 0);
  EXPECT_FALSE(s->IsForensicsEnabled());
  EXPECT_THROW(s->SetCurrentMode(nullptr), std::logic_error);
  EXPECT_THROW(s->AddEnabledDocumentTypes(nullptr), std::logic_error);
}

TEST_F(SessionSettingsTest, CheckSwitchesAreIgnoredWhereverTheNameHoldsThem) {
  auto s = Fresh();
  for (const char* name : {"enableCheckX", "common.enableCheck", "my.enableCheck.suffix"}) {
    EXPECT_NO_THROW(s->SetOption(name, "true"));
    EXPECT_FALSE(s->HasOption(name)) << name;
  }
  EXPECT_EQ(s->GetOptionsCount(), 0);
}

TEST_F(SessionSettingsTest, HandwrittenRegistrationIsRefusedForEveryValue) {
  auto s = Fresh();
  for (const char* value : {"true", "false", ""}) {
    EXPECT_EQ(ThrownError([&] { s->SetOption("common.enabledHandwrittenRegistration", value); }),
              "InvalidArgumentException: IdSessionSettings::SetOption: option "
              "common.enabledHandwrittenRegistration is not supported");
  }
  EXPECT_FALSE(s->HasOption("common.enabledHandwrittenRegistration"));
}

TEST_F(SessionSettingsTest, ForensicsOptionSwitchesOnlyOnExactValues) {
  auto s = Fresh();
  s->SetOption("common.enableForensics", "true");
  EXPECT_TRUE(s->IsForensicsEnabled());
  EXPECT_STREQ(s->GetOption("common.enableForensics"), "true");
  s->SetOption("common.enableForensics", "TRUE");
  EXPECT_TRUE(s->IsForensicsEnabled()) << "any other value only stores the text";
  EXPECT_STREQ(s->GetOption("common.enableForensics"), "TRUE");
  s->DisableForensics();
  EXPECT_FALSE(s->IsForensicsEnabled());
  EXPECT_STREQ(s->GetOption("common.enableForensics"), "false");
}

TEST_F(SessionSettingsTest, LockedForensicsCannotChange) {
  auto s = Fresh();
  s->EnableForensics();
  s->LockForensics();
  const std::string enable_error =
      "InvalidStateException: IdSessionSettings::EnableForensics: can not enable forensics, "
      "forensics is not available in the configuration bundle";
  const std::string disable_error =
      "InvalidStateException: IdSessionSettings::DisableForensics: can not disable forensics, "
      "forensics is not available in the configuration bundle";
  EXPECT_EQ(ThrownError([&] { s->EnableForensics(); }), enable_error) << "even when already on";
  EXPECT_EQ(ThrownError([&] { s->DisableForensics(); }), disable_error);
  EXPECT_EQ(ThrownError([&] { s->SetOption("common.enableForensics", "false"); }), disable_error);
  EXPECT_STREQ(s->GetOption("common.enableForensics"), "true") << "a failed set stores nothing";
  EXPECT_NO_THROW(s->SetOption("common.enableForensics", "off"));
  EXPECT_STREQ(s->GetOption("common.enableForensics"), "off");
  EXPECT_TRUE(s->IsForensicsEnabled());
  std::unique_ptr<IdSessionSettingsImpl> clone(s->Clone());
  EXPECT_THROW(clone->DisableForensics(), common::InvalidStateException) << "the lock is copied";
}

// ---- modes and engines ------------------------------------------------------------------

TEST_F(SessionSettingsTest, UnsupportedModeIsRefusedAndTheCurrentModeStays) {
  auto s = Fresh();
  EXPECT_EQ(Collect(s->SupportedModesBegin(), s->SupportedModesEnd()), (Names{"default", "other"}));
  EXPECT_EQ(ThrownError([&] { s->SetCurrentMode("night"); }),
            "InvalidArgumentException: IdSessionSettings::SetCurrentMode: mode night is not "
            "supported");
  EXPECT_STREQ(s->GetCurrentMode(), "default");
  EXPECT_NO_THROW(s->SetCurrentMode("default"));
  EXPECT_EQ(Collect(s->InternalEnginesBegin(), s->InternalEnginesEnd()), (Names{"passport", "visa"}));
  s->SetCurrentMode("other");
  EXPECT_EQ(s->GetInternalEnginesCount(), 2);
  EXPECT_TRUE(s->HasInternalEngine("other_passport"));
  EXPECT_FALSE(s->HasInternalEngine("visa"));
}

TEST_F(SessionSettingsTest, SupportedDocumentTypesAreAskedOfEnginesOfTheCurrentMode) {
  auto s = Fresh();
  EXPECT_EQ(s->GetSupportedDocumentTypesCount("passport"), 2);
  EXPECT_TRUE(s->HasSupportedDocumentType("visa", "mrz.rus.visa"));
  EXPECT_EQ(ThrownError([&] { s->GetSupportedDocumentTypesCount("lazy"); }),
            "InvalidKeyException: IdSessionSettings::GetSupportedDocumentTypesCount: no internal "
            "engine with name lazy");
}

TEST_F(SessionSettingsTest, ClonesShareOnlyTheEngineTables) {
  auto a = Fresh();
  std::unique_ptr<IdSessionSettingsImpl> b(a->Clone());
  a->SetOption("x", "1");
  a->SetCurrentMode("other");
  a->AddEnabledDocumentTypes("*");
  a->EnableForensics();
  EXPECT_FALSE(b->HasOption("x"));
  EXPECT_STREQ(b->GetCurrentMode(), "default");
  EXPECT_EQ(b->GetEnabledDocumentTypesCount(), 0);
  EXPECT_FALSE(b->IsForensicsEnabled());
  EXPECT_EQ(b->GetSupportedModesCount(), a->GetSupportedModesCount());
}

// ---- document types and masks -----------------------------------------------------------

TEST_F(SessionSettingsTest, StarEnablesEveryTypeOfEveryMode) {
  auto s = Fresh();
  EXPECT_EQ(s->GetEnabledDocumentTypesCount(), 0);
  s->AddEnabledDocumentTypes("*");
  EXPECT_EQ(Collect(s->EnabledDocumentTypesBegin(), s->EnabledDocumentTypesEnd()),
            (Names{"mrz.rus.visa", "rus.passport.national", "rus.passport.registration"}));
  s->SetCurrentMode("other");
  EXPECT_EQ(Collect(s->EnabledDocumentTypesBegin(), s->EnabledDocumentTypesEnd()),
            (Names{"deu.id", "lazy.doc", "rus.passport.national"}));
  s->RemoveEnabledDocumentTypes("*");
  EXPECT_EQ(s->GetEnabledDocumentTypesCount(), 0);
  s->SetCurrentMode("default");
  EXPECT_EQ(s->GetEnabledDocumentTypesCount(), 0);
}

TEST_F(SessionSettingsTest, PassportMaskEnablesPassportPagesInEveryMode) {
  auto s = Fresh();
  s->AddEnabledDocumentTypes("rus.passport.*");
  EXPECT_EQ(Collect(s->EnabledDocumentTypesBegin(), s->EnabledDocumentTypesEnd()),
            (Names{"rus.passport.national", "rus.passport.registration"}));
  EXPECT_FALSE(s->HasEnabledDocumentType("mrz.rus.visa"));
  s->SetCurrentMode("other");
  EXPECT_EQ(Collect(s->EnabledDocumentTypesBegin(), s->EnabledDocumentTypesEnd()),
            (Names{"rus.passport.national"}));
  s->RemoveEnabledDocumentTypes("rus.passport.national");
  EXPECT_EQ(s->GetEnabledDocumentTypesCount(), 0);
  s->SetCurrentMode("default");
  EXPECT_EQ(Collect(s->EnabledDocumentTypesBegin(), s->EnabledDocumentTypesEnd()),
            (Names{"rus.passport.registration"}));
  EXPECT_NO_THROW(s->AddEnabledDocumentTypes("no.such.*")) << "no match changes nothing";
}

TEST_F(SessionSettingsTest, BadMasksAreRefusedByNameAndChangeNothing) {
  auto s = Fresh();
  s->AddEnabledDocumentTypes("mrz.*");
  const struct {
    std::string mask;
    std::string shown;
    const char* what;
  } cases[] = {
      {"(", "(", "not an expression"},
      {"rus.passport.[", "rus.passport.[", "unbalanced bracket"},
      {std::string(257, 'r'), std::string(256, 'r') + "...", "too long, shown by its start"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ThrownError([&] { s->AddEnabledDocumentTypes(c.mask.c_str()); }),
              "InvalidArgumentException: IdSessionSettings::AddEnabledDocumentTypes: invalid "
              "mask " + c.shown)
        << c.what;
    EXPECT_EQ(ThrownError([&] { s->RemoveEnabledDocumentTypes(c.mask.c_str()); }),
              "InvalidArgumentException: IdSessionSettings::RemoveEnabledDocumentTypes: invalid "
              "mask " + c.shown)
        << c.what;
  }
  EXPECT_EQ(Collect(s->EnabledDocumentTypesBegin(), s->EnabledDocumentTypesEnd()),
            (Names{"mrz.rus.visa"}));
}

TEST_F(SessionSettingsTest, MaskTooCostlyForSomeNameIsRefusedAsAWhole) {
  // A document type made for the worst case of nested repetition.
  StubInternalEngine hostile("hostile", {std::string(40, 'a') + "cb", "ab"}, {}, {});
  tables_->AddInternalEngine("hostile", hostile.GetSupportedDocumentTypes(), "other");
  auto s = Fresh();
  EXPECT_EQ(ThrownError([&] { s->AddEnabledDocumentTypes("((((a+)+)+)+)+b"); }),
            "InvalidArgumentException: IdSessionSettings::AddEnabledDocumentTypes: invalid mask "
            "((((a+)+)+)+)+b");
  s->SetCurrentMode("other");
  EXPECT_FALSE(s->HasEnabledDocumentType("ab")) << "nothing was enabled half-way";
}

TEST_F(SessionSettingsTest, MasksOfTheCurrentModeEachSelectOneEngine) {
  auto s = Fresh();
  EXPECT_EQ(Collect(s->DocumentTypeMasksBegin(), s->DocumentTypeMasksEnd()),
            (Names{"mrz.*", "rus.*"}));
  s->SetCurrentMode("other");
  EXPECT_EQ(Collect(s->DocumentTypeMasksBegin(), s->DocumentTypeMasksEnd()),
            (Names{"deu.*", "lazy.*", "rus.*"}));
}

TEST_F(SessionSettingsTest, DocumentInfoResolvesThroughTheServingEngine) {
  auto s = Fresh();
  EXPECT_STREQ(s->GetDocumentInfo("rus.passport.national").GetDocumentName(),
               "rus.passport.national");
  EXPECT_EQ(ThrownError([&] { s->GetDocumentInfo("deu.id"); }),
            "InvalidKeyException: IdSessionSettings::GetDocumentInfo: no document type "
            "\"deu.id\" in the current mode");
  s->SetCurrentMode("other");
  EXPECT_EQ(ThrownError([&] { s->GetDocumentInfo("lazy.doc"); }),
            "InvalidStateException: IdSessionSettings::GetDocumentInfo: engine for document type "
            "lazy.doc has not yet been initialized (delayed initialization mode)");
}

// ---- fields -------------------------------------------------------------------------------

TEST_F(SessionSettingsTest, EnabledFieldsStartAsTheSupportedFields) {
  auto s = Fresh();
  const char* type = "rus.passport.national";
  EXPECT_EQ(s->GetEnabledFieldsCount(type), s->GetSupportedFieldsCount(type));
  s->DisableField(type, "number");
  EXPECT_EQ(s->GetEnabledFieldsCount(type), 2);
  EXPECT_EQ(Collect(s->EnabledFieldsBegin(type), s->EnabledFieldsEnd(type)), (Names{"name", "surname"}));
  EXPECT_EQ(ThrownError([&] { s->DisableField(type, "number"); }),
            "InvalidKeyException: IdSessionSettings::DisableField: field number is not enabled for "
            "document rus.passport.national");
  EXPECT_NO_THROW(s->EnableField(type, "name"));
  EXPECT_EQ(s->GetEnabledFieldsCount(type), 2) << "enabling an enabled field changes nothing";
  EXPECT_EQ(ThrownError([&] { s->EnableField(type, "photo"); }),
            "InvalidKeyException: IdSessionSettings::EnableField: field photo not supported for "
            "document rus.passport.national");
  s->EnableField(type, "number");
  EXPECT_TRUE(s->HasEnabledField(type, "number"));
}

TEST_F(SessionSettingsTest, FieldChoicesBelongToTheirMode) {
  auto s = Fresh();
  s->DisableField("rus.passport.national", "name");
  s->SetCurrentMode("other");
  EXPECT_TRUE(s->HasEnabledField("rus.passport.national", "name"));
  s->SetCurrentMode("default");
  EXPECT_FALSE(s->HasEnabledField("rus.passport.national", "name"));
}

TEST_F(SessionSettingsTest, ForensicFieldsStartAsTheSupportedForensicFields) {
  auto s = Fresh();
  const char* type = "rus.passport.national";
  s->EnableForensicField(type, "check_1000000006001");
  EXPECT_EQ(Collect(s->EnabledForensicFieldsBegin(type), s->EnabledForensicFieldsEnd(type)),
            Collect(s->SupportedForensicFieldsBegin(type), s->SupportedForensicFieldsEnd(type)));
  s->DisableForensicField(type, "check_1000000010001");
  EXPECT_EQ(Collect(s->EnabledForensicFieldsBegin(type), s->EnabledForensicFieldsEnd(type)),
            (Names{"check_1000000006001"}));
  EXPECT_FALSE(s->HasEnabledForensicField(type, "name")) << "no ordinary field among them";
  EXPECT_EQ(s->GetEnabledForensicFieldsSet(type).size(), 1u);
}

TEST_F(SessionSettingsTest, TypesTheCurrentModeLacksFailByOperation) {
  auto s = Fresh();
  EXPECT_EQ(ThrownError([&] { s->GetEnabledFieldsCount("deu.id"); }),
            "InvalidKeyException: IdSessionSettings::GetEnabledFieldsCount: no document type "
            "deu.id in the current mode");
  EXPECT_EQ(ThrownError([&] { s->HasSupportedField("deu.id", "name"); }),
            "InvalidKeyException: IdSessionSettings::HasSupportedField: no document type deu.id "
            "in the current mode");
  EXPECT_EQ(ThrownError([&] { s->DisableField("deu.id", "name"); }), "std: map::at");
  EXPECT_THROW(s->DisableField("deu.id", "name"), std::out_of_range);
  EXPECT_THROW(s->EnableForensicField("deu.id", "x"), std::out_of_range);
}

TEST_F(SessionSettingsTest, DelayedEnginesAreReportedByEveryFieldOperation) {
  auto s = Fresh();
  s->SetCurrentMode("other");
  EXPECT_EQ(ThrownError([&] { s->GetSupportedFieldsCount("lazy.doc"); }),
            "InvalidStateException: IdSessionSettings::GetSupportedFieldsCount: engine for "
            "document type lazy.doc has not yet been initialized (delayed initialization mode)");
  EXPECT_EQ(ThrownError([&] { s->EnableField("lazy.doc", "x"); }),
            "InvalidStateException: IdSessionSettings::EnableField: engine for document type "
            "lazy.doc has not yet been initialized (delayed initialization mode)");
}

TEST_F(SessionSettingsTest, FieldTypesAreNotAvailable) {
  auto s = Fresh();
  const char* type = "rus.passport.national";
  EXPECT_EQ(ThrownError([&] { s->GetFieldType(type, "name"); }),
            "NotSupportedException: IdSessionSettings::GetFieldType not yet implemented");
  EXPECT_EQ(ThrownError([&] { s->GetForensicFieldType(type, "check_1000000006001"); }),
            "InvalidStateException: IdSessionSettings::GetForensicFieldType: can not determine "
            "forensic field type, forensics is disabled");
  s->EnableForensics();
  EXPECT_EQ(ThrownError([&] { s->GetForensicFieldType(type, "check_1000000006001"); }),
            "NotSupportedException: IdSessionSettings::GetForensicFieldType not yet implemented");
  EXPECT_EQ(ThrownError([&] { s->GetForensicFieldType(type, "name"); }),
            "InvalidKeyException: IdSessionSettings::GetForensicFieldType: no forensic field name "
            "in the document rus.passport.national");
}

// ---- image-QA companion ------------------------------------------------------------------

TEST_F(SessionSettingsTest, CompanionOptionsAreCopiedInAndRoutedBack) {
  auto s = Fresh();
  EXPECT_EQ(ThrownError([&] { s->GetImageqaSettings(); }),
            "InternalException: IdImageqaSessionSettingsImpl::GetImageqaSettings: invalid pointer");
  s->SetImageqaSettings(IdFileAnalysisSessionSettingsImpl({{"a", "1"}}, {"check_ela"}, {}));
  EXPECT_STREQ(s->GetOption("common.a"), "1");
  s->SetOptions({{"a", "2"}, {"b", "3"}});
  EXPECT_EQ(s->GetOptionsCount(), 2) << "the whole option map is replaced";
  EXPECT_STREQ(s->GetImageqaSettings().GetOption("a"), "2");
  EXPECT_FALSE(s->GetImageqaSettings().HasOption("b"));
  std::unique_ptr<IdSessionSettingsImpl> clone(s->Clone());
  clone->GetImageqaSettings().SetOption("a", "9");
  EXPECT_STREQ(s->GetImageqaSettings().GetOption("a"), "2") << "the companion is copied";
}

TEST_F(SessionSettingsTest, ImageqaForensicFieldsAreAnsweredByTheCompanionInEveryMode) {
  auto s = Fresh();
  s->SetImageqaSettings(
      IdFileAnalysisSessionSettingsImpl({}, {"check_ela", "check_exif"}, {"check_ela"}));
  for (const char* mode : {"default", "other"}) {
    s->SetCurrentMode(mode);
    EXPECT_EQ(s->GetSupportedForensicFieldsCount("imageqa"), 2) << mode;
    EXPECT_TRUE(s->HasEnabledForensicField("imageqa", "check_ela")) << mode;
  }
  s->EnableForensicField("imageqa", "check_exif");
  EXPECT_EQ(s->GetEnabledForensicFieldsCount("imageqa"), 2);
  EXPECT_EQ(ThrownError([&] { s->EnableForensicField("imageqa", "check_x"); }),
            "InvalidArgumentException: Field check_xis not supported");
  auto plain = Fresh();
  EXPECT_THROW(plain->GetSupportedForensicFieldsCount("imageqa"), common::InvalidKeyException)
      << "without a companion imageqa is an ordinary document type";
}

// ---- shared tables ---------------------------------------------------------------------

using Tables = IdPersistentSessionSettingsImpl;

std::set<std::string> MasksOf(const std::vector<std::pair<std::string, std::set<std::string>>>& engines) {
  Tables tables;
  tables.SetModes({"m"});
  for (const auto& [name, types] : engines) tables.AddInternalEngine(name, types, "m");
  tables.ComputeDocumentTypeMasks();
  return tables.GetDocumentTypeMasks().at("m");
}

TEST(PersistentSessionSettingsTest, MasksSelectTheTypesOfExactlyOneEngine) {
  const struct {
    std::vector<std::pair<std::string, std::set<std::string>>> engines;
    std::set<std::string> masks;
    const char* what;
  } cases[] = {
      {{}, {"*"}, "no engine"},
      {{{"A", {"rus.passport.national", "mrz.rus.visa"}}}, {"*"}, "one engine"},
      {{{"A", {"rus.passport.national", "mrz.rus.passport"}},
        {"B", {"rus.passport.registration", "mrz.rus.visa"}}},
       {"mrz.rus.passport", "mrz.rus.visa", "rus.passport.national", "rus.passport.registration"},
       "every prefix is shared: the full names remain"},
      {{{"A", {"rus.passport.national", "rus.passport.registration"}}, {"B", {"mrz.rus.visa"}}},
       {"mrz.*", "rus.*"},
       "no shared prefix: one mask per first name part"},
      {{{"A", {"plain"}}, {"B", {"plain", "other"}}},
       {"other", "plain"},
       "a name without a dot stays, owned by the last engine"},
  };
  for (const auto& c : cases) EXPECT_EQ(MasksOf(c.engines), c.masks) << c.what;
}

TEST(PersistentSessionSettingsTest, ModesKeepOrDropTheirTables) {
  Tables tables;
  StubInternalEngine engine("A", {"t"}, {}, {});
  tables.SetModes({"a", "b"});
  tables.AddInternalEngine("A", {"t"}, "a");
  tables.SetDocumentTypeEngine("t", "a", &engine);
  tables.SetModes({"a", "b"});
  EXPECT_EQ(tables.GetInternalEngines().at("a"), std::set<std::string>{"A"});
  tables.SetModes({"b"});
  EXPECT_EQ(tables.GetInternalEngines().count("a"), 0u);
  EXPECT_EQ(tables.GetEngineDocumentTypes().count("a"), 0u);
  EXPECT_EQ(tables.GetDocumentTypeEngines().count("a"), 0u);
  EXPECT_TRUE(tables.GetInternalEngines().at("b").empty());
}

TEST(PersistentSessionSettingsTest, UnsupportedModesAreAMapLookupFailure) {
  Tables tables;
  tables.SetModes({"a"});
  EXPECT_THROW(tables.AddInternalEngine("A", {"t"}, "zzz"), std::out_of_range);
  EXPECT_THROW(tables.SetDocumentTypeEngine("t", "zzz", nullptr), std::out_of_range);
  EXPECT_TRUE(tables.GetInternalEngines().at("a").empty());
  EXPECT_EQ(tables.GetEngineDocumentTypes().count("zzz"), 0u);
}

TEST_F(SessionSettingsTest, AttachingTablesEmptiesEveryEnabledSet) {
  auto s = Fresh();
  s->AddEnabledDocumentTypes("*");
  s->AttachPersistentSettings(tables_);
  EXPECT_EQ(s->GetEnabledDocumentTypesCount(), 0);
  s->SetCurrentMode("other");
  EXPECT_EQ(s->GetEnabledDocumentTypesCount(), 0);
  EXPECT_EQ(s->GetForensicChecks().at("check_1000000006001").at("reason").size(), 2u);
}

}  // namespace
}  // namespace qz::id
