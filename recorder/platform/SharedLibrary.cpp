#include "recorder/platform/SharedLibrary.h"

#include <dlfcn.h>

namespace tovrik {

SharedLibrary::SharedLibrary(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle_)
            return;
    }
}

SharedLibrary::~SharedLibrary() {
    if (handle_)
        dlclose(handle_);
}

void* SharedLibrary::symbol(const char* name) const {
    return handle_ ? dlsym(handle_, name) : nullptr;
}

} // namespace tovrik
