#pragma once
// Component registration of the whole engine. Each module that provides
// components has one registration function; the engine calls this one before
// it reads a bundle, and it runs every module's function once per process.
// Registration is explicit because the static initialisers of a static
// library's objects run only when the linker keeps those objects.

namespace qz::id {

void RegisterEngineComponents();

}  // namespace qz::id
