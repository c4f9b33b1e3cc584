#include "common/serializer.h"

#include <utility>

namespace qz::common {

Serializer::~Serializer() = default;

SerializerImplBase::SerializerImplBase(qz::yajl::Emitter& emitter,
                                       std::set<std::string> excluded_object_kinds)
    : emitter_(&emitter), excluded_object_kinds_(std::move(excluded_object_kinds)) {}

SerializerImplBase::~SerializerImplBase() = default;

}  // namespace qz::common
