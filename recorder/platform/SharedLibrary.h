// A shared library loaded at run time. Used by the MP3 writer for the encoder
// library.
#pragma once

#include <string>
#include <vector>

namespace tovrik {

// Whether the file at the path is an ELF shared object that this program
// could load, and whole: of this program's class, byte order and machine,
// with every segment the loader maps inside the file. The dynamic loader
// maps a truncated file as it stands and the process dies with a signal on
// the first page past its end; this check keeps such a file from it.
bool IsWholeSharedObjectForThisMachine(const std::string& path);

// A shared library loaded at run time, released when the object goes.
class SharedLibrary {
public:
    // Loads the first of the paths that loads. A name without a slash is
    // looked for as the loader does, in LD_LIBRARY_PATH and then the
    // system's library folders. Each file is checked with
    // IsWholeSharedObjectForThisMachine before it is handed to the loader.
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
