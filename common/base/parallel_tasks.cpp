#include "common/parallel_tasks.h"

#include <tbb/task_group.h>

namespace qz::utils {

void RunParallelTasks(int count, const std::function<void(int)>& task) {
  if (count <= 0) return;
  tbb::task_group group;
  for (int k = 0; k < count; ++k) group.run([&task, k] { task(k); });
  group.wait();
}

}  // namespace qz::utils
