// SPDX-License-Identifier: GPL-3.0-or-later
// The replacements behind Counting.h: every allocation function and the pthread locking
// calls, counted while a thread-local flag is up.
#include "Counting.h"

#include <dlfcn.h>
#include <pthread.h>

#include <cerrno>
#include <cstddef>
#include <new>

// Calls to malloc, operator new and the pthread locks land in the definitions below, which bump a
// shared counter when the calling thread has its flag up and then pass the call on. Allocations go
// to glibc's own __libc_ entry points, declared here by hand, and locks to the next definition
// that dlsym finds. The __libc_ names need no lookup, which matters because dlsym may itself
// allocate.
extern "C"
{
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void* __libc_memalign (size_t, size_t);
void __libc_free (void*);
}

namespace torka::test
{
std::atomic<int> allocations { 0 };
std::atomic<int> locks { 0 };
} // namespace torka::test

namespace
{
using torka::test::allocations;
using torka::test::locks;
// One flag per thread: work that other threads do during a Counting scope leaves the counters
// alone.
thread_local bool counting = false;

void noteAllocation()
{
    if (counting)
        ++allocations;
}

template <typename Fn>
Fn realFunction (const char* name)
{
    // RTLD_NEXT skips this executable's own definition; an ordinary lookup could find the
    // replacement, which would then call itself.
    return reinterpret_cast<Fn> (dlsym (RTLD_NEXT, name));
}

using MutexFn = int (*) (pthread_mutex_t*);
using RwFn = int (*) (pthread_rwlock_t*);
// Looked up before any test runs, so no lookup happens while counting.
const MutexFn realMutexLock = realFunction<MutexFn> ("pthread_mutex_lock");
const MutexFn realMutexTryLock = realFunction<MutexFn> ("pthread_mutex_trylock");
const RwFn realReadLock = realFunction<RwFn> ("pthread_rwlock_rdlock");
const RwFn realWriteLock = realFunction<RwFn> ("pthread_rwlock_wrlock");
} // namespace

torka::test::Counting::Counting()
{
    // Both counters are cleared before the flag goes up. They are shared by all threads, so a
    // second scope would wipe the first one's counts.
    allocations = 0;
    locks = 0;
    counting = true;
}

torka::test::Counting::~Counting() { counting = false; }

extern "C"
{
void* malloc (size_t n) { noteAllocation(); return __libc_malloc (n); }
void* calloc (size_t a, size_t b) { noteAllocation(); return __libc_calloc (a, b); }
void* realloc (void* p, size_t n) { noteAllocation(); return __libc_realloc (p, n); }
// Releasing memory is not counted, so a block that only frees reads as no allocations.
void free (void* p) { __libc_free (p); }
void* aligned_alloc (size_t alignment, size_t n) { noteAllocation(); return __libc_memalign (alignment, n); }
void* memalign (size_t alignment, size_t n) { noteAllocation(); return __libc_memalign (alignment, n); }
int posix_memalign (void** out, size_t alignment, size_t n)
{
    noteAllocation();
    *out = __libc_memalign (alignment, n);
    return *out != nullptr ? 0 : ENOMEM;
}

int pthread_mutex_lock (pthread_mutex_t* m) { if (counting) ++locks; return realMutexLock (m); }
// An attempt counts even when the mutex is busy and is not taken.
int pthread_mutex_trylock (pthread_mutex_t* m) { if (counting) ++locks; return realMutexTryLock (m); }
int pthread_rwlock_rdlock (pthread_rwlock_t* l) { if (counting) ++locks; return realReadLock (l); }
int pthread_rwlock_wrlock (pthread_rwlock_t* l) { if (counting) ++locks; return realWriteLock (l); }
}

// Going straight to __libc_malloc makes one new count once, not a second time in the malloc above.
void* operator new (size_t n) { noteAllocation(); if (auto* p = __libc_malloc (n)) return p; throw std::bad_alloc(); }
void* operator new[] (size_t n) { noteAllocation(); if (auto* p = __libc_malloc (n)) return p; throw std::bad_alloc(); }
void operator delete (void* p) noexcept { __libc_free (p); }
void operator delete[] (void* p) noexcept { __libc_free (p); }
void operator delete (void* p, size_t) noexcept { __libc_free (p); }
void operator delete[] (void* p, size_t) noexcept { __libc_free (p); }
