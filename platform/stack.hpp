// Work whose depth of calls follows its data (libjq frees, compares and prints a value with a
// call per level) runs here on a deep stack of its own, on a thread of its own where one can
// be made, and running out of even that stack (or of the caller's, where no deep one can be
// had) ends the process with the out-of-memory report (platform::oom), never a signal.
#pragma once

#include <optional>
#include <type_traits>
#include <utility>

namespace platform::stack {

// Runs `work` on a thread whose stack is as deep as the address space allows and waits for
// it; what `work` throws is thrown here. The stack is reserved, not committed: pages are
// taken as they are touched. Without a limit on the address space it is 1 GiB; under one
// (RLIMIT_AS) a quarter of the room left, so that most of it stays for the heap. Where no
// thread can be made (a process or thread limit), Linux runs `work` on that same stack on
// this thread; where no such stack can be had (too little room), or on Windows where no
// thread can be made, `work` runs on this thread's own stack. Called from deep work, `work`
// runs where it is.
// A stack overflow in `work`, wherever it runs, writes the prepared out-of-memory report and
// ends the process with status 1; any other SIGSEGV (a fault elsewhere, one sent by a process)
// ends it by the signal as it would have without us. The deep thread leaves the asynchronous
// signals (stops) to this thread; where `work` runs on this thread, their handlers run on a
// stack of their own meanwhile. (Under the sanitizers, whose own handler reports faults, an
// overflow is left to theirs, and without a thread `work` runs on this thread's own stack.)
// On Windows `work` must leave no thread_local with a destructor behind: its end on such a
// thread leaves the program's exit waiting forever (mingw-w64's thread runtime).
void runDeep(void (*work)(void*), void* data);

// For tests: while true, every start of a thread for the work fails, as at a process limit.
void refuseThreads(bool refuse);

// The same for any callable, giving back what it returns.
template <class F>
std::invoke_result_t<F&> runDeep(F&& work) {
  using Out = std::invoke_result_t<F&>;
  if constexpr (std::is_void_v<Out>) {
    runDeep([](void* w) { (*static_cast<std::remove_reference_t<F>*>(w))(); },
            const_cast<void*>(static_cast<const void*>(&work)));
  } else {
    std::optional<Out> out;
    runDeep([&] { out.emplace(work()); });
    return std::move(*out);
  }
}

}  // namespace platform::stack
