// Compiled by the test engine_core.dropped_task_handle: a handle thrown away must not compile
// quietly (its task would never run); the same calls with the handle kept compile.
#include "engine/tasks.hpp"

int keep_or_drop(engine::TaskPool& pool) {
#ifdef VAKLE_DROP_HANDLE
    pool.spawn([] { return 1; });
    return 0;
#else
    auto task = pool.spawn([] { return 1; });
    return task.wait().ok() ? 0 : 1;
#endif
}
