#pragma once
// The contract of every template finder. A finder is an engine created by
// registry key from a configuration node {"mclass": "TplFinderEngineInteface",
// "type": <key>, "settings": {...}} and the bundle path of the file holding
// it:
//
//   qz::arch::CreateFromConfig<TplFinderEngineInteface>(node, base)
//   qz::arch::CreateFromConfigFile<TplFinderEngineInteface>(file)
//   file.GetComponent<TplFinderEngineInteface>()   // shared, one per path
//
// The engine builds a template index once from the bundle's template
// descriptions, spawns one session per recognition session, and the session
// takes the frames one at a time, writing what it finds into a
// TplFinderResult. Engines and indexes are immutable once built and may be
// used from several threads; a session and its result serve one thread at a
// time. Errors are exceptions.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "arch/component_registry.h"
#include "arch/file_path.h"
#include "common/image_overlays_container.h"
#include "common/json_node.h"
#include "tplfinder/tplfinder_result.h"

namespace qz::tplfinder {

class TemplateConfiguration;

// What a session is spawned with.
struct TplFinderSessionOptions {
  // The templates enabled for the recognition session, in the recognizer's
  // order.
  std::vector<std::string> templates;
  // The recognition session's options ("enableForensics", "simulateROI",
  // ...); each finder reads the ones it knows.
  std::map<std::string, std::string> options;
};

// A finder's per-template data, built by its engine and handed back to the
// sessions it spawns.
class TemplateIndex {
 public:
  virtual ~TemplateIndex() = default;
};

class TplFinderSession {
 public:
  virtual ~TplFinderSession() = default;
  // Appends variants to result, or updates the templates it holds, and may
  // add to its frame features. The caller owns result: a fresh one, or the
  // one an earlier finder of the same frame filled.
  virtual void ProcessStreamFrame(std::shared_ptr<qz::utils::ImageOverlaysContainer>& frame,
                                  TplFinderResult& result) = 0;
  // The recognition session starts over.
  virtual void Reset() = 0;
};

// The template lists that indexes are built from.
using TemplateConfigurations = std::vector<std::shared_ptr<const TemplateConfiguration>>;

class TplFinderEngineInteface {
 public:
  // The key under which the class is registered.
  virtual std::string GetName() const = 0;
  virtual ~TplFinderEngineInteface() = default;
  virtual std::unique_ptr<TplFinderSession> SpawnSession(const TplFinderSessionOptions& options,
                                                         const std::shared_ptr<const TemplateIndex>& index) const = 0;
  // Null when the engine keeps no per-template data.
  virtual std::unique_ptr<TemplateIndex> CreateTemplateIndex(const TemplateConfigurations& templates) const = 0;
  // A new engine of the same class configured from settings, as the registry
  // makes one.
  virtual std::unique_ptr<TplFinderEngineInteface> Create(const qz::yajl::Node& settings,
                                                          const qz::arch::FilePath& base) const = 0;
};

// The engine's index of the templates, held as every session receives it.
std::shared_ptr<const TemplateIndex> BuildTemplateIndex(const TplFinderEngineInteface& engine,
                                                        const TemplateConfigurations& templates);

}  // namespace qz::tplfinder

template <>
struct qz::arch::ComponentInterface<qz::tplfinder::TplFinderEngineInteface> : qz::arch::ComponentInterfaceDefaults {
  static constexpr const char* kMclass = "TplFinderEngineInteface";
};
