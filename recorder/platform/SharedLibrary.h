// A shared library loaded at run time. Used by the MP3 writer for the encoder
// library.
#pragma once

#include <string>
#include <vector>

namespace tovrik {

// A shared library loaded at run time, released when the object goes.
class SharedLibrary {
public:
    // Loads the first of the paths that loads (each as dlopen takes it: a
    // name without a slash is looked for on the system's library path).
    explicit SharedLibrary(const std::vector<std::string>& paths);
    ~SharedLibrary();
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    bool isLoaded() const { return handle_ != nullptr; }

    // The exported function of that name as a Function pointer; null when
    // the library lacks it or none was loaded.
    template <class Function> Function function(const char* name) const {
        return reinterpret_cast<Function>(symbol(name));
    }

private:
    void* symbol(const char* name) const;

    void* handle_ = nullptr;
};

} // namespace tovrik
