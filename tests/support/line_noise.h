#pragma once

#include <cstdint>
#include <random>
#include <span>

// Random bit errors on one direction of a line: each bit is flipped with the given probability,
// independently of the others. The same seed and the same byte stream give the same errors,
// however the stream is cut into pieces.
class LineNoise {
public:
    LineNoise(double bitErrorRate = 0, std::uint64_t seed = 1)
        : generator_(seed)
        , gaps_(bitErrorRate > 0 ? bitErrorRate : 0.5)
        , enabled_(bitErrorRate > 0)
    {
        if (enabled_)
            nextError_ = gaps_(generator_);
    }

    // Flips the bits that fall in bytes; counts them in Flipped().
    void Apply(std::span<std::uint8_t> bytes)
    {
        if (!enabled_)
            return;
        std::uint64_t end = position_ + bytes.size() * 8;
        while (nextError_ < end) {
            std::uint64_t bit = nextError_ - position_;
            bytes[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
            ++flipped_;
            nextError_ += 1 + gaps_(generator_);
        }
        position_ = end;
    }
    void Apply(std::span<char> bytes)
    {
        Apply(std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()));
    }
    [[nodiscard]] std::uint64_t Flipped() const { return flipped_; }

private:
    std::mt19937_64 generator_;
    std::geometric_distribution<std::uint64_t> gaps_; // good bits before the next error
    bool enabled_;
    std::uint64_t position_ = 0; // bits seen so far
    std::uint64_t nextError_ = 0;
    std::uint64_t flipped_ = 0;
};
