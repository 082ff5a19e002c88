#pragma once
// File permissions do not bind root: a test that checks what a user who cannot write a file meets
// runs that part as an unprivileged user. As root, the scope hands the folder tree to "nobody"
// and makes that user the process's effective one until the scope ends; as anyone else it changes
// nothing, the tree being the user's own already.
#include <sys/types.h>
#include <unistd.h>

#include <exception>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace tolva::testing {

class UnprivilegedUser {
public:
    explicit UnprivilegedUser(const std::filesystem::path& tree) {
        if (::geteuid() != 0) return;
        handOver(tree);
        std::error_code error;
        for (std::filesystem::recursive_directory_iterator entry(tree, error), end; !error && entry != end;
             entry.increment(error))
            handOver(entry->path());
        if (::setegid(kNobody) != 0 || ::seteuid(kNobody) != 0) throw std::runtime_error("seteuid failed");
        switched_ = true;
    }
    ~UnprivilegedUser() {
        if (!switched_) return;
        if (::seteuid(0) != 0 || ::setegid(0) != 0) std::terminate();
    }
    UnprivilegedUser(const UnprivilegedUser&) = delete;
    UnprivilegedUser& operator=(const UnprivilegedUser&) = delete;

private:
    static constexpr uid_t kNobody = 65534;
    static void handOver(const std::filesystem::path& path) {
        if (::lchown(path.c_str(), kNobody, kNobody) != 0) throw std::runtime_error("lchown failed");
    }
    bool switched_ = false;
};

}  // namespace tolva::testing
