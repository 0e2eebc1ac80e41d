#include "recorder/platform/SharedLibrary.h"

#include "common/RegularFile.h"

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <filesystem>
#include <link.h>
#include <string_view>
#include <unistd.h>

// The ELF header of this program, placed by the linker.
extern "C" const ElfW(Ehdr) __ehdr_start;

namespace tovrik {
namespace {

// A regular file opened for reading without waiting (a pipe in its place
// would block the open), closed when the object goes.
class ReadOnlyFile {
public:
    explicit ReadOnlyFile(const std::string& path) {
        const RegularFile file = OpenRegularFile(path, O_RDONLY);
        fd_ = file.Descriptor;
        size_ = static_cast<std::uint64_t>(file.Size);
    }
    ~ReadOnlyFile() { close(); }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    std::uint64_t size() const { return size_; }

    // Reads exactly `bytes` bytes at `offset`; false when the file has fewer.
    bool readAt(void* data, std::size_t bytes, std::uint64_t offset) const {
        if (offset > size_ || bytes > size_ - offset)
            return false;
        return ::pread(fd_, data, bytes, static_cast<off_t>(offset)) == static_cast<ssize_t>(bytes);
    }

private:
    void close() {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

    int fd_ = -1;
    std::uint64_t size_ = 0;
};

bool IsSameKindAsThisProgram(const ElfW(Ehdr) & header) {
    const ElfW(Ehdr)& own = __ehdr_start;
    return std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 &&
           header.e_ident[EI_CLASS] == own.e_ident[EI_CLASS] &&
           header.e_ident[EI_DATA] == own.e_ident[EI_DATA] &&
           header.e_ident[EI_VERSION] == EV_CURRENT && header.e_machine == own.e_machine &&
           header.e_type == ET_DYN && header.e_phentsize == sizeof(ElfW(Phdr)) &&
           header.e_phnum > 0;
}

// Where the loader looks for a bare library name: LD_LIBRARY_PATH, then the
// folder of the C library (the system's library folder for this machine)
// and the usual ones.
std::vector<std::string> LibraryFolders() {
    std::vector<std::string> folders;
    if (const char* path = std::getenv("LD_LIBRARY_PATH")) {
        std::string_view rest(path);
        while (!rest.empty()) {
            const std::size_t colon = rest.find(':');
            if (colon != 0)
                folders.emplace_back(rest.substr(0, colon));
            rest = colon == std::string_view::npos ? "" : rest.substr(colon + 1);
        }
    }
    Dl_info libc{};
    if (dladdr(reinterpret_cast<void*>(&std::malloc), &libc) != 0 && libc.dli_fname)
        folders.push_back(std::filesystem::path(libc.dli_fname).parent_path().string());
    for (const char* folder : {"/usr/local/lib", "/usr/lib", "/lib"})
        folders.emplace_back(folder);
    return folders;
}

// The file a path names: itself when it has a slash, else the first file of
// that name in the library folders; empty when there is none.
std::string LibraryFile(const std::string& path) {
    if (path.find('/') != std::string::npos)
        return path;
    for (const std::string& folder : LibraryFolders()) {
        const std::string candidate = folder + "/" + path;
        if (::access(candidate.c_str(), F_OK) == 0)
            return candidate;
    }
    return {};
}

} // namespace

bool IsWholeSharedObjectForThisMachine(const std::string& path) {
    const ReadOnlyFile file(path);
    ElfW(Ehdr) header{};
    if (!file.isOpen() || !file.readAt(&header, sizeof header, 0) ||
        !IsSameKindAsThisProgram(header))
        return false;
    bool loads = false;
    bool dynamic = false;
    for (std::uint64_t index = 0; index < header.e_phnum; ++index) {
        ElfW(Phdr) segment{};
        if (!file.readAt(&segment, sizeof segment, header.e_phoff + index * sizeof segment))
            return false;
        if (segment.p_type != PT_LOAD && segment.p_type != PT_DYNAMIC)
            continue;
        if (segment.p_offset > file.size() || segment.p_filesz > file.size() - segment.p_offset)
            return false;
        loads = loads || segment.p_type == PT_LOAD;
        dynamic = dynamic || segment.p_type == PT_DYNAMIC;
    }
    return loads && dynamic;
}

SharedLibrary::SharedLibrary(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        const std::string file = LibraryFile(path);
        if (file.empty() || !IsWholeSharedObjectForThisMachine(file))
            continue;
        handle_ = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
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
