// Makes the key pair of an update feed and signs feeds with it.
//
//   meridune-sign-feed keygen SECRET-KEY-FILE      writes a new secret key, prints the public key
//   meridune-sign-feed sign SECRET-KEY-FILE PAYLOAD-FILE   prints the signed envelope
//
// The public key (base64) is what the build's MERIDUNE_UPDATE_PUBLIC_KEY takes.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "Vexa/Updates/UpdateFeed.h"

namespace {

int usage() {
    std::cerr << "usage: meridune-sign-feed keygen SECRET-KEY-FILE\n"
                 "       meridune-sign-feed sign SECRET-KEY-FILE PAYLOAD-FILE\n";
    return 2;
}

std::optional<std::string> readFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

int keygen(const char* path) {
    const auto pair = vexa::makeFeedKeyPair();
    // A secret key is written once, readable by its owner only, and never over another file.
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        std::perror(path);
        return 1;
    }
    const auto secret = vexa::encodeBase64({pair.secretKey.begin(), pair.secretKey.end()}) + "\n";
    const bool written = ::write(fd, secret.data(), secret.size()) == static_cast<ssize_t>(secret.size());
    if (::close(fd) != 0 || !written) {
        std::perror(path);
        ::unlink(path);
        return 1;
    }
    std::cout << vexa::encodeBase64({pair.publicKey.begin(), pair.publicKey.end()}) << "\n";
    return 0;
}

int sign(const char* keyPath, const char* payloadPath) {
    auto keyText = readFile(keyPath);
    const auto payload = readFile(payloadPath);
    if (!keyText || !payload) {
        std::cerr << "meridune-sign-feed: cannot read " << (keyText ? payloadPath : keyPath) << "\n";
        return 1;
    }
    while (!keyText->empty() && (keyText->back() == '\n' || keyText->back() == '\r')) keyText->pop_back();
    const auto key = vexa::decodeBase64(*keyText);
    if (!key || key->size() != 64) {
        std::cerr << "meridune-sign-feed: " << keyPath << " is not a secret key made by keygen\n";
        return 1;
    }
    std::array<std::uint8_t, 64> secret{};
    std::copy(key->begin(), key->end(), secret.begin());
    std::cout << vexa::signFeed(*payload, secret) << "\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "keygen" && argc == 3) return keygen(argv[2]);
    if (command == "sign" && argc == 4) return sign(argv[2], argv[3]);
    return usage();
}
