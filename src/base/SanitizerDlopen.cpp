// Linked into executables built with a sanitizer, and into no other.
//
// The recogniser's threading library opens its topology helper with RTLD_DEEPBIND, which the sanitizers' runtime
// refuses by ending the process. Defined in the executable, this dlopen is found before the runtime's and hands
// the call on without that flag. Nothing else in the process exports the helper's symbols, so the binding it
// asked for is the one it gets.
#include <dlfcn.h>

extern "C" void* dlopen(const char* file, int mode)
{
    using Open = void* (*)(const char*, int);
    static const auto next = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "dlopen"));
    return next(file, mode & ~RTLD_DEEPBIND);
}
