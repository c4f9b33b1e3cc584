#pragma once
// Where the engine runs work that it cuts into independent tasks. Today the
// tasks go to oneTBB directly, into the task arena of the calling thread (a
// session's own arena when the caller runs inside one); the engine core's task
// group can take over behind this one function.

#include <functional>

namespace qz::utils {

// Runs task(0) ... task(count - 1) as parallel tasks and returns when all of
// them have finished. The first exception a task throws is rethrown here,
// after every task has ended. count <= 0 runs nothing.
void RunParallelTasks(int count, const std::function<void(int)>& task);

}  // namespace qz::utils
