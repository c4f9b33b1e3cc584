// The layer factory's table: fixed knowledge of every type the description
// language has (refused types, the types chosen by data types and how their
// failures read), filled with creators by the layer families.

#include "nn/graph/layer_factory.h"

#include <limits>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <stdexcept>
#include <tuple>

#include "nn/tensor/nn_assert.h"

namespace nnalgebra {

namespace {

// How a type chooses its class.
enum class Dispatch { Any, Source, Pair };

struct PairFailure {
  const char* place;
  const char* message;
};

bool IsRefused(const std::string& type) {
  static const char* const kRefused[] = {
      "fc",       "cumsum",     "fht",        "h2r",    "bm_preactivation", "bias",      "conv_transposed",
      "prelu",    "zeroadd",    "rnnlabels",  "ctclabels", "iir",          "fgsm",      "match",
      "prod",     "tokenize",   "tokenize_general", "position_encode", "layernorm", "embedding", "masking",
      "extra_token",
  };
  for (const char* refused : kRefused)
    if (type == refused) return true;
  return false;
}

const PairFailure* PairFailureOf(const std::string& type) {
  static const PairFailure kConv{"CreateConvLayer", "Error in template conv layer create. \n"};
  static const PairFailure kLocal{"CreateLocalLayer", "Error in template local layer create. \n"};
  static const PairFailure kConvert{"CreateConvertLayer", "Error in template convert layer create. \n"};
  if (type == "conv") return &kConv;
  if (type == "local") return &kLocal;
  if (type == "convert") return &kConvert;
  return nullptr;
}

bool IsTemplated(const std::string& type) {
  return type == "neuron" || type == "concat" || type == "pool" || type == "crop" || type == "upsample";
}

bool IsCost(const std::string& type) { return type.size() >= 5 && type.compare(0, 5, "cost.") == 0; }

Dispatch DispatchOf(const std::string& type) {
  if (PairFailureOf(type) != nullptr) return Dispatch::Pair;
  if (IsTemplated(type)) return Dispatch::Source;
  return Dispatch::Any;
}

class Table {
 public:
  bool Insert(const std::string& type, Dispatch form, DataType src, DataType dst, LayerCreator create) {
    if (create == nullptr) throw std::logic_error("layer type " + type + ": no creator");
    if (IsRefused(type) || IsCost(type))
      throw std::logic_error("layer type " + type + " cannot be registered this way");
    if (DispatchOf(type) != form)
      throw std::logic_error("layer type " + type + " is registered with the wrong data-type form");
    std::unique_lock<std::shared_mutex> lock(mutex_);
    return creators_.emplace(Key{type, src, dst}, create).second;
  }

  bool InsertCost(LayerCreator create) {
    if (create == nullptr) throw std::logic_error("cost layers: no creator");
    std::unique_lock<std::shared_mutex> lock(mutex_);
    if (cost_ != nullptr) return false;
    cost_ = create;
    return true;
  }

  LayerCreator Find(const std::string& type, DataType src, DataType dst) const {
    std::shared_lock<std::shared_mutex> lock(mutex_);
    const auto found = creators_.find(Key{type, src, dst});
    return found == creators_.end() ? nullptr : found->second;
  }

  bool Knows(const std::string& type) const {
    std::shared_lock<std::shared_mutex> lock(mutex_);
    const auto found = creators_.lower_bound(Key{type, static_cast<DataType>(std::numeric_limits<std::int32_t>::min()),
                                                 static_cast<DataType>(std::numeric_limits<std::int32_t>::min())});
    return found != creators_.end() && std::get<0>(found->first) == type;
  }

  LayerCreator Cost() const {
    std::shared_lock<std::shared_mutex> lock(mutex_);
    return cost_;
  }

 private:
  using Key = std::tuple<std::string, DataType, DataType>;
  mutable std::shared_mutex mutex_;
  std::map<Key, LayerCreator> creators_;
  LayerCreator cost_ = nullptr;
};

Table& TheTable() {
  static Table table;
  return table;
}

// Registrations of the Any and Source forms use these for the unused types.
constexpr DataType kAnyType = DataType::Real32;

}  // namespace

bool RegisterLayerType(const std::string& type, LayerCreator create) {
  return TheTable().Insert(type, Dispatch::Any, kAnyType, kAnyType, create);
}

bool RegisterLayerType(const std::string& type, DataType src, LayerCreator create) {
  return TheTable().Insert(type, Dispatch::Source, src, kAnyType, create);
}

bool RegisterLayerType(const std::string& type, DataType src, DataType dst, LayerCreator create) {
  return TheTable().Insert(type, Dispatch::Pair, src, dst, create);
}

bool RegisterCostLayerFactory(LayerCreator create) { return TheTable().InsertCost(create); }

std::unique_ptr<AbstractLayer> CreateLayer(VazidaDivudad2* network, const qz::yajl::Node& description,
                                           const std::string& name) {
  RegisterNetworkLayers();
  const std::string type = description.MaybeChild("type").AsString();
  DataType src = DataType::Real32;
  DataType dst = DataType::Real32;
  if (description.HasChild("dt_dst")) {
    src = DataTypeFromName(description.MaybeChild("dt_src").AsString());
    dst = DataTypeFromName(description.MaybeChild("dt_dst").AsString());
  }
  const Table& table = TheTable();
  NNAssert(!IsRefused(type), "initLayerPrivate_");
  if (IsCost(type)) {
    const LayerCreator create = table.Cost();
    NNAssertMsg(create != nullptr, "initLayerPrivate_", "Unknown layer type - " + type);
    return create(network, description, name);
  }
  NNAssertMsg(table.Knows(type), "initLayerPrivate_", "Unknown layer type - " + type);
  LayerCreator create = nullptr;
  switch (DispatchOf(type)) {
    case Dispatch::Any:
      create = table.Find(type, kAnyType, kAnyType);
      break;
    case Dispatch::Source:
      create = table.Find(type, src, kAnyType);
      NNAssert(create != nullptr, "CreateTemplatedLayer");
      break;
    case Dispatch::Pair: {
      create = table.Find(type, src, dst);
      const PairFailure* failure = PairFailureOf(type);
      NNAssertMsg(create != nullptr, failure->place, failure->message);
      break;
    }
  }
  return create(network, description, name);
}

}  // namespace nnalgebra
