// How many handles this process holds. Wine's GetProcessHandleCount gives 0, so the handle values that
// are still valid are counted instead.
#pragma once

namespace zorfr::test {

int ValidHandleCount();

}  // namespace zorfr::test
