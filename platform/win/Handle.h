#pragma once
// One owning handle for every kind of Win32 handle: moves, never copies, and releases exactly once.
#include <utility>

namespace pond::win {

// Traits: `using Type = ...; static Type null(); static void release(Type);`
template <class Traits>
class UniqueHandle {
public:
    using Type = typename Traits::Type;

    UniqueHandle() noexcept : value_(Traits::null()) {}
    explicit UniqueHandle(Type value) noexcept : value_(value) {}
    ~UniqueHandle() { reset(); }

    UniqueHandle(UniqueHandle&& other) noexcept : value_(other.release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;

    Type get() const noexcept { return value_; }
    explicit operator bool() const noexcept { return value_ != Traits::null(); }

    Type release() noexcept { return std::exchange(value_, Traits::null()); }
    void reset(Type value = Traits::null()) noexcept
    {
        Type old = std::exchange(value_, value);
        if (old != Traits::null())
            Traits::release(old);
    }

private:
    Type value_;
};

} // namespace pond::win
