#include "text/text_components.h"

#include "arch/component_registry.h"
#include "text/deshear/common_deshearer_engine.h"
#include "text/deshear/dummy_deshearer_engine.h"
#include "text/deshear/neural_deshearer_engine.h"
#include "text/deskew/common_deskewer_engine.h"
#include "text/deskewer_engine.h"
#include "text/deshearer_engine.h"
#include "text/vertical_segmentator.h"
#include "text/vsg/common_vertical_segmentator.h"
#include "text/vsg/dummy_vertical_segmentator.h"
#include "text/vsg/dynamic_vertical_segmentator.h"
#include "text/vsg/multi_sequence_vertical_segmentator.h"

namespace qz::text {

namespace {

// In the order in which the keys should win.
const std::vector<arch::Registration>& VerticalSegmentators() {
  static const std::vector<arch::Registration> table = {
      {"common", &vsg::RegisterVerticalSegmentator<vsg::CommonVerticalSegmentator>},
      {"dummy", &vsg::RegisterVerticalSegmentator<vsg::DummyVerticalSegmentator>},
      {"dynamic", &vsg::RegisterVerticalSegmentator<vsg::DynamicVerticalSegmentator>},
      {"multi_sequence", &vsg::RegisterVerticalSegmentator<vsg::MultiSequenceVerticalSegmentator>},
  };
  return table;
}

const std::vector<arch::Registration>& DeskewerEngines() {
  static const std::vector<arch::Registration> table = {
      {"common", &qz::deskewer::RegisterDeskewerEngine<qz::deskewer::CommonDeskewerEngine>},
  };
  return table;
}

// In the order in which the keys should win.
const std::vector<arch::Registration>& DeshearerEngines() {
  static const std::vector<arch::Registration> table = {
      {"dummy", &qz::ocr::RegisterDeshearerEngine<qz::ocr::DummyDeshearerEngine>},
      {"common", &qz::ocr::RegisterDeshearerEngine<qz::ocr::CommonDeshearerEngine>},
      {"neural", &qz::ocr::RegisterDeshearerEngine<qz::ocr::NeuralDeshearerEngine>},
  };
  return table;
}

}  // namespace

void RegisterComponents() {
  arch::RegisterTable(VerticalSegmentators());
  arch::RegisterTable(DeskewerEngines());
  arch::RegisterTable(DeshearerEngines());
}

std::vector<std::string> GetRegisteredDeskewerEngineKeys() { return arch::KeysOfTable(DeskewerEngines()); }

std::vector<std::string> GetRegisteredVerticalSegmentatorKeys() { return arch::KeysOfTable(VerticalSegmentators()); }

std::vector<std::string> GetRegisteredDeshearerEngineKeys() { return arch::KeysOfTable(DeshearerEngines()); }

}  // namespace qz::text
