#pragma once
// The public serializer handle, and the base every serializer of this
// implementation derives from. Objects of the public interface write
// themselves through it as JSON: they reach the emitter and the set of object
// kinds the caller asked to leave out ("Image" writes images as empty
// objects) through SerializerImplBase, after a dynamic type test of the
// handle.

#include <set>
#include <string>

namespace qz::yajl {
class Emitter;
}

namespace qz::common {

class Serializer {
 public:
  virtual ~Serializer();
};

class SerializerImplBase : public Serializer {
 public:
  // The emitter must outlive the serializer.
  explicit SerializerImplBase(qz::yajl::Emitter& emitter,
                              std::set<std::string> excluded_object_kinds = {});
  ~SerializerImplBase() override;

  qz::yajl::Emitter& GetEmitter() { return *emitter_; }
  const std::set<std::string>& GetExcludedObjectKinds() const { return excluded_object_kinds_; }
  bool IsExcluded(const std::string& object_kind) const {
    return excluded_object_kinds_.count(object_kind) != 0;
  }

 private:
  qz::yajl::Emitter* emitter_;
  std::set<std::string> excluded_object_kinds_;
};

}  // namespace qz::common
