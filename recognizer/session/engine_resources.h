#pragma once
// What every session of one document recognizer engine shares: the document
// collection, the template finder, the optional document tracker and
// detectors, the template index built from every template of the collection,
// the templates the tracker may follow, and whether a session keeps to the
// first document group it recognises. The engine builds it from the root
// node of its configuration file and the file's directory, and shares it
// with its sessions through a std::shared_ptr. Components load at once, or
// on first use when the bundle asks for lazy loading; each under its own
// lock, so sessions read the object concurrently.
//
// Configuration (every path relative to the configuration file's directory;
// ":/" roots it at the bundle):
//   "documents"                     required: a JSON file whose root is an
//                                   array of paths of document descriptions
//   "tplfinder"                     required: the template finder component
//   "doctracker"                    the document tracker component
//   "highlight_detector"            image processor of the highlight layer
//   "fingers_detector"              image processor of the fingers layer
//   "doctracker_enabled_templates"  array of template names the tracker may
//                                   follow (any other value is ignored)
//   "keep_first_doc_type"           bool, false when absent

#include <memory>
#include <set>
#include <string>

#include "arch/file_path.h"
#include "arch/lazy_object.h"
#include "common/json_node.h"
#include "improc/image_processor_interface.h"
#include "matcher/doctracker/doc_tracker.h"
#include "recognizer/documents/document_collection.h"
#include "tplfinder/tplfinder_engine.h"

namespace tolvex_internal {

class EngineResources {
 public:
  // Errors of the nodes, the files and the document collection pass through
  // (the engine is then not built); with lazy loading off a component that
  // fails to load gives std::runtime_error "Failed to load component from
  // path \"<path>\" : <message>", with lazy loading on its first Get does,
  // and every later Get tries again.
  EngineResources(const qz::yajl::Node& config, const qz::arch::FilePath& base);
  EngineResources(const EngineResources&) = delete;
  EngineResources& operator=(const EngineResources&) = delete;

  bool keep_first_doc_type = false;
  std::shared_ptr<DocumentCollection> documents;
  std::set<std::string> doctracker_enabled_templates;
  // A component whose path is empty is not configured.
  qz::arch::LazyComponent<qz::tplfinder::TplFinderEngineInteface> tplfinder;
  qz::arch::LazyComponent<qz::doctracker::DocTrackerEngine> doctracker;
  qz::arch::LazyComponent<qz::improc::ImageProcessorInterface> fingers_detector;
  qz::arch::LazyComponent<qz::improc::ImageProcessorInterface> highlight_detector;
  // Building it loads the template finder.
  qz::arch::LazyObject<std::shared_ptr<const qz::tplfinder::TemplateIndex>> template_index;
};

// Every template of the collection once, by template name: the documents are
// visited by document type in byte-wise order and each document's templates
// by name, so a template that two documents list comes from the document of
// the type that sorts first.
qz::tplfinder::TemplateConfigurations CollectTemplateConfigurations(const DocumentCollection& documents);

}  // namespace tolvex_internal
