#pragma once

#include <memory>
#include <optional>

// An optional value kept on the heap, shared by the copies and never
// changed: one pointer while absent, so a record that holds many large,
// mostly absent values stays small, and copying one is a reference count.
// Reads as a `const std::optional<T>&`.
template <typename T>
class SharedOptional {
public:
    SharedOptional() = default;
    SharedOptional(std::nullopt_t) {}
    SharedOptional(const std::optional<T>& value)
        : m_value(value ? std::make_shared<const std::optional<T>>(value) : nullptr) {}
    SharedOptional(const T& value) : m_value(std::make_shared<const std::optional<T>>(value)) {}

    const std::optional<T>& get() const { return m_value ? *m_value : none(); }
    operator const std::optional<T>&() const { return get(); }
    bool has_value() const { return m_value != nullptr; }
    explicit operator bool() const { return has_value(); }
    const T& operator*() const { return **m_value; }
    const T* operator->() const { return &**m_value; }

    friend bool operator==(const SharedOptional& a, const SharedOptional& b) {
        return a.m_value == b.m_value || a.get() == b.get();
    }

private:
    static const std::optional<T>& none() {
        static const std::optional<T> absent;
        return absent;
    }
    std::shared_ptr<const std::optional<T>> m_value;
};
