#include "QuorvaneCore/Core/Utilities/Ulid.h"

#include <openssl/rand.h>

#include <array>
#include <random>

#include "QuorvaneCore/Core/Utilities/QuorvaneLog.h"
#include "QuorvaneCore/Core/Utilities/Utils.h"

namespace {

constexpr std::int64_t kMaxTime = (std::int64_t{1} << 48) - 1;

std::array<unsigned char, 10> RandomBytes() {
    std::array<unsigned char, 10> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) == 1) return bytes;
    // Ids only need to be unique, not secret: the operating system's generator will do
    // when the crypto library's cannot seed itself.
    QuorvaneLog::LogError("ULID", "The secure random generator failed; using the system's", false);
    std::random_device device;
    for (unsigned char& byte : bytes) byte = static_cast<unsigned char>(device() & 0xFF);
    return bytes;
}

}  // namespace

std::string Ulid::NewUlid() { return NewUlid(Utils::Timestamp()); }

std::string Ulid::NewUlid(std::int64_t unixMs) {
    const auto time = static_cast<std::uint64_t>(unixMs < 0 ? 0 : (unixMs > kMaxTime ? kMaxTime : unixMs));
    std::string id(Length, '0');
    // 10 characters of 5 bits hold the 48 time bits (the top 2 bits are always 0).
    for (std::size_t i = 0; i < 10; ++i) id[9 - i] = Alphabet[(time >> (5 * i)) & 0x1F];
    // 80 random bits make exactly 16 characters: take them 5 bits at a time from the top.
    const std::array<unsigned char, 10> bytes = RandomBytes();
    for (std::size_t i = 0; i < 16; ++i) {
        const std::size_t bit = i * 5;
        const std::size_t byte = bit / 8;
        const unsigned pair = (static_cast<unsigned>(bytes[byte]) << 8) | (byte + 1 < bytes.size() ? bytes[byte + 1] : 0u);
        id[10 + i] = Alphabet[(pair >> (11 - bit % 8)) & 0x1F];
    }
    return id;
}
