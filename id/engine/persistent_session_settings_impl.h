#pragma once
// The tables that every session-settings object of one engine shares: modes,
// the internal engines of each mode with their document types, which internal
// engine serves which document type, the document-type masks of each mode and
// the forensic check table. Filled once while the engine loads its bundle,
// only read afterwards.

#include <map>
#include <set>
#include <string>
#include <vector>

namespace qz::id {

class IdInternalEngine;

// Check name -> attribute name -> allowed values.
using ForensicCheckTable = std::map<std::string, std::map<std::string, std::vector<std::string>>>;

class IdPersistentSessionSettingsImpl {
 public:
  using NameSet = std::set<std::string>;

  IdPersistentSessionSettingsImpl();
  virtual ~IdPersistentSessionSettingsImpl();

  // Replaces the supported modes. Modes that go lose their tables; new modes
  // get empty ones; modes that stay keep theirs.
  void SetModes(const NameSet& modes);
  // Records an internal engine and its document types under a supported mode;
  // another mode throws std::out_of_range and changes nothing.
  void AddInternalEngine(const std::string& engine_name, const NameSet& document_types,
                         const std::string& mode);
  // Records the engine serving a document type in a supported mode (not
  // owned); another mode throws std::out_of_range and changes nothing.
  void SetDocumentTypeEngine(const std::string& document_type, const std::string& mode,
                             const IdInternalEngine* engine);
  void SetForensicChecks(const ForensicCheckTable& checks);
  // Recomputes the masks of every mode: each selects the document types of
  // exactly one internal engine of its mode ("*" when a mode has at most one).
  void ComputeDocumentTypeMasks();

  const NameSet& GetSupportedModes() const { return modes_; }
  const std::map<std::string, NameSet>& GetInternalEngines() const { return engines_; }
  const std::map<std::string, std::map<std::string, NameSet>>& GetEngineDocumentTypes() const {
    return engine_document_types_;
  }
  const std::map<std::string, NameSet>& GetDocumentTypeMasks() const { return masks_; }
  const std::map<std::string, std::map<std::string, const IdInternalEngine*>>&
  GetDocumentTypeEngines() const {
    return document_type_engines_;
  }
  const ForensicCheckTable& GetForensicChecks() const { return forensic_checks_; }

 private:
  NameSet modes_;
  std::map<std::string, NameSet> engines_;
  std::map<std::string, std::map<std::string, NameSet>> engine_document_types_;
  std::map<std::string, NameSet> masks_;
  std::map<std::string, std::map<std::string, const IdInternalEngine*>> document_type_engines_;
  ForensicCheckTable forensic_checks_;
};

}  // namespace qz::id
